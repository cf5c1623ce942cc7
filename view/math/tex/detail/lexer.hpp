// The tokens of TeX math source. White space and comments separate tokens and are dropped; the
// raw readers hand out source text as it stands, for arguments that are not math (environment
// names, colours, dimensions, text runs).
#pragma once

#include <cstddef>
#include <string_view>

namespace morv::tex::detail {

enum class TokenKind : unsigned char {
    End,
    Command,      // \name or \c; name holds it without the backslash (empty at the very end)
    Char,         // any other character, decoded
    OpenBrace,
    CloseBrace,
    Superscript,
    Subscript,
    Ampersand,
    Prime,
    Tilde,
    Hash,
    Dollar,
    ControlChar,  // a C0 control other than tab and line breaks, or DEL
};

struct Token {
    TokenKind kind = TokenKind::End;
    std::string_view name;
    char32_t ch = 0;
    std::size_t end = 0;  // just after the token
};

// A raw argument: the inside of a braced group, or else the text of the one token that follows.
struct RawArgument {
    std::string_view text;
    bool braced = false;
};

class Lexer {
public:
    explicit Lexer(std::string_view source) : source_(source) {}

    Token peek() const;
    Token next();

    // Skips white space and comments.
    void skip_space();
    // After skip_space: whether the next character is `c` (raw, not a token).
    bool at(char c);
    std::size_t position() const { return pos_; }
    void seek(std::size_t pos) { pos_ = pos; }
    std::string_view rest() const { return source_.substr(pos_); }

    // The argument after white space: a braced group (false when its close is missing), or the
    // next token's text; an empty argument at the end of the source or before a closing brace.
    bool raw_argument(RawArgument& out);

private:
    std::size_t skip(std::size_t pos) const;

    std::string_view source_;
    std::size_t pos_ = 0;
};

bool is_space(char c);

// Where the braced group that opens at `at` closes (the index of its close brace), honouring
// backslash escapes and comments; npos when it does not close.
std::size_t matching_brace(std::string_view text, std::size_t at);

}  // namespace morv::tex::detail
