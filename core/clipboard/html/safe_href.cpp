/*
 * Turns a link target into a cleaned copy or refuses it. The text goes through a fixed order of
 * steps: control characters are dropped, outer white space is trimmed, then a scheme candidate is
 * read from what is left and checked against ALLOWED_SCHEMES. The candidate only decides the
 * outcome; the text handed back is the trimmed one, with its case and inner white space kept.
 */
#include "core/clipboard/html/safe_href.hpp"

#include <array>

#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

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

    // The scheme candidate: the characters before the first ":" that comes before any "/", "?"
    // or "#", white space left out and ASCII letters lower-cased. The whole text is looked at,
    // so no scheme word is too long to be seen.
    std::u32string probe;
    bool has_colon = false;
    for (std::size_t i = 0; i < trimmed.size();) {
        utf8::Decoded d = utf8::decode(trimmed, i);
        i += d.size;
        if (d.cp == ':') {
            has_colon = true;
            break;
        }
        if (d.cp == '/' || d.cp == '?' || d.cp == '#')
            break;
        if (!unicode::is_white_space(d.cp))
            probe.push_back(d.cp >= 'A' && d.cp <= 'Z' ? d.cp + ('a' - 'A') : d.cp);
    }
    std::size_t colon = probe.size();
    // A candidate that does not start with a letter, as in "12:30", or that holds a character
    // outside the scheme set is no scheme, so the target passes like a relative one.
    bool has_scheme = has_colon && colon > 0 && is_ascii_letter(probe[0]);
    for (std::size_t i = 0; has_scheme && i < colon; ++i)
        has_scheme = is_scheme_char(probe[i]);
    if (has_scheme) {
        // Narrowing char32_t to char loses nothing here, since is_scheme_char let only ASCII
        // through.
        std::string scheme(probe.begin(), probe.begin() + static_cast<std::ptrdiff_t>(colon));
        bool allowed = false;
        for (std::string_view s : ALLOWED_SCHEMES)
            allowed = allowed || s == scheme;
        if (!allowed)
            return std::nullopt;
    }
    // The view points into the local buffer, so the result has to be a copy.
    return std::string(trimmed);
}

}  // namespace morv::clipboard
