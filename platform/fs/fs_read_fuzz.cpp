// libFuzzer target for reading document files and small files of the program's own: any bytes in
// a file read back as they are when they are UTF-8 and fail with "file is not valid UTF-8"
// otherwise; a capped read gives the bytes up to the cap and "file is too large" past it; and
// the plain-text name test agrees with its rule for any path.
//
// fuzz-options: -max_len=4096
#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <cstdint>
#include <filesystem>
#include <string>

namespace {

namespace stdfs = std::filesystem;
using namespace morv::fs;
using morv::Result;

// The rule as documented: the last component's text after its last '.', that dot not the
// name's first character, is "txt" in any letter case; a path ending in '/' has no name.
bool plain_text_name(std::string_view path) {
    if (path.empty() || path.back() == '/')
        return false;
    std::string_view name = path.substr(path.rfind('/') + 1);
    std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0 || name.size() - dot != 4)
        return false;
    std::string ext(name.substr(dot + 1));
    for (char& c : ext)
        c = static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return ext == "txt";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static ScratchFolder scratch;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    stdfs::path file = scratch / "document.md";
    write_bytes(file, input);

    Result<std::string> text = read_file_text(file);
    if (morv::utf8::is_valid(input) ? (!text || *text != input)
                                    : (text || text.error().text != "file is not valid UTF-8"))
        morv::fuzz::broken("a document file reads as its bytes, or fails as not UTF-8", input,
                           text ? "read " + morv::fuzz::cpp_literal(*text) : "failed: " + text.error().text);

    std::size_t cap = size == 0 ? 0 : static_cast<unsigned char>(input[0]) * 16;
    Result<std::optional<std::string>> capped = read_file_capped(file, cap);
    if (size > cap ? (capped || capped.error().text != "file is too large") : (!capped || !*capped || **capped != input))
        morv::fuzz::broken("a capped read gives the bytes up to the cap", input,
                           "cap " + std::to_string(cap) + (capped ? "" : ", failed: " + capped.error().text));

    std::string path(input.substr(0, 200));
    if (path.find('\0') == std::string::npos && is_plain_text_name(path) != plain_text_name(path))
        morv::fuzz::broken("is_plain_text_name follows its rule", input, "path " + morv::fuzz::cpp_literal(path));
    return 0;
}
