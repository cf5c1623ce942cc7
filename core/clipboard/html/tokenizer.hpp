// The lexical layer of the clipboard HTML reader: one HTML text as a flat stream of tokens.
//
// Forgiving by design: nothing fails and every input ends. Comments, processing instructions and
// declarations give nothing; CDATA sections give text; the downlevel conditional markers of
// word-processor HTML ("<![if ...]>", "<![endif]>") give Conditional tokens; raw-text elements
// (scripts, styles, titles, text areas ...) are removed whole, content and end tag included.
// Every scan that misses its terminator runs to the end of the input, and each scan moves the
// position past what it read, so the stream is linear in the input. Tag and attribute names are
// ASCII-lower-cased; a tag keeps at most MAX_ATTRIBUTES attributes (the rest are read and
// dropped). Attribute values are decoded (ReferenceContext::Attribute); text is not.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace morv::clipboard {

inline constexpr std::size_t MAX_ATTRIBUTES = 64;

struct Attribute {
    std::string name;
    std::string value;

    friend bool operator==(const Attribute&, const Attribute&) = default;
};

struct StartTag {
    std::string name;
    std::vector<Attribute> attrs;  // in source order, duplicates kept

    // The value of the first attribute of that name, or none.
    const std::string* attr(std::string_view attr_name) const;

    friend bool operator==(const StartTag&, const StartTag&) = default;
};

struct EndTag {
    std::string name;

    friend bool operator==(const EndTag&, const EndTag&) = default;
};

// A slice of the input; character references not decoded.
struct Text {
    std::string_view text;

    friend bool operator==(const Text& a, const Text& b) { return a.text == b.text; }
};

// What stands between "<![" and "]>", trimmed of white space.
struct Conditional {
    std::string_view text;

    friend bool operator==(const Conditional& a, const Conditional& b) { return a.text == b.text; }
};

using HtmlToken = std::variant<StartTag, EndTag, Text, Conditional>;

// An iterator over the tokens of a text it views (the text must outlive it).
class Tokenizer {
public:
    explicit Tokenizer(std::string_view html) : html_(html) {}

    // The next token, or none at the end of the input.
    std::optional<HtmlToken> next();

    std::size_t position() const { return pos_; }

private:
    std::string_view html_;
    std::size_t pos_ = 0;

    std::optional<HtmlToken> markup();
    std::string read_name(std::size_t from);
    void skip_past(std::string_view terminator);
    StartTag start_tag();
    void read_attribute(StartTag& tag);
    void skip_raw_text(std::string_view name);
};

// NUL becomes U+FFFD, as in the rest of the program's readers.
void replace_nul(std::string& text);

// Raw-text elements: the tokenizer removes them with their content.
bool is_raw_text_element(std::string_view name);

}  // namespace morv::clipboard
