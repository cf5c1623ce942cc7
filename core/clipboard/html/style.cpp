// Inline style of clipboard HTML: the declarations of a "style" attribute, what they do to an
// element's formatting, and code languages from "class" values.
#include <charconv>

#include "core/clipboard/html/builder.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv::clipboard {
namespace {

// Changes only the bytes A to Z, so multi-byte UTF-8 sequences come through intact.
std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c + ('a' - 'A'));
    return out;
}

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// Matched as substrings of a lower-cased font-family value, so entries must be lower case;
// "courier" also covers "courier new".
constexpr std::string_view MONOSPACE_FAMILIES[] = {
    "monospace", "courier", "consolas", "menlo", "monaco", "sf mono", "source code", "fira code",
    "jetbrains mono", "roboto mono", "ubuntu mono", "dejavu sans mono", "lucida console"};

// A CSS weight: the keywords, or a number (600 and above is bold); none for anything else.
std::optional<Switch> font_weight(std::string_view value) {
    value = unicode::trim_white_space(value);
    // Priority is cut off, not weighed: "700 !important" becomes "700". The trim inside the loop
    // removes the space that stood before the mark.
    while (value.ends_with("!important"))
        value = unicode::trim_white_space(value.substr(0, value.size() - 10));
    if (value == "bold" || value == "bolder")
        return Switch::On;
    if (value == "normal" || value == "lighter")
        return Switch::Off;
    // std::from_chars takes a minus sign but no plus sign, so a leading "+" is removed by hand.
    std::string_view digits = value;
    if (digits.starts_with('+'))
        digits.remove_prefix(1);
    float weight = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), weight);
    // The number must fill the whole value: "700" is On and "400" is Off, while "700px" stops
    // early and gives none.
    if (digits.empty() || ec != std::errc{} || end != digits.data() + digits.size())
        return std::nullopt;
    return weight >= 600 ? Switch::On : Switch::Off;
}

bool is_language_char(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' ||
           c == '+' || c == '-' || c == '.' || c == '_';
}

}  // namespace

// Splits at each ";" and then at the first ":" of a piece, so a value may hold further colons.
// Pieces without a colon are dropped. Names and values are stored lower-cased, which the lookups
// and comparisons elsewhere count on.
StyleDeclarations::StyleDeclarations(std::string_view style) {
    std::size_t from = 0;
    // The bound is inclusive because a trailing ";" leaves from equal to the size, which is still
    // a valid start for an empty piece; the next step goes past the size and ends the loop.
    while (from <= style.size()) {
        std::size_t semi = style.find(';', from);
        if (semi == std::string_view::npos)
            semi = style.size();
        std::string_view piece = style.substr(from, semi - from);
        std::size_t colon = piece.find(':');
        if (colon != std::string_view::npos)
            declarations_.emplace_back(ascii_lower(unicode::trim_white_space(piece.substr(0, colon))),
                                       ascii_lower(unicode::trim_white_space(piece.substr(colon + 1))));
        from = semi + 1;
    }
}

// Searches backwards so that a later declaration wins: "font-weight:bold;font-weight:normal" gives
// "normal". The property must be given in lower case, and the view is into this object, so it must
// not outlive it.
std::optional<std::string_view> StyleDeclarations::last(std::string_view property) const {
    for (auto it = declarations_.rbegin(); it != declarations_.rend(); ++it)
        if (it->first == property)
            return it->second;
    return std::nullopt;
}

// The words are views into the text and none is empty. Decoding by code point lets white space
// outside ASCII separate words too.
std::vector<std::string_view> split_white_space(std::string_view text) {
    std::vector<std::string_view> words;
    std::size_t i = 0;
    // npos means that no word is open at the moment.
    std::size_t start = std::string_view::npos;
    while (i < text.size()) {
        utf8::Decoded d = utf8::decode(text, i);
        if (unicode::is_white_space(d.cp)) {
            if (start != std::string_view::npos)
                words.push_back(text.substr(start, i - start));
            start = std::string_view::npos;
        } else if (start == std::string_view::npos) {
            start = i;
        }
        i += d.size;
    }
    if (start != std::string_view::npos)
        words.push_back(text.substr(start));
    return words;
}

// The first word with a known prefix decides, even when nothing of it survives the filter. For
// "hljs language-c++ lang-x" the result is "c++".
std::string language_from_class(std::string_view value) {
    for (std::string_view word : split_white_space(value)) {
        std::string_view rest;
        if (word.size() > 8 && word.starts_with("language-"))
            rest = word.substr(9);
        else if (word.starts_with("lang-"))
            rest = word.substr(5);
        else
            continue;
        std::string language;
        // Characters outside the set are left out and those past the cap are cut off, so an odd
        // name is shortened and not refused.
        for (char c : rest)
            if (is_language_char(c) && language.size() < MAX_CODE_LANGUAGE_CHARS)
                language.push_back(c);
        return language;
    }
    return {};
}

// Runs after the tag itself has set its formatting, so the style can override it: a "b" element
// with weight 400 ends up Off. A weight that cannot be read leaves the tag's choice alone. Strike
// and code can only be switched on here.
void HtmlBuilder::apply_style(Open& element, const StyleDeclarations& style) const {
    if (std::optional<std::string_view> weight = style.last("font-weight"))
        if (std::optional<Switch> bold = font_weight(*weight))
            element.bold = *bold;
    if (std::optional<std::string_view> font_style = style.last("font-style"))
        element.italic = font_style->starts_with("italic") || font_style->starts_with("oblique") ? Switch::On
                                                                                                : Switch::Off;
    // The shorthand and the longhand are looked up separately, and a line-through in either one is
    // enough.
    for (std::string_view property : {"text-decoration", "text-decoration-line"})
        if (std::optional<std::string_view> decoration = style.last(property))
            if (contains(*decoration, "line-through"))
                element.strike = true;
    if (std::optional<std::string_view> family = style.last("font-family"))
        for (std::string_view mono : MONOSPACE_FAMILIES)
            if (contains(*family, mono))
                element.code = true;
}

}  // namespace morv::clipboard
