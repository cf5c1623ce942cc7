/*
 * Finds the language that a fence's info string names and runs the matching lexer over the code.
 * highlight first calls code_language, which lower-cases the first word and looks it up in a fixed
 * table. The switch then starts one lexer, which works through a CodeScanner built on the code and
 * the result vector. A last pass removes spans that would split a character, so the lexers' output
 * is not returned unfiltered.
 */
#include "view/syntax.hpp"

#include <algorithm>
#include <array>
#include <utility>

#include "view/highlight/highlight.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// Keys have to be lower case, since code_language compares them with a folded word. The first
// match is returned, so a repeated key further down would have no effect.
constexpr auto LANGUAGE_WORDS = std::to_array<std::pair<std::string_view, CodeLanguage>>({
    {"rust", CodeLanguage::Rust},           {"rs", CodeLanguage::Rust},
    {"typescript", CodeLanguage::TypeScript}, {"ts", CodeLanguage::TypeScript},
    {"tsx", CodeLanguage::TypeScript},      {"javascript", CodeLanguage::JavaScript},
    {"js", CodeLanguage::JavaScript},       {"jsx", CodeLanguage::JavaScript},
    {"mjs", CodeLanguage::JavaScript},      {"cjs", CodeLanguage::JavaScript},
    {"python", CodeLanguage::Python},       {"py", CodeLanguage::Python},
    {"python3", CodeLanguage::Python},      {"json", CodeLanguage::Json},
    {"jsonc", CodeLanguage::Json},          {"toml", CodeLanguage::Toml},
    {"yaml", CodeLanguage::Yaml},           {"yml", CodeLanguage::Yaml},
    {"shell", CodeLanguage::Shell},         {"sh", CodeLanguage::Shell},
    {"bash", CodeLanguage::Shell},          {"zsh", CodeLanguage::Shell},
    {"sql", CodeLanguage::Sql},             {"html", CodeLanguage::Html},
    {"xml", CodeLanguage::Html},            {"svg", CodeLanguage::Html},
    {"css", CodeLanguage::Css},             {"scss", CodeLanguage::Css},
    {"c", CodeLanguage::C},                 {"h", CodeLanguage::C},
    {"cc", CodeLanguage::Cpp},              {"hh", CodeLanguage::Cpp},
    {"cpp", CodeLanguage::Cpp},             {"c++", CodeLanguage::Cpp},
    {"cxx", CodeLanguage::Cpp},             {"hpp", CodeLanguage::Cpp},
    {"go", CodeLanguage::Go},               {"golang", CodeLanguage::Go},
    {"markdown", CodeLanguage::Markdown},   {"md", CodeLanguage::Markdown},
});

// The longest word above; a longer first word selects nothing.
constexpr std::size_t LONGEST_WORD = 10;

}  // namespace

namespace syntax {

std::optional<CodeLanguage> code_language(std::string_view info) {
    std::size_t end = 0;
    while (end < info.size()) {
        // Decoding whole characters lets a multi-byte white space end the word, while end still
        // counts bytes. "Rust,ignore" stops with end = 4 and is looked up as "rust".
        const utf8::Decoded cp = utf8::decode(info, end);
        if (cp.cp == ',' || cp.cp == '{' || unicode::is_white_space(cp.cp))
            break;
        end += cp.size;
    }
    // Cut at the first white space, the word needs no further trimming.
    if (end == 0 || end > LONGEST_WORD)
        return std::nullopt;
    // The length test above keeps the loop inside this buffer. A longer word added to the table
    // needs a larger LONGEST_WORD, or it can never match.
    char lower[LONGEST_WORD];
    for (std::size_t i = 0; i < end; ++i)
        lower[i] = info[i] >= 'A' && info[i] <= 'Z' ? static_cast<char>(info[i] - 'A' + 'a') : info[i];
    const std::string_view word(lower, end);
    for (const auto& [name, language] : LANGUAGE_WORDS)
        if (name == word)
            return language;
    return std::nullopt;
}

std::vector<SyntaxSpan> highlight(std::string_view info, std::string_view code) {
    std::vector<SyntaxSpan> spans;
    const std::optional<CodeLanguage> language = code_language(info);
    if (!language || code.empty() || code.size() > MAX_HIGHLIGHTED_BYTES)
        return spans;
    // The cap of 1024 limits the reservation, not the result: 4000 bytes reserve 250 spans, 20000
    // bytes reserve 1024 rather than 1250.
    if (code.size() >= 16)
        spans.reserve(std::min<std::size_t>(code.size() / 16, 1024));

    CodeScanner scanner(code, spans);
    // There is no default, so a language added without a case gives no spans.
    switch (*language) {
    case CodeLanguage::Rust:
    case CodeLanguage::TypeScript:
    case CodeLanguage::JavaScript:
    case CodeLanguage::C:
    case CodeLanguage::Cpp:
    case CodeLanguage::Go:
        CodeLexers::c_family(*language, scanner);
        break;
    case CodeLanguage::Python: CodeLexers::python(scanner); break;
    case CodeLanguage::Json: CodeLexers::json(scanner); break;
    case CodeLanguage::Toml: CodeLexers::toml(scanner); break;
    case CodeLanguage::Yaml: CodeLexers::yaml(scanner); break;
    case CodeLanguage::Shell: CodeLexers::shell(scanner); break;
    case CodeLanguage::Sql: CodeLexers::sql(scanner); break;
    case CodeLanguage::Html: CodeLexers::html(scanner); break;
    case CodeLanguage::Css: CodeLexers::css(scanner); break;
    case CodeLanguage::Markdown: CodeLexers::markdown(scanner); break;
    }

    // Ill-formed text can leave a token edge inside a character; such spans are dropped.
    std::erase_if(spans, [&](const SyntaxSpan& span) {
        // The order matters: the first two tests leave start <= end <= code.size(), so is_boundary
        // is only asked about offsets within the code. Erasing keeps the order of the remaining
        // spans.
        return span.end < span.start || span.end > code.size() || !utf8::is_boundary(code, span.start) ||
               !utf8::is_boundary(code, span.end);
    });
    return spans;
}

}  // namespace syntax
}  // namespace morv
