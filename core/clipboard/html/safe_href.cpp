#include "core/clipboard/html/safe_href.hpp"

#include <array>

#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

constexpr std::size_t PROBE_CHARS = 32;
constexpr std::array<std::string_view, 6> ALLOWED_SCHEMES = {"http", "https", "mailto", "ftp", "sftp", "tel"};

bool is_control(char32_t cp) { return cp <= 0x1F || (cp >= 0x7F && cp <= 0x9F); }
bool is_ascii_letter(char32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_scheme_char(char32_t c) {
    return is_ascii_letter(c) || (c >= '0' && c <= '9') || c == '+' || c == '-' || c == '.';
}

}  // namespace

std::optional<std::string> safe_href(std::string_view target) {
    std::string cleaned;
    cleaned.reserve(target.size());
    for (std::size_t i = 0; i < target.size();) {
        utf8::Decoded d = utf8::decode(target, i);
        if (!is_control(d.cp))
            cleaned.append(target.substr(i, d.size));
        i += d.size;
    }
    std::string_view trimmed = unicode::trim_white_space(cleaned);
    if (trimmed.empty())
        return std::nullopt;

    // Only the probe is examined: the first characters that are not white space, lower-cased.
    std::u32string probe;
    for (std::size_t i = 0; i < trimmed.size() && probe.size() < PROBE_CHARS;) {
        utf8::Decoded d = utf8::decode(trimmed, i);
        i += d.size;
        if (unicode::is_white_space(d.cp))
            continue;
        probe.push_back(d.cp >= 'A' && d.cp <= 'Z' ? d.cp + ('a' - 'A') : d.cp);
    }
    std::size_t colon = probe.find(U':');
    bool has_scheme = colon != std::u32string::npos && colon > 0 && is_ascii_letter(probe[0]);
    for (std::size_t i = 0; has_scheme && i < colon; ++i)
        has_scheme = is_scheme_char(probe[i]);
    if (has_scheme) {
        std::string scheme(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(colon));
        bool allowed = false;
        for (std::string_view s : ALLOWED_SCHEMES)
            allowed = allowed || s == scheme;
        if (!allowed)
            return std::nullopt;
    }
    return std::string(trimmed);
}

}  // namespace morv::clipboard
