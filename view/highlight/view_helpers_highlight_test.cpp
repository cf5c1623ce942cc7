/*
 * Checks `syntax::code_language` and `syntax::highlight` from three sides: tables of exact
 * results, ill-formed or random-looking bytes, and source files found on the machine. The tables
 * go through `tokens`, which turns offsets into text, and `describe`, which prints both lists when
 * a row fails. `expect_well_formed` holds the rules that every span list must keep whatever the
 * input, so it also serves where no exact result is known. The file tests chain `find_samples`,
 * `read_prefix` and `check_samples`, and are skipped where no sample is found.
 */
#include "view/syntax.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace morv {
namespace {

namespace fs = std::filesystem;

// One-letter names keep a table row to one line. The tests for real files use them too, to list
// the kinds they must see.
constexpr SyntaxKind C = SyntaxKind::Comment;
constexpr SyntaxKind S = SyntaxKind::String;
constexpr SyntaxKind K = SyntaxKind::Keyword;
constexpr SyntaxKind N = SyntaxKind::Number;
constexpr SyntaxKind T = SyntaxKind::Type;
constexpr SyntaxKind F = SyntaxKind::Function;

using Tokens = std::vector<std::pair<std::string, SyntaxKind>>;

// The spans as (text, kind) pairs, which read better in a table than offsets.
Tokens tokens(std::string_view info, std::string_view code) {
    // The offsets are cut from the same `code` that was highlighted. A span that starts past the
    // end makes `substr` throw, so the test fails there before `expect_well_formed` gets to run.
    Tokens out;
    for (const SyntaxSpan& span : syntax::highlight(info, code))
        out.emplace_back(std::string(code.substr(span.start, span.end - span.start)), span.kind);
    return out;
}

// Used in failure messages alone.
std::string kind_name(SyntaxKind kind) {
    // Indexed by the numeric value of the kind, so the names must stand in enumerator order. A new
    // kind needs a name here and a higher bound than 5 in `expect_well_formed`.
    static const char* const names[] = {"Comment", "String", "Keyword", "Number", "Type", "Function"};
    return names[static_cast<int>(kind)];
}

// For example `fn f` followed by a call bracket prints as "[fn]:Keyword [f]:Function ", so two
// lists can be compared by eye.
std::string describe(const Tokens& list) {
    std::string out;
    for (const auto& [text, kind] : list)
        out += "[" + text + "]:" + kind_name(kind) + " ";
    return out;
}

// Spans in increasing order, not overlapping, inside the code and on character boundaries.
void expect_well_formed(std::string_view code, const std::vector<SyntaxSpan>& spans, const std::string& where) {
    // A UTF-8 continuation byte has the bits 10xxxxxx, so masking with 0xC0 leaves 0x80. In "é",
    // bytes C3 A9, offsets 0 and 2 are boundaries and offset 1 is not. The end of the code is
    // tested first because there is no byte to read there.
    const auto boundary = [&](std::size_t at) {
        return at == code.size() || (static_cast<unsigned char>(code[at]) & 0xC0) != 0x80;
    };
    // A span may start exactly where the one before it ended: "#if0" gives "#if" and "0" with no
    // gap, hence `ASSERT_GE` below and not a strict comparison.
    std::size_t previous_end = 0;
    for (const SyntaxSpan& span : spans) {
        // The order matters: these two checks prove both offsets lie inside the code before
        // `boundary` indexes it. A failing `ASSERT` leaves this function at once, so a bad span is
        // never used for a read, while the calling test goes on.
        ASSERT_LT(span.start, span.end) << where;
        ASSERT_LE(span.end, code.size()) << where;
        ASSERT_GE(span.start, previous_end) << where << " at byte " << span.start;
        ASSERT_TRUE(boundary(span.start) && boundary(span.end)) << where << " at byte " << span.start;
        // The six kinds are numbered 0 to 5, which also keeps `kind_name` inside its array.
        ASSERT_LE(static_cast<int>(span.kind), 5) << where;
        previous_end = span.end;
    }
}

// The language is the first word of the info string, matched without regard to ASCII case.
TEST(CodeLanguage, InfoStringsSelectLanguages) {
    using L = CodeLanguage;
    // The rows show what ends the word: a comma, a space or tab, an opening brace, and also the
    // non-ASCII spaces U+00A0 and U+3000. Nothing is trimmed in front, so " rust" and ",rust"
    // select no language. A known name must match whole: "rusty" and "javascriptx" are refused,
    // and "py3" is too although "python3" is listed.
    const std::vector<std::pair<std::string, std::optional<L>>> cases = {
        {"rust", L::Rust}, {"rs", L::Rust}, {"rust,ignore", L::Rust}, {"Rust", L::Rust}, {"RUST", L::Rust},
        {"rust {.numberLines}", L::Rust}, {"rust extra", L::Rust}, {"rust\tx", L::Rust},
        {"rust\u00A0x", L::Rust}, {"rust\u3000", L::Rust}, {"rust{", L::Rust},
        {"typescript", L::TypeScript}, {"ts", L::TypeScript}, {"tsx", L::TypeScript},
        {"javascript", L::JavaScript}, {"js", L::JavaScript}, {"jsx", L::JavaScript}, {"mjs", L::JavaScript},
        {"cjs", L::JavaScript}, {"python", L::Python}, {"py", L::Python}, {"python3", L::Python},
        {"Python3", L::Python}, {"json", L::Json}, {"jsonc", L::Json}, {"toml", L::Toml}, {"yaml", L::Yaml},
        {"yml", L::Yaml}, {"shell", L::Shell}, {"sh", L::Shell}, {"bash", L::Shell}, {"zsh", L::Shell},
        {"sql", L::Sql}, {"html", L::Html}, {"xml", L::Html}, {"svg", L::Html}, {"css", L::Css},
        {"scss", L::Css}, {"c", L::C}, {"h", L::C}, {"cc", L::Cpp}, {"hh", L::Cpp}, {"cpp", L::Cpp},
        {"c++", L::Cpp}, {"C++", L::Cpp}, {"cxx", L::Cpp}, {"hpp", L::Cpp}, {"go", L::Go}, {"golang", L::Go},
        {"markdown", L::Markdown}, {"md", L::Markdown},
        {" rust", std::nullopt}, {"\u00A0rust", std::nullopt}, {"", std::nullopt}, {"java", std::nullopt},
        {"py3", std::nullopt}, {"rusty", std::nullopt}, {"r\xC3\xBCst", std::nullopt},
        {"javascriptx", std::nullopt}, {",rust", std::nullopt}, {"\xFF", std::nullopt},
    };
    // `EXPECT_EQ` lets the remaining rows run after a failure, and the quotes in the message make
    // leading or trailing spaces visible.
    for (const auto& [info, language] : cases)
        EXPECT_EQ(syntax::code_language(info), language) << '"' << info << '"';
}

// An empty span list is the answer for empty code, for an unknown language and for code over the
// limit alike, so a caller cannot tell these apart from the result.
TEST(Highlight, SizeLimits) {
    EXPECT_TRUE(syntax::highlight("rust", "").empty());
    EXPECT_TRUE(syntax::highlight("java", "int x = 1;").empty());
    EXPECT_TRUE(syntax::highlight(" rust", "let x = 1;").empty());

    // 65,536 bytes are highlighted, one byte more is not.
    std::string code = "let";
    // Spaces yield no spans, so the padded text must give exactly the one span of "let", bytes 0
    // to 3, at the largest accepted size.
    code.resize(MAX_HIGHLIGHTED_BYTES, ' ');
    EXPECT_EQ(syntax::highlight("rust", code), (std::vector<SyntaxSpan>{{0, 3, K}}));
    // The text now has 65,537 bytes. Even the keyword at its start must vanish: the code is
    // refused as a whole, not cut at the limit.
    code.push_back(' ');
    EXPECT_TRUE(syntax::highlight("rust", code).empty());
}

// `expected` lists every span of `code` in order. Text that gets no span is tested by its absence,
// so a lexer that emits one span too many fails the row.
struct Case {
    std::string info;
    std::string code;
    Tokens expected;
};

TEST(Highlight, LanguageCases) {
    // Three rows traced. In C a string stops before a newline, so "a, newline, b" gives `"a`, then
    // b is skipped, and the last quote opens a new unterminated string of one byte. In Rust "1.e5"
    // gives just "1", because a dot joins a number only before a digit and "e5" is then read as a
    // word. "struct S" leaves S without a span, as the capital rule wants a lower-case letter,
    // whereas "Point" becomes a Type. When a rule of a lexer changes, the rows of every language
    // that shares it need another look.
    const std::vector<Case> cases = {
        // Block comments nest in Rust only.
        {"rust", "/* a /* b */ c */ x", {{"/* a /* b */ c */", C}}},
        {"ts", "/* a /* b */ c */ x", {{"/* a /* b */", C}}},
        {"rust", "/* open /* never closed */", {{"/* open /* never closed */", C}}},
        {"c", "/* unterminated", {{"/* unterminated", C}}},
        {"go", "x // to the end\ny", {{"// to the end", C}}},
        // Strings span lines in Rust; elsewhere a newline ends them.
        {"rust", "\"a\nb\"", {{"\"a\nb\"", S}}},
        {"c", "\"a\nb\"", {{"\"a", S}, {"\"", S}}},
        {"ts", "\"a\nb\"", {{"\"a", S}, {"\"", S}}},
        {"go", "\"a\nb\"", {{"\"a", S}, {"\"", S}}},
        {"ts", "`a\nb` x", {{"`a\nb`", S}}},
        {"go", "`a\nb`", {{"`a\nb`", S}}},
        {"rust", "`a`", {}},
        {"c", "\"esc\\\"aped\" 'x'", {{"\"esc\\\"aped\"", S}, {"'x'", S}}},
        {"c", "\"ends with backslash\\", {{"\"ends with backslash\\", S}}},
        {"js", "'unterminated", {{"'unterminated", S}}},
        // Rust character literals and lifetimes.
        {"rust", "'a'", {{"'a'", S}}},
        {"rust", "'\xC3\xA9'", {{"'\xC3\xA9'", S}}},
        {"rust", "'\\n' '\\u{10FFFF}' '\\''", {{"'\\n'", S}, {"'\\u{10FFFF}'", S}, {"'\\''", S}}},
        {"rust", "fn f<'a>(x: &'static str)", {{"fn", K}, {"'a", T}, {"'static", T}, {"str", T}}},
        {"rust", "' x", {}},
        // Attributes, macros, tables and the capital and call rules.
        {"rust", "#[derive(Debug, [x])]\nstruct S; struct Point;", {{"#[derive(Debug, [x])]", T}, {"struct", K}, {"struct", K}, {"Point", T}}},
        {"rust", "#![allow(dead_code)] # x", {{"#![allow(dead_code)]", T}}},
        {"rust", "println!(\"hi\"); vec![1]", {{"println!", F}, {"\"hi\"", S}, {"vec!", F}, {"1", N}}},
        {"rust", "let v: Vec<u8> = Some(x).unwrap();", {{"let", K}, {"Vec", T}, {"u8", T}, {"Some", T}, {"unwrap", F}}},
        {"rust", "Self self FOO_BAR Foo", {{"Self", K}, {"self", K}, {"Foo", T}}},
        {"c", "#include <stdio.h>\n# define X\n#if0", {{"#include", K}, {"#if", K}, {"0", N}}},
        {"cpp", "int main(void) { return FOO(); }", {{"int", T}, {"main", F}, {"void", T}, {"return", K}, {"FOO", F}}},
        {"cpp", "std::vector<Foo> v; call \t (1)", {{"std", T}, {"vector", T}, {"Foo", T}, {"call", F}, {"1", N}}},
        {"go", "fmt.Println(x)", {{"Println", T}}},
        {"go", "func main() { var e error; go f() }", {{"func", K}, {"main", F}, {"var", K}, {"error", T}, {"go", K}, {"f", F}}},
        {"ts", "const m: Map<string, number> = new Map(); #x", {{"const", K}, {"Map", T}, {"string", T}, {"number", T}, {"new", K}, {"Map", T}}},
        // Numbers.
        {"rust", "1_000u32 0xffu8 2.5f32 1e+ 0x 1..2 .5 1.e5 0b1010 7E-3",
         {{"1_000u32", N}, {"0xffu8", N}, {"2.5f32", N}, {"1e+", N}, {"0x", N}, {"1", N}, {"2", N}, {"5", N},
          {"1", N}, {"0b1010", N}, {"7E-3", N}}},
        {"c", "x1 9lives", {{"9lives", N}}},
        {"c", "0", {{"0", N}}},
        // Python.
        {"python", "def f(x):\n    return None  # done", {{"def", K}, {"f", F}, {"return", K}, {"None", K}, {"# done", C}}},
        {"py", "'''a\nb''' \"\"\"c\"\"\" ''", {{"'''a\nb'''", S}, {"\"\"\"c\"\"\"", S}, {"''", S}}},
        {"py", "\"\"\"never closed\n", {{"\"\"\"never closed\n", S}}},
        {"py", "'a\nb'", {{"'a", S}, {"'", S}}},
        {"py", "@dec.x\nclass A(Base): pass", {{"@dec.x", T}, {"class", K}, {"A", F}, {"Base", T}, {"pass", K}}},
        {"py", "a @ b", {}},
        {"py", "self.x = Foo(1) or print (y)", {{"self", T}, {"Foo", T}, {"1", N}, {"or", K}, {"print", F}}},
        // JSON.
        {"json", "{\"key\": \"value\", \"n\": -1.5e3, \"t\": true, \"z\": null, \"w\": nothing}",
         {{"\"key\"", T}, {"\"value\"", S}, {"\"n\"", T}, {"-1.5e3", N}, {"\"t\"", T}, {"true", K}, {"\"z\"", T},
          {"null", K}, {"\"w\"", T}}},
        {"json", "// c\n[1, - 2, truex]\n\"k\" \t: 0", {{"// c", C}, {"1", N}, {"2", N}, {"\"k\"", T}, {"0", N}}},
        // TOML.
        {"toml", "[table]\nkey = \"v\" # c\n[[array]]\n  bare-key = 'x'\nother.x = true\n\tk=1\n",
         {{"[table]", K}, {"key", T}, {"\"v\"", S}, {"# c", C}, {"[[array]]", K}, {"bare-key", T}, {"'x'", S},
          {"other", T}, {"true", K}, {"k", T}, {"1", N}}},
        {"toml", "x = [1, 2]\n[open\n[a] # [b]", {{"x", T}, {"1", N}, {"2", N}, {"[open", K}, {"[a] # [b]", K}}},
        {"toml", "a = b = c", {{"a", T}}},
        // YAML.
        {"yaml", "key: value\nx:1\nKey : no\n- item: yes\n  # c\nn: -5\n\tindented: on\n",
         {{"key", T}, {"x", T}, {"1", N}, {"no", K}, {"item", T}, {"yes", K}, {"# c", C}, {"n", T}, {"5", N},
          {"indented", T}, {"on", K}}},
        {"yml", "a: 'single' \"double\" # c", {{"a", T}, {"'single'", S}, {"\"double\"", S}, {"# c", C}}},
        {"yaml", "x y: 1\n-item: 2", {{"1", N}, {"2", N}}},
        // Shell.
        {"bash", "echo \"$HOME\" $USER $1 ${x} # c\nls-x 42 ls",
         {{"echo", F}, {"\"$HOME\"", S}, {"$USER", T}, {"$1", T}, {"${x}", T}, {"# c", C}, {"42", N}, {"ls", F}}},
        {"sh", "if true; then fi", {{"if", K}, {"true", K}, {"then", K}, {"fi", K}}},
        {"sh", "$ x ${open\ndone", {{"${open", T}, {"done", K}}},
        // SQL.
        {"sql", "select count (*) from t -- c\n/* b */ 'a''b' lower (x) 12",
         {{"select", K}, {"count", F}, {"from", K}, {"-- c", C}, {"/* b */", C}, {"'a'", S}, {"'b'", S}, {"lower", F},
          {"12", N}}},
        {"sql", "CREATE TABLE x (id UUID, n varchar) /* open", {{"CREATE", K}, {"TABLE", K}, {"x", F}, {"UUID", T}, {"varchar", T}, {"/* open", C}}},
        // HTML, XML and SVG.
        {"html", "<!-- c --><a href=\"x\" data-y=z>text</a>",
         {{"<!-- c -->", C}, {"a", T}, {"href", K}, {"\"x\"", S}, {"data-y", K}, {"z", K}, {"a", T}}},
        {"xml", "<?xml version=\"1.0\"?>", {{"xml", K}, {"version", K}, {"\"1.0\"", S}}},
        {"html", "<!DOCTYPE html>", {{"DOCTYPE", T}, {"html", K}}},
        {"svg", "<svg:rect x='1'/>", {{"svg:rect", T}, {"x", K}, {"'1'", S}}},
        {"html", "<!-- open <a>", {{"<!-- open <a>", C}}},
        // CSS counts no nesting: a selector inside an at-rule's block reads as a property.
        {"css", "@media screen { a:hover { color: #fff; width: calc(100% - 2px); --v: 1.5em; } }",
         {{"@media", K}, {"screen", T}, {"a", K}, {"color", K}, {"#fff", N}, {"width", K}, {"calc", F}, {"100%", N},
          {"2px", N}, {"--v", K}, {"1.5em", N}}},
        {"css", ".cls #id div > p { margin: 0 } /* c */ 'a'",
         {{".cls", T}, {"id", T}, {"div", T}, {"p", T}, {"margin", K}, {"0", N}, {"/* c */", C}, {"'a'", S}}},
        // Markdown.
        {"md", "# Title\n> quote\n  # not a heading\ntext `code` here\n#x",
         {{"# Title", K}, {"> quote", C}, {"`code`", S}, {"#x", K}}},
        {"markdown", "`a\nb`", {{"`a", S}, {"`", S}}},
    };
    // A failing row does not stop the loop, so one run reports all broken rows.
    for (const Case& c : cases) {
        // `tokens` drops the offsets, which is why the code is highlighted a second time below for
        // `expect_well_formed`.
        const Tokens got = tokens(c.info, c.code);
        EXPECT_EQ(got, c.expected) << c.info << ": \"" << c.code << "\"\n  got: " << describe(got)
                                   << "\n  expected: " << describe(c.expected);
        // The text comparison alone would miss a span that has the right text at a wrong place,
        // such as the second of two equal words.
        expect_well_formed(c.code, syntax::highlight(c.info, c.code), c.info + ": " + c.code);
    }
}

// Non-ASCII bytes are carried along inside a comment or literal, but start no token outside one:
// the é after `let` gets no span.
TEST(Highlight, NonAsciiTextIsSkipped) {
    EXPECT_EQ(tokens("rust", "// é\nlet é = \"ü\"; 'ß' ∑x"),
              (Tokens{{"// é", C}, {"let", K}, {"\"ü\"", S}, {"'ß'", S}}));
    // The byte length of the characters must not matter: each of the two inside the quotes takes
    // three bytes, and the string still ends after its closing quote.
    EXPECT_EQ(tokens("python", "x = '日本' # コメント"), (Tokens{{"'日本'", S}, {"# コメント", C}}));
    // The key is not ASCII, so it gets no Type span. The number after it is still found, which
    // shows that skipping resumes at the right byte.
    EXPECT_EQ(tokens("yaml", "ключ: 1"), (Tokens{{"1", N}}));
}

// The string would span bytes 0 to 3, but byte 3 is the continuation byte 0x80, so its end is no
// boundary and the span is left out.
TEST(Highlight, SpansOffCharacterBoundariesAreDropped) {
    // Ill-formed text: a stray continuation byte right after a token.
    EXPECT_TRUE(syntax::highlight("c", "\"a\"\x80").empty());
    // Dropping one span must not end the work: the digit at byte 5 is still reported.
    EXPECT_EQ(tokens("c", "\"a\"\x80 1"), (Tokens{{"1", N}}));
    // A lone lead byte before a quote still makes a whole literal.
    expect_well_formed("'\xC3'", syntax::highlight("rust", "'\xC3'"), "lone lead byte");
    // Every byte value in every language stays well-formed.
    std::string all;
    // The counter is an int because a char could not reach 256 and the loop would not end.
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    // Doubling the text gives each byte a second occurrence after it. The double quote at byte 34
    // meets its partner at byte 290, with a newline at 266 between them, so both strings that span
    // lines and strings that stop at one are exercised.
    for (const char* info : {"rust", "ts", "py", "json", "toml", "yaml", "sh", "sql", "html", "css", "c", "cpp", "go", "md"})
        expect_well_formed(all + all, syntax::highlight(info, all + all), info);
}

// Real source files that Debian ships, read up to the highlighting limit.
struct Sample {
    // Also printed when a check fails, to name the file.
    fs::path path;
    // Given by the caller for the whole search, not derived from the file name.
    std::string info;
};

// Gathers regular files by extension, sorts them and keeps the first `limit`. Extensions are
// compared exactly and include the dot, as in ".h". Roots that do not exist add nothing, so the
// result may be empty.
std::vector<Sample> find_samples(const std::vector<fs::path>& roots, const std::vector<std::string>& extensions,
                                 const std::string& info, std::size_t limit, bool recursive) {
    std::vector<fs::path> found;
    // An entry whose type cannot be read counts as no match and does not throw.
    const auto take = [&](const fs::directory_entry& entry) {
        std::error_code ec;
        if (entry.is_regular_file(ec) &&
            std::ranges::find(extensions, entry.path().extension().string()) != extensions.end())
            found.push_back(entry.path());
    };
    for (const fs::path& root : roots) {
        std::error_code ec;
        if (!fs::is_directory(root, ec))
            continue;
        // The recursive walk is capped at four times `limit`, 120 files for a limit of 30, to keep
        // a large tree cheap. The count runs across roots, so a first root that reaches it leaves
        // nothing for the next.
        if (recursive) {
            // Errors go to `ec`, which ends the walk of this root and keeps what was already
            // found.
            for (fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, ec), end;
                 !ec && it != end && found.size() < limit * 4; it.increment(ec))
                take(*it);
        } else {
            for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec))
                take(*it);
        }
    }
    // Directory order is unspecified. Sorting before the cut makes a flat search pick the same
    // files on each run over the same directory.
    std::ranges::sort(found);
    if (found.size() > limit)
        found.resize(limit);
    std::vector<Sample> samples;
    for (auto& p : found)
        samples.push_back({p, info});
    return samples;
}

// Matches names such as "python3" and "python3.x". Matches that are not directories are harmless,
// because `find_samples` passes over them, and the order of the roots does not matter as it sorts
// their files together.
std::vector<fs::path> python_libraries() {
    std::vector<fs::path> roots;
    std::error_code ec;
    for (fs::directory_iterator it("/usr/lib", ec), end; !ec && it != end; it.increment(ec))
        if (it->path().filename().string().starts_with("python3"))
            roots.push_back(it->path());
    return roots;
}

// A file that cannot be opened gives an empty text, since `gcount` is then 0, and so adds no
// spans.
std::string read_prefix(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    // Reads at most the size that is still highlighted; a longer file is cut, perhaps inside a
    // token or a character, which tests the end of the code as well.
    std::string text(MAX_HIGHLIGHTED_BYTES, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    return text;
}

// The span rules are checked for each file, but a kind in `must_see` needs to turn up just once in
// all the files together.
void check_samples(const std::vector<Sample>& samples, std::initializer_list<SyntaxKind> must_see) {
    // `GTEST_SKIP` returns from this function only. The tests call it as their last statement, so
    // nothing runs after a skip.
    if (samples.empty())
        GTEST_SKIP() << "no sample files installed";
    std::map<SyntaxKind, std::size_t> seen;
    for (const Sample& sample : samples) {
        const std::string code = read_prefix(sample.path);
        const auto spans = syntax::highlight(sample.info, code);
        expect_well_formed(code, spans, sample.path.string());
        for (const SyntaxSpan& span : spans)
            ++seen[span.kind];
    }
    // Indexing the map yields 0 for a kind that was never counted, so a missing kind fails the
    // comparison.
    for (SyntaxKind kind : must_see)
        EXPECT_GT(seen[kind], 0u) << kind_name(kind) << " never seen in " << samples.size() << " files";
}

// Strings are not demanded here, as headers may well hold none.
TEST(HighlightRealFiles, CHeaders) {
    check_samples(find_samples({"/usr/include"}, {".h"}, "c", 40, false), {C, K, T, N, F});
}

TEST(HighlightRealFiles, PythonStandardLibrary) {
    check_samples(find_samples(python_libraries(), {".py"}, "python", 40, false), {C, S, K, N, T, F});
}

// Keys carry the kind Type and string values the kind String, so this demands both sides of a
// pair.
TEST(HighlightRealFiles, JsonOfInstalledPackages) {
    check_samples(find_samples({"/usr/share"}, {".json"}, "json", 30, true), {S, T});
}

// Demands keys alone, since a YAML file may consist of plain words without quotes, numbers or
// comments.
TEST(HighlightRealFiles, YamlOfInstalledPackages) {
    check_samples(find_samples({"/usr/share", "/usr/lib/python3/dist-packages"}, {".yml", ".yaml"}, "yaml", 20, true),
                  {T});
}

}  // namespace
}  // namespace morv
