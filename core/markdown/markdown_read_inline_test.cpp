// Inline runs from parser events: marks, links, verbatim text, atoms and the failures that make
// a block raw.
#include <gtest/gtest.h>

#include "core/markdown/read.hpp"

namespace morv {
namespace {

using K = BlockKind;

// The first block read; the rest (definitions) is not looked at.
BlockKind one(std::string_view text, const LabelScope& scope = LabelScope{}) {
    std::vector<Segment> s = parse_blocks(text, scope, false, false);
    // The expectation does not stop the function, so an empty result is handled below with a
    // default kind instead of calling front() on an empty vector.
    EXPECT_FALSE(s.empty()) << debug_quote(text);
    return s.empty() ? BlockKind{} : s.front().kind;
}

// A block that is not a paragraph is reported as a failure and gives no runs, so the caller's
// comparison fails too and the message shows what was read.
std::vector<InlineRun> runs_of(std::string_view text, const LabelScope& scope = LabelScope{}) {
    BlockKind kind = one(text, scope);
    if (const auto* p = kind.as<K::Paragraph>())
        return p->text.runs;
    ADD_FAILURE() << "not a paragraph: " << debug_string(kind);
    return {};
}

// Builds an expected run without an atom, so it does not equal a run that holds an image, a
// formula or a footnote reference.
InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), std::nullopt};
}

// Looks only at the kind; these tests care that the block went raw, not which text it kept.
bool is_raw(const BlockKind& kind) {
    const auto* e = kind.as<K::FencedEmbed>();
    return e && e->kind == "raw-markdown";
}

TEST(Inline, NestedMarks) {
    // Each run carries the union of the marks around it, so b has all three while its neighbours
    // have two.
    EXPECT_EQ(runs_of("~~*a **b** c*~~\n"),
              (std::vector<InlineRun>{run("a ", MarkSet::ITALIC | MarkSet::STRIKE),
                                      run("b", MarkSet::BOLD | MarkSet::ITALIC | MarkSet::STRIKE),
                                      run(" c", MarkSet::ITALIC | MarkSet::STRIKE)}));
    // Emphasis inside emphasis adds no new mark, and neighbouring runs with equal marks are joined
    // into one.
    EXPECT_EQ(runs_of("*a *b* c*\n"), (std::vector<InlineRun>{run("a b c", MarkSet::ITALIC)}));
}

TEST(Inline, Breaks) {
    EXPECT_EQ(runs_of("a\nb\n"), (std::vector<InlineRun>{run("a b")}));
    // A hard break becomes a line feed inside the run instead of a space, and does not split the
    // bold text.
    EXPECT_EQ(runs_of("**a  \nb**\n"), (std::vector<InlineRun>{run("a\nb", MarkSet::BOLD)}));
}

TEST(Inline, Links) {
    // A run has room for a destination but not for a title, so a titled link is kept as verbatim
    // Markdown in place of losing the title.
    EXPECT_EQ(runs_of("[t](/u \"T\")\n"), (std::vector<InlineRun>{run("[t](/u \"T\")", MarkSet::VERBATIM)}));
    EXPECT_EQ(runs_of("[t](/u)\n"), (std::vector<InlineRun>{run("t", 0, "/u")}));
    // The mailto prefix goes into the link only; the visible text stays the bare address.
    EXPECT_EQ(runs_of("<me@x.example>\n"), (std::vector<InlineRun>{run("me@x.example", 0, "mailto:me@x.example")}));
    // An empty link text is kept as Markdown.
    EXPECT_EQ(runs_of("[](/u)\n"), (std::vector<InlineRun>{run("[](/u)", MarkSet::VERBATIM)}));
    // A titled inline link over two lines makes the block raw.
    EXPECT_TRUE(is_raw(one("[t](/u\n\"T\")\n")));
}

TEST(Inline, ReferenceLinkWithTitleIsRebuilt) {
    std::vector<Segment> s = parse_blocks("[a [b]][r]\n\n[r]: /u(x) \"T \\\"q\\\"\"\n", LabelScope{}, false, false);
    ASSERT_GE(s.size(), 1u);
    const auto* p = s[0].kind.as<K::Paragraph>();
    ASSERT_NE(p, nullptr);
    // The reference is rewritten as an inline link, which needs no definition. The inner brackets
    // are escaped, the destination goes in angle brackets because of its parentheses, and the
    // quotes in the title keep their backslashes.
    EXPECT_EQ(p->text.runs, (std::vector<InlineRun>{run("[a \\[b\\]](</u(x)> \"T \\\"q\\\"\")", MarkSet::VERBATIM)}));
}

TEST(Inline, Images) {
    std::vector<InlineRun> linked = runs_of("x [![alt *e*](a.png)](/u)\n");
    ASSERT_EQ(linked.size(), 2u);
    const auto* image = std::get_if<InlineImage>(&*linked[1].atom);
    ASSERT_NE(image, nullptr);
    // The surrounding link sits on the run, beside the image atom. The alt text is flattened to
    // alt e, while the source keeps the emphasis as written.
    EXPECT_EQ(linked[1].link, "/u");
    EXPECT_EQ(image->alt, "alt e");
    EXPECT_EQ(image->source, "![alt *e*](a.png)");
    std::vector<InlineRun> reference = runs_of("x ![i][r]\n\n[r]: b.png\n");
    ASSERT_EQ(reference.size(), 2u);
    // A reference image keeps no source text, since that would depend on a definition elsewhere;
    // the resolved destination is stored instead.
    EXPECT_FALSE(std::get<InlineImage>(*reference[1].atom).source.has_value());
    EXPECT_EQ(std::get<InlineImage>(*reference[1].atom).src, "b.png");
}

TEST(Inline, HexadecimalMath) {
    struct Case {
        std::string_view code;
        // The formula expected, or nullopt when the span has to stay ordinary code. Two hex digits
        // make one byte, so 78 5e 32 gives x^2, in either letter case.
        std::optional<InlineMath> math;
    };
    const Case cases[] = {
        {"morv-math:inline:785e32", InlineMath{"x^2", false}},
        {"morv-math:display:785E32", InlineMath{"x^2", true}},
        {"morv-math:610a62", InlineMath{"a\nb", true}},
        {"morv-math:6162", std::nullopt},             // the short form needs a line feed
        {"morv-math:inline:785", std::nullopt},       // odd digit count
        {"morv-math:inline:7g", std::nullopt},        // not a hex digit
        {"morv-math:inline:ff", std::nullopt},        // not UTF-8
    };
    for (const Case& c : cases) {
        std::vector<InlineRun> runs = runs_of("a `" + std::string(c.code) + "`\n");
        ASSERT_EQ(runs.size(), 2u) << c.code;
        // A payload that cannot be decoded is not an error: the run keeps its full text with the
        // code mark, so nothing the user wrote is lost.
        if (c.math)
            EXPECT_EQ(runs[1].atom, InlineAtom(*c.math)) << c.code;
        else
            EXPECT_EQ(runs[1], run(std::string(c.code), MarkSet::CODE)) << c.code;
    }
}

TEST(Inline, MathInSingleLineFields) {
    BlockKind heading = one("# a `morv-math:inline:610a62`\n");
    ASSERT_TRUE(heading.is<K::Heading>()) << debug_string(heading);
    const auto& runs = heading.as<K::Heading>()->text.runs;
    ASSERT_EQ(runs.size(), 2u);
    // A heading is a single line, so the line feed in the formula is turned into a space.
    EXPECT_EQ(runs[1].atom, InlineAtom(InlineMath{"a b", false}));
    // The short form is body-only.
    EXPECT_EQ(one("# t `morv-math:610a62`\n").as<K::Heading>()->text.runs.back(),
              run("morv-math:610a62", MarkSet::CODE));
}

TEST(Inline, TaggedMathSeparatorIsDropped) {
    std::vector<InlineRun> runs = runs_of("`morv-math:inline:61`<!--morv-math-->`morv-math:inline:62`\n");
    // The comment between the two formulas only keeps the code spans apart in the source. If it
    // were read as inline HTML there would be a third, verbatim run.
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].atom, InlineAtom(InlineMath{"a", false}));
    EXPECT_EQ(runs[1].atom, InlineAtom(InlineMath{"b", false}));
}

TEST(Inline, InlineHtml) {
    // Each tag becomes a verbatim run of its own and the text between them stays plain. A tag that
    // spans two lines cannot be held this way, so the next check expects a raw block.
    EXPECT_EQ(runs_of("a <b>c</b>\n"),
              (std::vector<InlineRun>{run("a "), run("<b>", MarkSet::VERBATIM), run("c"), run("</b>", MarkSet::VERBATIM)}));
    EXPECT_TRUE(is_raw(one("a <span\nclass=\"x\">b</span>\n")));
}

TEST(Inline, FootnoteReferences) {
    std::vector<InlineRun> runs = runs_of("a[^N b]\n\n[^n b]: x\n");
    ASSERT_EQ(runs.size(), 2u);
    // The first field keeps the reference's own spelling and the second is the key, which matches
    // the definition despite the different case.
    EXPECT_EQ(runs[1].atom, InlineAtom(FootnoteRef{"N b", "n b"}));
    // In a table cell "\|" in a label reads as "|".
    std::vector<Segment> s = parse_blocks("| h |\n| - |\n| [^a\\|b] |\n\n[^a|b]: x\n", LabelScope{}, false, false);
    ASSERT_GE(s.size(), 1u);
    const auto* t = s[0].kind.as<K::Table>();
    ASSERT_NE(t, nullptr) << debug_string(s[0].kind);
    ASSERT_EQ(t->data.rows.at(0).at(0).runs.size(), 1u);
    // Both fields hold the bare pipe, so the table's escape is undone before the key is built;
    // otherwise the key would not match the definition's.
    EXPECT_EQ(t->data.rows[0][0].runs[0].atom, InlineAtom(FootnoteRef{"a|b", "a|b"}));
}

TEST(Inline, KnownLabelsMakeReferences) {
    LabelScope scope;
    // The definition lives outside the text, and the scope alone turns the brackets into a
    // reference. The last check reads the same text without it and gets plain text.
    scope.add_footnote("n");
    std::vector<InlineRun> known = runs_of("see [^n]\n", scope);
    ASSERT_EQ(known.size(), 2u);
    EXPECT_EQ(known[1].atom, InlineAtom(FootnoteRef{"n", "n"}));
    EXPECT_EQ(runs_of("see [^n]\n"), (std::vector<InlineRun>{run("see [^n]")}));
}

TEST(Inline, ReferenceLinksResolveThroughTheScope) {
    LabelScope scope;
    // Links are stored under the normalised label, so a caller that fills the scope directly has
    // to normalise the key itself or the lookup will miss it.
    scope.links.emplace(normalize_link_label("Foo  Bar"), LinkDefinition{"/u", ""});
    EXPECT_EQ(runs_of("[foo bar]\n", scope), (std::vector<InlineRun>{run("foo bar", 0, "/u")}));
    EXPECT_EQ(runs_of("[foo bar]\n"), (std::vector<InlineRun>{run("[foo bar]")}));
}

TEST(Inline, LinkLabelKeys) {
    // Outer blanks are dropped and each inner stretch of blanks, line feeds included, becomes one
    // space.
    EXPECT_EQ(normalize_link_label("  Foo \t\n BAR  "), "foo bar");
    // The literal is split because e is a hex digit and would otherwise be read as part of the
    // escape before it.
    EXPECT_EQ(normalize_link_label("Stra\xC3\x9F" "e"), "strasse");  // ß upper-cases to SS
    EXPECT_EQ(normalize_link_label("a\xE2\x80\x83" "b"), "a b");      // em space is white space
    // Every ASCII character keys alike in an ASCII label and beside a character beyond ASCII
    // (where the label takes the full case mapping): "\xC3\x89" folds to "\xC3\xA9".
    for (int c = 0; c < 128; ++c) {
        // The character stands between letters, so a blank must survive as one space and a capital
        // must be lower-cased.
        const std::string ascii = std::string("Ab") + static_cast<char>(c) + "Cd";
        EXPECT_EQ(normalize_link_label(ascii + "\xC3\x89"), normalize_link_label(ascii) + "\xC3\xA9") << "byte " << c;
        // Here the character is doubled and ends the label, which tests trimming: two spaces
        // normalise to nothing, leaving only the folded letter.
        const std::string edge(2, static_cast<char>(c));
        EXPECT_EQ(normalize_link_label("\xC3\x89" + edge), "\xC3\xA9" + normalize_link_label(edge)) << "byte " << c;
    }
}

TEST(Inline, NoteLabels) {
    // The label is the text up to the first unescaped closing bracket, returned as written with
    // its backslashes.
    EXPECT_EQ(note_label("[^a]: x"), "a");
    EXPECT_EQ(note_label("[^a\\]b]"), "a\\]b");
    // An empty label still counts as found. The nullopt cases below are a line feed or a bare
    // opening bracket inside, no closing bracket, and no caret.
    EXPECT_EQ(note_label("[^]"), "");
    EXPECT_EQ(note_label("[^a\nb]"), std::nullopt);
    EXPECT_EQ(note_label("[^a[b]"), std::nullopt);
    EXPECT_EQ(note_label("[^ab"), std::nullopt);
    EXPECT_EQ(note_label("[a]"), std::nullopt);
}

}  // namespace
}  // namespace morv
