// Reading settles every styled field: settling a block as read changes nothing. Most fields are
// left as read without a read-back, when their source joined into one line is what the writer
// writes for them; these tests hold that shortcut to the full read-back, over the published
// examples, the fixtures, Debian's Node.js documentation and the inputs where one line and the
// source could read apart.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/markdown/read.hpp"
#include "core/markdown/read_events.hpp"
#include "core/markdown/testing/suites.hpp"
#include "core/model/sanitize.hpp"
#include "testing/bench_inputs.hpp"

namespace morv {
namespace {

bool is_raw(const BlockKind& kind) {
    const auto* embed = kind.as<BlockKind::FencedEmbed>();
    return (embed && embed->kind == "raw-markdown") || kind.is<BlockKind::FootnoteContainer>();
}

// Counts the blocks the model holds; every one must be a fixed point of normalize_inline.
std::size_t expect_settled(const std::string& text) {
    Document document = parse_markdown(text);
    LabelScope scope;
    collect_definitions(scope, normalize_line_endings(text));
    std::size_t held = 0;
    for (const Block& block : document.blocks()) {
        if (is_raw(block.kind))
            continue;
        ++held;
        std::optional<BlockKind> settled = normalize_inline(block.kind, scope);
        if (!settled) {
            ADD_FAILURE() << "does not settle: " << debug_string(block.kind);
            continue;
        }
        EXPECT_EQ(*settled, block.kind);
    }
    return held;
}

// The Debian documentation files, in name order; none when the package is not installed.
std::vector<testing::SuiteInput> debian_documents() {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testing::DEBIAN_DOCS_FOLDER, ec))
        if (entry.path().extension() == ".md")
            files.push_back(entry.path());
    std::ranges::sort(files);
    std::vector<testing::SuiteInput> out;
    for (const auto& file : files)
        out.push_back({file.string(), testing::read_file_bytes(file)});
    return out;
}

// Every rich field of a kind with the context it is written in.
void for_each_field(const BlockKind& kind, const std::function<void(const RichText&, InlineContext)>& f) {
    using K = BlockKind;
    if (const auto* p = kind.as<K::Paragraph>())
        f(p->text, InlineContext::Body);
    else if (const auto* h = kind.as<K::Heading>())
        f(h->text, InlineContext::Heading);
    else if (const auto* l = kind.as<K::BulletList>())
        for (const ListItem& item : l->items)
            f(item.text, InlineContext::Body);
    else if (const auto* o = kind.as<K::OrderedList>())
        for (const ListItem& item : o->items)
            f(item.text, InlineContext::Body);
    else if (const auto* t = kind.as<K::TaskList>())
        for (const TaskItem& item : t->items)
            f(item.text, InlineContext::Body);
    else if (const auto* q = kind.as<K::BlockQuote>())
        for (const RichText& text : q->paragraphs)
            f(text, InlineContext::Body);
    else if (const auto* c = kind.as<K::Callout>())
        for (const RichText& text : c->paragraphs)
            f(text, InlineContext::Body);
    else if (const auto* table = kind.as<K::Table>()) {
        for (const RichText& cell : table->data.header)
            f(cell, InlineContext::TableCell);
        for (const auto& row : table->data.rows)
            for (const RichText& cell : row)
                f(cell, InlineContext::TableCell);
    } else if (const auto* note = kind.as<K::FootnoteDefinition>())
        for (const BlockKind& child : note->def.children)
            for_each_field(child, f);
}

// Fields left as read because their source is the writer's first text must be exactly what the
// full read-back settles on: every block of every input read both ways, compared whole (text,
// marks, links, atoms, and where each block's source lies).
void expect_shortcuts_agree(const std::string& input) {
    std::string text = normalize_line_endings(input);
    std::vector<Segment> fast = parse_blocks(text, LabelScope{}, true, true);
    std::vector<Segment> full = parse_blocks_settled_in_full(text, LabelScope{}, true);
    ASSERT_EQ(fast.size(), full.size());
    for (std::size_t i = 0; i < fast.size(); ++i) {
        EXPECT_EQ(fast[i].kind, full[i].kind) << "block " << i << ": " << debug_string(fast[i].kind) << " / "
                                              << debug_string(full[i].kind);
        EXPECT_EQ(fast[i].start, full[i].start);
        EXPECT_EQ(fast[i].end, full[i].end);
    }
}

TEST(ReadSettle, ShortcutsGiveWhatTheFullReadBackGives) {
    std::vector<testing::SuiteInput> inputs = testing::all_suite_inputs();
    for (testing::SuiteInput& input : debian_documents())
        inputs.push_back(std::move(input));
    for (const testing::SuiteInput& input : inputs) {
        SCOPED_TRACE(input.name);
        expect_shortcuts_agree(input.text);
    }
}

// The check that decides, without rendering, that a line is the writer's first text: whatever
// line it accepts is that text. Tried on the first text itself, on near misses of it (a byte
// dropped, changed or added, a backslash in front) and on the field's own source, for every
// field of every input and for the forms the renderer spells otherwise.
// Every field of the inputs, tried against lines near its first text; for each line the check
// accepts, the first text must be that line, or (`respelt`) that line with "_" emphasis that
// respells_only_underscores takes for "*". Returns how many lines were accepted.
std::size_t check_first_text_check(const std::vector<testing::SuiteInput>& inputs, bool respelt) {
    std::size_t accepted = 0;
    for (const testing::SuiteInput& input : inputs) {
        SCOPED_TRACE(input.name);
        Document document = parse_markdown(input.text);
        LabelScope scope;
        collect_definitions(scope, normalize_line_endings(input.text));
        for (const Block& block : document.blocks()) {
            for_each_field(block.kind, [&](const RichText& field, InlineContext context) {
                std::optional<std::string> first = first_inline_text(field, context);
                const std::string source = block.source.value_or("").str();
                std::vector<std::string> lines = {source, std::string(trim_blank_end(source))};
                if (source.starts_with("# "))
                    lines.push_back(source.substr(2));
                if (first) {
                    const std::string& f = *first;
                    lines.push_back(f);
                    lines.push_back(f + "x");
                    lines.push_back("\\" + f);
                    for (std::size_t at = 0; at < f.size(); ++at) {
                        lines.push_back(f.substr(0, at) + f.substr(at + 1));
                        lines.push_back(f.substr(0, at) + (f[at] == '|' ? "\\|" : f[at] == '&' ? "&amp;" : "\\") +
                                        f.substr(at));
                        if (respelt && f[at] == '*')
                            lines.push_back(f.substr(0, at) + "_" + f.substr(at + 1));
                    }
                    if (respelt) {
                        std::string all = f;
                        std::ranges::replace(all, '*', '_');
                        lines.push_back(all);
                    }
                }
                for (const std::string& line : lines) {
                    // A line whose every line feed follows a backslash is tried as one of hard
                    // breaks, as the reader vouches for them.
                    LineScan scan = LineScan::of(line);
                    bool breaks = scan.line_ending && line.find('\r') == std::string::npos;
                    for (std::size_t nl = line.find('\n'); breaks && nl != std::string::npos; nl = line.find('\n', nl + 1))
                        breaks = nl > 0 && line[nl - 1] == '\\';
                    scan.hard_breaks = breaks;
                    bool yes = respelt ? first_text_respelt_is(field.runs, context, line, false, breaks ? &scan : nullptr)
                                       : first_text_is(field.runs, context, line);
                    if (!yes)
                        continue;
                    ++accepted;
                    EXPECT_TRUE(first.has_value()) << line;
                    if (!first)
                        continue;
                    if (!respelt || line == *first) {
                        EXPECT_EQ(line, *first);
                    } else if (!respells_only_underscores(line, *first)) {
                        // Else it is the first text with backslashes before some of its "[",
                        // "_" and "*", and the two must read alike.
                        std::string unescaped;
                        for (std::size_t at = 0; at < line.size(); ++at) {
                            std::size_t k = unescaped.size();
                            bool extra = line[at] == '\\' && at + 1 < line.size() &&
                                         std::string_view("[_*").find(line[at + 1]) != std::string_view::npos &&
                                         !(k < first->size() && (*first)[k] == '\\');
                            if (!extra)
                                unescaped.push_back(line[at]);
                        }
                        EXPECT_EQ(unescaped, *first) << line;
                        auto kinds = [&](const std::string& text) {
                            std::vector<BlockKind> out;
                            for (Segment& segment : parse_blocks(text, scope, false, false))
                                out.push_back(std::move(segment.kind));
                            return out;
                        };
                        EXPECT_EQ(kinds(line), kinds(*first)) << line << " / " << *first;
                    }
                }
            });
        }
    }
    return accepted;
}

std::vector<testing::SuiteInput> first_text_inputs() {
    std::vector<testing::SuiteInput> inputs = testing::all_suite_inputs();
    for (testing::SuiteInput& input : debian_documents())
        inputs.push_back(std::move(input));
    for (std::string text : {
             "[^1](x) and `a` [^1][y] *b*\n\n[^1]: n\n", "`a` [^1]:b\n\n[^1]: n\n",
             "<http://a.b> `c`\n", "[x@y.z](mailto:x@y.z) `c`\n", "[http://a.b](http://a.b) `c`\n",
             "`` a`b `` and ` `` ` and `` ` ``\n", "`a` [b](<c d>) [e](f&amp;g) [h](i&j) [k](l\\(m)\n",
             "| `a\\|b` | [c](d) \\| e |\n|---|---|\n| `f` | g |\n", "# `a` b #\n", "# `a` \\#\n",
             "`1`. a\n", "1\\. `a`\n", "\\- `a`\n", "\\# `a`\n", "\\> `a`\n", "\xEF\xBB\xBF`a` b\n",
             "`morv-math:61` b\n", "`a` <span>b</span> `c`\n", "`a` ![b](c) d\n", "`a` ![b][c] d\n\n[c]: /u\n",
             "`a` &#13; b\n", "`a`&#40;b\n", "[`a`](b)(c)\n", "[^1]`a`\n\n[^1]: n\n",
             "_a_ b `c`\n", "__a__ _b_ `c`\n", "a_b _c_ `d`\n", "(_a_) `b`\n", "_a_b_ `c`\n", "___a___ `b`\n",
             "_a **b** c_ `d`\n", "| _a_ | `b` |\n|---|---|\n", "# _a_ `b`\n", "[_a_](b) `c`\n",
             // Hard breaks, and the line starts the writer escapes when a text has several lines.
             "`a`\\\nb *c*\n", "`a`  \nb\n", "`a` \\\n\\\nb\n", "- `a`\\\n  b\n", "`a`\\\n-b\n",
             "`a`\\\n2. b\n", "`a`\\\n:b\n", "`a`\\\n=b\n", "`a`\\\n|b\n", "`a`\\\n\\#b\n", "# `a`\\\nb\n",
             "**a\\\nb** `c`\n", "[a\\\nb](c) `d`\n", "`a`[^1]\\\nb\n\n[^1]: n\n", "`a` &#10;b\n",
             // Brackets spelt escaped where the writer writes them bare, and where that reads otherwise.
             "`a` {b\\[]|c\\[]} d\n", "`a` \\[](u)\n", "`a` \\[][r]\n\n[r]: /u\n", "`a` \\[]: b\n", "[x \\[] y](u) `a`\n",
             "[x \\[] y] `a`\n\n[x \\[]: /u\n", "`a` ![i](j) \\[] b\n", "`a` \\\\\\[] b\n", "[`a`](u) \\[] b\n",
             "`a` [b] \\[] c\n", "`a` \\[]\n", "*a \\[] b*\n", "`a` \\[\\] b\n", "`a` !\\[] b\n",
             "**A\\_B**(_x_)\n", "`a` foo\\_bar_ b\n", "_foo\\_bar `a`\n", "`a` www.x\\_y.com b\n", "`a` 512 \\* 1024\n",
             "\\* a `b`\n", "`a` \\* b*\n", "*a \\* b*\n", "`a` b\\_\\_c\n",
             // "\[" before a link, and where a bracket around it could still pair.
             "\\[[`a`](u)] - **b** c\n", "x \\[[a](u)] *b*\n", "\\[[a](u) *b*\n", "\\[[a][r] *b*\n\n[r]: /u\n",
             "[c \\[[a](u)] *b*\n", "![c \\[[a](u)] *b*](i)\n", "\\[![i](j)](u) *b*\n", "\\[<http://a.b>] *b*\n",
             "\\[[a](u)](v) *b*\n", "\\[[a](u)]: *b*\n", "*x \\[*[a](u)] b\n", "\\[**[a](u)**] b\n",
         })
        inputs.push_back({text, text});
    return inputs;
}

// The check that decides, without rendering, that a line is the writer's first text: whatever
// line it accepts is that text. Tried on the first text itself, on near misses of it (a byte
// dropped, changed or added, a backslash in front) and on the field's own source, for every
// field of every input and for the forms the renderer spells otherwise.
TEST(ReadSettle, FirstTextCheckAcceptsOnlyTheFirstText) {
    std::vector<testing::SuiteInput> inputs = first_text_inputs();
    EXPECT_GT(check_first_text_check(inputs, false), inputs.size());
}

// The same check letting "_" stand for the writer's "*": whatever it accepts is the first text
// or that text with whole "_" runs that read as its "*" do, near misses of the respelling (one
// star of a run respelt) included.
TEST(ReadSettle, RespeltFirstTextCheckAcceptsOnlyTheFirstTextOrItsRespelling) {
    std::vector<testing::SuiteInput> inputs = first_text_inputs();
    EXPECT_GT(check_first_text_check(inputs, true), inputs.size());
}

// The respelling check accepts "_" runs spelt "*" only whole, flanking one way, and on a line
// with no "*": there the two spellings read alike.
// The one-pass scan sees every byte: a character at each place in lines short and long, the
// overlapping tail of a length past a multiple of sixteen included.
TEST(ReadSettle, LineScanFindsEachCharacterAnywhereInTheLine) {
    for (std::size_t length : {1u, 2u, 15u, 16u, 17u, 31u, 32u, 33u, 47u, 100u}) {
        const std::string plain(length, 'a');
        LineScan none = LineScan::of(plain);
        EXPECT_FALSE(none.line_ending || none.bracket || none.star || none.non_ascii) << length;
        for (std::size_t at = 0; at < length; ++at) {
            for (char c : {'\n', '\r', '[', '*', '\x80', '\xFF'}) {
                std::string line = plain;
                line[at] = c;
                LineScan scan = LineScan::of(line);
                EXPECT_EQ(scan.line_ending, c == '\n' || c == '\r') << length << " " << at;
                EXPECT_EQ(scan.bracket, c == '[') << length << " " << at;
                EXPECT_EQ(scan.star, c == '*') << length << " " << at;
                EXPECT_EQ(scan.non_ascii, static_cast<unsigned char>(c) >= 0x80) << length << " " << at;
            }
        }
    }
    LineScan empty = LineScan::of("");
    EXPECT_FALSE(empty.line_ending || empty.bracket || empty.star || empty.non_ascii);
}

TEST(ReadSettle, UnderscoreRunsRespeltWithStarsOnlyWhereTheyReadAlike) {
    struct Case {
        const char* line;
        const char* first;
        bool alike;
    };
    const Case cases[] = {
        {"_a_ b", "*a* b", true},
        {"__a__ _b_", "**a** *b*", true},
        {"(_a_) x", "(*a*) x", true},
        {"_\xC3\xA9_", "*\xC3\xA9*", true},
        {"a_b _c_", "a_b *c*", true},           // the literal one stays
        {"_a_ b", "_a_ b", false},             // nothing respelt
        {"_a_ * b", "*a* \\* b", false},       // not a respelling
        {"_a_ * b", "*a* * b", false},         // a star of its own
        {"__a__", "*_a_*", false},             // part of a run
        {"a_b_c", "a*b*c", false},             // flanking both ways
        {"_a_", "*a*x", false},                // another length
        {"_a_ b", "*a* c", false},             // another character
    };
    for (const Case& c : cases)
        EXPECT_EQ(respells_only_underscores(c.line, c.first), c.alike) << c.line << " / " << c.first;
}

TEST(ReadSettle, EveryPublishedExampleAndFixtureIsReadSettled) {
    std::vector<testing::SuiteInput> inputs = testing::all_suite_inputs();
    ASSERT_GT(inputs.size(), 600u);
    std::size_t held = 0;
    for (const testing::SuiteInput& input : inputs) {
        SCOPED_TRACE(input.name);
        held += expect_settled(input.text);
    }
    EXPECT_GT(held, inputs.size());
}

// Real documentation with reference links on nearly every line: Node.js's Markdown reference as
// Debian's nodejs package ships it.
TEST(ReadSettle, DebianDocumentationIsReadSettled) {
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(testing::DEBIAN_DOCS_FOLDER, ec))
        if (entry.path().extension() == ".md")
            files.push_back(entry.path());
    if (files.empty())
        GTEST_SKIP() << "nodejs's documentation is not installed";
    std::ranges::sort(files);
    std::size_t held = 0;
    for (const auto& file : files) {
        SCOPED_TRACE(file.string());
        held += expect_settled(testing::read_file_bytes(file));
    }
    EXPECT_GT(held, files.size());
}

// Where a soft break and a space, or one line and its source, could read differently.
// A hard break is spelt on the source line as the writer spells it, either way the source
// spelt it, so that most fields holding one are settled without a read-back; what the writer
// would escape after one still takes the read-back, and either way the result is the same.
TEST(ReadSettle, HardBreaksAreSettledFromTheSourceLine) {
    const std::vector<std::string> cases = {
        "*a*\\\nb\n", "*a*  \nb\n", "*a* \\\n\\\nb\n", "- *a*\\\n  b\n", "> *a*  \n> b\n",
        "*a*\\\n-b\n", "*a*\\\n2. b\n", "*a*\\\n:b\n", "*a*\\\n=b\n", "*a*\\\n|b\n",
        "**a\\\nb**\n", "[a\\\nb](c) *d*\n", "*a* [^x\\\ny] b\n\n[^x\\\ny]: note\n", "*a*[^1]\\\nb\n\n[^1]: n\n",
        "# *a*\\\nb\n", "| *a*\\\nb |\n|---|\n", "*a* &#10;b\n", "*a*\\\n&#32;b\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        expect_shortcuts_agree(text);
        EXPECT_GT(expect_settled(text), 0u);
    }
    // The plain cases take the shortcut: their line is the first text.
    for (std::string_view text : {"*a*\\\nb\n", "*a*  \nb\n", "- *a*\\\n  b\n"}) {
        SCOPED_TRACE(text);
        Document document = parse_markdown(text);
        const RichText* field = nullptr;
        for_each_field(document.blocks().front().kind, [&](const RichText& f, InlineContext) { field = &f; });
        ASSERT_NE(field, nullptr);
        LineScan scan = LineScan::of("*a*\\\nb");
        scan.hard_breaks = true;
        EXPECT_TRUE(first_text_respelt_is(field->runs, InlineContext::Body, "*a*\\\nb", false, &scan));
        EXPECT_FALSE(first_text_respelt_is(field->runs, InlineContext::Body, "*a*\\\nb", false, nullptr));
    }
}

// What the source escapes and the writer writes bare ("\[]", an intraword "\_", a "\*" between
// spaces) reads alike where nothing around it can make it a link, emphasis, a list item or an
// autolink: such a field is settled from its line; the others take the read-back, and either
// way the result is the same.
TEST(ReadSettle, NeedlessEscapesAreSettledFromTheSourceLineWhereTheyReadAlike) {
    const std::vector<std::string> cases = {
        "`a` {b\\[]|c\\[]} d\n", "`a` \\[](u)\n", "`a` \\[][r]\n\n[r]: /u\n", "\\[]: b `a`\n",
        "[x \\[] y](u) `a`\n", "[x \\[] y] `a`\n\n[x \\[]: /u\n", "`a` ![i](j) \\[] b\n", "`a` \\\\\\[] b\n",
        "[`a`](u) \\[] b\n", "`a` [b] \\[] c\n", "`a` [b \\[] c\n", "`a` b] \\[] c\n", "`a` \\[]\n", "*a \\[] b*\n",
        "`a` !\\[] b\n", "[a `b` \\[] c](u)\n", "- `a` \\[] b\n", "# `a` \\[] b\n", "| `a` \\[] b |\n|---|\n",
        "**ESM\\_RESOLVE**(_x_)\n", "`a` foo\\_bar_ b\n", "_foo\\_bar `a`\n", "`a` \\_b\n", "`a` b\\_\n",
        "`a` www.x\\_y.com b\n", "`a` http://x\\_y.com b\n", "`a` x\\_y@z.com b\n", "`a` b\\_\\_c\n", "`a` \xC3\xA9\\_b\n",
        "`a` 512 \\* 1024\n", "\\* a `b`\n", "`a` \\* b*\n", "`a` b \\*c\n", "*a \\* b*\n", "`a` \\\\\\* b\n",
        "\\[[`a`](u)] - **b** c\n", "x \\[[a](u)] *b*\n", "\\[[a](u) *b*\n", "\\[[a][r] *b*\n\n[r]: /u\n",
        "[c \\[[a](u)] *b*\n", "[c \\[[a](u)] *b*\n\n[c \\[[a](u)]: /v\n", "\\[![i](j)](u) *b*\n",
        "\\[<http://a.b>] *b*\n", "\\[[a](u)](v) *b*\n", "\\[[a](u)]: *b*\n", "*x \\[*[a](u)] b\n",
        "\\[**[a](u)**] b\n", "\\\\\\[[a](u)] *b*\n", "**a**: b\\_c\n", "**a** x:y\\_z\n", "**a** x://y\\_z\n",
        "**a** mailto:y\\_z@w\n", "**a** ftp://x\\_y b\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        expect_shortcuts_agree(text);
        EXPECT_GT(expect_settled(text), 0u);
    }
    for (std::string_view line : {"`a` {b\\[]|c\\[]} d", "**ESM\\_RESOLVE**(*x*)", "`a` 512 \\* 1024",
                                  "\\[[`a`](u)] - **b** c", "**a**: b\\_c"}) {
        SCOPED_TRACE(line);
        Document document = parse_markdown(std::string(line) + "\n");
        const auto& runs = document.blocks().front().kind.as<BlockKind::Paragraph>()->text.runs;
        EXPECT_TRUE(first_text_respelt_is(runs, InlineContext::Body, line));
        EXPECT_FALSE(first_text_is(runs, InlineContext::Body, line));
    }
}

TEST(ReadSettle, SourcesThatOneLineCouldReadOtherwiseAreSettledByReadingBack) {
    const std::vector<std::string> cases = {
        // A footnote label only whole on one line, defined and undefined.
        "*a* [^x\ny] b\n\n[^x y]: note\n",
        "*a* [^1] and [^2]\n\n[^1]: x\n",
        "*a* \\[^1] b\n\n[^1]: x\n",
        // Link labels across a break, and labels that fold alike only in one of two keys.
        "*a* [x\ny] b\n\n[x y]: /url\n",
        "*a* [\xC5\xBF] b\n\n[S]: /u\n",
        "*a* [s] b\n\n[\xE1\xBA\x9E]: /u\n",
        "*a* [k] b\n\n[\xE2\x84\xAA]: /u\n",
        "[*a*] b\n\n[*a*]: /x\n",
        "[*a*]: /x 'title'\n\n*b*\n",
        // Reference links, spelled inline on the line, and what keeps them from it.
        "*a* [b][c] d\n\n[c]: /url\n",
        "*a* [b][] d\n\n[b]: /url\n",
        "*a* [b] d\n\n[b]: /url\n",
        "*a* [b][c] d\n\n[c]: /url \"title\"\n",
        "*a* [b][c] d\n\n[c]: <a b>\n",
        "*a* [b][c] d\n\n[c]: /u\\(rl\n",
        "*a* [b][c] d\n\n[c]: /u&amp;rl\n",
        "*a* [b][c](x) d\n\n[c]: /url\n",
        "*a* [b][c]\n[d] e\n\n[c]: /url\n[d]: /v\n",
        "*a* [`b`][c] d\n\n[c]: /url\n",
        "*a* [![i](j)][c] d\n\n[c]: /url\n",
        "*a* ![i][c] d\n\n[c]: /url\n",
        "*a* [b\nc][d] e\n\n[d]: /url\n",
        "*a* [^b][c] d\n\n[c]: /url\n\n[^b]: n\n",
        "[b][c] *a*\n\n[c]: /url\n",
        "*a* [b][c]x\n\n[c]: mailto:x@y\n",
        "*a* [http://x.y][c]\n\n[c]: http://x.y\n",
        "*a* [*b*][c] d\n\n[c]: /url\n",
        "*a* [b][C] d\n\n[c]: /url\n",
        "- *a* [b][c]\n  d\n\n[c]: /url\n",
        // Line breaks that one line would lose.
        "*a* `code\nspan` b\n",
        "*a* $x\ny$ b\n",
        "**a** <span class=x>b</span>\nc\n",
        "*a*  \nb\n",
        "*a*\\\nb\n",
        "*a*\n    - b\n",
        "*a*\n    # b\n",
        // Headings, ATX and setext, with closing sequences and escaped hashes.
        "# *a* #\n",
        "# *a* \\#\n",
        "# *a* b ###  ###\n",
        "*a*\n===\n",
        "*a* b\nc\n---\n",
        // Containers: prefixes and indentation between the lines of a field.
        "- *a* b\n  c\n- d\n",
        "> *a*\n> b\n>\n> *c*\n",
        "> [!NOTE]\n> *a*\n> b\n",
        "1. *a*\n   b\n2. c\n",
        "- [ ] *a*\n- [x] b\n",
        "- \\[ ] *a*\n",
        "| *a* | b |\n|---|---|\n| c | *d* |\n",
        // Table cells: escaped pipes in text, code and links, and cells the parser cuts.
        "| *a* \\| b | c |\n|---|---|\n| `x \\| y` *d* | [*e*](f\\|g) |\n",
        "| *a* \\\\| b |\n|---|---|\n",
        "| *a* | b |\n|---|---|\n| *c* | d | e |\n\n*x*\n",
        "| [*a*][r] | b |\n|---|---|\n\n[r]: /u\n",
        "| *a* \\ | b |\n|---|---|\n",
        "| **a** ~~b~~ |\n|:-:|\n| *c*<br>d |\n",
        "[^n]: *a*\n    b\n\nx[^n]\n",
        // Text the writer escapes or spells otherwise.
        "*a* &amp; b\n",
        "*a* \\* b\n",
        "__a__ _b_\n",
        "*a*\tb\n",
        "*a* b \nc\n",
        "*a*\n\xC2\xA0" "b\n",
        // Emphasis spelt with "_", which the writer spells "*", and the lines where that reads
        // otherwise: a "*" already there, runs flanking both ways, literal underscores.
        "_a_ b\n", "a _b_ c_d\n", "__a__ _b_ ___c___\n", "_a_ * b\n", "_a_ *b*\n", "(_a_) \"_b_\"\n",
        "_a **b** c_\n", "_\xC3\xA9_ \xC3\xBC_x_\n", "_a_\xC2\xA0" "b\n", "_a_b _c_\n", "# _a_ b\n",
        "| _a_ | b |\n|---|---|\n| _c_ | d |\n", "- _a_\n- __b__ c\n", "_a_[^1]\n\n[^1]: n\n",
        "_a_ [b](c_d) _e_\n", "_a_ `c_d` _e_\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        EXPECT_GT(expect_settled(text), 0u);
    }
}

// With link definitions about, a line holding characters beyond ASCII is settled from its source
// only when none of them can be in a link label, where the parser's keys and the reader's could
// fold apart: labels behind an escaped "]", a code span holding "]", a tag holding "]" or an
// escaped character, and those outside every label.
TEST(ReadSettle, WideCharactersOutsideLabelsLeaveTheLineToSettle) {
    const std::vector<std::string> cases = {
        "*a* [\xC5\xBF] b\n\n[S]: /u\n",
        "*a* [x\\]\xC5\xBF] b\n\n[x\\]s]: /u\n",
        "*a* [x`]`\xC5\xBF] b\n\n[x`]`s]: /u\n",
        "*a* [x`\xC5\xBF`] b\n\n[x`s`]: /u\n",
        "*a* [x``]`\xC5\xBF``] b\n\n[x``]`s``]: /u\n",
        "*a* [x<b c=\">]\">\xC5\xBF] b\n\n[x<b c=\">]\">s]: /u\n",
        "*a* [x\\\xC5\xBF] b\n\n[x\\s]: /u\n",
        "*a* [x] \xC5\xBF b\n\n[x]: /u\n",
        "*a* \xC3\xA9 [x] b\n\n[X]: /u\n",
        "\\[[`a`](u)] - **b** \xC3\xA9 [#1](v) [c]\n\n[c]: /w\n",
        "*a* `\xC3\xA9` [x`y`] b\n\n[x`y`]: /u\n",
        "*a* ` [\xC3\xA9 ` [x] b\n\n[x]: /u\n",
        "*a* [\xC3\xA9 b\n\n[x]: /u\n",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(text);
        expect_shortcuts_agree(text);
        EXPECT_GT(expect_settled(text), 0u);
    }
}

}  // namespace
}  // namespace morv
