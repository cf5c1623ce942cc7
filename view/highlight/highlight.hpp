// The lexers behind `syntax::highlight`, and the scanning rules they share.
//
// Every lexer walks the code byte by byte from the start: at each position it recognises a token,
// emits its span and continues after it, or skips one byte. Only ASCII bytes start tokens. The
// helpers of `CodeScanner` each answer where one kind of token ends; none reads past the code.
#pragma once

#include <algorithm>
#include <array>
#include <cstddef>
#include <string_view>
#include <vector>

#include "view/syntax.hpp"

namespace morv {

class CodeScanner {
public:
    static bool is_letter(unsigned char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
    static bool is_digit(unsigned char c) { return c >= '0' && c <= '9'; }
    static bool is_hex(unsigned char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
    static bool is_ident_start(unsigned char c) { return is_letter(c) || c == '_'; }
    static bool is_ident_char(unsigned char c) { return is_ident_start(c) || is_digit(c); }
    // Languages whose words may contain "-" (TOML, YAML, shell, HTML, CSS).
    static bool is_word_char(unsigned char c) { return is_ident_char(c) || c == '-'; }

    CodeScanner(std::string_view code, std::vector<SyntaxSpan>& out) : code_(code), out_(out) {}

    std::size_t size() const { return code_.size(); }
    // The byte at i, or 0 past the end (no rule matches 0, so lookahead needs no bounds checks).
    unsigned char at(std::size_t i) const { return i < code_.size() ? static_cast<unsigned char>(code_[i]) : 0; }
    bool starts(std::size_t i, std::string_view s) const { return code_.substr(std::min(i, size())).starts_with(s); }
    std::string_view text(std::size_t start, std::size_t end) const { return code_.substr(start, end - start); }
    // True at the start of the code and after a newline.
    bool at_column_zero(std::size_t i) const { return i == 0 || at(i - 1) == '\n'; }

    void emit(std::size_t start, std::size_t end, SyntaxKind kind) {
        if (end > start)
            out_.push_back({start, end, kind});
    }

    // The end of a run of bytes that satisfy `pred`, from i.
    template <class Pred>
    std::size_t run_end(std::size_t i, Pred pred) const {
        while (i < size() && pred(static_cast<unsigned char>(code_[i])))
            ++i;
        return i;
    }
    std::size_t ident_end(std::size_t i) const { return run_end(i, is_ident_char); }
    std::size_t word_end(std::size_t i) const { return run_end(i, is_word_char); }
    // Past spaces and tabs.
    std::size_t blanks_end(std::size_t i) const {
        return run_end(i, [](unsigned char c) { return c == ' ' || c == '\t'; });
    }
    // The next newline at or after i, or the end.
    std::size_t line_end(std::size_t i) const {
        const std::size_t nl = code_.find('\n', std::min(i, size()));
        return nl == std::string_view::npos ? size() : nl;
    }
    // Just after the first occurrence of `close` at or after i, or the end.
    std::size_t after(std::size_t i, std::string_view close) const {
        const std::size_t at = code_.find(close, std::min(i, size()));
        return at == std::string_view::npos ? size() : at + close.size();
    }

    // The end of the quoted string whose opening quote is at `open`: after the closing quote;
    // before a newline unless `multiline`; at the end when unterminated. A backslash takes the
    // byte after it.
    std::size_t string_end(std::size_t open, bool multiline) const;
    // The end of the number token that starts at the digit at i.
    std::size_t number_end(std::size_t i) const;

    // The capital rule: no table word, starts upper-case and holds a lower-case letter.
    static bool is_capitalised(std::string_view word);
    // The call rule: the word ending at `end` is followed, past spaces and tabs, by "(".
    bool is_called(std::size_t end) const { return at(blanks_end(end)) == '('; }

private:
    std::string_view code_;
    std::vector<SyntaxSpan>& out_;
};

// A word table, sorted once at compile time so that lookups can bisect.
template <std::size_t N>
struct WordTable {
    std::array<std::string_view, N> words;

    constexpr explicit WordTable(std::array<std::string_view, N> list) : words(list) { std::ranges::sort(words); }
    bool contains(std::string_view word) const { return std::ranges::binary_search(words, word); }
};

// One lexer per family of languages; each appends its spans through the scanner.
struct CodeLexers {
    static void c_family(CodeLanguage language, CodeScanner& s);
    static void python(CodeScanner& s);
    static void json(CodeScanner& s);
    static void toml(CodeScanner& s);
    static void yaml(CodeScanner& s);
    static void shell(CodeScanner& s);
    static void sql(CodeScanner& s);
    static void html(CodeScanner& s);
    static void css(CodeScanner& s);
    static void markdown(CodeScanner& s);
};

}  // namespace morv
