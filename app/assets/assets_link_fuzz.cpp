// libFuzzer target for the readers of image links, which come from documents of any origin:
// decode_image_link, staged_asset_name, split_leading_parents, asset_file_stem and the
// component encoding. Properties: a decoded path is UTF-8 without controls, network prefix or
// scheme; a staged name is one plain name; leading parents never climb above the root and leave
// a rest that starts with a plain name; a stem is a safe name; encoding a component and decoding
// it gives the component back.
//
// fuzz-options: -max_len=512
#include "app/assets/links.hpp"
#include "app/assets/names.hpp"
#include "app/assets/resolve.hpp"
#include "base/utf8.hpp"
#include "testing/fuzz/fuzz_input.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace morv;

bool is_control_free(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        if (d.cp <= 0x1F || (d.cp >= 0x7F && d.cp <= 0x9F))
            return false;
        at += d.size;
    }
    return true;
}

bool is_safe_stem(std::string_view stem) {
    if (stem.empty() || stem.size() > MAX_ASSET_STEM_CHARS + 1)
        return false;
    for (std::size_t i = 0; i < stem.size(); ++i) {
        const char c = stem[i];
        const bool kept = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                          c == '_';
        if (!kept)
            return false;
    }
    return stem.back() != '-';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view input(reinterpret_cast<const char*>(data), size);

    if (auto path = decode_image_link(input)) {
        if (path->empty() || !utf8::is_valid(*path) || !is_control_free(*path))
            fuzz::broken("a decoded path is non-empty UTF-8 without controls", input, *path);
        const auto sep = [](char c) { return c == '/' || c == '\\'; };
        if (path->size() >= 2 && sep((*path)[0]) && sep((*path)[1]))
            fuzz::broken("a decoded path is no network path", input, *path);
        const std::size_t colon = path->find(':');
        if (colon != std::string::npos && path->find_first_of("/\\") > colon)
            fuzz::broken("a decoded path has no scheme", input, *path);
    }

    if (auto name = staged_asset_name(input)) {
        if (name->empty() || *name == "." || *name == ".." || name->find('/') != std::string::npos)
            fuzz::broken("a staged name is one plain name", input, *name);
    }

    const std::filesystem::path base = "/home/user/docs";
    if (auto split = split_leading_parents(base, input)) {
        if (!split->base.native().starts_with('/') || !base.native().starts_with(split->base.native()))
            fuzz::broken("leading parents climb the base only", input, split->base.native());
        const std::string_view rest = split->rest;
        const std::string_view first = rest.substr(0, rest.find('/'));
        if (first.empty() || first == "." || first == "..")
            fuzz::broken("the rest starts with a plain name", input, split->rest);
        if (!input.ends_with(rest))
            fuzz::broken("the rest is the path as written", input, split->rest);
    }

    const std::string stem = asset_file_stem(std::string(input));
    if (!is_safe_stem(stem))
        fuzz::broken("a stem is ASCII letters, digits, '-' and '_'", input, stem);

    const std::string encoded = encode_link_component(input);
    if (encoded.find_first_of("#?\\") != std::string::npos)
        fuzz::broken("an encoded component has no '#', '?' or '\\'", input, encoded);
    if (auto back = decode_image_link(encoded); back && *back != input)
        fuzz::broken("decoding an encoded component gives it back", input, encoded + " -> " + *back);
    return 0;
}
