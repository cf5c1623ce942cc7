// libFuzzer target for reading document files with their stamp: the first byte picks a
// Markdown or a plain-text name, the rest is the file. UTF-8 loads with the stamp of exactly the
// bytes written (the same whether hashed whole or in pieces) and writes back byte for byte
// unchanged; anything else fails as not UTF-8. The check against the disk finds the file
// unchanged by its stamp and changed once a byte is added, with the new bytes and their stamp.
//
// fuzz-options: -max_len=8192
#include "app/shell/documents/files.hpp"
#include "base/utf8.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace morv;
    static fs::ScratchFolder scratch;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    const bool plain = !input.empty() && (input[0] & 1);
    const std::string_view bytes = input.empty() ? input : input.substr(1);
    const auto path = scratch / (plain ? "doc.txt" : "doc.md");
    fs::write_bytes(path, bytes);

    auto loaded = load_document(path, plain);
    if (!utf8::is_valid(bytes)) {
        if (loaded || loaded.error() != fs::FileError{"file is not valid UTF-8", fs::FileErrorKind::InvalidData})
            fuzz::broken("bytes that are not UTF-8 are refused", input, loaded ? "loaded" : loaded.error().text);
        return 0;
    }
    if (!loaded)
        fuzz::broken("UTF-8 loads", input, loaded.error().text);
    const DiskStamp stamp = loaded->stamp;
    if (stamp.size != bytes.size() || stamp.sha256 != fs::sha256_digest(bytes))
        fuzz::broken("the stamp is of the bytes written", input);
    auto pieces = fs::stamp_file(path);
    if (!pieces || *pieces != stamp)
        fuzz::broken("stamp_file agrees with the reader", input, pieces ? "another stamp" : pieces.error().text);
    if (loaded->document.plain() != plain)
        fuzz::broken("the plain flag follows the name", input);
    if (serialize(loaded->document) != bytes)
        fuzz::broken("an unchanged document writes back byte for byte", input,
                     "wrote " + fuzz::cpp_literal(serialize(loaded->document)));

    auto same = check_disk_state(path, stamp);
    if (!same || !std::holds_alternative<DiskCheck::Unchanged>(same->value))
        fuzz::broken("the file is unchanged by its own stamp", input);

    const std::string longer = std::string(bytes) + "x";
    fs::write_bytes(path, longer);
    auto check = check_disk_state(path, stamp);
    auto* changed = check ? std::get_if<DiskCheck::Changed>(&check->value) : nullptr;
    if (!changed || !changed->text || *changed->text != longer || changed->stamp.size != longer.size() ||
        changed->stamp.sha256 != fs::sha256_digest(longer))
        fuzz::broken("one byte more is a change, with the new text and stamp", input);
    return 0;
}
