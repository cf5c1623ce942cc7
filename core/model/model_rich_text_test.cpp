/*
 * Tests styled text kept as a list of runs, and the normal form its operations must leave behind:
 * no empty runs, neighbours with equal marks and link merged, and atoms such as math or footnote
 * calls kept apart. The tables build texts with from_runs, change them through replace_range,
 * append or slice, and compare the runs exactly. Offsets are bytes throughout, and an atom counts
 * as the three bytes of its placeholder U+FFFC. The later tests cover lookups by offset, the plain
 * text forms and the debug output.
 */
#include "core/model/rich_text.hpp"

#include <gtest/gtest.h>

#include "base/utf8.hpp"
#include "core/model/block_kind.hpp"
#include "core/model/testing/print.hpp"

namespace morv {
namespace {

constexpr std::uint8_t B = MarkSet::BOLD;

InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = {}) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), std::nullopt};
}

InlineRun math(std::string tex, bool display = false) { return InlineRun::of_atom(InlineMath{std::move(tex), display}); }

// Label and key get the same string, without normalize_label, so tests here compare keys exactly
// as typed.
InlineRun note(std::string label) { return InlineRun::of_atom(FootnoteRef{label, label}); }

TEST(RichText, PlainAndEmpty) {
    // An empty text has no runs at all, not one empty run.
    EXPECT_TRUE(RichText::plain("").runs.empty());
    EXPECT_EQ(RichText::plain("").accessible_text(), "");
    RichText ab = RichText::plain("ab");
    ASSERT_EQ(ab.runs.size(), 1u);
    EXPECT_EQ(ab.runs[0], run("ab"));
}

// What makes a run an atom is its atom field and not its text, so a typed U+FFFC merges with its
// neighbours like any other letter.
TEST(RichText, FromRunsNormalises) {
    struct Case {
        const char* name;
        std::vector<InlineRun> in;
        std::vector<InlineRun> out;
    } cases[] = {
        {"equal styles merge", {run("a", B), run("b", B)}, {run("ab", B)}},
        {"an atom never merges", {run("a", B), InlineRun{"x", MarkSet(B), {}, InlineAtom(InlineMath{"t", false})}},
         {run("a", B), InlineRun::of_atom(InlineMath{"t", false}, MarkSet(B))}},
        {"two equal atoms stay two", {math("t"), math("t")}, {math("t"), math("t")}},
        {"empty runs go", {run(""), run("a"), run("", B)}, {run("a")}},
        {"links split runs", {run("a", 0, "x"), run("b", 0, "y"), run("c", 0, "y")},
         {run("a", 0, "x"), run("bc", 0, "y")}},
        {"a literal U+FFFC is ordinary text", {run("\xEF\xBF\xBC"), run("a")}, {run("\xEF\xBF\xBC" "a")}},
    };
    for (const Case& c : cases) {
        RichText rt = RichText::from_runs(c.in);
        EXPECT_EQ(rt.runs, c.out) << c.name;
        EXPECT_TRUE(rt.is_normal()) << c.name;
    }
    // An atom whose text is wrong is given U+FFFC.
    RichText atom = RichText::from_runs({InlineRun{"x", {}, {}, InlineAtom(InlineMath{"t", false})}});
    EXPECT_EQ(atom.runs[0].text, OBJECT_REPLACEMENT);
}

TEST(RichText, ReplaceRange) {
    struct Case {
        const char* name;
        std::vector<InlineRun> start;
        // Byte offsets, with to exclusive. In "a", math, "b" the atom is bytes 1 to 4, so the
        // range 1..4 deletes just the atom.
        std::size_t from, to;
        // The new runs may merge on either side. Replacing 1..3 in "ab" plus bold "cd" leaves "a"
        // and bold "d", and a bold "Z" joins the "d" as "Zd". With nothing inserted, the two sides
        // meet and may merge with each other, as "a" and "c" do when the bold "b" between them
        // goes.
        std::vector<InlineRun> replacement;
        std::vector<InlineRun> out;
    } cases[] = {
        {"typing stays in the run", {run("ab")}, 1, 1, {run("X")}, {run("aXb")}},
        {"bold typing splits", {run("ab")}, 1, 1, {run("X", B)}, {run("a"), run("X", B), run("b")}},
        {"later run matches at a seam", {run("a", B), run("b")}, 1, 1, {run("X")}, {run("a", B), run("Xb")}},
        {"earlier run wins at a seam", {run("a", B), run("b", B | MarkSet::ITALIC)}, 1, 1, {run("X", B)},
         {run("aX", B), run("b", B | MarkSet::ITALIC)}},
        {"deleting joins neighbours", {run("a"), run("b", B), run("c")}, 1, 2, {}, {run("ac")}},
        {"replacing across runs", {run("ab"), run("cd", B)}, 1, 3, {run("Z", B)}, {run("a"), run("Zd", B)}},
        {"into an empty text", {}, 0, 0, {run("x", B)}, {run("x", B)}},
        {"beside an atom", {math("t")}, 3, 3, {run("x")}, {math("t"), run("x")}},
        {"before an atom", {math("t")}, 0, 0, {run("x")}, {run("x"), math("t")}},
        {"atom replacement", {run("ab")}, 1, 1, {note("1")}, {run("a"), note("1"), run("b")}},
        {"delete an atom", {run("a"), math("t"), run("b")}, 1, 4, {}, {run("ab")}},
        {"clear everything", {run("a"), math("t")}, 0, 4, {}, {}},
        {"deleting inside a run", {run("abcd"), run("e", B)}, 1, 3, {}, {run("ad"), run("e", B)}},
        {"retyping inside a run", {run("abcd"), run("e", B)}, 1, 3, {run("XYZ")}, {run("aXYZd"), run("e", B)}},
        {"deleting a whole run", {run("a"), run("bc", B), run("d")}, 1, 3, {}, {run("ad")}},
        {"retyping a run in another style", {run("ab", B), run("c")}, 0, 2, {run("X")}, {run("Xc")}},
    };
    for (const Case& c : cases) {
        RichText rt = RichText::from_runs(c.start);
        rt.replace_range(c.from, c.to, RichText::from_runs(c.replacement));
        EXPECT_EQ(rt.runs, c.out) << c.name;
        // Equal runs alone would miss a wrong expectation in the table, so the normal form is
        // checked separately.
        EXPECT_TRUE(rt.is_normal()) << c.name;
    }
}

// Every range of a text of several runs replaced by each kind of replacement gives the text
// put together from the slices around it.
TEST(RichText, ReplaceRangeEqualsTheSlicesAround) {
    // The runs lie at 0..4, 4..6, the atom at 6..9, the linked "ef" at 9..11 and "g" at 11..12.
    // The two-byte letter fills 2..4, which makes 3 an offset to skip.
    const RichText text = RichText::from_runs({run("ab\xC3\xA9"), run("cd", B), math("t"), run("ef", 0, "x"), run("g")});
    // These cover deletion, text that can merge with a plain, bold or linked neighbour, an atom,
    // and a replacement whose two ends have different styles.
    const std::vector<std::vector<InlineRun>> replacements = {
        {}, {run("Z")}, {run("Z", B)}, {run("\xC3\xA9", 0, "x")}, {note("1")}, {run("Y"), run("Z", B)}};
    const std::string flat = text.text();
    for (std::size_t from = 0; from <= text.size(); ++from)
        for (std::size_t to = from; to <= text.size(); ++to) {
            const bool atom_cut = (from > 6 && from < 9) || (to > 6 && to < 9);  // the atom is [6, 9)
            // replace_range and slice end the process on an offset inside a character, so such
            // ranges must be skipped here; the death tests below cover them.
            if (!utf8::is_boundary(flat, from) || !utf8::is_boundary(flat, to) || atom_cut)
                continue;
            const RichText head = text.slice(0, from), tail = text.slice(to, text.size());
            for (const auto& replacement : replacements) {
                RichText got = text;
                got.replace_range(from, to, RichText::from_runs(replacement));
                std::vector<InlineRun> want = head.runs;
                want.insert(want.end(), replacement.begin(), replacement.end());
                want.insert(want.end(), tail.runs.begin(), tail.runs.end());
                // Joining the pieces can leave equal styles side by side, so from_runs brings them
                // to normal form before the comparison.
                EXPECT_EQ(got, RichText::from_runs(want)) << from << ".." << to;
                EXPECT_TRUE(got.is_normal()) << from << ".." << to;
            }
        }
}

TEST(RichText, AppendMergesTheSeam) {
    RichText rt = RichText::plain("ab");
    // Only the runs that meet are candidates for merging: "ab" and "c" become one, and the bold
    // "d" stays apart.
    rt.append(RichText::from_runs({run("c"), run("d", B)}));
    EXPECT_EQ(rt.runs, (std::vector<InlineRun>{run("abc"), run("d", B)}));
}

TEST(RichText, Slice) {
    RichText rt = RichText::from_runs({run("ab"), math("t"), run("\xC3\xA9" "c", B)});
    EXPECT_TRUE(rt.slice(2, 2).runs.empty());
    // A range whose end lies before its start gives an empty text, while an offset past the end is
    // fatal.
    EXPECT_TRUE(rt.slice(3, 1).runs.empty());
    // The atom fills 2..5, so 1..5 takes the "b" and the whole atom.
    EXPECT_EQ(rt.slice(1, 5).runs, (std::vector<InlineRun>{run("b"), math("t")}));
    EXPECT_EQ(rt.slice(5, 8).runs, (std::vector<InlineRun>{run("\xC3\xA9" "c", B)}));
    EXPECT_EQ(rt.slice(0, rt.size()), rt);
}

TEST(RichTextDeathTest, OffsetsOutsideTheText) {
    RichText rt = RichText::plain("abcd");
    // The text is four bytes long: 4 would still be valid, as the place after the last character,
    // and 5 is not.
    EXPECT_DEATH(rt.replace_range(5, 5, RichText::plain("x")), "offset beyond text");
    EXPECT_DEATH(rt.slice(0, 9), "offset beyond text");
    RichText e = RichText::plain("\xC3\xA9");
    EXPECT_DEATH(e.replace_range(1, 1, RichText::plain("x")), "offset inside a character");
    RichText ea = RichText::plain("a\xC3\xA9" "b");
    // The accented letter fills bytes 1 to 3, so offset 2 cuts it. Both ends of the range are
    // checked, first from and then to.
    EXPECT_DEATH(ea.replace_range(2, 4, {}), "offset inside a character");
    EXPECT_DEATH(ea.replace_range(0, 2, RichText::plain("x")), "offset inside a character");
    RichText atom = RichText::from_runs({math("t")});
    // The placeholder is a single three-byte character, so the rule for characters also keeps a
    // range from cutting an atom.
    EXPECT_DEATH(atom.replace_range(1, 2, {}), "offset inside a character");
}

TEST(RichText, LinkExtent) {
    // The links cover 0..2, 2..4 and 5..6. The last two have the same target, but the unlinked "e"
    // at 4..5 keeps them separate.
    RichText rt = RichText::from_runs({run("ab", 0, "x"), run("cd", 0, "y"), run("e"), run("f", B, "y")});
    EXPECT_EQ(rt.link_extent(2), (LinkExtent{0, 2, "x"}));  // the earlier span wins at a boundary
    EXPECT_EQ(rt.link_extent(3), (LinkExtent{2, 4, "y"}));
    EXPECT_EQ(rt.link_extent(0), (LinkExtent{0, 2, "x"}));
    // Offset 4 is the end of the second link and still belongs to it, as a caret just behind a
    // link would.
    EXPECT_EQ(rt.link_extent(4), (LinkExtent{2, 4, "y"}));
    EXPECT_EQ(rt.link_extent(5), (LinkExtent{5, 6, "y"}));
    RichText styled = RichText::from_runs({run("a", 0, "x"), run("b", B, "x")});
    EXPECT_EQ(styled.link_extent(1), (LinkExtent{0, 2, "x"}));  // one target across styles
    EXPECT_FALSE(RichText::plain("abc").link_extent(1));
}

TEST(RichText, MathAt) {
    RichText rt = RichText::from_runs({run("a"), math("t", true)});
    EXPECT_FALSE(rt.math_at(0));
    // The atom covers 1..4. Its start counts as inside and its end does not, unlike link_extent,
    // which accepts an offset at the end of a link.
    ASSERT_TRUE(rt.math_at(1));
    EXPECT_EQ(rt.math_at(1)->start, 1u);
    EXPECT_EQ(rt.math_at(3)->math.tex, "t");
    EXPECT_FALSE(rt.math_at(4));
}

TEST(RichText, AccessibleText) {
    RichText rt = RichText::from_runs({run("a", B), note("n 1"), math("x^2"), math("y", true),
                                       InlineRun::of_atom(InlineImage{"p/q.png", " ", "", std::nullopt})});
    // Each atom is written out in Markdown style: the call as [^label], inline math between single
    // dollars and display math between double ones. The image's alt text is blank, so the file
    // name from its path stands in.
    EXPECT_EQ(rt.accessible_text(), "a[^n 1]$x^2$$$y$$q.png");
    RichText unstyled = rt.to_unstyled();
    // Once marks and atoms are gone every run has the same style, so one run remains.
    EXPECT_EQ(unstyled.runs, (std::vector<InlineRun>{run("a[^n 1]$x^2$$$y$$q.png")}));
}

TEST(RichText, ImageLabel) {
    // An alt text with anything but white space in it is used as it is, blanks included. Otherwise
    // the label is the last non-empty part of the path, split at either kind of slash, so
    // ".../pics/" gives "pics". If no part is left, it is "Image".
    struct Case {
        const char* alt;
        const char* src;
        const char* label;
    } cases[] = {
        {" alt ", "x.png", " alt "},
        {"   ", "https://example.com/pics/cat.png?size=2#top", "cat.png"},
        {"", "https://example.com/pics/", "pics"},
        {"", "dir\\sub\\file.jpg", "file.jpg"},
        {"", "local/a.png?v=1", "a.png?v=1"},  // only web addresses lose their query
        {"", "///", "Image"},
        {"", "", "Image"},
        {"\xE3\x80\x80", "a.png", "a.png"},  // ideographic space is white space
    };
    for (const Case& c : cases)
        EXPECT_EQ(image_label(c.alt, c.src), c.label) << c.src;
}

TEST(RichText, FlattenBreaks) {
    RichText rt = RichText::flatten_breaks(RichText::from_runs({run("a\nb"), run("\n", B)}));
    // Each break becomes a space inside its own run, so the bold one stays a separate bold space.
    EXPECT_EQ(rt.runs, (std::vector<InlineRun>{run("a b"), run(" ", B)}));
}

TEST(RichText, SameFootnoteRefs) {
    // The call sits at offset 2. Text after it may change freely, but "abc" in front moves it to
    // 3, and that counts as a different set of calls, as does another key or another number of
    // calls.
    std::vector<InlineRun> old_runs = {run("ab"), note("1"), run("c")};
    EXPECT_TRUE(same_footnote_refs(old_runs, {run("ab"), note("1"), run("cdef")}));
    EXPECT_TRUE(same_footnote_refs({run("a")}, {run("b")}));
    EXPECT_FALSE(same_footnote_refs(old_runs, {run("abc"), note("1")}));
    EXPECT_FALSE(same_footnote_refs(old_runs, {run("ab"), note("2")}));
    EXPECT_FALSE(same_footnote_refs(old_runs, {run("ab"), note("1"), note("1")}));
    EXPECT_FALSE(same_footnote_refs(old_runs, {run("ab")}));
}

TEST(RichText, EqualityIgnoresKeptImageSource) {
    // The fourth field differs between a and b and is left out of equality; the source path is
    // compared.
    InlineRun a = InlineRun::of_atom(InlineImage{"a.png", "alt", "", std::string("![alt](a.png)")});
    InlineRun b = InlineRun::of_atom(InlineImage{"a.png", "alt", "", std::nullopt});
    InlineRun c = InlineRun::of_atom(InlineImage{"b.png", "alt", "", std::nullopt});
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);
}

TEST(MarkSet, Names) {
    // Bits without a name are gathered into one hex number at the end: 0x60 follows the names in
    // one case, and 0x80 stands alone in another.
    struct Case {
        std::uint8_t bits;
        const char* text;
    } cases[] = {
        {0, "MarkSet(0x0)"},
        {MarkSet::BOLD, "MarkSet(BOLD)"},
        {MarkSet::BOLD | MarkSet::CODE | MarkSet::VERBATIM, "MarkSet(BOLD | CODE | VERBATIM)"},
        {MarkSet::ITALIC | MarkSet::STRIKE | 0x60, "MarkSet(ITALIC | STRIKE | 0x60)"},
        {0x80, "MarkSet(0x80)"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(mark_names(MarkSet(c.bits)), c.text);
}

TEST(RichText, DebugForm) {
    RichText rt = RichText::from_runs({run("a\"\n", B, "u"), note("x")});
    // Quotes and line feeds in the text come out escaped, while the placeholder character is
    // printed as its raw bytes.
    EXPECT_EQ(debug_string(rt),
              "RichText { runs: [InlineRun { text: \"a\\\"\\n\", marks: MarkSet(BOLD), link: Some(\"u\"), atom: None }, "
              "InlineRun { text: \"\xEF\xBF\xBC\", marks: MarkSet(0x0), link: None, atom: Some(FootnoteRef(FootnoteRef "
              "{ label: \"x\", key: \"x\" })) }] }");
}

}  // namespace
}  // namespace morv
