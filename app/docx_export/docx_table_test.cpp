// Word tables: grids that add up to the text width, cell margins, header and ragged rows, and
// remembered widths, checked as XML and read back by the verifier and pandoc.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/docx_export/table.hpp"
#include "app/docx_export/testing/docx_body_testing.hpp"
#include "app/docx_export/verify.hpp"
#include "platform/zip/testing/zip_testing.hpp"

namespace morv::docx {
namespace {

using namespace testing;
using zip::testing::run;
using zip::testing::Said;
using zip::testing::ScratchFolder;
using zip::testing::write_bytes;


// The four-column and zero-width cases show the two limits of the sum. Three equal columns in 9746
// have shares of 3248.67, whose floors add up to 9744, and the two units left go to the first two
// columns. A column gets at least 1, so four columns in a width of 3 add up to 4, and a share of
// 0.0001 in 100 becomes 1 while its neighbour gives way to 99. Widths that are all zero, or that
// include a NaN, are shared out equally.
TEST(Grid, WidthsAddUpToTheTextWidthByLargestRemainders) {
    struct Case {
        std::vector<double> widths;
        long text_width;
        std::vector<long> grid;
    };
    const Case cases[] = {
        {{100, 100, 200}, 10080, {2520, 2520, 5040}},
        {{1, 1, 1}, 9746, {3249, 3249, 3248}},
        {{0, 0, 0}, 9746, {3249, 3249, 3248}},
        {{}, 9746, {}},
        {{5, 5, 5, 5}, 3, {1, 1, 1, 1}},
        {{5, 5, 5}, 3, {1, 1, 1}},
        {{1, 1000000}, 100, {1, 99}},
        {{std::nan(""), 1}, 100, {50, 50}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(docx_grid_widths(c.widths, c.text_width), c.grid) << c.widths.size() << " columns in " << c.text_width;
    // Sums stay exact for awkward proportions.
    for (std::size_t n = 1; n <= 64; ++n) {
        // The widths run from 1 to 4.33 in steps of a third, so the shares seldom come out whole:
        // for i = 1, 37 % 11 is 4 and the width is 2.33.
        std::vector<double> widths(n);
        for (std::size_t i = 0; i < n; ++i)
            widths[i] = 1.0 + double(i * 37 % 11) / 3.0;
        // These are the text widths that the table tests below expect for A4 and Letter.
        for (long t : {9746L, 10080L}) {
            std::vector<long> grid = docx_grid_widths(widths, t);
            EXPECT_EQ(std::accumulate(grid.begin(), grid.end(), 0L), t) << n;
            // The loop over n starts at 1, so the grid has an element for min_element to point at.
            EXPECT_GE(*std::ranges::min_element(grid), 1);
        }
    }
}

// The expected margins equal half of the narrowest column less one unit, rounded down and capped
// at 150. For 201 that is 200 / 2 = 100, and for 746 it would be 372, so the cap applies. The left
// and right margins together therefore leave at least one unit of the column for text, and an
// empty grid gives 0.
TEST(Grid, CellMarginsFollowTheNarrowestColumn) {
    struct Case {
        std::vector<long> grid;
        long margin;
    };
    const Case cases[] = {{{201, 5000}, 100}, {{301, 301}, 150}, {{9000, 746}, 150}, {{1, 1}, 0}, {{}, 0}, {{2}, 0}, {{3}, 1}};
    for (const Case& c : cases)
        EXPECT_EQ(docx_cell_margin(c.grid), c.margin) << (c.grid.empty() ? 0 : c.grid[0]);
}

// Widths fit when there is one for each column, the count is from 1 to 64, and each is finite and
// above zero. One bad entry rejects the whole list.
TEST(Grid, RememberedWidthsFitOnlyWhenValid) {
    struct Case {
        std::vector<double> widths;
        std::size_t columns;
        bool fit;
    };
    // The two long lists use parentheses on purpose: vector<double>{64, 10} would be a list of two
    // widths, not 64 widths of 10.
    const Case cases[] = {
        {{100, 200}, 2, true},         {{100, 200}, 3, false},      {{100, 0}, 2, false},
        {{100, -5}, 2, false},         {{100, INFINITY}, 2, false}, {{100, std::nan("")}, 2, false},
        {std::vector<double>(64, 10), 64, true},                    {std::vector<double>(65, 10), 65, false},
        {{}, 0, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(remembered_widths_fit(c.widths, c.columns), c.fit) << c.widths.size() << " for " << c.columns;
}

// Writes one table on its own and returns its XML, with the spacer paragraph after it. Without
// remembered widths the writer works out the proportions from the content.
std::string table_xml(const TableData& table, PaperSize paper, std::optional<std::vector<double>> remembered = {}) {
    DocxContext c = DocxContext::make(paper, FontChoice::Inter, 1.0);
    RelationshipList rels;
    std::string body;
    std::optional<std::span<const double>> span;
    // The span only borrows the numbers. They belong to the by-value parameter, which lives until
    // this function returns and so outlasts write_table.
    if (remembered)
        span = std::span<const double>(*remembered);
    write_table(c, body, rels, table, span);
    return body;
}

// Builds a table of plain text cells. Rows keep the length they are given, so that padding and
// cutting are left to write_table.
TableData table_of(std::vector<ColumnAlign> alignments, std::vector<std::string> header,
                   std::vector<std::vector<std::string>> rows) {
    TableData t;
    t.alignments = std::move(alignments);
    for (std::string& h : header)
        t.header.push_back(RichText::plain(std::move(h)));
    for (auto& row : rows) {
        t.rows.emplace_back();
        for (std::string& cell : row)
            t.rows.back().push_back(RichText::plain(std::move(cell)));
    }
    return t;
}

TEST(Tables, HeaderOnlyTableHasAShadedBoldHeaderAndTheSpacer) {
    std::string xml = table_xml(table_of({ColumnAlign::None, ColumnAlign::Center}, {"A", "B"}, {}), PaperSize::A4);
    // With no body rows, the single row is the header.
    EXPECT_EQ(occurrences(xml, "<w:tr>"), 1u);
    // cantSplit keeps the row on one page and tblHeader repeats it at the top of each page the
    // table runs on to. The text stops before the width, so this check doesn't depend on the grid.
    EXPECT_TRUE(holds(xml, "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr><w:tc><w:tcPr><w:tcW w:w=\"")) << xml;
    // The first column has no alignment, so its paragraph properties close right after the
    // spacing, with no w:jc. Sizes are in half-points: 21 is 10.5 pt.
    EXPECT_TRUE(holds(xml, R"(<w:shd w:val="clear" w:color="auto" w:fill="F4F3EF"/></w:tcPr><w:p><w:pPr><w:spacing w:before="0" w:after="0" w:line="300" w:lineRule="atLeast"/></w:pPr><w:r><w:rPr><w:b/><w:bCs/><w:sz w:val="21"/><w:szCs w:val="21"/></w:rPr><w:t xml:space="preserve">A</w:t>)")) << xml;
    EXPECT_TRUE(holds(xml, R"(<w:jc w:val="center"/></w:pPr><w:r><w:rPr><w:b/><w:bCs/>)"));
    // Word joins two tables that have no paragraph between them, so a table ends with a spacer,
    // here exactly 6 pt high (120 twentieths of a point).
    EXPECT_TRUE(xml.ends_with(R"(</w:tbl><w:p><w:pPr><w:spacing w:before="0" w:after="120" w:line="120" w:lineRule="exact"/></w:pPr></w:p>)")) << xml;
    // Fixed layout makes Word keep the grid's widths and not fit the columns to their content.
    EXPECT_TRUE(holds(xml, R"(<w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="90" w:type="dxa"/><w:left w:w="150" w:type="dxa"/>)"));
    EXPECT_TRUE(holds(xml, R"(<w:insideV w:val="single" w:sz="4" w:space="0" w:color="E2E0D8"/></w:tblBorders>)"));
}

TEST(Tables, RaggedRowsArePaddedAndCutToTheColumns) {
    std::string xml = table_xml(table_of({ColumnAlign::Left, ColumnAlign::Right, ColumnAlign::None}, {"a", "b", "c"},
                                         {{"1", "2"}, {"x", "y", "z", "extra"}}),
                                PaperSize::Letter);
    // Three rows of three: the header, the short row with one cell added, and the long row with
    // its fourth cell cut.
    EXPECT_EQ(occurrences(xml, "<w:tc>"), 9u) << xml;
    EXPECT_FALSE(holds(xml, "extra"));
    // The properties close right after cantSplit, so body rows don't repeat as headers.
    EXPECT_TRUE(holds(xml, R"(<w:trPr><w:cantSplit/></w:trPr>)"));
    EXPECT_TRUE(holds(xml, R"(<w:jc w:val="right"/></w:pPr><w:r><w:rPr><w:sz w:val="21"/><w:szCs w:val="21"/></w:rPr><w:t xml:space="preserve">2</w:t>)")) << xml;
    std::vector<std::string> grid = attribute_values(xml, "w:gridCol", "w:w");
    ASSERT_EQ(grid.size(), 3u);
    EXPECT_EQ(sum_of(grid), 10080);
    EXPECT_EQ(attribute_values(xml, "w:tblW", "w:w"), std::vector<std::string>{"10080"});
    // The cells come in document order, so the first three are the header's, and their widths must
    // repeat the grid.
    std::vector<std::string> cells = attribute_values(xml, "w:tcW", "w:w");
    EXPECT_EQ(std::vector<std::string>(cells.begin(), cells.begin() + 3), grid);
}

// 300 to 100 splits 9746 into about 7309.5 and 2436.5, hence the tolerance for rounding. A list
// with a zero or with the wrong count is ignored as a whole, giving the same grid as no list.
TEST(Tables, RememberedWidthsSetTheProportionsWhenTheyFit) {
    TableData t = table_of({ColumnAlign::None, ColumnAlign::None}, {"a", "b"}, {{"1", "2"}});
    auto grid_of = [&](std::optional<std::vector<double>> widths) {
        std::vector<std::string> g = attribute_values(table_xml(t, PaperSize::A4, widths), "w:gridCol", "w:w");
        return std::vector<long>{std::stol(g[0]), std::stol(g[1])};
    };
    std::vector<long> wide = grid_of(std::vector<double>{300, 100});
    EXPECT_EQ(wide[0] + wide[1], 9746);
    EXPECT_NEAR(double(wide[0]) / double(wide[1]), 3.0, 0.02);
    std::vector<long> computed = grid_of(std::nullopt);
    EXPECT_EQ(grid_of(std::vector<double>{300, 0}), computed);
    EXPECT_EQ(grid_of(std::vector<double>{300, 100, 50}), computed);
}

TEST(Tables, WideTablesAndTablesInPackages) {
    std::vector<ColumnAlign> alignments(70, ColumnAlign::None);
    std::vector<std::string> header;
    for (int i = 0; i < 70; ++i)
        header.push_back("h" + std::to_string(i));
    // 70 columns are more than the 64 that remembered_widths_fit accepts, and the body row fills
    // one of them. The table must still get all its columns and add up.
    std::string xml = table_xml(table_of(alignments, header, {{"only one"}}), PaperSize::A4, std::vector<double>(70, 10.0));
    std::vector<std::string> grid = attribute_values(xml, "w:gridCol", "w:w");
    ASSERT_EQ(grid.size(), 70u);
    EXPECT_EQ(sum_of(grid), 9746);

    WrittenBody w = write_markdown("| a | b | c |\n|---|:-:|--:|\n| 1 | 2 | 3 |\n| x | y | z |\n", PaperSize::A4);
    auto verified = verify_docx_package(assemble(assembly_of(w)));
    ASSERT_TRUE(verified) << verified.error().text;
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(verified->table_grids.empty()) << w.body;
    for (const std::vector<long>& g : verified->table_grids)
        EXPECT_EQ(std::accumulate(g.begin(), g.end(), 0L), 9746);

    // Inside a note, cells keep their own paragraph properties; the spacer takes the note style.
    DocxContext c = DocxContext::make(PaperSize::A4, FontChoice::Inter, 1.0);
    RelationshipList rels;
    std::string notes;
    std::vector<BlockKind> children{BlockKind::Table{table_of({ColumnAlign::None}, {"in note"}, {})}};
    write_footnote_content(c, notes, rels, children, NATIVE_FOOTNOTE_PREFIX);
    EXPECT_EQ(occurrences(notes, "FootnoteText"), 2u) << notes;  // the mark paragraph and the spacer
    // A note that opens with a table needs a paragraph of its own for the mark, ahead of the
    // table.
    EXPECT_TRUE(notes.starts_with(R"(<w:p><w:pPr><w:pStyle w:val="FootnoteText"/></w:pPr>)" + std::string(NATIVE_FOOTNOTE_PREFIX) + "</w:p><w:tbl>")) << notes;

    ScratchFolder folder;
    std::string path = (folder / "table.docx").string();
    write_bytes(path, assemble(assembly_of(w)));
    // pandoc has to be installed at this path. A status of 0 means that a second reader,
    // independent of the verifier, could open the package.
    Said json = run({"/usr/bin/pandoc", "-f", "docx", "-t", "plain", "--wrap=none", path});
    ASSERT_EQ(json.status, 0) << json.text;
    // These are the first header cell and the last body cell.
    EXPECT_TRUE(holds(json.text, "a") && holds(json.text, "z")) << json.text;
}

}  // namespace
}  // namespace morv::docx
