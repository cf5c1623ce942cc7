// libFuzzer target: bytes on the disk reaching the package probe and the strict reader. The
// first byte picks the input:
//   even: the rest is the file as it is;
//   odd:  the rest steers a package of the writer's (parts named from a small set, data,
//         stored or not), then at most a ZIP comment and one altered byte.
// Properties: neither reader stops the program; a package the writer wrote and nobody altered
// reads back part for part; whatever the strict reader accepts holding both expected names the
// probe answers yes for; and a package without them the probe never answers yes for.
//
// fuzz-options: -max_len=8192
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/zip/zip.hpp"
#include "testing/fuzz/fuzz_input.hpp"

namespace {

using namespace morv::zip;
using morv::fuzz::broken;
using morv::fuzz::cpp_literal;

constexpr std::string_view CT = "[Content_Types].xml";
constexpr std::string_view DOC = "word/document.xml";
constexpr std::string_view NAMES[] = {CT, DOC, "_rels/.rels", "word/document.xmlx", "a/../b", "word/media/image1.png", "ü"};

struct Built {
    std::string bytes;
    std::vector<PackagePart> parts;  // those the writer accepted, in order
    bool altered = false;
};

Built build(morv::fuzz::Choices& in) {
    Built b;
    ZipPackage package;
    std::size_t count = in.below(6);
    for (std::size_t i = 0; i < count; ++i) {
        std::string name(NAMES[in.below(std::size(NAMES))]);
        std::string data = in.flag() ? std::string(in.below(3000), char(in.byte())) : in.bytes(200);
        if (add_package_part(package, name, data, in.flag()))
            b.parts.push_back({name, data});
    }
    auto bytes = finish_package(std::move(package));
    if (!bytes)
        broken("finishing a small package succeeds", "", bytes.error().text);
    b.bytes = *bytes;
    if (in.flag()) {
        std::string comment = in.bytes(100);
        b.bytes[b.bytes.size() - 2] = char(comment.size());
        b.bytes += comment;
        b.altered = true;
    }
    if (in.flag() && !b.bytes.empty()) {
        b.bytes[in.below(b.bytes.size())] ^= char(in.byte() | 1);
        b.altered = true;
    }
    return b;
}

bool names_both(const std::vector<PackagePart>& parts) {
    bool ct = false, doc = false;
    for (const PackagePart& p : parts) {
        ct = ct || p.name == CT;
        doc = doc || p.name == DOC;
    }
    return ct && doc;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static morv::fs::ScratchFolder scratch;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    morv::fuzz::Choices in(input.empty() ? input : input.substr(1));
    Built built;
    bool steered = !input.empty() && (input[0] & 1);
    if (steered)
        built = build(in);
    else
        built.bytes = std::string(input.empty() ? input : input.substr(1));
    std::filesystem::path file = scratch / "package.docx";
    morv::fs::write_bytes(file, built.bytes);

    auto read = read_zip_package(built.bytes);
    auto probed = existing_package_has_parts(file, CT, DOC);
    if (steered && !built.altered && (!read || *read != built.parts))
        broken("an unaltered package reads back part for part", input, read ? "other parts" : read.error().text);
    if (read && names_both(*read) && (!probed || !*probed))
        broken("the probe finds the parts the strict reader found", input,
               probed ? "answered no" : "failed: " + probed.error().text);
    if (read && !names_both(*read) && probed && *probed)
        broken("the probe never finds parts that a sound package lacks", input, cpp_literal(built.bytes));
    return 0;
}
