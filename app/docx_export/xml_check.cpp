/*
 * Checks XML text with a single forward scan and a stack of open element names, without building a
 * tree. xml_part_error splits the text at "<" and ">", sends the character data to xml_text_error
 * and the rest of each start tag to attributes_error, which passes every attribute value to
 * xml_text_error as well. Names and attributes are handled as views into the caller's text, and
 * errors come back as text, with none meaning success. attribute_values is separate from this: it
 * is a plain text search that checks nothing, and so is best used on text that has passed the
 * scan.
 */
#include <fmt/format.h>

#include <algorithm>
#include <unordered_set>

#include "app/docx_export/verify.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::docx {

namespace {

// Leaves out the other control characters below U+0020, the surrogates, U+FFFE and U+FFFF.
bool xml_char(char32_t c) {
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Without XML's white space (space, tab, line feed, carriage return) at either end.
std::string_view trim(std::string_view s) {
    constexpr std::string_view SPACE = " \t\n\r";
    std::size_t first = s.find_first_not_of(SPACE);
    return first == std::string_view::npos ? std::string_view() : s.substr(first, s.find_last_not_of(SPACE) - first + 1);
}

// The value of a numeric reference's text after "#", or none when it is not one.
std::optional<char32_t> numeric_reference(std::string_view ref) {
    // Only a lower-case "x" marks hexadecimal, as XML requires; "X41" is read as decimal and fails
    // at the "X".
    bool hex = ref.starts_with("x");
    if (hex)
        ref.remove_prefix(1);
    // Eight digits can't overflow 32 bits in either base: the largest values are FFFFFFFF and
    // 99999999. Longer references are refused even when they only have leading zeros.
    if (ref.empty() || ref.size() > 8)
        return std::nullopt;
    std::uint32_t v = 0;
    for (char c : ref) {
        int d = hex ? (c >= '0' && c <= '9'   ? c - '0'
                       : c >= 'a' && c <= 'f' ? c - 'a' + 10
                       : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                              : -1)
                    : (c >= '0' && c <= '9' ? c - '0' : -1);
        if (d < 0)
            return std::nullopt;
        // For "x41" this gives 4 and then 4 * 16 + 1 = 65. Whether the value is a permitted
        // character is left to xml_text_error.
        v = v * (hex ? 16 : 10) + std::uint32_t(d);
    }
    return char32_t(v);
}

}  // namespace

bool xml_name_ok(std::string_view name) {
    if (name.empty())
        return false;
    for (std::size_t at = 0; at < name.size();) {
        utf8::Decoded d = utf8::decode(name, at);
        char32_t c = d.cp;
        bool ascii_word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        bool ok = ascii_word || c == '-' || c == '.' || c == ':' || c == '_' ||
                  (c >= 0x80 && c != utf8::REPLACEMENT && (unicode::is_alphabetic(c) || unicode::is_numeric(c)));
        if (!ok)
            return false;
        // These characters are fine later in a name but not at its start: "h1" passes and "1h"
        // doesn't.
        if (at == 0 && ((c >= '0' && c <= '9') || c == '-' || c == '.'))
            return false;
        at += d.size;
    }
    return true;
}

// Three passes, so an illegal character anywhere is reported before a bad reference, and that
// before stray markup.
std::optional<std::string> xml_text_error(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        utf8::Decoded d = utf8::decode(text, at);
        if (!xml_char(d.cp))
            return fmt::format("illegal character U+{:04X}", std::uint32_t(d.cp));
        at += d.size;
    }
    for (std::size_t amp = text.find('&'); amp != std::string_view::npos; amp = text.find('&', amp + 1)) {
        // The reference runs to the next ";" however far away it is, so "a & b; c" is reported as
        // the bad reference "& b;".
        std::size_t semi = text.find(';', amp);
        if (semi == std::string_view::npos)
            return "unterminated reference";
        std::string_view ref = text.substr(amp + 1, semi - amp - 1);
        bool named = ref == "lt" || ref == "gt" || ref == "amp" || ref == "quot" || ref == "apos";
        std::optional<char32_t> number = ref.starts_with("#") ? numeric_reference(ref.substr(1)) : std::nullopt;
        // A numeric reference must also name a permitted character, so "&#0;" and "&#xD800;" are
        // refused.
        if (!named && !(number && xml_char(*number)))
            return fmt::format("bad reference &{};", ref);
    }
    // "<" can reach this point inside an attribute value, while character data from xml_part_error
    // has already been cut at it.
    if (text.find('<') != std::string_view::npos || text.find("]]>") != std::string_view::npos)
        return "markup character in text";
    return std::nullopt;
}

namespace {

// The attributes of a start tag after its name: each checked and none repeated.
std::optional<std::string> attributes_error(std::string_view rest, std::string_view element) {
    // The views stay valid as `rest` shrinks, because only the view moves and not the text behind
    // it.
    std::unordered_set<std::string_view> seen;
    for (;;) {
        std::size_t from = 0;
        while (from < rest.size() && is_space(rest[from]))
            ++from;
        rest.remove_prefix(from);
        if (rest.empty())
            return std::nullopt;
        std::size_t eq = rest.find('=');
        if (eq == std::string_view::npos)
            return "attribute without value";
        // The name is everything up to "=", so in `a b="1"` it is "a b", which fails for its
        // space. The message above is left for a tag with no "=" remaining.
        std::string_view name = trim(rest.substr(0, eq));
        if (!xml_name_ok(name) || !seen.insert(name).second)
            return fmt::format("bad or duplicate attribute {} on {}", name, element);
        std::size_t q = eq + 1;
        while (q < rest.size() && is_space(rest[q]))
            ++q;
        if (q >= rest.size() || (rest[q] != '"' && rest[q] != '\''))
            return "unquoted attribute";
        // Only the same kind of quote closes the value, so 'say "x"' is one value.
        std::size_t close = rest.find(rest[q], q + 1);
        if (close == std::string_view::npos)
            return "unterminated attribute";
        if (auto e = xml_text_error(rest.substr(q + 1, close - q - 1)))
            return e;
        rest.remove_prefix(close + 1);
    }
}

}  // namespace

std::optional<std::string> xml_part_error(std::string_view text) {
    // Only a declaration at the very start is skipped. If it is never closed, the whole text goes
    // with it and the result is an error with roots: 0.
    if (text.starts_with("<?xml ")) {
        std::size_t end = text.find("?>");
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 2);
    }
    std::vector<std::string_view> open;
    std::size_t roots = 0;
    for (std::size_t at = 0;;) {
        std::size_t lt = text.find('<', at);
        std::string_view data = text.substr(at, lt == std::string_view::npos ? std::string_view::npos : lt - at);
        // Only white space may stand before, between or after top-level elements.
        if (open.empty() && !trim(data).empty())
            return "text outside the root element";
        if (auto e = xml_text_error(data))
            return e;
        if (lt == std::string_view::npos)
            break;
        // The tag ends at the first ">", even inside quotes, so writers must escape ">" in
        // attribute values or get "unterminated attribute".
        std::size_t gt = text.find('>', lt);
        if (gt == std::string_view::npos)
            return "unterminated tag";
        std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        at = gt + 1;
        if (tag.starts_with("/")) {
            std::string_view name = trim(tag.substr(1));
            // An end tag must name the innermost open element: "<a><b></a>" fails at "</a>".
            if (open.empty() || open.back() != name)
                return fmt::format("mismatched </{}>", name);
            open.pop_back();
            continue;
        }
        // An empty element is never pushed, since no end tag will follow, but at top level it
        // still counts as a root.
        bool empty = tag.ends_with("/");
        if (empty)
            tag.remove_suffix(1);
        std::size_t name_end = 0;
        while (name_end < tag.size() && !is_space(tag[name_end]))
            ++name_end;
        std::string_view name = tag.substr(0, name_end);
        // Comments, CDATA sections, doctypes and further processing instructions are refused here,
        // as their names would begin with "!" or "?".
        if (!xml_name_ok(name))
            return fmt::format("bad element name {}", name);
        if (auto e = attributes_error(tag.substr(name_end), name))
            return e;
        if (open.empty())
            ++roots;
        if (!empty)
            open.push_back(name);
    }
    // "<a><b></b>" ends with open: a, roots: 1, and "<a/><b/>" with nothing open but roots: 2.
    if (roots != 1 || !open.empty()) {
        std::string names;
        for (std::string_view n : open)
            names += (names.empty() ? "" : ", ") + std::string(n);
        return fmt::format("unbalanced document (open: {}, roots: {})", names, roots);
    }
    return std::nullopt;
}

// Elements without the attribute add nothing, so the values can't be matched to elements by index.
// References such as "&amp;" are returned undecoded.
std::vector<std::string> attribute_values(std::string_view xml, std::string_view element, std::string_view attribute) {
    std::vector<std::string> values;
    // The space ends the element name, so "w:footnote" doesn't match "<w:footnoteReference". It
    // also means that a name followed by a line break isn't found.
    const std::string open = "<" + std::string(element) + " ";
    const std::string key = std::string(attribute) + "=\"";
    for (std::size_t at = xml.find(open); at != std::string_view::npos; at = xml.find(open, at + 1)) {
        std::size_t end = xml.find('>', at);
        std::string_view tag = xml.substr(at, end == std::string_view::npos ? std::string_view::npos : end - at);
        std::size_t k = tag.find(key);
        // The key must start an attribute, not end a longer name ("w:id" inside "w:rsid").
        while (k != std::string_view::npos && !is_space(tag[k - 1]))
            k = tag.find(key, k + 1);
        if (k == std::string_view::npos)
            continue;
        std::size_t from = k + key.size();
        std::size_t quote = tag.find('"', from);
        if (quote != std::string_view::npos)
            values.emplace_back(tag.substr(from, quote - from));
    }
    return values;
}

}  // namespace morv::docx
