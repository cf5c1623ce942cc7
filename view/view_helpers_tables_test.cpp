#include "view/tables.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <limits>
#include <numeric>
#include <random>
#include <string>

namespace morv {
namespace {

using layout::CellRun;
using layout::table_column_widths;

// A table held as text, one run per cell unless a test gives runs; it records how far it was read.
struct FakeTable : layout::TableCellSource {
    std::size_t alignments = 0;
    std::vector<std::vector<std::vector<CellRun>>> rows;  // rows[0] is the header
    mutable std::size_t last_row_read = 0;
    mutable std::size_t last_column_read = 0;

    std::deque<std::string> strings;  // the cells' text; a deque keeps it in place

    FakeTable(std::size_t columns, std::vector<std::vector<std::string>> text) : alignments(columns) {
        for (auto& row : text) {
            rows.emplace_back();
            for (auto& cell : row)
                rows.back().push_back({CellRun{strings.emplace_back(std::move(cell))}});
        }
    }

    std::size_t alignment_count() const override { return alignments; }
    std::size_t body_row_count() const override { return rows.empty() ? 0 : rows.size() - 1; }
    std::size_t cell_count(std::size_t row) const override { return row < rows.size() ? rows[row].size() : 0; }
    void cell_runs(std::size_t row, std::size_t column, std::vector<CellRun>& out) const override {
        last_row_read = std::max(last_row_read, row);
        last_column_read = std::max(last_column_read, column);
        out.insert(out.end(), rows[row][column].begin(), rows[row][column].end());
    }
};

// A long table whose body rows are made up on demand.
struct LongTable : layout::TableCellSource {
    std::size_t body_rows;
    std::size_t wide_row;  // the one body row with long text in column 0
    mutable std::size_t rows_read = 0;

    LongTable(std::size_t rows, std::size_t wide) : body_rows(rows), wide_row(wide) {}
    std::size_t alignment_count() const override { return 2; }
    std::size_t body_row_count() const override { return body_rows; }
    std::size_t cell_count(std::size_t) const override { return 2; }
    void cell_runs(std::size_t row, std::size_t column, std::vector<CellRun>& out) const override {
        rows_read = std::max(rows_read, row + 1);
        out.push_back({row == wide_row && column == 0 ? "a rather long cell text that widens its column" : "ab"});
    }
};

float sum(const std::vector<float>& w) { return std::accumulate(w.begin(), w.end(), 0.0f); }

// trunc(2x + 0.0001) / 2: x rounded down to a half point, forgiving float noise just below one.
float half_point_floor(float x) { return static_cast<float>(std::trunc(2.0 * std::fmax(x, 0.0f) + 0.0001) / 2); }

// The table's widths add up to max(W - 1, 0) rounded down to a half point.
float expected_total(float width) { return half_point_floor(std::fmax(width - 1, 0.0f)); }

TEST(TableWidths, OneColumnTakesTheWholeWidth) {
    FakeTable table(1, {{"Name"}, {"Ada"}});
    EXPECT_EQ(table_column_widths(table, std::nullopt, 741, 1), std::vector<float>{740});
    // An empty alignment list is one column.
    FakeTable no_alignments(0, {{"Name", "ignored"}, {"Ada"}});
    EXPECT_EQ(table_column_widths(no_alignments, std::nullopt, 741, 1), std::vector<float>{740});
    EXPECT_EQ(no_alignments.last_column_read, 0u);
}

TEST(TableWidths, UserWidthsAreProportions) {
    FakeTable table(3, {{"a", "b", "c"}});
    const std::vector<float> user{1, 1, 2};
    EXPECT_EQ(table_column_widths(table, user, 401, 1), (std::vector<float>{100, 100, 200}));
}

TEST(TableWidths, UnfitUserWidthsLeaveTheContentToDecide) {
    FakeTable table(3, {{"Name", "Description of the item", "x"}, {"Ada", "first", "1"}});
    const std::vector<float> content = table_column_widths(table, std::nullopt, 401, 1);
    constexpr float nan = std::numeric_limits<float>::quiet_NaN();
    constexpr float inf = std::numeric_limits<float>::infinity();
    const std::vector<std::vector<float>> unfit = {
        {1, 0, 2}, {1, nan, 2}, {1, inf, 2}, {-1, 1, 2}, {1, 2}, {1, 2, 3, 4}, {},
    };
    for (const auto& user : unfit)
        EXPECT_EQ(table_column_widths(table, user, 401, 1), content) << user.size() << " user widths";
}

TEST(TableWidths, HeaderAndBoldTextCountWider) {
    // The same text as header of column 0 and as body cell of column 1.
    FakeTable plain(2, {{"Quarterly revenue", ""}, {"", "Quarterly revenue"}});
    const auto widths = table_column_widths(plain, std::nullopt, 401, 1);
    EXPECT_GT(widths[0], widths[1]);
    // A bold body cell weighs what a header cell does.
    FakeTable bold(2, {{"Quarterly revenue", ""}, {"", "Quarterly revenue"}});
    bold.rows[1][1][0].bold = true;
    const auto even = table_column_widths(bold, std::nullopt, 401, 1);
    EXPECT_EQ(even[0], even[1]);
}

TEST(TableWidths, CodeAndAtomsAndLineFeeds) {
    // Code text is narrower per character but carries its padding; an atom counts 42 points.
    FakeTable code(2, {{"", ""}, {"", ""}});
    code.rows[1][0] = {CellRun{"abcdefgh", false, true, false}};
    code.rows[1][1] = {CellRun{"abcdefgh"}};
    const auto widths = table_column_widths(code, std::nullopt, 401, 1);
    EXPECT_GT(widths[0], widths[1]);

    // Only the widest line of a cell counts: two short lines weigh less than one long one.
    FakeTable lines(2, {{"", ""}, {"many words\nmany words", "many words many words"}});
    const auto split = table_column_widths(lines, std::nullopt, 401, 1);
    EXPECT_LT(split[0], split[1]);

    FakeTable atom(2, {{"", ""}, {"\xEF\xBF\xBC", "x"}});
    atom.rows[1][0][0].atom = true;
    const auto with_atom = table_column_widths(atom, std::nullopt, 401, 1);
    EXPECT_GT(with_atom[0], with_atom[1]);
}

TEST(TableWidths, WideColumnsAreLimited) {
    const std::string huge(200, 'M');
    // Next to a narrow column a huge one stops at 0.65 of the available width.
    FakeTable pair(2, {{"a", huge}});
    EXPECT_EQ(table_column_widths(pair, std::nullopt, 1001, 1), (std::vector<float>{350, 650}));
    // Five huge columns share the width evenly.
    FakeTable five(5, {{huge, huge, huge, huge, huge}});
    EXPECT_EQ(table_column_widths(five, std::nullopt, 1001, 1), (std::vector<float>{200, 200, 200, 200, 200}));
    // When even the minimum does not fit, every column keeps avail / n.
    FakeTable twenty(20, {std::vector<std::string>(20, huge)});
    EXPECT_EQ(table_column_widths(twenty, std::nullopt, 501, 1), std::vector<float>(20, 25));
}

TEST(TableWidths, OnlyTheFirst128BodyRowsCount) {
    LongTable reference(100000, SIZE_MAX);
    const auto plain = table_column_widths(reference, std::nullopt, 601, 1);
    EXPECT_EQ(reference.rows_read, 129u);  // the header and 128 body rows of 100,000

    LongTable late(100000, 129);  // the 129th body row
    EXPECT_EQ(table_column_widths(late, std::nullopt, 601, 1), plain);
    LongTable last_counted(100000, 128);  // the 128th body row
    EXPECT_NE(table_column_widths(last_counted, std::nullopt, 601, 1), plain);
}

TEST(TableWidths, RaggedRows) {
    // Short rows leave their columns to the others; extra cells are never read.
    FakeTable table(3, {{"Name"}, {"Ada", "Lovelace", "1815", "never read", "nor this"}, {}, {"x", "y"}});
    const auto widths = table_column_widths(table, std::nullopt, 401, 1);
    ASSERT_EQ(widths.size(), 3u);
    EXPECT_EQ(sum(widths), 400);
    EXPECT_LE(table.last_column_read, 2u);
}

TEST(TableWidths, WidthsAlwaysAddUpToTheAvailableHalfPoints) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> columns(0, 12), rows(0, 6), letters(0, 40);
    std::uniform_real_distribution<float> width(-10, 2000), scale(0.5f, 3);
    for (int round = 0; round < 300; ++round) {
        const std::size_t n = static_cast<std::size_t>(columns(rng));
        std::vector<std::vector<std::string>> text(static_cast<std::size_t>(rows(rng)) + 1);
        for (auto& row : text)
            for (std::size_t c = 0; c < n; ++c)
                row.push_back(std::string(static_cast<std::size_t>(letters(rng)), "aMi %W"[c % 6]));
        FakeTable table(n, text);
        const float w = width(rng);
        const auto widths = table_column_widths(table, std::nullopt, w, scale(rng));
        ASSERT_EQ(widths.size(), std::max<std::size_t>(n, 1));
        EXPECT_EQ(sum(widths), expected_total(w)) << "W = " << w;
        for (float c : widths)
            EXPECT_GE(c, 0);
    }
    FakeTable table(2, {{"a", "b"}});
    for (float w : {0.0f, 0.5f, -5.0f, std::numeric_limits<float>::quiet_NaN()})
        EXPECT_EQ(sum(table_column_widths(table, std::nullopt, w, 1)), 0) << w;
}

TEST(SnapWidths, LeftoverHalfPointsGoByFractionThenExcessThenIndex) {
    const std::vector<float> widths{10.3f, 10.3f, 10.4f};
    EXPECT_EQ(snap_widths(widths, 31, 0), (std::vector<float>{10.5f, 10, 10.5f}));
}

TEST(SnapWidths, Cases) {
    EXPECT_TRUE(snap_widths({}, 100, 10).empty());
    // The total is rounded down to a half point.
    EXPECT_EQ(snap_widths(std::vector<float>{1, 1}, 10.7f, 0), (std::vector<float>{5.5f, 5}));
    // The minimum holds as far as the total allows, then the total wins.
    EXPECT_EQ(snap_widths(std::vector<float>{0, 0, 90}, 100, 20), (std::vector<float>{20, 20, 60}));
    EXPECT_EQ(snap_widths(std::vector<float>{0, 0, 90}, 30, 20), (std::vector<float>{10, 10, 10}));
    // All at the minimum: the rest is shared evenly, leftovers from the first column on.
    EXPECT_EQ(snap_widths(std::vector<float>{0, 0, 0}, 10, 0), (std::vector<float>{3.5f, 3.5f, 3}));
    // A width that is not a number counts as being at the minimum.
    EXPECT_EQ(snap_widths(std::vector<float>{std::numeric_limits<float>::quiet_NaN(), 10}, 20, 2),
              (std::vector<float>{2, 18}));
    // Negative and non-finite totals give nothing to share.
    EXPECT_EQ(snap_widths(std::vector<float>{3, 4}, -3, 0), (std::vector<float>{0, 0}));
    EXPECT_EQ(snap_widths(std::vector<float>{3, 4}, std::numeric_limits<float>::infinity(), 0),
              (std::vector<float>{0, 0}));
}

TEST(SnapWidths, SumsExactlyForRandomInput) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> width(0, 300), total(0, 1500), minimum(0, 80);
    std::uniform_int_distribution<int> count(1, 15);
    for (int round = 0; round < 1000; ++round) {
        std::vector<float> widths(static_cast<std::size_t>(count(rng)));
        for (float& w : widths)
            w = width(rng);
        const float t = total(rng);
        const float m = minimum(rng);
        const auto snapped = snap_widths(widths, t, m);
        EXPECT_EQ(sum(snapped), half_point_floor(t));
        const float least = std::fmin(half_point_floor(m), std::floor(2 * half_point_floor(t) / static_cast<float>(widths.size())) / 2);
        for (float s : snapped) {
            EXPECT_EQ(s * 2, std::floor(s * 2));  // whole half points
            EXPECT_GE(s, least);
        }
    }
}

TEST(CellPadding, ClampsToHalfTheWidthLessTheRule) {
    EXPECT_EQ(cell_padding(std::vector<float>{30, 10, 1}, 10), (std::vector<float>{10, 4, 0}));
    EXPECT_EQ(cell_padding(std::vector<float>{30}, 0), std::vector<float>{0});
    EXPECT_DEATH(cell_padding(std::vector<float>{30}, -1), "morv: cell padding is not negative");
}

TEST(ColumnEdges, WidthsAreDifferencesOfEdges) {
    EXPECT_EQ(column_widths_from_edges(std::vector<float>{0, 10, 30.5f}), (std::vector<float>{10, 20.5f}));
    EXPECT_DEATH(column_widths_from_edges(std::vector<float>{0}), "morv: table grid has column edges");
    EXPECT_DEATH(column_widths_from_edges({}), "morv: table grid has column edges");
}

}  // namespace
}  // namespace morv
