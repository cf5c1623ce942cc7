// List indentation and task items.
#include <gtest/gtest.h>

#include "core/engine/testing/format_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// Runs the indent, outdent and task toggle commands and compares item depths, check states and
// undo entries. The lists come mostly from bullets, which names its items a, b, c by position, so
// each text is one byte long and offset 1 is its end. Tests select items through item, dispatch a
// command and read the depths back with depths_of. Commands that change nothing must also record
// nothing.
K bullets(std::vector<std::uint8_t> depths) {
    std::vector<ListItem> items;
    for (std::size_t i = 0; i < depths.size(); ++i)
        items.push_back(ListItem{depths[i], rt(std::string(1, static_cast<char>('a' + i)))});
    return K::BulletList{std::move(items)};
}

// Here position is a zero-based index into the blocks, while item takes a block id: the list with
// id 3 is read at position 2.
std::vector<std::uint8_t> depths_of(const EditorEngine& e, std::size_t position) {
    return e.document().blocks()[position].kind.item_depths();
}

TextPoint item(std::uint64_t block, std::size_t i, std::size_t offset = 0) {
    return at(block, SubTarget::list_item(i), offset);
}

// Each case runs one command on a fresh list, checks the depths and the single recorded operation,
// then undoes it.
TEST(Lists, ShiftCases) {
    struct Case {
        std::string name;
        std::vector<std::uint8_t> depths;
        std::size_t first, last;  // covered items
        bool indent;
        std::vector<std::uint8_t> expected;
        std::size_t recorded_from, recorded_count;  // the one SetItemDepths, when anything changes
    };
    // An item may sit at most one level below the item above it, and no item may go deeper than
    // five. Deeper items that follow a covered item move with it: in "children follow" item 1 goes
    // from 0 to 1 and takes 1, 2 to 2, 3. At the limit this blocks the move, since the child at
    // depth 5 would reach 6. In the last case item 3 stays, because at depth 1 it is a sibling of
    // item 1 and not its child.
    std::vector<Case> cases = {
        {"first item cannot indent", {0, 0}, 0, 0, true, {0, 0}, 0, 0},
        {"below a shallower item", {0, 1}, 1, 1, true, {0, 1}, 0, 0},
        {"children follow", {0, 0, 1, 2}, 1, 1, true, {0, 1, 2, 3}, 1, 3},
        {"depth five is the limit", {0, 1, 2, 3, 4, 4, 5}, 5, 5, true, {0, 1, 2, 3, 4, 4, 5}, 0, 0},
        {"depth four may become five", {0, 1, 2, 3, 4, 4}, 5, 5, true, {0, 1, 2, 3, 4, 5}, 5, 1},
        {"outdent at depth zero", {0, 0}, 0, 1, false, {0, 0}, 0, 0},
        {"outdent the last two", {0, 1, 2}, 1, 2, false, {0, 0, 1}, 1, 2},
        {"only the changed window", {0, 0, 1}, 0, 2, false, {0, 0, 0}, 2, 1},
        {"outdent takes the children", {0, 1, 2, 1}, 1, 1, false, {0, 0, 1, 1}, 1, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EditorEngine e = engine_of({bullets(c.depths)});
        // The range runs from the start of the first covered item to the end of the last.
        select(e, item(1, c.first), item(1, c.last, 1));
        Selection before = e.selection();
        DispatchOutcome out = e.dispatch(c.indent ? EditCommand(EditCommand::IndentListItem{})
                                                  : EditCommand(EditCommand::OutdentListItem{}));
        EXPECT_EQ(depths_of(e, 0), c.expected);
        EXPECT_EQ(e.selection(), before);
        // Where nothing moves, recorded_from has no meaning and only the absence of a change is
        // checked.
        if (c.recorded_count == 0) {
            EXPECT_FALSE(out.document_changed);
            EXPECT_TRUE(e.history().undo_entries().empty());
            continue;
        }
        ASSERT_EQ(e.history().undo_entries().size(), 1u);
        const std::vector<DeltaOp>& ops = e.history().undo_entries().back().ops;
        ASSERT_EQ(ops.size(), 1u);
        const auto* op = ops[0].as<DeltaOp::SetItemDepths>();
        ASSERT_NE(op, nullptr);
        // The operation holds just the span whose depths differ: outdenting 0, 0, 1 as a whole
        // records item 2 alone, since the first two are already at zero.
        EXPECT_EQ(op->start, c.recorded_from);
        EXPECT_EQ(op->after.size(), c.recorded_count);
        expect_reads_back(e);
        undo(e);
        EXPECT_EQ(depths_of(e, 0), c.depths);
    }
}

// The range starts inside one list and ends inside another with a paragraph between, and each list
// decides for itself whether it can move.
TEST(Lists, EachListBlockIsJudgedOnItsOwn) {
    EditorEngine e = engine_of({bullets({0, 0, 0}), K::Paragraph{rt("p")}, bullets({0, 0})});
    select(e, item(1, 1), item(3, 0));
    e.dispatch(EditCommand::OutdentListItem{});
    EXPECT_FALSE(e.history().can_undo());
    // Items 1 and 2 of the first list move, although the other list has to stay.
    e.dispatch(EditCommand::IndentListItem{});
    EXPECT_EQ(depths_of(e, 0), (std::vector<std::uint8_t>{0, 1, 1}));
    EXPECT_EQ(depths_of(e, 2), (std::vector<std::uint8_t>{0, 0}));  // starts at its first item
    EXPECT_EQ(e.document().blocks()[1].kind, K(K::Paragraph{rt("p")}));
    e.dispatch(EditCommand::OutdentListItem{});
    EXPECT_EQ(depths_of(e, 0), (std::vector<std::uint8_t>{0, 0, 0}));
    // One entry is for the indent and one for the last outdent. The first outdent found all depths
    // at zero and added none.
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
}

// The range covers the whole task list, and because its first item cannot indent, the second stays
// too, even though it could have moved alone. The quote at the end is passed over.
TEST(Lists, IndentWorksInOrderedAndTaskListsButNotQuotes) {
    EditorEngine e = engine_of({K::OrderedList{4, {ListItem{0, rt("a")}, ListItem{0, rt("b")}}},
                                K::TaskList{{TaskItem{0, true, rt("c")}, TaskItem{0, false, rt("d")}}},
                                K::BlockQuote{{rt("q"), rt("r")}}});
    select(e, item(1, 1), at(3, SubTarget::quote_paragraph(1), 0));
    e.dispatch(EditCommand::IndentListItem{});
    EXPECT_EQ(depths_of(e, 0), (std::vector<std::uint8_t>{0, 1}));
    EXPECT_EQ(depths_of(e, 1), (std::vector<std::uint8_t>{0, 0}));
    EXPECT_EQ(e.document().blocks()[1].kind, K(K::TaskList{{TaskItem{0, true, rt("c")}, TaskItem{0, false, rt("d")}}}));
    expect_reads_back(e);
}

// The command names its block and item itself, so no selection is set up.
TEST(Lists, ToggleTaskItem) {
    EditorEngine e = engine_of({K::TaskList{{TaskItem{0, false, rt("a")}, TaskItem{1, true, rt("b")}}},
                                bullets({0})});
    DispatchOutcome out = e.dispatch(EditCommand::ToggleTaskItem{BlockId{1}, 0});
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(out.touched, std::vector<BlockId>{BlockId{1}});
    EXPECT_TRUE(e.document().blocks()[0].kind.as<K::TaskList>()->items[0].checked);
    expect_reads_back(e);
    e.dispatch(EditCommand::ToggleTaskItem{BlockId{1}, 0});
    EXPECT_FALSE(e.document().blocks()[0].kind.as<K::TaskList>()->items[0].checked);
    // Two toggles of the same box are not merged, so the undo below takes back only the second and
    // leaves the box checked.
    EXPECT_EQ(e.history().undo_entries().size(), 2u);
    undo(e);
    EXPECT_TRUE(e.document().blocks()[0].kind.as<K::TaskList>()->items[0].checked);

    // In turn: a block that is no task list, an id that does not exist, and an index one past the
    // two items.
    for (EditCommand c : {EditCommand(EditCommand::ToggleTaskItem{BlockId{2}, 0}),
                          EditCommand(EditCommand::ToggleTaskItem{BlockId{9}, 0}),
                          EditCommand(EditCommand::ToggleTaskItem{BlockId{1}, 2})})
        EXPECT_TRUE(e.dispatch(std::move(c)).empty());
}

// The second argument of engine_of makes the document plain. ToggleTaskItem fails here for a
// second reason as well, as block 1 is a paragraph.
TEST(Lists, PlainDocumentsIgnoreListCommands) {
    EditorEngine e = engine_of({K::Paragraph{rt("a")}}, true);
    EXPECT_TRUE(e.dispatch(EditCommand::IndentListItem{}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::OutdentListItem{}).empty());
    EXPECT_TRUE(e.dispatch(EditCommand::ToggleTaskItem{BlockId{1}, 0}).empty());
}

}  // namespace
}  // namespace morv
