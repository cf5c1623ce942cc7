/*
 * Cuts TeX source into tokens on demand, without a token list: peek() works out the token after
 * the current position, and next() does the same and then moves there. The position is the only
 * state that changes, so callers can mix tokens, raw arguments and seek() freely. Names and raw
 * texts are views into the source, which must outlive them.
 */
#include "view/math/tex/detail/lexer.hpp"

#include "base/utf8.hpp"

namespace morv::tex::detail {

bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

namespace {

bool is_letter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

}  // namespace

std::size_t Lexer::skip(std::size_t pos) const {
    while (pos < source_.size()) {
        const char c = source_[pos];
        if (is_space(c)) {
            ++pos;
        } else if (c == '%') {
            // Stops on the line break, which the outer loop then skips as white space.
            while (pos < source_.size() && source_[pos] != '\n')
                ++pos;
        } else {
            break;
        }
    }
    return pos;
}

void Lexer::skip_space() { pos_ = skip(pos_); }

bool Lexer::at(char c) {
    skip_space();
    return pos_ < source_.size() && source_[pos_] == c;
}

Token Lexer::peek() const {
    const std::size_t at = skip(pos_);
    Token t;
    // At the end `kind` stays End and `end` is the source size, so repeated next() calls keep
    // returning End.
    if (at >= source_.size()) {
        t.end = at;
        return t;
    }
    const char c = source_[at];
    const auto single = [&](TokenKind kind) {
        t.kind = kind;
        t.ch = static_cast<unsigned char>(c);
        t.end = at + 1;
        return t;
    };
    switch (c) {
    case '{': return single(TokenKind::OpenBrace);
    case '}': return single(TokenKind::CloseBrace);
    case '^': return single(TokenKind::Superscript);
    case '_': return single(TokenKind::Subscript);
    case '&': return single(TokenKind::Ampersand);
    case '\'': return single(TokenKind::Prime);
    case '~': return single(TokenKind::Tilde);
    case '#': return single(TokenKind::Hash);
    case '$': return single(TokenKind::Dollar);
    case '\\': {
        t.kind = TokenKind::Command;
        std::size_t end = at + 1;
        // A run of letters makes one name, so \alpha2 gives "alpha" and leaves the 2. Otherwise
        // one whole character is taken, several bytes long if need be.
        if (end < source_.size() && is_letter(source_[end])) {
            while (end < source_.size() && is_letter(source_[end]))
                ++end;
        } else if (end < source_.size()) {
            end += utf8::decode(source_, end).size;
        }
        t.name = source_.substr(at + 1, end - at - 1);
        t.end = end;
        return t;
    }
    default: break;
    }
    // Where char is signed, bytes from 0x80 up would be negative and pass the < 0x20 test without
    // this cast.
    const unsigned char u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F)
        return single(TokenKind::ControlChar);
    const utf8::Decoded d = utf8::decode(source_, at);
    t.kind = TokenKind::Char;
    t.ch = d.cp;
    t.end = at + d.size;
    return t;
}

Token Lexer::next() {
    Token t = peek();
    pos_ = t.end;
    return t;
}

// `at` must be the index of an opening brace, so that the depth returns to 0 at its partner.
std::size_t matching_brace(std::string_view text, std::size_t at) {
    int depth = 0;
    for (std::size_t i = at; i < text.size(); ++i) {
        const char c = text[i];
        // Skips the escaped character: in "{a\}b}" the brace at 3 is passed over and 5 is
        // returned.
        if (c == '\\') {
            ++i;
        } else if (c == '%') {
            while (i < text.size() && text[i] != '\n')
                ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}') {
            if (--depth == 0)
                return i;
        }
    }
    return std::string_view::npos;
}

bool Lexer::raw_argument(RawArgument& out) {
    skip_space();
    out = {};
    // The closing brace is not consumed, since it belongs to the enclosing group.
    if (pos_ >= source_.size() || source_[pos_] == '}')
        return true;
    if (source_[pos_] == '{') {
        const std::size_t close = matching_brace(source_, pos_);
        if (close == std::string_view::npos)
            return false;
        out.text = source_.substr(pos_ + 1, close - pos_ - 1);
        out.braced = true;
        pos_ = close + 1;
        return true;
    }
    const std::size_t start = pos_;
    // White space is already skipped, so the text starts exactly at the token.
    next();
    out.text = source_.substr(start, pos_ - start);
    return true;
}

}  // namespace morv::tex::detail
