// The lexers of the data, markup and shell languages: JSON, TOML, YAML, shell, HTML (with XML
// and SVG), CSS and Markdown.
#include "view/highlight/highlight.hpp"

namespace morv {
namespace {

// Asked only after the key test, so in `on: push` the word `on` is marked as a key and never
// looked up here.
constexpr WordTable yaml_keywords(std::to_array<std::string_view>({
    "true", "false", "null", "yes", "no", "on", "off",
}));
constexpr WordTable shell_keywords(std::to_array<std::string_view>({
    "case", "do", "done", "elif", "else", "esac", "export", "false", "fi", "for", "function", "if",
    "in", "local", "readonly", "return", "set", "then", "true", "unset", "until", "while",
}));
constexpr WordTable shell_commands(std::to_array<std::string_view>({
    "awk", "cargo", "cat", "cd", "chmod", "cp", "curl", "echo", "exit", "git", "grep", "ls",
    "mkdir", "mv", "npm", "printf", "pwd", "rm", "sed",
}));

// The newline does not count as blank, because the TOML and YAML loops must see each one to set
// line_start again.
bool is_blank(unsigned char c) { return c == ' ' || c == '\t'; }

}  // namespace

// Walks the text once, taking one token per turn and emitting its range; what no branch claims
// stays unmarked. The other lexers here work the same way, and each branch must leave i past
// start, or the loop would never end.
void CodeLexers::json(CodeScanner& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '"') {
            i = s.string_end(i, false);
            // An object key is followed by ":".
            s.emit(start, i, s.at(s.blanks_end(i)) == ':' ? SyntaxKind::Type : SyntaxKind::String);
        } else if (CodeScanner::is_digit(c) || (c == '-' && CodeScanner::is_digit(s.at(i + 1)))) {
            // number_end expects a digit, so a leading minus is stepped over first but stays in
            // the emitted range: `-12` gives three bytes.
            i = s.number_end(c == '-' ? i + 1 : i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (c == '/' && s.at(i + 1) == '/') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (CodeScanner::is_ident_start(c)) {
            // The whole word is read before it is compared, so `nullable` does not get its first
            // four letters marked.
            i = s.ident_end(i);
            const std::string_view word = s.text(start, i);
            if (word == "true" || word == "false" || word == "null")
                s.emit(start, i, SyntaxKind::Keyword);
        } else {
            ++i;
        }
    }
}

// Keys and table headers count only while line_start holds. Newlines and blanks go back to the
// loop head with `continue`, so the reset at the bottom runs after other bytes only; otherwise an
// indented key would lose its mark.
void CodeLexers::toml(CodeScanner& s) {
    bool line_start = true;  // only spaces and tabs since the last newline
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '\n') {
            line_start = true;
            ++i;
            continue;
        }
        if (is_blank(c)) {
            ++i;
            continue;
        }
        if (c == '#') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '"' || c == '\'') {
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '[' && line_start) {
            // A table header runs to just after the last "]" of its line.
            const std::size_t end = s.line_end(i);
            // `close` counts from i, not from the start of the text. For `[[bin]]` at offset 10 it
            // is 6, and i becomes 17. Without a `]` the header is taken to the end of its line.
            const std::size_t close = s.text(i, end).rfind(']');
            i = close == std::string_view::npos ? end : i + close + 1;
            s.emit(start, i, SyntaxKind::Keyword);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.word_end(i);
            const std::string_view word = s.text(start, i);
            // In `a.b = 1` the dot makes `a` a key, but `b` comes after line_start was cleared and
            // stays unmarked.
            const unsigned char next = s.at(s.blanks_end(i));
            if (word == "true" || word == "false")
                s.emit(start, i, SyntaxKind::Keyword);
            else if (line_start && (next == '.' || next == '='))
                s.emit(start, i, SyntaxKind::Type);
        } else {
            ++i;
        }
        line_start = false;
    }
}

void CodeLexers::yaml(CodeScanner& s) {
    bool line_start = true;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '\n') {
            line_start = true;
            ++i;
            continue;
        }
        // A dash is a list marker only at the start of a line and before a space. In `-5` it falls
        // to the last branch and only the 5 is marked.
        if (is_blank(c) || (line_start && c == '-' && s.at(i + 1) == ' ')) {
            ++i;  // a list item's dash keeps the line open for a key
            continue;
        }
        if (c == '"' || c == '\'') {
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '#') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.word_end(i);
            // The colon must touch the word: unlike TOML, no blanks are skipped first, so `name :
            // x` leaves `name` unmarked.
            if (line_start && s.at(i) == ':')
                s.emit(start, i, SyntaxKind::Type);
            else if (yaml_keywords.contains(s.text(start, i)))
                s.emit(start, i, SyntaxKind::Keyword);
        } else {
            ++i;
        }
        line_start = false;
    }
}

// Quoted text is taken whole, so a `$name` or a `#` inside quotes gets no mark of its own.
void CodeLexers::shell(CodeScanner& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '"' || c == '\'') {
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '#') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '$' && s.at(i + 1) == '{') {
            // Stops at the brace or the newline, so an unclosed `${` cannot swallow the lines
            // below. The brace is consumed only if present: `${a}` takes four bytes, an unclosed
            // `${a` three.
            i = s.run_end(i + 2, [](unsigned char b) { return b != '}' && b != '\n'; });
            if (s.at(i) == '}')
                ++i;
            s.emit(start, i, SyntaxKind::Type);
        } else if (c == '$') {
            i = s.ident_end(i + 1);
            if (i == start + 1)
                continue;  // a lone "$"
            s.emit(start, i, SyntaxKind::Type);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.word_end(i);
            const std::string_view word = s.text(start, i);
            if (shell_keywords.contains(word))
                s.emit(start, i, SyntaxKind::Keyword);
            else if (shell_commands.contains(word))
                s.emit(start, i, SyntaxKind::Function);
        } else {
            ++i;
        }
    }
}

// in_tag switches between text, where only `<` matters, and the inside of a tag, where names and
// quoted values are marked. An apostrophe in running text therefore opens no string.
void CodeLexers::html(CodeScanner& s) {
    bool in_tag = false;
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (in_tag) {
            if (c == '>') {
                in_tag = false;
                ++i;
            } else if (c == '"' || c == '\'') {
                // Taking the value whole hides a `>` within it: in `<a title="x>y">` only the last
                // `>` closes the tag.
                i = s.string_end(i, false);
                s.emit(start, i, SyntaxKind::String);
            } else if (CodeScanner::is_ident_start(c)) {
                i = s.word_end(i);  // attribute names and unquoted values alike
                s.emit(start, i, SyntaxKind::Keyword);
            } else {
                ++i;
            }
        } else if (s.starts(i, "<!--")) {
            i = s.after(i + 4, "-->");
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '<') {
            in_tag = true;
            i = start + 1;
            if (s.at(i) == '!' || s.at(i) == '/')
                ++i;
            // The mark begins after `<`, `</` or `<!`, so in `</div>` it covers `div` alone. The
            // colon in the run keeps names such as `svg:rect` in one piece.
            const std::size_t name = i;
            i = s.run_end(i, [](unsigned char b) { return CodeScanner::is_word_char(b) || b == ':'; });
            s.emit(name, i, SyntaxKind::Type);
        } else {
            ++i;  // text between tags
        }
    }
}

// in_block decides what a word means. Outside braces it is a selector; inside, the byte that
// follows tells a property or a function from a plain value, which stays unmarked.
void CodeLexers::css(CodeScanner& s) {
    bool in_block = false;  // braces do not nest here
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '{' || c == '}') {
            in_block = c == '{';
            ++i;
        } else if (c == '"' || c == '\'') {
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '/' && s.at(i + 1) == '*') {
            i = s.after(i + 2, "*/");
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '@') {
            i = s.word_end(i + 1);
            s.emit(start, i, SyntaxKind::Keyword);
        } else if (c == '#' && in_block && CodeScanner::is_hex(s.at(i + 1))) {
            // Outside a block the `#` is passed over and the name after it marked as a selector,
            // so `#add` is an id before the brace and a colour after it.
            i = s.run_end(i + 1, CodeScanner::is_hex);  // a colour such as #fff
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            if (s.at(i) == '%')
                ++i;
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c) || (c == '-' && s.at(i + 1) == '-') || (c == '.' && !in_block)) {
            // Starting one byte on steps over an accepted dot or dash. Inside a block a dot is not
            // accepted, so in `.5em` it is skipped and `5em` is marked as a number.
            i = s.word_end(i + 1);
            if (!in_block) {
                s.emit(start, i, SyntaxKind::Type);  // a selector
            } else {
                const unsigned char next = s.at(s.blanks_end(i));
                if (next == ':')
                    s.emit(start, i, SyntaxKind::Keyword);  // a property
                else if (next == '(')
                    s.emit(start, i, SyntaxKind::Function);
            }
        } else {
            ++i;
        }
    }
}

// A heading or quote sign counts only as the first byte of a line. That line is then taken whole,
// so backticks in it get no mark of their own.
void CodeLexers::markdown(CodeScanner& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if ((c == '#' || c == '>') && s.at_column_zero(i)) {
            i = s.line_end(i);  // a heading or a quote line
            s.emit(start, i, c == '#' ? SyntaxKind::Keyword : SyntaxKind::Comment);
        } else if (c == '`') {
            // A backtick left open ends at the newline and cannot colour the rest of the text.
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else {
            ++i;
        }
    }
}

}  // namespace morv
