// Keyword highlighting of fenced code.
//
// `syntax::highlight` takes a fence's info string and the code and returns token spans: byte
// ranges of the code, each with a `SyntaxKind` whose value names the palette's syntax colour of
// the same name. Each language has a small lexer that makes one forward pass over the bytes, with
// no grammar and no state across lines beyond what the language's rules name. Text outside every
// span keeps the code's normal ink.
//
// The spans come in increasing start order and never overlap, and every span starts and ends on
// a UTF-8 character boundary of the code. An unknown language, empty code or code over
// `MAX_HIGHLIGHTED_BYTES` gives no spans; highlighting never fails.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace morv {

// In the order of the palette's syntax colours.
enum class SyntaxKind : std::uint8_t {
    Comment = 0,
    String = 1,
    Keyword = 2,
    Number = 3,
    Type = 4,
    Function = 5,
};

// One lexer each. The info-string words that select them:
//   Rust: rust, rs                 TypeScript: typescript, ts, tsx
//   JavaScript: javascript, js, jsx, mjs, cjs
//   Python: python, py, python3    Json: json, jsonc      Toml: toml      Yaml: yaml, yml
//   Shell: shell, sh, bash, zsh    Sql: sql               Html: html, xml, svg
//   Css: css, scss                 C: c, h                Cpp: cc, hh, cpp, c++, cxx, hpp
//   Go: go, golang                 Markdown: markdown, md
enum class CodeLanguage : std::uint8_t {
    Rust = 0,
    TypeScript = 1,
    JavaScript = 2,
    Python = 3,
    Json = 4,
    Toml = 5,
    Yaml = 6,
    Shell = 7,
    Sql = 8,
    Html = 9,
    Css = 10,
    C = 11,
    Cpp = 12,
    Go = 13,
    Markdown = 14,
};

// Bytes [start, end) of the code.
struct SyntaxSpan {
    std::size_t start;
    std::size_t end;
    SyntaxKind kind;

    friend bool operator==(const SyntaxSpan&, const SyntaxSpan&) = default;
};

// Larger code is shown without highlighting; this bounds the work for one block.
inline constexpr std::size_t MAX_HIGHLIGHTED_BYTES = 65536;

namespace syntax {

// The language an info string selects: its first word (up to the first Unicode white space, ","
// or "{"), ASCII letters lower-cased. So "rust,ignore", "rust {.x}" and "RUST" select Rust, and an
// info string that starts with white space selects nothing.
std::optional<CodeLanguage> code_language(std::string_view info);

// The highlight spans of `code` for the language that `info` selects.
std::vector<SyntaxSpan> highlight(std::string_view info, std::string_view code);

}  // namespace syntax
}  // namespace morv
