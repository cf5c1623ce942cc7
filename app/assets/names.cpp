/*
 * Turns a source path into an ASCII stem in stages: the path is cut to its last component, the
 * extension comes off, and the rest is walked one code point at a time, copying kept characters
 * and folding runs of others into single dashes. The fallback and the device-name check come last,
 * on the finished text.
 */
#include "app/assets/names.hpp"
#include "base/utf8.hpp"

#include <string_view>

namespace morv {
namespace {

std::string_view last_name(std::string_view path) {
    while (path.size() > 1 && path.back() == '/')
        path.remove_suffix(1);
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

std::string_view stem_of(std::string_view name) {
    if (name.empty() || name == "." || name == "..")
        return {};
    const std::size_t dot = name.rfind('.');
    // A leading dot does not start an extension: ".png" stays whole here and ends up as "png".
    if (dot == std::string_view::npos || dot == 0)
        return name;
    return name.substr(0, dot);
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

bool is_reserved(std::string_view stem) {
    std::string up;
    for (char c : stem)
        up += upper(c);
    if (up == "CON" || up == "PRN" || up == "AUX" || up == "NUL")
        return true;
    return up.size() == 4 && (up.starts_with("COM") || up.starts_with("LPT")) && up[3] >= '0' && up[3] <= '9';
}

bool is_kept(char32_t c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

}  // namespace

std::string asset_file_stem(const std::filesystem::path& path) {
    std::string_view source = stem_of(last_name(path.native()));
    if (!utf8::is_valid(source))
        source = {};
    std::string stem;
    std::size_t seen = 0;
    // `seen` counts code points looked at, dropped ones included, while `at` moves by bytes.
    for (std::size_t at = 0; at < source.size() && seen < MAX_ASSET_STEM_CHARS; ++seen) {
        const utf8::Decoded d = utf8::decode(source, at);
        at += d.size;
        if (is_kept(d.cp))
            stem += static_cast<char>(d.cp);
        else if (!stem.empty() && stem.back() != '-')
            stem += '-';
    }
    while (!stem.empty() && stem.back() == '-')
        stem.pop_back();
    if (stem.empty())
        return "image";
    // Tested after cleaning, which can itself produce a device name: "con!" becomes "con-", then
    // "con", then "_con".
    if (is_reserved(stem))
        stem.insert(stem.begin(), '_');
    return stem;
}

}  // namespace morv
