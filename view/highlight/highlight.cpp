// The shared scanning rules and the lexers of the programming languages: the C family (Rust,
// TypeScript, JavaScript, C, C++, Go), Python and SQL.
#include "view/highlight/highlight.hpp"

#include "base/utf8.hpp"

namespace morv {

// Takes whatever byte stands at `open` as the quote, so one rule serves double quotes, single
// quotes and backticks. The result lies just past the closing quote. Without `multiline` an open
// string ends at the newline, which is not consumed, so lexers that track line starts still see
// it.
std::size_t CodeScanner::string_end(std::size_t open, bool multiline) const {
    const unsigned char quote = at(open);
    std::size_t i = open + 1;
    while (i < size()) {
        const unsigned char c = at(i);
        // A backslash takes the next byte along, so in `"a\"b"` the scan jumps from offset 2 to 4
        // and the result is 6. This hides a newline too, even without `multiline`. As the last
        // byte it counts alone, which keeps the result within size().
        if (c == '\\')
            i += i + 1 < size() ? 2 : 1;
        else if (c == quote)
            return i + 1;
        else if (c == '\n' && !multiline)
            return i;
        else
            ++i;
    }
    return size();
}

// Expects a digit at i; a sign is left to the caller. One rule covers the number syntax of all the
// lexers that call it, so a change here shows in each of them.
std::size_t CodeScanner::number_end(std::size_t i) const {
    const auto digits = [](unsigned char c) { return is_digit(c) || c == '_'; };
    const unsigned char prefix = at(i + 1);
    if (at(i) == '0' && i + 1 < size() &&
        (prefix == 'b' || prefix == 'o' || prefix == 'x' || prefix == 'B' || prefix == 'O' || prefix == 'X')) {
        // The three bases share the hex digits. In `0xFF_u8` the run takes `FF_` and stops at the
        // u, and the suffix step takes `u8`.
        i = run_end(i + 2, [](unsigned char c) { return is_hex(c) || c == '_'; });
    } else {
        i = run_end(i, digits);
        // The dot belongs to the number only before a digit, so in `1..5` and `1.max(2)` the
        // number is just the 1.
        if (at(i) == '.' && is_digit(at(i + 1)))
            i = run_end(i + 1, digits);
        // An e is consumed even when no digits follow. In `1em` the digit run is then empty and
        // the suffix step takes the m, so the unit stays in the number.
        if (at(i) == 'e' || at(i) == 'E') {
            ++i;
            if (at(i) == '+' || at(i) == '-')
                ++i;
            i = run_end(i, digits);
        }
    }
    return ident_end(i);  // type suffixes such as u32, f, UL, n or px
}

// Judges a type name by its spelling: an ASCII capital first and some lower-case letter after it.
// `Vec3` passes; `MAX_SIZE` and a lone `T` do not.
bool CodeScanner::is_capitalised(std::string_view word) {
    if (word.empty() || word[0] < 'A' || word[0] > 'Z')
        return false;
    return std::ranges::any_of(word, [](char c) { return c >= 'a' && c <= 'z'; });
}

namespace {

constexpr WordTable rust_keywords(std::to_array<std::string_view>({
    "as", "async", "await", "break", "const", "continue", "crate", "dyn", "else", "enum", "extern",
    "false", "fn", "for", "if", "impl", "in", "let", "loop", "match", "mod", "move", "mut", "pub",
    "ref", "return", "self", "Self", "static", "struct", "super", "trait", "true", "type", "unsafe",
    "use", "where", "while",
}));
constexpr WordTable rust_types(std::to_array<std::string_view>({
    "bool", "char", "f32", "f64", "i8", "i16", "i32", "i64", "i128", "isize", "str", "u8", "u16",
    "u32", "u64", "u128", "usize", "Arc", "Box", "Option", "Rc", "Result", "String", "Vec",
}));
constexpr WordTable script_keywords(std::to_array<std::string_view>({
    "as", "async", "await", "break", "case", "catch", "class", "const", "continue", "debugger",
    "declare", "default", "delete", "do", "else", "enum", "export", "extends", "false", "finally",
    "for", "from", "function", "if", "implements", "import", "in", "instanceof", "interface",
    "keyof", "let", "namespace", "new", "null", "of", "private", "protected", "public", "readonly",
    "return", "static", "super", "switch", "this", "throw", "true", "try", "type", "typeof",
    "undefined", "var", "void", "while", "yield",
}));
constexpr WordTable script_types(std::to_array<std::string_view>({
    "any", "boolean", "never", "number", "object", "string", "symbol", "unknown", "Array", "Map",
    "Promise", "Record", "Set",
}));
// `bool` stands here and not among the types, so C and C++ mark it as a keyword while Rust and Go
// mark it as a type.
constexpr WordTable c_keywords(std::to_array<std::string_view>({
    "auto", "bool", "break", "case", "catch", "class", "const", "constexpr", "continue", "default",
    "delete", "do", "else", "enum", "explicit", "extern", "false", "for", "friend", "goto", "if",
    "inline", "mutable", "namespace", "new", "noexcept", "nullptr", "operator", "override",
    "private", "protected", "public", "register", "return", "sizeof", "static", "struct", "switch",
    "template", "this", "throw", "true", "try", "typedef", "typename", "union", "using", "virtual",
    "volatile", "while",
}));
constexpr WordTable c_types(std::to_array<std::string_view>({
    "char", "double", "float", "int", "int8_t", "int16_t", "int32_t", "int64_t", "long", "short",
    "signed", "size_t", "ssize_t", "std", "string", "uint8_t", "uint16_t", "uint32_t", "uint64_t",
    "unsigned", "vector", "void",
}));
constexpr WordTable go_keywords(std::to_array<std::string_view>({
    "break", "case", "chan", "const", "continue", "default", "defer", "else", "fallthrough",
    "false", "for", "func", "go", "goto", "if", "import", "interface", "iota", "map", "nil",
    "package", "range", "return", "select", "struct", "switch", "true", "type", "var",
}));
constexpr WordTable go_types(std::to_array<std::string_view>({
    "any", "bool", "byte", "error", "float32", "float64", "int", "int8", "int16", "int32", "int64",
    "rune", "string", "uint", "uint8", "uint16", "uint32", "uint64", "uintptr",
}));
constexpr WordTable python_keywords(std::to_array<std::string_view>({
    "False", "None", "True", "and", "as", "assert", "async", "await", "break", "class", "continue",
    "def", "del", "elif", "else", "except", "finally", "for", "from", "global", "if", "import",
    "in", "is", "lambda", "match", "nonlocal", "not", "or", "pass", "raise", "return", "try",
    "while", "with", "yield",
}));
constexpr WordTable python_types(std::to_array<std::string_view>({
    "bool", "bytes", "dict", "float", "int", "list", "object", "self", "set", "str", "tuple",
}));
// Upper-case spellings only, because the SQL lexer folds each word to capitals before the lookup.
constexpr WordTable sql_keywords(std::to_array<std::string_view>({
    "ALTER", "AND", "AS", "ASC", "BY", "CASE", "CREATE", "DEFAULT", "DELETE", "DESC", "DISTINCT",
    "DROP", "ELSE", "END", "FALSE", "FOREIGN", "FROM", "GROUP", "HAVING", "IN", "INDEX", "INNER",
    "INSERT", "INTO", "IS", "JOIN", "KEY", "LEFT", "LIMIT", "NOT", "NULL", "OFFSET", "ON", "OR",
    "ORDER", "OUTER", "PRIMARY", "REFERENCES", "RETURNING", "RIGHT", "SELECT", "SET", "TABLE",
    "THEN", "TRUE", "UNION", "UPDATE", "VALUES", "WHEN", "WHERE", "WITH",
}));
constexpr WordTable sql_types(std::to_array<std::string_view>({
    "BIGINT", "BOOL", "BOOLEAN", "DATE", "FLOAT", "INT", "INTEGER", "JSON", "JSONB", "NUMERIC",
    "REAL", "TEXT", "TIMESTAMP", "UUID", "VARCHAR",
}));

// An identifier of the C family or Python at [start, end): table words, then the capital rule,
// then the call rule.
template <class Keywords, class Types>
void classify_identifier(CodeScanner& s, std::size_t start, std::size_t end, const Keywords& keywords,
                         const Types& types) {
    // The order settles words that fit several rules: `if(` is a Keyword although a parenthesis
    // follows, and `Foo(` is a Type, not a call. A word that fits none gets no mark.
    const std::string_view word = s.text(start, end);
    if (keywords.contains(word))
        s.emit(start, end, SyntaxKind::Keyword);
    else if (types.contains(word) || CodeScanner::is_capitalised(word))
        s.emit(start, end, SyntaxKind::Type);
    else if (s.is_called(end))
        s.emit(start, end, SyntaxKind::Function);
}

// Rust nests block comments: each inner "/*" needs its own "*/".
std::size_t nested_comment_end(const CodeScanner& s, std::size_t open) {
    std::size_t depth = 1;
    std::size_t i = open + 2;
    while (i < s.size()) {
        if (s.at(i) == '/' && s.at(i + 1) == '*') {
            ++depth;
            i += 2;
        } else if (s.at(i) == '*' && s.at(i + 1) == '/') {
            i += 2;
            if (--depth == 0)
                return i;
        } else {
            ++i;
        }
    }
    return s.size();
}

// A Rust single quote at i: a character literal ('a', '\n', '\u{1F600}') is a string, a
// lifetime ('a, 'static) a type; anything else leaves the quote unmarked.
std::size_t rust_quote(CodeScanner& s, std::size_t i, std::string_view code) {
    // Every path returns an index past i, so the caller's loop advances even when nothing is
    // emitted. Literals are tried before lifetimes, since `'a'` and `'a` differ only in the
    // closing quote.
    if (s.at(i + 1) == '\\') {
        // The closing quote of an escape lies three to thirteen bytes after the opening one.
        for (std::size_t j = i + 3; j <= i + 13 && j < s.size() && s.at(j) != '\n'; ++j) {
            // The search starts past the escaped byte, so in `'\''` the quote at offset 2 is not
            // taken for the closing one at offset 3.
            if (s.at(j) == '\'') {
                s.emit(i, j + 1, SyntaxKind::String);
                return j + 1;
            }
        }
    } else if (i + 1 < s.size()) {
        // A character may take several bytes, so its decoded size tells where the closing quote
        // must stand: offset 2 for `'a'`, 3 for `'é'`. In `'static` that place holds a t, and the
        // lifetime step below takes over.
        const std::size_t close = i + 1 + utf8::decode(code, i + 1).size;
        if (s.at(close) == '\'') {
            s.emit(i, close + 1, SyntaxKind::String);
            return close + 1;
        }
    }
    const std::size_t end = s.ident_end(i + 1);
    if (end == i + 1)
        return i + 1;
    s.emit(i, end, SyntaxKind::Type);
    return end;
}

// A Rust attribute "#[...]" or "#![...]" from i, where `open` is its first "[": it ends after
// the "]" that closes that bracket, across lines, or at the end.
std::size_t attribute_end(const CodeScanner& s, std::size_t open) {
    // The bracket at `open` raises this to 1 in the first turn. `open` must therefore point at a
    // `[`: the depth is unsigned, and a `]` met at zero would wrap it. In `#[a[b]]` it goes 1, 2,
    // 1, 0.
    std::size_t depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        if (s.at(i) == '[') {
            ++depth;
        } else if (s.at(i) == ']' && --depth == 0) {
            return i + 1;
        }
    }
    return s.size();
}

}  // namespace

// One loop serves six languages, and the flags turn on the branches that only some of them have.
// Comments, strings and attributes are tested before identifiers, so words inside them are not
// classified.
void CodeLexers::c_family(CodeLanguage language, CodeScanner& s) {
    const bool rust = language == CodeLanguage::Rust;
    const bool script = language == CodeLanguage::TypeScript || language == CodeLanguage::JavaScript;
    const bool go = language == CodeLanguage::Go;
    const bool c_like = language == CodeLanguage::C || language == CodeLanguage::Cpp;
    const std::string_view code = s.text(0, s.size());

    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '/' && s.at(i + 1) == '/') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '/' && s.at(i + 1) == '*') {
            i = rust ? nested_comment_end(s, i) : s.after(i + 2, "*/");
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '"') {
            // A Rust string may run over several lines; in the other languages a quote left open
            // ends at the newline.
            i = s.string_end(i, rust);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '\'') {
            if (rust) {
                // A lifetime has no closing quote, so string_end would run on to the next quote or
                // the end of the line. rust_quote emits for itself, because the kind depends on
                // what it finds.
                i = rust_quote(s, i, code);
            } else {
                i = s.string_end(i, false);
                s.emit(start, i, SyntaxKind::String);
            }
        } else if (c == '`' && (script || go)) {
            i = s.string_end(i, true);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '#' && rust && (s.at(i + 1) == '[' || (s.at(i + 1) == '!' && s.at(i + 2) == '['))) {
            // Passes the position of the `[`, one byte on for `#[` and two for `#![`, as
            // attribute_end starts counting there.
            i = attribute_end(s, s.at(i + 1) == '[' ? i + 1 : i + 2);
            s.emit(start, i, SyntaxKind::Type);
        } else if (c == '#' && c_like && CodeScanner::is_ident_start(s.at(i + 1))) {
            // Covers the directive's name alone: `#include <x>` is marked up to the space, and the
            // rest is scanned as ordinary code.
            i = s.run_end(i + 1, CodeScanner::is_ident_start);
            s.emit(start, i, SyntaxKind::Keyword);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.ident_end(i);
            if (rust && s.at(i) == '!') {
                ++i;  // a macro call
                s.emit(start, i, SyntaxKind::Function);
            } else if (rust) {
                classify_identifier(s, start, i, rust_keywords, rust_types);
            } else if (script) {
                classify_identifier(s, start, i, script_keywords, script_types);
            } else if (go) {
                classify_identifier(s, start, i, go_keywords, go_types);
            } else {
                classify_identifier(s, start, i, c_keywords, c_types);
            }
        } else {
            ++i;
        }
    }
}

void CodeLexers::python(CodeScanner& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '"' || c == '\'') {
            // Must come before string_end, which would read the first two of three quotes as an
            // empty string. For a plain `""` the third byte differs, and the other branch ends it
            // after two bytes.
            if (s.at(i + 1) == c && s.at(i + 2) == c) {
                // Triple quotes end after the next three equal quotes and may span lines.
                i += 3;
                // An escaped quote does not count towards the closing three. All three must equal
                // c, so `'''` does not close a string opened with `"""`.
                while (i < s.size() && !(s.at(i) == c && s.at(i + 1) == c && s.at(i + 2) == c))
                    i += s.at(i) == '\\' && i + 1 < s.size() ? 2 : 1;
                // The loop stops on the first closing quote, or at size() when there is none; the
                // cap keeps the range inside the text in that case.
                i = std::min(i + 3, s.size());
            } else {
                i = s.string_end(i, false);
            }
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '#') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '@') {
            // Dots are part of the run, so `@app.route("/")` is marked up to the parenthesis and
            // its argument is then scanned as a string.
            i = s.run_end(i + 1, [](unsigned char b) { return CodeScanner::is_ident_char(b) || b == '.'; });
            if (i == start + 1)
                continue;  // a lone "@", the operator
            s.emit(start, i, SyntaxKind::Type);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.ident_end(i);
            classify_identifier(s, start, i, python_keywords, python_types);
        } else {
            ++i;
        }
    }
}

void CodeLexers::sql(CodeScanner& s) {
    std::size_t i = 0;
    while (i < s.size()) {
        const unsigned char c = s.at(i);
        const std::size_t start = i;
        if (c == '"' || c == '\'') {
            i = s.string_end(i, false);
            s.emit(start, i, SyntaxKind::String);
        } else if (c == '-' && s.at(i + 1) == '-') {
            i = s.line_end(i);
            s.emit(start, i, SyntaxKind::Comment);
        } else if (c == '/' && s.at(i + 1) == '*') {
            i = s.after(i + 2, "*/");
            s.emit(start, i, SyntaxKind::Comment);
        } else if (CodeScanner::is_digit(c)) {
            i = s.number_end(i);
            s.emit(start, i, SyntaxKind::Number);
        } else if (CodeScanner::is_ident_start(c)) {
            i = s.ident_end(i);
            // Table words are at most ten letters, so longer words need no upper-cased copy.
            char upper[16];
            const std::string_view word = s.text(start, i);
            std::string_view key;
            // Keeps the copy inside the buffer. A word of 17 bytes or more leaves `key` empty and
            // matches neither table, but can still be marked as a call. A table word longer than
            // the buffer would never be found.
            if (word.size() <= sizeof upper) {
                for (std::size_t k = 0; k < word.size(); ++k)
                    upper[k] = word[k] >= 'a' && word[k] <= 'z' ? static_cast<char>(word[k] - 'a' + 'A') : word[k];
                // The copy has no terminating zero, so its length is passed. `key` points into
                // `upper` and must not outlive this turn of the loop.
                key = std::string_view(upper, word.size());
            }
            // The tables go before the call rule: `varchar(20)` is a Type, while `count(x)`, which
            // is in neither table, is a Function.
            if (sql_keywords.contains(key))
                s.emit(start, i, SyntaxKind::Keyword);
            else if (sql_types.contains(key))
                s.emit(start, i, SyntaxKind::Type);
            else if (s.is_called(i))
                s.emit(start, i, SyntaxKind::Function);
        } else {
            ++i;
        }
    }
}

}  // namespace morv
