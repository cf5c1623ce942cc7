/*
 * Cuts an HTML text into tokens with one forward-moving position. Plain text is returned up to the
 * next "<", and at a "<" the markup step looks at the characters that follow and either returns a
 * token or consumes something and yields nothing, after which the loop goes on. Start tags are
 * read attribute by attribute, and a raw-text element is skipped to its end tag before its start
 * tag could be returned. Text and conditional tokens are slices of the input, while names and
 * attribute values are owned strings.
 */
#include "core/clipboard/html/tokenizer.hpp"

#include <array>

#include "core/clipboard/html/entities.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::clipboard {
namespace {

constexpr std::array<std::string_view, 9> RAW_TEXT = {
    "script", "style", "title", "textarea", "xmp", "iframe", "noembed", "noframes", "noscript"};

// TAB, LF, FF, CR and space: the white space inside tags.
bool is_tag_space(char c) { return c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == ' '; }
bool is_ascii_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + ('a' - 'A')) : c; }

// The position must not be past the end, or the unsigned subtraction would wrap around.
bool starts_with_at(std::string_view s, std::size_t at, std::string_view prefix) {
    return s.size() - at >= prefix.size() && s.compare(at, prefix.size(), prefix) == 0;
}

// Only the first argument is folded, so the second must already be lower case.
bool equals_ascii_nocase(std::string_view a, std::string_view lower) {
    if (a.size() != lower.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (ascii_lower(a[i]) != lower[i])
            return false;
    return true;
}

}  // namespace

// The early return spares texts without a NUL a copy. The replacement is the three UTF-8 bytes of
// U+FFFD, so the text grows by two bytes for each NUL.
void replace_nul(std::string& text) {
    if (text.find('\0') == std::string::npos)
        return;
    std::string out;
    out.reserve(text.size() + 16);
    for (char c : text) {
        if (c == '\0')
            out += "\xEF\xBF\xBD";
        else
            out.push_back(c);
    }
    text = std::move(out);
}

bool is_raw_text_element(std::string_view name) {
    for (std::string_view raw : RAW_TEXT)
        if (raw == name)
            return true;
    return false;
}

const std::string* StartTag::attr(std::string_view attr_name) const {
    for (const Attribute& a : attrs)
        if (a.name == attr_name)
            return &a.value;
    return nullptr;
}

// The text "a < b" comes out as three tokens, "a ", "<" and " b", so a consumer must not take one
// Text token for a whole stretch of text.
std::optional<HtmlToken> Tokenizer::next() {
    while (pos_ < html_.size()) {
        if (html_[pos_] != '<') {
            std::size_t lt = html_.find('<', pos_);
            if (lt == std::string_view::npos)
                lt = html_.size();
            std::string_view text = html_.substr(pos_, lt - pos_);
            pos_ = lt;
            return Text{text};
        }
        // No token here does not mean the end of the input: markup has moved the position on, and
        // the loop tries again from there.
        if (std::optional<HtmlToken> token = markup())
            return token;
    }
    return std::nullopt;
}

// At a "<": a token, or none when the markup gives nothing (the caller goes on).
std::optional<HtmlToken> Tokenizer::markup() {
    const std::size_t at = pos_;
    // A "<" as the last character is text. Past this check, reading the character after it is
    // within bounds.
    if (at + 1 == html_.size()) {
        pos_ = html_.size();
        return Text{html_.substr(at, 1)};
    }
    if (starts_with_at(html_, at, "<!--")) {
        pos_ = at + 4;
        skip_past("-->");
        return std::nullopt;
    }
    // Must be tested before the plain "<![" below, which is a prefix of it and would turn the
    // section into a conditional.
    if (starts_with_at(html_, at, "<![CDATA[")) {
        std::size_t from = at + 9;
        std::size_t end = html_.find("]]>", from);
        if (end == std::string_view::npos) {
            pos_ = html_.size();
            return Text{html_.substr(from)};
        }
        pos_ = end + 3;
        return Text{html_.substr(from, end - from)};
    }
    // For "<![if !supportLists]>" the token text is "if !supportLists". This in turn has to come
    // before the general "<!" case, which would drop it.
    if (starts_with_at(html_, at, "<![")) {
        std::size_t from = at + 3;
        std::size_t end = html_.find("]>", from);
        std::string_view inner;
        if (end == std::string_view::npos) {
            inner = html_.substr(from);
            pos_ = html_.size();
        } else {
            inner = html_.substr(from, end - from);
            pos_ = end + 2;
        }
        return Conditional{unicode::trim_white_space(inner)};
    }
    const char next = html_[at + 1];
    if (next == '/') {
        // Anything after the name of an end tag, attributes included, is skipped up to ">".
        if (at + 2 < html_.size() && is_ascii_letter(html_[at + 2])) {
            std::string name = read_name(at + 2);
            skip_past(">");
            return EndTag{std::move(name)};
        }
        // "</" without a letter after it, as in "</3>", vanishes up to the next ">".
        pos_ = at + 2;
        skip_past(">");
        return std::nullopt;
    }
    if (next == '!' || next == '?') {
        pos_ = at + 2;
        skip_past(">");
        return std::nullopt;
    }
    // Only the "<" itself becomes text; the scan resumes right behind it, so "<5" keeps its digit.
    if (!is_ascii_letter(next)) {
        pos_ = at + 1;
        return Text{html_.substr(at, 1)};
    }
    StartTag tag = start_tag();
    // The element gives no token at all, so consumers never see its start tag, content or end tag.
    if (is_raw_text_element(tag.name)) {
        skip_raw_text(tag.name);
        return std::nullopt;
    }
    return tag;
}

// Reads a tag name from `from` up to white space, "/" or ">", lower-cased; the position ends
// after it.
std::string Tokenizer::read_name(std::size_t from) {
    std::size_t i = from;
    while (i < html_.size() && !is_tag_space(html_[i]) && html_[i] != '/' && html_[i] != '>')
        ++i;
    std::string name(html_.substr(from, i - from));
    for (char& c : name)
        c = ascii_lower(c);
    pos_ = i;
    return name;
}

// Starts at the current position, so callers first move it past the opening characters.
void Tokenizer::skip_past(std::string_view terminator) {
    std::size_t end = html_.find(terminator, pos_);
    pos_ = end == std::string_view::npos ? html_.size() : end + terminator.size();
}

// The position is at the "<", hence the one added for the name. A "/>" ending is consumed but not
// recorded, so a self-closed tag looks like a plain start tag. At the end of the input the tag is
// returned with what was read so far.
StartTag Tokenizer::start_tag() {
    StartTag tag;
    tag.name = read_name(pos_ + 1);
    const std::size_t n = html_.size();
    while (true) {
        while (pos_ < n && is_tag_space(html_[pos_]))
            ++pos_;
        if (pos_ >= n)
            break;
        if (html_[pos_] == '>') {
            ++pos_;
            break;
        }
        if (html_[pos_] == '/' && pos_ + 1 < n && html_[pos_ + 1] == '>') {
            pos_ += 2;
            break;
        }
        read_attribute(tag);
    }
    return tag;
}

// Reads one attribute and always moves at least one character forward, which start_tag's loop
// needs in order to end. An attribute without "=" gets an empty value.
void Tokenizer::read_attribute(StartTag& tag) {
    const std::size_t n = html_.size();
    std::size_t from = pos_;
    while (pos_ < n && !is_tag_space(html_[pos_]) && html_[pos_] != '/' && html_[pos_] != '=' &&
           html_[pos_] != '>')
        ++pos_;
    if (pos_ == from) {  // a stray "/" or "="
        ++pos_;
        return;
    }
    std::string_view name = html_.substr(from, pos_ - from);
    while (pos_ < n && is_tag_space(html_[pos_]))
        ++pos_;
    std::string_view raw;
    if (pos_ < n && html_[pos_] == '=') {
        ++pos_;
        while (pos_ < n && is_tag_space(html_[pos_]))
            ++pos_;
        if (pos_ < n && (html_[pos_] == '"' || html_[pos_] == '\'')) {
            char quote = html_[pos_];
            std::size_t start = pos_ + 1;
            std::size_t end = html_.find(quote, start);
            if (end == std::string_view::npos) {
                raw = html_.substr(start);
                pos_ = n;
            } else {
                raw = html_.substr(start, end - start);
                pos_ = end + 1;
            }
        } else {
            // An unquoted value ends only at white space or ">", so a "/" belongs to it, as in
            // href=a/b.
            std::size_t start = pos_;
            while (pos_ < n && !is_tag_space(html_[pos_]) && html_[pos_] != '>')
                ++pos_;
            raw = html_.substr(start, pos_ - start);
        }
    }
    // Attributes past the cap are read and dropped without decoding.
    if (tag.attrs.size() >= MAX_ATTRIBUTES)
        return;
    Attribute attribute;
    attribute.name.assign(name);
    for (char& c : attribute.name)
        c = ascii_lower(c);
    attribute.value = decode_entities(raw, ReferenceContext::Attribute);
    // Comes after decoding, so it covers the value as it is stored.
    replace_nul(attribute.value);
    tag.attrs.push_back(std::move(attribute));
}

// From the end of the start tag: past the ">" after the first "</name" that ends there (end of
// input, white space, "/" or ">"), or to the end of the input.
void Tokenizer::skip_raw_text(std::string_view name) {
    const std::size_t n = html_.size();
    std::size_t at = pos_;
    while (true) {
        std::size_t lt = html_.find("</", at);
        if (lt == std::string_view::npos) {
            pos_ = n;
            return;
        }
        std::size_t after = lt + 2 + name.size();
        // The length test comes first so that the bytes compared lie within the input. The
        // character after the name must end it: "</styles>" does not close "style".
        if (after <= n && equals_ascii_nocase(html_.substr(lt + 2, name.size()), name) &&
            (after == n || is_tag_space(html_[after]) || html_[after] == '/' || html_[after] == '>')) {
            pos_ = after;
            skip_past(">");
            return;
        }
        // Goes on right after this "</" and not after the name, so in "</scr</script>" the second
        // one is still found.
        at = lt + 2;
    }
}

}  // namespace morv::clipboard
