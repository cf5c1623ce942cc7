/*
 * Decides whether a string counts as one word, and strips control characters from text. The word
 * check decodes its UTF-8 input in up to three passes: length, then a letter, then forbidden
 * characters. Stripping works on raw bytes instead, so ill-formed input comes through as it was.
 * Neither keeps state between calls.
 */
#include "core/spell_check/text_checks.hpp"

#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {

namespace {
constexpr std::size_t MAX_WORD_CHARS = 64;

bool is_control(char32_t cp) { return cp <= 0x20 || (cp >= 0x7F && cp <= 0x9F); }
bool is_letter(char32_t cp) {
    if (cp < 0x80)
        return (cp >= 'a' && cp <= 'z') || (cp >= 'A' && cp <= 'Z');
    return unicode::is_alphabetic(cp);
}
}  // namespace

bool word_char_info(std::string_view text) {
    if (text.empty())
        return false;
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); ++chars)
        i += utf8::decode(text, i).size;
    if (chars > MAX_WORD_CHARS)
        return false;
    bool letter = false;
    for (std::size_t i = 0; i < text.size() && !letter;) {
        utf8::Decoded d = utf8::decode(text, i);
        letter = is_letter(d.cp);
        i += d.size;
    }
    if (!letter)
        return false;
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        // is_control already covers the ASCII white space, so the Unicode lookup matters from 0x80
        // up only.
        if (is_control(d.cp) || (d.cp >= 0x80 && unicode::is_white_space(d.cp)))
            return false;
        i += d.size;
    }
    return true;
}

std::string strip_control_chars(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto b = static_cast<unsigned char>(text[i]);
        if ((b < 0x20 && b != '\t' && b != '\n') || b == 0x7F)
            continue;
        // U+0080 to U+009F are C2 80 to C2 9F.
        if (b == 0xC2 && i + 1 < text.size()) {
            const auto next = static_cast<unsigned char>(text[i + 1]);
            if (next >= 0x80 && next <= 0x9F) {
                // Skips the second byte as well: C2 85 vanishes whole, while C2 A0 fails the range
                // test and is copied.
                ++i;
                continue;
            }
        }
        out += static_cast<char>(b);
    }
    return out;
}

}  // namespace morv
