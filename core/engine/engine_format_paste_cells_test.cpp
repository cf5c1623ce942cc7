// Pasting cell matrices into tables: growing the table, the limits, and what a pasted text becomes.
#include <gtest/gtest.h>

#include "core/engine/tables.hpp"
#include "core/engine/testing/format_testing.hpp"
#include "core/engine/testing/table_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// Pastes text matrices into a table and compares all its cells, the caret and the undo entries.
// Writing starts at the caret's cell, or at the top left of a selected cell range, and the table
// grows to the right and downwards up to its limits. The caret then goes to the end of the last
// cell written. Row 0 is the header in positions as well as in the compared texts, so pasted rows
// may overwrite it.
DispatchOutcome paste(EditorEngine& e, TextRows cells) { return e.dispatch(EditCommand::PasteCells{std::move(cells)}); }

TEST(PasteCells, GrowsRightAndDown) {
    EditorEngine e = engine_of({table_of({{"h0", "h1", "h2"}, {"a0", "a1", "a2"}, {"b0", "b1", "b2"}})});
    // Starting at row 2, column 2 of a 3 by 3 table, a 2 by 2 matrix reaches row 3 and column 3,
    // so one row and one column are added. New cells that the matrix does not reach are empty.
    put_caret(e, cell(1, 2, 2, 0));
    DispatchOutcome out = paste(e, {{"p", "q"}, {"r", "s"}});
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h0", "h1", "h2", ""},
                                               {"a0", "a1", "a2", ""},
                                               {"b0", "b1", "p", "q"},
                                               {"", "", "r", "s"}}));
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 3, 3, 1)));
    // Growth and texts are one step, so a single undo also removes the added row and column.
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    expect_reads_back(e);
    undo(e);
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h0", "h1", "h2"}, {"a0", "a1", "a2"}, {"b0", "b1", "b2"}}));
}

TEST(PasteCells, IntoTheHeaderAndFromACellRange) {
    EditorEngine e = engine_of({table_of({{"h0", "h1"}, {"a0", "a1"}})});
    put_caret(e, cell(1, 0, 0, 0));
    paste(e, {{"x", "y"}});
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"x", "y"}, {"a0", "a1"}}));

    EditorEngine r = engine_of({table_of({{"h0", "h1", "h2"}, {"a0", "a1", "a2"}, {"b0", "b1", "b2"}})});
    // The anchor is the lower right corner, yet the paste starts at row 1, column 1. The matrix is
    // larger than the selected 2 by 2 range and is not cut to it.
    select(r, cell(1, 2, 2, 0), cell(1, 1, 1, 0));
    paste(r, {{"1", "2", "3"}, {"4", "5", "6"}, {"7", "8", "9"}});
    EXPECT_EQ(texts_of(table_at(r)), (TextRows{{"h0", "h1", "h2", ""},
                                               {"a0", "1", "2", "3"},
                                               {"b0", "4", "5", "6"},
                                               {"", "7", "8", "9"}}));
    EXPECT_EQ(r.selection(), Selection::caret(cell(1, 3, 3, 1)));
    expect_reads_back(r);
}

// The longest row decides the new width, here 3. The short first row writes only its own cell, so
// a1 stays and is not cleared.
TEST(PasteCells, RaggedRowsLeaveUnreachedCellsAlone) {
    EditorEngine e = engine_of({table_of({{"h0", "h1"}, {"a0", "a1"}, {"b0", "b1"}})});
    put_caret(e, cell(1, 1, 0, 0));
    paste(e, {{"x"}, {"1", "2", "3"}});
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h0", "h1", ""}, {"x", "a1", ""}, {"1", "2", "3"}}));
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 2, 2, 1)));
}

TEST(PasteCells, TextsBecomeCleanSingleLineCells) {
    EditorEngine e = engine_of({table_of({{"h0", "h1", "h2", "h3"}})});
    put_caret(e, cell(1, 0, 0, 0));
    paste(e, {{"a\nb", "c\r\nd", "t\tab", "x\x01y\xEF\xBB\xBF"}});
    // A line break of either form becomes one space and a tab is kept. The control character and
    // the byte order mark vanish without leaving a space.
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"a b", "c d", "t\tab", "xy"}}));
    for (const RichText& c : table_at(e).header)
        EXPECT_EQ(c.runs.size(), 1u);
    expect_reads_back(e);
}

TEST(PasteCells, EmptyMatricesChangeNothing) {
    EditorEngine e = engine_of({table_of({{"h0", "h1"}, {"a0", "a1"}})});
    put_caret(e, cell(1, 1, 1, 0));
    // Both a matrix without rows and one whose rows have no cells count as empty, and neither
    // moves the caret.
    for (TextRows m : {TextRows{}, TextRows{{}, {}}}) {
        EXPECT_TRUE(paste(e, std::move(m)).empty());
        EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 1, 0)));
    }
    // Rows past the first empty ones still count.
    paste(e, {{}, {"z"}});
    // The empty first row still takes up table row 1, so z goes to the new row 2 in the caret's
    // column.
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h0", "h1"}, {"a0", "a1"}, {"", "z"}}));
}

TEST(PasteCells, SamePasteTwiceOnlyMovesTheCaret) {
    EditorEngine e = engine_of({table_of({{"h0", "h1"}, {"a0", "a1"}})});
    put_caret(e, cell(1, 0, 0, 0));
    paste(e, {{"x", "y"}, {"z", "w"}});
    put_caret(e, cell(1, 0, 0, 0));
    std::size_t entries = e.history().undo_entries().size();
    DispatchOutcome out = paste(e, {{"x", "y"}, {"z", "w"}});
    // The cells already hold these texts, so no change is recorded, but the caret still goes to
    // the end of the last pasted cell.
    EXPECT_FALSE(out.document_changed);
    EXPECT_TRUE(out.selection_changed);
    EXPECT_EQ(e.history().undo_entries().size(), entries);
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 1, 1)));
}

TEST(PasteCells, WideRowsAreCutAtTheColumnLimit) {
    std::vector<std::string> wide;
    // Each text is its own column number, so the last cell shows where the row was cut.
    for (int i = 0; i < 300; ++i)
        wide.push_back(std::to_string(i));
    EditorEngine e = engine_of({table_of({{"a", "b"}})});
    put_caret(e, cell(1, 0, 0, 0));
    paste(e, {wide});
    ASSERT_EQ(table_at(e).columns(), MAX_TABLE_COLUMNS);
    EXPECT_EQ(table_at(e).header.back().text(), "255");
    // The last column is 255 counted from zero, and offset 3 is the end of the text "255".
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 0, 255, 3)));

    // A table already wider than the limit keeps its width and takes what fits.
    std::vector<std::string> header(300, "h");
    EditorEngine w = engine_of({table_of({header})});
    put_caret(w, cell(1, 0, 10, 0));
    paste(w, {std::vector<std::string>(400, "p")});
    const TableData& t = table_at(w);
    // The limit stops growth but does not shrink a table that is already wider. From column 10 on,
    // 290 of the 400 texts fit into the existing 300 columns.
    ASSERT_EQ(t.columns(), 300u);
    EXPECT_EQ(t.header[9].text(), "h");
    EXPECT_EQ(t.header[10].text(), "p");
    EXPECT_EQ(t.header[299].text(), "p");
}

TEST(PasteCells, HugeMatrixEndsAtTheLimits) {
    TextRows matrix(20000, std::vector<std::string>(300));
    // Cells hold their column number here too, so the corner cell can be checked by its text.
    for (std::size_t r = 0; r < matrix.size(); ++r)
        for (std::size_t c = 0; c < 300; ++c)
            matrix[r][c] = std::to_string(c);
    EditorEngine e = engine_of({table_of({{"h0", "h1"}, {"a0", "a1"}})});
    put_caret(e, cell(1, 1, 0, 0));
    DispatchOutcome out = paste(e, std::move(matrix));
    EXPECT_TRUE(out.document_changed);
    const TableData& t = table_at(e);
    // The row limit includes the header, which is not part of rows, hence the added one.
    EXPECT_EQ(t.rows.size() + 1, MAX_TABLE_ROWS);
    EXPECT_EQ(t.columns(), MAX_TABLE_COLUMNS);
    // Rows must all have the full width, whether they were there before or came with the paste.
    for (const auto& row : t.rows)
        ASSERT_EQ(row.size(), MAX_TABLE_COLUMNS);
    EXPECT_EQ(t.header[0].text(), "h0");
    // The paste starts below the header, so the header is only widened and its added cells are
    // empty.
    EXPECT_EQ(t.header[2].text(), "");
    EXPECT_EQ(t.rows.back().back().text(), "255");
    // The caret goes to the last cell that was written after both cuts, not to where the full
    // matrix would have ended.
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 9999, 255, 3)));
    EXPECT_EQ(e.history().undo_entries().size(), 1u);
    undo(e);
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h0", "h1"}, {"a0", "a1"}}));
}

}  // namespace
}  // namespace morv
