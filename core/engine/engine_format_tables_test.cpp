// Table rows, columns, alignment, cell navigation and deleting a table.
#include <gtest/gtest.h>

#include "core/engine/testing/format_testing.hpp"
#include "core/engine/testing/table_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// The arguments of cell() are block id, row, column and offset, and row 0 is the header.
// MoveToCell{false} goes forward and MoveToCell{true} back.
TEST(Tables, TabMovesInReadingOrderAndAppendsARowAtTheEnd) {
    EditorEngine e = engine_of({table_of({{"h1", "h2"}, {"a", "bb"}})});
    put_caret(e, cell(1, 0, 1, 0));
    // From the header's last column the move wraps to the first cell of row 1.
    e.dispatch(EditCommand::MoveToCell{false});
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 0, 1)));  // end of "a"
    e.dispatch(EditCommand::MoveToCell{false});
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 1, 2)));
    // Moving between existing cells is no edit, so nothing can be undone yet.
    EXPECT_FALSE(e.history().can_undo());

    // From the last cell there is nowhere left to go, so the same command now changes the document
    // and puts the caret in the new row's first column.
    DispatchOutcome out = e.dispatch(EditCommand::MoveToCell{false});
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"h1", "h2"}, {"a", "bb"}, {"", ""}}));
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 2, 0, 0)));
    expect_reads_back(e);

    e.dispatch(EditCommand::MoveToCell{true});
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 1, 2)));  // the previous row's last cell
    // Going back from the very first cell does nothing: even the offset of 1 stays.
    put_caret(e, cell(1, 0, 0, 1));
    DispatchOutcome first = e.dispatch(EditCommand::MoveToCell{true});
    EXPECT_TRUE(first.empty());
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 0, 0, 1)));
}

TEST(Tables, InsertRowNeverGoesAboveTheHeader) {
    struct Case {
        std::size_t row;
        bool above;
        TextRows expected;
        std::size_t caret_row;
    };
    // Row 0 with above set gives the same table as without it, since the header has to stay first.
    // The new row then lands at index 1.
    std::vector<Case> cases = {
        {0, true, {{"h", "i"}, {"", ""}, {"a", "b"}}, 1},
        {0, false, {{"h", "i"}, {"", ""}, {"a", "b"}}, 1},
        {1, true, {{"h", "i"}, {"", ""}, {"a", "b"}}, 1},
        {1, false, {{"h", "i"}, {"a", "b"}, {"", ""}}, 2},
    };
    for (const Case& c : cases) {
        EditorEngine e = engine_of({table_of({{"h", "i"}, {"a", "b"}})});
        put_caret(e, cell(1, c.row, 1, 0));
        e.dispatch(EditCommand::InsertRow{c.above});
        EXPECT_EQ(texts_of(table_at(e)), c.expected);
        // The caret goes into the new row and keeps its column. For row 1 with above set that is
        // row 1 again, as the old row moves down to 2.
        EXPECT_EQ(e.selection(), Selection::caret(cell(1, c.caret_row, 1, 0)));
        expect_reads_back(e);
    }
}

TEST(Tables, DeleteRows) {
    struct Case {
        std::string name;
        TextRows table;
        std::size_t first, last;  // selected table rows
        TextRows expected;
        std::size_t caret_row;
    };
    // A table cannot be without a header, so with all three rows selected the last one, "B",
    // survives as header. After deleting rows 2 and 3 of five, the caret stays at row 2, now
    // holding "4"; with no row left there, it falls back to the new last row.
    std::vector<Case> cases = {
        {"header: the next row moves up", {{"h"}, {"A"}, {"B"}}, 0, 0, {{"A"}, {"B"}}, 0},
        {"every row: the last stays as header", {{"h"}, {"A"}, {"B"}}, 0, 2, {{"B"}}, 0},
        {"body rows", {{"h"}, {"1"}, {"2"}, {"3"}, {"4"}}, 2, 3, {{"h"}, {"1"}, {"4"}}, 2},
        {"the last row", {{"h"}, {"1"}, {"2"}}, 2, 2, {{"h"}, {"1"}}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorEngine e = engine_of({table_of(c.table)});
        if (c.first == c.last)
            put_caret(e, cell(1, c.first, 0, 0));
        else
            select(e, cell(1, c.first, 0, 0), cell(1, c.last, 0, 0));
        e.dispatch(EditCommand::DeleteRow{});
        EXPECT_EQ(texts_of(table_at(e)), c.expected);
        // The caret goes to the end of the text in its new cell, so the expected offset is that
        // text's length.
        EXPECT_EQ(e.selection(), Selection::caret(cell(1, c.caret_row, 0, c.expected[c.caret_row][0].size())));
        // One entry however many rows went, so the single undo below brings the whole table back.
        EXPECT_EQ(e.history().undo_entries().size(), 1u);
        expect_reads_back(e);
        undo(e);
        EXPECT_EQ(texts_of(table_at(e)), c.table);
    }
    EditorEngine header_only = engine_of({table_of({{"h", "i"}})});
    // The header is the only row here, so the command has nothing it may delete and reports an
    // empty outcome.
    put_caret(header_only, cell(1, 0, 1, 0));
    EXPECT_TRUE(header_only.dispatch(EditCommand::DeleteRow{}).empty());
}

TEST(Tables, InsertAndDeleteColumns) {
    EditorEngine e = engine_of({table_of({{"a", "b", "c"}, {"1", "2", "3"}})});
    put_caret(e, cell(1, 1, 1, 0));
    // True inserts to the left of the caret's column: the new one takes index 1 and "b" moves to
    // 2.
    e.dispatch(EditCommand::InsertColumn{true});
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"a", "", "b", "c"}, {"1", "", "2", "3"}}));
    // The alignments must grow at the same place as the cells, or later columns would take their
    // neighbour's alignment.
    EXPECT_EQ(table_at(e).alignments[1], ColumnAlign::None);
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 1, 0)));
    // False inserts to the right, so from column 1 the new column is 2 and the caret follows it.
    e.dispatch(EditCommand::InsertColumn{false});
    EXPECT_EQ(texts_of(table_at(e)), (TextRows{{"a", "", "", "b", "c"}, {"1", "", "", "2", "3"}}));
    EXPECT_EQ(e.selection(), Selection::caret(cell(1, 1, 2, 0)));
    expect_reads_back(e);

    EditorEngine d = engine_of({table_of({{"a", "b", "c"}, {"1", "2", "3"}})});
    // The selection touches all three columns, so the last one, "c", is kept, just as deleting
    // every row keeps one.
    select(d, cell(1, 0, 0, 0), cell(1, 1, 2, 0));
    d.dispatch(EditCommand::DeleteColumn{});
    EXPECT_EQ(texts_of(table_at(d)), (TextRows{{"c"}, {"3"}}));
    EXPECT_EQ(d.selection(), Selection::caret(cell(1, 1, 0, 1)));
    expect_reads_back(d);
    EXPECT_TRUE(d.dispatch(EditCommand::DeleteColumn{}).empty());  // the last column stays
    // The refused deletion above left no undo entry, so a single undo reaches the real one.
    undo(d);
    EXPECT_EQ(texts_of(table_at(d)), (TextRows{{"a", "b", "c"}, {"1", "2", "3"}}));
}

TEST(Tables, AlignmentRecordsOnlyChangedColumns) {
    EditorEngine e = engine_of({table_of({{"a", "b", "c", "d"}, {"1", "2", "3", "4"}})});
    put_caret(e, cell(1, 0, 2, 0));
    // Centres column 2 beforehand, so the wider command below finds one of its three columns
    // already done.
    e.dispatch(EditCommand::SetColumnAlign{ColumnAlign::Center});
    select(e, cell(1, 0, 1, 0), cell(1, 1, 3, 0));
    Selection before = e.selection();
    e.dispatch(EditCommand::SetColumnAlign{ColumnAlign::Center});
    EXPECT_EQ(table_at(e).alignments,
              (std::vector<ColumnAlign>{ColumnAlign::None, ColumnAlign::Center, ColumnAlign::Center,
                                        ColumnAlign::Center}));
    // Columns 1 and 3 give one op each. Column 2 gives none, because its alignment is already the
    // one asked for.
    EXPECT_EQ(e.history().undo_entries().back().ops.size(), 2u);
    EXPECT_EQ(e.selection(), before);
    expect_reads_back(e);
    EXPECT_FALSE(e.dispatch(EditCommand::SetColumnAlign{ColumnAlign::Center}).document_changed);
}

TEST(Tables, DeleteTableLeavesAnEmptyParagraphWithTheSameId) {
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, table_of({{"a"}, {"b"}})});
    put_caret(e, cell(2, 1, 0, 1));
    e.dispatch(EditCommand::DeleteTable{});
    EXPECT_EQ(e.document().blocks()[1].kind, K(K::Paragraph{}));
    // Keeping the id lets the caret, and anything else that refers to block 2, still find it.
    EXPECT_EQ(e.document().blocks()[1].id, BlockId{2});
    EXPECT_EQ(e.selection(), Selection::caret(at(2, 0)));
    expect_reads_back(e);
}

TEST(Tables, CommandsOutsideATableDoNothing) {
    // No caret is set, so the test relies on a new engine's selection being outside the table. The
    // table is there to show that the commands go by the selection and do not search the document.
    EditorEngine e = engine_of({K::Paragraph{rt("x")}, table_of({{"a"}, {"b"}})});
    std::vector<EditCommand> commands = {
        EditCommand::MoveToCell{false}, EditCommand::InsertRow{false},  EditCommand::DeleteRow{},
        EditCommand::InsertColumn{false}, EditCommand::DeleteColumn{},
        EditCommand::SetColumnAlign{ColumnAlign::Right}, EditCommand::DeleteTable{},
        EditCommand::PasteCells{{{"p"}}},
    };
    for (EditCommand& c : commands)
        EXPECT_TRUE(e.dispatch(std::move(c)).empty());
    // Empty outcomes are not enough: a command that does nothing must not leave an undo step
    // either.
    EXPECT_FALSE(e.history().can_undo());

    EditorEngine plain = engine_of({K::Paragraph{rt("x")}}, true);
    EXPECT_TRUE(plain.dispatch(EditCommand::InsertRow{false}).empty());
}

}  // namespace
}  // namespace morv
