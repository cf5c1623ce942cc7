// parse_html: tables, their alignments, spans and nested tables, and the caps, which hold while
// the rows are collected and give exactly what build_table gives for every row.
#include "core/clipboard/html/html.hpp"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "core/clipboard/html/builder.hpp"
#include "core/clipboard/html/testing/describe.hpp"
#include "core/model/testing/print.hpp"

namespace morv::clipboard {
namespace {

using testing::describe;

// In the expected string, T(...) holds one letter per column: L, C, R, or a dash for no alignment.
// Cells are parted by "|" and rows by "/", and the first row is the header.
struct Case {
    const char* name;
    std::string html;
    std::string blocks;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class Tables : public ::testing::TestWithParam<Case> {};

// The HTML is added to the message because the test's own name tells only which case failed.
TEST_P(Tables, Give) { EXPECT_EQ(describe(parse_html(GetParam().html)), GetParam().blocks) << GetParam().html; }

// A colspan of 0 or "x" counts as 1 and " +2 " as 2, so that row has 1 + 1 + 2 = 4 columns, the
// last one empty. The align attribute wins over the style, "middle" is not known, and alignments
// in later rows are ignored. A spanning cell aligns only its first column, hence T(C--). Text
// outside the cells moves in front of the table, and blocks inside a cell are flattened to text
// joined by spaces.
INSTANTIATE_TEST_SUITE_P(Html, Tables, ::testing::Values(
    Case{"HeaderAndTwoRows",
         "<table><thead><tr><th>h1</th><th>h2</th></tr></thead><tbody><tr><td>a</td><td>b</td></tr>"
         "<tr><td>c</td><td>d</td></tr></tbody></table>",
         "T(--)[h1 | h2 / a | b / c | d]"},
    Case{"UnclosedCellsAndRows", "<table><tr><td>a<td>b<tr><td>c<td>d</table>", "T(--)[a | b / c | d]"},
    Case{"ColspanPads", "<table><tr><td colspan=3>a</td></tr><tr><td>b</td></tr></table>",
         "T(---)[a |  |  / b |  | ]"},
    Case{"ColspanZeroAndUnreadable", "<table><tr><td colspan=0>a<td colspan=x>b<td colspan=\" +2 \">c</table>",
         "T(----)[a | b | c | ]"},
    Case{"ShortRowPadded", "<table><tr><td>a<td>b<tr><td>c</table>", "T(--)[a | b / c | ]"},
    Case{"FirstRowDecidesAlignment",
         "<table><tr><td align=left>a<td style=\"text-align:center\">b<td align=RIGHT style=\"text-align:center\">c"
         "<td align=middle>d<tr><td align=right>e</table>",
         "T(LCR-)[a | b | c | d / e |  |  | ]"},
    Case{"AlignmentWordsStartEnd", "<table><tr><td align=start>a<td style='text-align: end'>b</table>",
         "T(LR)[a | b]"},
    Case{"SpanAlignmentThenNone", "<table><tr><td colspan=2 align=center>a<td>b</table>", "T(C--)[a |  | b]"},
    Case{"ParagraphsInCellJoinWithSpace", "<table><tr><td><p>a</p><p>b</p></td></tr></table>", "T(-)[a b]"},
    Case{"LineBreakInCellIsSpace", "<table><tr><td>a<br>b</td></tr></table>", "T(-)[a b]"},
    Case{"MarksInCells", "<table><tr><td><b>a</b> <code>x</code></td></tr></table>", "T(-)[{B:a} {C:x}]"},
    Case{"NestedTableFlattens",
         "<table><tr><td>outer<table><tr><td>i1</td><td>i2</td></tr></table>tail</td><td>b</td></tr></table>",
         "T(--)[outer i1 i2 tail | b]"},
    Case{"ListInCellIsText", "<table><tr><td><ul><li>a</li><li>b</li></ul></td></tr></table>", "T(-)[a b]"},
    Case{"PreInCellIsText", "<table><tr><td><pre>a\n  b</pre></td></tr></table>", "T(-)[a b]"},
    Case{"NoCellsNoTable", "<table>just text</table>", "P[just text]"},
    Case{"TextOutsideCellsGoesBefore", "<table><tr>stray<td>a</td></tr></table>", "P[stray]\nT(-)[a]"},
    Case{"EmptyRowsPassedOver", "<table><tr></tr><tr><td>a</td></tr><tr></tr></table>", "T(-)[a]"},
    Case{"CaptionBeforeTable", "<table><caption>cap</caption><tr><td>a</table>", "P[cap]\nT(-)[a]"},
    Case{"TableEndsQuoteAndList", "<blockquote>q</blockquote><ul><li>i</li></ul><table><tr><td>a</table>",
         "Q[q]\nUL[0:i]\nT(-)[a]"},
    Case{"UnclosedTableAtEnd", "<table><tr><td>a", "T(-)[a]"}));

std::string repeat(std::string_view s, std::size_t n) {
    std::string out;
    out.reserve(s.size() * n);
    for (std::size_t i = 0; i < n; ++i)
        out += s;
    return out;
}

// Gives the first table, or null if there is none. The pointer leads into blocks, so the vector
// must stay alive and unchanged while it is used.
const BlockKind::Table* only_table(const std::vector<BlockKind>& blocks) {
    for (const BlockKind& b : blocks)
        if (const auto* t = b.as<BlockKind::Table>())
            return t;
    return nullptr;
}

// The first row is cut from 3,000 cells to 256 columns. That leaves room for 10,000 / 256 = 39
// rows, rounded down, out of the 3,000 in the input.
TEST(TableCaps, HostileTableGives39RowsOf256Columns) {
    std::string html = "<p>before</p><table><tr>" + repeat("<td>x", 3000) + repeat("<tr><td>y", 2999) + "</table>";
    std::vector<BlockKind> blocks = parse_html(html);
    const BlockKind::Table* table = only_table(blocks);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->data.columns(), 256u);
    EXPECT_EQ(table->data.rows.size() + 1, 39u);
    EXPECT_EQ(table->data.header[255].text(), "x");
    // The header is the first of the 39 rows, so rows[37] is the last one kept. Its only cell is
    // padded with empty ones up to the full width.
    EXPECT_EQ(table->data.rows[37][0].text(), "y");
    EXPECT_TRUE(table->data.rows[37][1].empty());
}

// There is no "tr", so all the cells fall into a single row, which becomes the header. The 999,744
// cells past column 256 are dropped and no further row appears.
TEST(TableCaps, MillionCellsStayWithinCaps) {
    std::string html = "<table>" + repeat("<td>c", 1'000'000) + "</table>";
    std::vector<BlockKind> blocks = parse_html(html);
    const BlockKind::Table* table = only_table(blocks);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->data.columns(), 256u);
    EXPECT_TRUE(table->data.rows.empty());
}

// With one column the cell cap is also the row cap: 10,000 of the 20,000 rows remain, the header
// included.
TEST(TableCaps, ManyOneCellRowsStopAt10000) {
    std::string html = "<table>" + repeat("<tr><td>r", 20000) + "</table>";
    std::vector<BlockKind> blocks = parse_html(html);
    const BlockKind::Table* table = only_table(blocks);
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->data.rows.size() + 1, MAX_TABLE_CELLS);
}

// The 256 cells fill the row, so the next one is dropped. Its text and the paragraph inside it
// must vanish as well: they may neither join the last kept cell nor come out as a block between
// the table and "after".
TEST(TableCaps, DroppedCellTakesItsTextAlong) {
    std::string html = "<table><tr>" + repeat("<td>k", 256) + "<td>dropped<p>also</p></td></tr></table><p>after</p>";
    std::vector<BlockKind> blocks = parse_html(html);
    ASSERT_EQ(blocks.size(), 2u);
    const BlockKind::Table* table = blocks[0].as<BlockKind::Table>();
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->data.header.back().text(), "k");
    EXPECT_EQ(describe(blocks[1]), "P[after]");
}

// A wide row late in the table cuts the table to 10,000 / 256 rows at the end, as build_table
// does: the first 39 rows stay, so the wide row itself is among those cut.
TEST(TableCaps, LateWideRowCutsEarlierRows) {
    // The input has 9,999 narrow rows and one wide row, 10,000 in all, so the row cap alone would
    // not cut it.
    std::string html = "<table>" + repeat("<tr><td>n", 9999) + "<tr>" + repeat("<td>w", 256) + "</table>";
    std::vector<BlockKind> blocks = parse_html(html);
    const BlockKind::Table* table = only_table(blocks);
    ASSERT_NE(table, nullptr);
    // The wide row sets the limit of 39 rows but is itself cut, so the table ends up only as wide
    // as the rows that stay.
    EXPECT_EQ(table->data.columns(), 1u);
    EXPECT_EQ(table->data.rows.size() + 1, 39u);
}

// Random tables that cross every cap: the reader, which caps while collecting, gives what
// build_table gives for all the rows collected without caps.
TEST(TableCaps, CollectingWithCapsEqualsBuildingFromAllRows) {
    // The seed is fixed and the sequence of mt19937 is set by the C++ standard. Taking remainders
    // instead of using a distribution keeps the tables the same across standard libraries, so a
    // failing round can be run again.
    std::mt19937 rng(8109);
    for (int round = 0; round < 60; ++round) {
        // About a third of the rounds may reach 200 rows, the others 12, which mixes tables that
        // hit the caps with small ones.
        const std::size_t row_count = rng() % 3 == 0 ? 1 + rng() % 200 : 1 + rng() % 12;
        std::vector<std::vector<Cell>> rows;
        std::string html = "<table>";
        // 300 lies above the 256 column limit, so about half of the rounds can overflow a row even
        // without spans.
        const std::size_t max_cells = rng() % 2 ? 300 : 8;
        for (std::size_t r = 0; r < row_count; ++r) {
            html += "<tr>";
            // The row is added before its cell count is known, so a row with no cells reaches
            // build_table just as its bare "tr" reaches the reader.
            rows.emplace_back();
            std::size_t cells = rng() % (max_cells + 1);
            for (std::size_t c = 0; c < cells; ++c) {
                // One cell in five gets a span from 0 to 89, so the zero case turns up as well.
                std::size_t span = rng() % 5 == 0 ? rng() % 90 : 1;
                // The text names the row and the cell, for example "r3c7", so a cell that is
                // moved, lost or doubled makes the comparison fail.
                std::string text = "r" + std::to_string(r) + "c" + std::to_string(c);
                html += "<td colspan=" + std::to_string(span) + (c % 3 == 0 ? " align=right" : "") + ">" + text;
                // The HTML carries the raw span, while build_table gets it already limited to
                // between 1 and MAX_COLUMN_SPAN, as the reader has to do with the attribute. A raw
                // 0 becomes 1 here.
                std::size_t capped = std::clamp<std::size_t>(span, 1, MAX_COLUMN_SPAN);
                rows.back().push_back(Cell{RichText::plain(text), capped,
                                           c % 3 == 0 ? ColumnAlign::Right : ColumnAlign::None});
            }
        }
        html += "</table>";
        // An empty result means that no table can be built, as when every row came out without
        // cells; the reader must then give no block at all.
        std::optional<BlockKind> expected = build_table(rows);
        std::vector<BlockKind> blocks = parse_html(html);
        if (!expected) {
            EXPECT_TRUE(blocks.empty()) << "round " << round;
            continue;
        }
        ASSERT_EQ(blocks.size(), 1u) << "round " << round;
        // The reader's block has to equal the sanitized form of build_table's block, not the block
        // as build_table returns it.
        EXPECT_EQ(blocks[0], BlockKind::sanitized(*expected)) << "round " << round;
        const auto& data = blocks[0].as<BlockKind::Table>()->data;
        EXPECT_LE(data.columns(), MAX_TABLE_COLUMNS);
        // Checked apart from the equality, since the reader and build_table could agree on a table
        // that breaks a cap.
        EXPECT_LE(data.columns() * (data.rows.size() + 1), MAX_TABLE_CELLS);
    }
}

}  // namespace
}  // namespace morv::clipboard
