/*
 * Turns paths into the link text a document stores and link text back into paths. Decoding undoes
 * the percent-encoding first and then applies every check to the result, so an encoded slash or
 * colon is judged like a plain one. The prefix for a custom folder is built from path components,
 * encoded one by one and joined; join_asset_link then adds the file name.
 */
#include "app/assets/links.hpp"
#include "app/assets/path_parts.hpp"
#include "base/utf8.hpp"

#include <fmt/format.h>

#include <vector>

namespace morv {
namespace {

int hex_value(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// "%" has to be in this set for names to survive a round trip: a file called "%41.png" is written
// "%2541.png" and decodes back to "%41.png", not "A.png".
bool needs_encoding(unsigned char c) {
    return c <= 0x1F || c >= 0x7F || c == '#' || c == '%' || c == '?' || c == '\\';
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both digits must exist, so a "%" among the last two characters stays as it is. The
        // decoded byte is not looked at again: "%2541" gives "%41".
        if (text[i] == '%' && i + 2 < text.size()) {
            const int high = hex_value(text[i + 1]);
            const int low = hex_value(text[i + 2]);
            if (high >= 0 && low >= 0) {
                out += static_cast<char>(high * 16 + low);
                i += 2;
                continue;
            }
        }
        out += text[i];
    }
    return out;
}

// Meant for text that failed utf8::is_valid; for valid text it returns the size, which is no
// byte's position.
std::size_t first_invalid_byte(std::string_view bytes) {
    for (std::size_t at = 0; at < bytes.size();) {
        const utf8::Decoded d = utf8::decode(bytes, at);
        // An ill-formed sequence decodes one byte at a time; a real U+FFFD takes three.
        if (d.cp == utf8::REPLACEMENT && d.size != 3)
            return at;
        at += d.size;
    }
    return bytes.size();
}

// Looks at code points and not bytes, since the bytes 0x80 to 0x9F also occur inside ordinary
// letters: "É" is C3 89.
bool has_control(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        if (d.cp <= 0x1F || (d.cp >= 0x7F && d.cp <= 0x9F))
            return true;
        at += d.size;
    }
    return false;
}

bool is_separator(char c) { return c == '/' || c == '\\'; }

}  // namespace

std::string join_asset_link(std::string_view prefix, std::string_view name) {
    if (prefix.empty())
        return std::string(name);
    std::string link(prefix);
    link += '/';
    link += name;
    return link;
}

std::string encode_link_component(std::string_view component) {
    static constexpr char DIGITS[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(component.size());
    for (char ch : component) {
        const auto c = static_cast<unsigned char>(ch);
        if (needs_encoding(c)) {
            out += '%';
            out += DIGITS[c >> 4];
            out += DIGITS[c & 0xF];
        } else {
            out += ch;
        }
    }
    return out;
}

AssetResult<std::string> decode_image_link(std::string_view link) {
    std::string path = percent_decode(link);
    // Comes before has_control, which needs well-formed text to see real code points.
    if (!utf8::is_valid(path))
        return asset_failure(AssetErrorKind::Other, fmt::format("invalid UTF-8 at byte {}", first_invalid_byte(path)));
    if (path.empty() || has_control(path))
        return asset_failure(AssetErrorKind::InvalidInput, "Invalid image path");
    if (path.size() >= 2 && is_separator(path[0]) && is_separator(path[1]))
        return asset_failure(AssetErrorKind::PermissionDenied, "Network image paths are not fetched");
    const std::size_t colon = path.find(':');
    // With no separator find_first_of returns npos, the largest value, so "C:x.png" is refused. In
    // "a/b:c.png" the slash at 1 comes before the colon at 3, and the link passes.
    if (colon != std::string::npos && path.find_first_of("/\\") > colon)
        return asset_failure(AssetErrorKind::PermissionDenied, "Image URLs are not fetched");
    return path;
}

std::optional<std::string> staged_asset_name(std::string_view path) {
    const auto parts = assets_detail::path_components(path);
    if (parts.size() != 2 || parts[0] != "assets")
        return std::nullopt;
    const std::string& name = parts[1];
    if (name == "." || name == ".." || name == "/")
        return std::nullopt;
    return name;
}

AssetResult<std::string> custom_asset_prefix(const std::filesystem::path& document_folder,
                                             const std::filesystem::path& custom_folder) {
    const auto doc = assets_detail::path_components(document_folder.native());
    const auto custom = assets_detail::path_components(custom_folder.native());
    std::size_t shared = 0;
    // Compares whole components, so /a/bc is not taken to lie below /a/b. For the document folder
    // /a/b/c and the custom folder /a/x, "/" and "a" are shared, which leaves two ".." and then
    // "x": "../../x".
    while (shared < doc.size() && shared < custom.size() && doc[shared] == custom[shared])
        ++shared;
    std::vector<std::string> parts;
    for (std::size_t i = shared; i < doc.size(); ++i)
        parts.emplace_back("..");
    for (std::size_t i = shared; i < custom.size(); ++i) {
        if (!utf8::is_valid(custom[i]))
            return asset_failure(AssetErrorKind::InvalidInput, "Asset folder is not valid UTF-8");
        // With nothing shared the whole path is written, its root as "/".
        parts.push_back(custom[i] == "/" ? std::string("/") : encode_link_component(custom[i]));
    }
    return assets_detail::join_components(parts);
}

}  // namespace morv
