// Plain text of copied fragments and tab-separated cell matrices.
#include <gtest/gtest.h>

#include "core/markdown/plain_text.hpp"
#include "core/model/label.hpp"

namespace morv {
namespace {

using K = BlockKind;
using clipboard::fragment_to_plain;
using clipboard::matrix_to_tsv;

RichText rt(std::string s) { return RichText::plain(std::move(s)); }

// A cell is quoted when it holds a tab, line feed or carriage return, or begins with a quote;
// quotes inside a quoted cell are doubled. A quote further in leaves the cell bare.
TEST(MatrixToTsv, QuotesOnlyWhatNeedsIt) {
    EXPECT_EQ(matrix_to_tsv({}), "");
    EXPECT_EQ(matrix_to_tsv({{"a", "b"}, {"", "c"}}), "a\tb\n\tc");
    EXPECT_EQ(matrix_to_tsv({{"tab\there", "line\nbreak", "cr\rx"}}), "\"tab\there\"\t\"line\nbreak\"\t\"cr\rx\"");
    EXPECT_EQ(matrix_to_tsv({{"\"quoted\" start", "mid \"q\""}}), "\"\"\"quoted\"\" start\"\tmid \"q\"");
    // Two rows of one empty cell give a single line feed: it separates rows and does not end the
    // last one.
    EXPECT_EQ(matrix_to_tsv({{""}, {""}}), "\n");
}

TEST(FragmentToPlain, OneLinePerTextBearingPart) {
    // Marks vanish and atoms are joined without spaces, so the inline formula's closing dollar
    // touches the display formula's opening pair in the expected text.
    std::vector<InlineRun> runs = {InlineRun{"see ", {}, {}, {}},
                                   InlineRun::of_atom(FootnoteRef{"n", normalize_label("n")}),
                                   InlineRun{" and ", MarkSet(MarkSet::BOLD), {}, {}},
                                   InlineRun::of_atom(InlineMath{"x^2", false}),
                                   InlineRun::of_atom(InlineMath{"y", true}),
                                   InlineRun::of_atom(InlineImage{"dir/pic.png", "", "", std::nullopt})};
    // The quote in the header stands inside its cell and stays bare, while the tab in the first
    // body cell forces quotes, as in matrix_to_tsv.
    TableData data;
    data.alignments = {ColumnAlign::None, ColumnAlign::Left};
    data.header = {rt("h1"), rt("h\"2")};
    data.rows = {{rt("a\tb"), rt("c")}};
    // Heading level, callout kind, code language and the task's done state leave no trace in the
    // text. An image without alt text gives its last path segment without the query, and the embed
    // loses its blank trailing lines.
    std::vector<BlockKind> fragment = {
        K::Paragraph{RichText::from_runs(runs)},
        K::Heading{2, rt("Title")},
        K::BulletList{{ListItem{0, rt("one")}, ListItem{1, rt("two")}}},
        K::TaskList{{TaskItem{0, true, rt("done")}}},
        K::Callout{CalloutKind::Tip, {rt("tip"), rt("more")}},
        K::CodeBlock{"c", "int x;\nint y;"},
        K::ThematicBreak{},
        K::Image{"https://e.x/a/b.png?q=1", "", ""},
        K::Image{"b.png", "Alt text", ""},
        K::Table{data},
        K::FootnoteDefinition{FootnoteDef::make("n", {K::Paragraph{rt("first")}, K::Paragraph{rt("second")}})},
        K::FencedEmbed{"chart bar", "a,1\nb,2\n \n"},
        K::MathBlock{"e=mc^2"},
    };
    EXPECT_EQ(fragment_to_plain(fragment),
              "see [^n] and $x^2$$$y$$pic.png\n"
              "Title\n"
              "one\ntwo\n"
              "done\n"
              "tip\nmore\n"
              "int x;\nint y;\n"
              "---\n"
              "b.png\n"
              "Alt text\n"
              "h1\th\"2\n\"a\tb\"\tc\n"
              "first\nsecond\n"
              "a,1\nb,2\n"
              "$$e=mc^2$$");
}

// Two empty paragraphs give just the separator between them. The container's raw text loses its
// trailing line breaks, which would otherwise leave empty lines before the next part.
TEST(FragmentToPlain, EmptyPartsStillTakeTheirLine) {
    EXPECT_EQ(fragment_to_plain({}), "");
    EXPECT_EQ(fragment_to_plain({K::Paragraph{}}), "");
    EXPECT_EQ(fragment_to_plain({K::Paragraph{}, K::Paragraph{}}), "\n");
    EXPECT_EQ(fragment_to_plain({K::FootnoteContainer{"[^a]: x\n\n", {}}, K::Paragraph{rt("p")}}), "[^a]: x\np");
}

}  // namespace
}  // namespace morv
