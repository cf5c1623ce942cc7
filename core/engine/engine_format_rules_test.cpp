// Markdown input rules: typed block syntax, the task box and the Backspace restore.
#include <gtest/gtest.h>

#include "core/engine/testing/format_testing.hpp"

namespace morv {
namespace {

using namespace testing;
using K = BlockKind;

// The key that sets off most of the rules. Tests send it through interactive() where a rule may
// fire, while a plain dispatch bypasses the rules.
const EditCommand SPACE = EditCommand::InsertText{" "};

// A list of one item; bullet("") is what typing a dash and a space into an empty paragraph leaves.
K bullet(std::string text) { return K::BulletList{{ListItem{0, rt(std::move(text))}}}; }

TEST(InputRules, ShortcutsOnAnEmptyParagraph) {
    struct Case {
        std::string keys;
        std::vector<K> expected;
    };
    // The cases sit on both sides of each limit: six hashes against seven, "1." against "2.",
    // three dashes against two. Where no rule fires, the typed space stays in the text, as in "2.
    // ".
    std::vector<Case> cases = {
        {"#", {K::Heading{1, {}}}},
        {"###", {K::Heading{3, {}}}},
        {"######", {K::Heading{6, {}}}},
        {"#######", {K::Paragraph{rt("####### ")}}},  // seven is past the caret limit
        {"-", {bullet("")}},
        {"*", {bullet("")}},
        {"1.", {K::OrderedList{1, {ListItem{0, {}}}}}},
        {"2.", {K::Paragraph{rt("2. ")}}},
        {">", {K::BlockQuote{{RichText{}}}}},
        {"---", {K::ThematicBreak{}, K::Paragraph{}}},
        {"--", {K::Paragraph{rt("-- ")}}},
        {"#x", {K::Paragraph{rt("#x ")}}},
        {"x", {K::Paragraph{rt("x ")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorEngine e = engine_of({K::Paragraph{}});
        // The space is added here, so keys holds only the marker. "---" passes through "-" on its
        // way, but without a space there the bullet rule does not fire.
        type_interactive(e, c.keys + " ");
        // Compares every block, not just the first, because the thematic break also brings a
        // paragraph after it.
        EXPECT_EQ(kinds_of(e.document()), c.expected);
        expect_reads_back(e);
    }
}

TEST(InputRules, RuleKeepsTheTextAfterTheCaret) {
    EditorEngine e = engine_of({K::Paragraph{runs({run("##x"), run("bold", MarkSet::BOLD)})}});
    // The caret stands between "##" and "x". Only the text before it counts as the marker, so "x"
    // and the bold run after it become the heading's text.
    put_caret(e, at(1, 2));
    DispatchOutcome out = interactive(e, SPACE);
    EXPECT_TRUE(out.document_changed);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{2, runs({run("x"), run("bold", MarkSet::BOLD)})}));
    // The two marker characters are gone, so the caret goes from offset 2 to 0 and still stands
    // before "x".
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 0)));
    expect_reads_back(e);

    EditorEngine o = engine_of({K::Paragraph{rt("1.rest")}});
    put_caret(o, at(1, 2));
    interactive(o, SPACE);
    EXPECT_EQ(o.document().blocks()[0].kind, K(K::OrderedList{1, {ListItem{0, rt("rest")}}}));
    // The text now belongs to a list item instead of the block body, so the caret's target changes
    // along with its offset.
    EXPECT_EQ(o.selection(), Selection::caret(at(1, SubTarget::list_item(0), 0)));
}

TEST(InputRules, ThematicBreakByReturnAndItsRestore) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type_interactive(e, "---");
    DispatchOutcome out = interactive(e, EditCommand::SplitBlock{});
    ASSERT_EQ(kinds_of(e.document()), (std::vector<K>{K::ThematicBreak{}, K::Paragraph{}}));
    // Only the paragraph after the break is reported as inserted, and the caret goes there.
    EXPECT_EQ(out.inserted, std::vector<BlockId>{e.document().blocks()[1].id});
    EXPECT_EQ(e.selection(), Selection::caret(at(e.document().blocks()[1].id.value, 0)));
    expect_reads_back(e);

    // Backspace takes both blocks back to one paragraph under the first id. Return typed no
    // character, so the text is "---" with no space after it, unlike a restore after Space.
    interactive(e, EditCommand::DeleteBackward{});
    EXPECT_EQ(kinds_of(e.document()), std::vector<K>{K::Paragraph{rt("---")}});
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 3)));
    // The restore is spent: the next Backspace deletes a character.
    interactive(e, EditCommand::DeleteBackward{});
    EXPECT_EQ(kinds_of(e.document()), std::vector<K>{K::Paragraph{rt("--")}});
}

// With "#" before the caret, Return is an ordinary split and the marker stays as text.
TEST(InputRules, ReturnOnlyCompletesTheThematicBreak) {
    EditorEngine e = engine_of({K::Paragraph{rt("#")}});
    put_caret(e, at(1, 1));
    interactive(e, EditCommand::SplitBlock{});
    EXPECT_EQ(e.document().blocks().size(), 2u);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("#")}));
}

TEST(InputRules, BackspaceRestoresTheMarkerBeforeTheText) {
    EditorEngine e = engine_of({K::Paragraph{rt("#abc")}});
    put_caret(e, at(1, 1));
    interactive(e, SPACE);
    ASSERT_EQ(e.document().blocks()[0].kind, K(K::Heading{1, rt("abc")}));
    // The restore gives back the marker and the space that set off the rule, so "#abc" becomes "#
    // abc" with the caret at 2. The second Backspace below then removes just that space.
    interactive(e, EditCommand::DeleteBackward{});
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("# abc")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 2)));
    interactive(e, EditCommand::DeleteBackward{});
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("#abc")}));
    expect_reads_back(e);
}

TEST(InputRules, TaskBoxes) {
    struct Case {
        std::string keys;
        K expected;
        std::string literal;
    };
    // Two rules run in turn: the first space makes the bullet, the one after "]" makes the task
    // item. The last three cases break the box by its letter, its closing bracket or its opening
    // one, and stay bullets with text.
    std::vector<Case> cases = {
        {"- [x] ", K::TaskList{{TaskItem{0, true, {}}}}, "- [x] "},
        {"- [ ] ", K::TaskList{{TaskItem{0, false, {}}}}, "- [ ] "},
        {"- [a] ", bullet("[a] "), ""},
        {"- [xx ", bullet("[xx "), ""},
        {"- x] ", bullet("x] "), ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        EditorEngine e = engine_of({K::Paragraph{}});
        type_interactive(e, c.keys);
        EXPECT_EQ(e.document().blocks()[0].kind, c.expected);
        expect_reads_back(e);
        // An empty literal marks a case where no box was formed, so there is no marker to restore.
        if (c.literal.empty())
            continue;
        EXPECT_EQ(e.selection(), Selection::caret(at(1, SubTarget::list_item(0), 0)));
        interactive(e, EditCommand::DeleteBackward{});
        // One Backspace goes back past the bullet as well, to a paragraph with all the typed
        // characters, not to a bullet holding "[x] ".
        EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt(c.literal)}));
    }
}

// The bullet made from "-x" already holds "x", so it is not an empty one: no bracket is reserved
// and the typed box stays as text before the "x".
TEST(InputRules, TaskBoxNeedsAFreshEmptyBullet) {
    EditorEngine e = engine_of({K::Paragraph{rt("-x")}});
    put_caret(e, at(1, 1));
    interactive(e, SPACE);
    ASSERT_EQ(e.document().blocks()[0].kind, K(bullet("x")));
    EXPECT_FALSE(e.reserves_task_open_bracket());
    type_interactive(e, "[ ] ");
    EXPECT_EQ(e.document().blocks()[0].kind, K(bullet("[ ] x")));
}

TEST(InputRules, OpenBracketIsReservedOnlyRightAfterTheBullet) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type_interactive(e, "- ");
    EXPECT_TRUE(e.reserves_task_open_bracket());
    type_interactive(e, "[");
    EXPECT_FALSE(e.reserves_task_open_bracket());

    // The new bullet is empty, so the second paragraph gives the caret somewhere to move.
    EditorEngine m = engine_of({K::Paragraph{}, K::Paragraph{rt("next")}});
    type_interactive(m, "- ");
    interactive(m, EditCommand::MoveSelection{true, false, MoveUnit::Grapheme});
    EXPECT_FALSE(m.reserves_task_open_bracket());

    EditorEngine c = engine_of({K::Paragraph{}});
    type_interactive(c, "- ");
    // Clearing ends the reservation although neither text nor caret has changed.
    c.clear_input_rules();
    EXPECT_FALSE(c.reserves_task_open_bracket());
}

TEST(InputRules, NoRuleForStyledOrLinkedOrSelectedText) {
    {
        EditorEngine e = engine_of({K::Paragraph{runs({run("#", MarkSet::BOLD)})}});
        put_caret(e, at(1, 1));
        interactive(e, SPACE);
        EXPECT_TRUE(e.document().blocks()[0].kind.is<K::Paragraph>());
        EXPECT_EQ(body_text(e, 0), "# ");
    }
    {
        EditorEngine e = engine_of({K::Paragraph{runs({run("#", 0, "https://x.test")})}});
        put_caret(e, at(1, 1));
        interactive(e, SPACE);
        EXPECT_TRUE(e.document().blocks()[0].kind.is<K::Paragraph>());
    }
    {
        EditorEngine e = engine_of({K::Paragraph{rt("#a")}});
        // The space replaces the selected "a". The result reads like a typed heading marker, yet
        // typing over a selection fires no rule.
        select(e, at(1, 1), at(1, 2));
        interactive(e, SPACE);
        EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("# ")}));
    }
    {
        // A stored mark at the caret: the next text would be styled, so no shortcut.
        EditorEngine e = engine_of({K::Paragraph{rt("#")}});
        put_caret(e, at(1, 1));
        e.dispatch(EditCommand::ToggleMark{0});
        interactive(e, SPACE);
        EXPECT_TRUE(e.document().blocks()[0].kind.is<K::Paragraph>());
    }
    {
        // The block is already a heading, so "# " is plain text in it and level 2 stays.
        EditorEngine e = engine_of({K::Heading{2, rt("#")}});
        put_caret(e, at(1, 1));
        interactive(e, SPACE);
        EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{2, rt("# ")}));
    }
}

// Three separate reasons to skip the rules: the caller switches them off, the document is plain
// text, or an input method is composing.
TEST(InputRules, OffPlainOrComposingGoStraightToDispatch) {
    EditorEngine off = engine_of({K::Paragraph{}});
    type_interactive(off, "# ", false);
    EXPECT_EQ(off.document().blocks()[0].kind, K(K::Paragraph{rt("# ")}));

    EditorEngine plain = engine_of({K::Paragraph{}}, true);
    type_interactive(plain, "# ");
    EXPECT_EQ(plain.document().blocks()[0].kind, K(K::Paragraph{rt("# ")}));

    EditorEngine ime = engine_of({K::Paragraph{rt("#")}});
    put_caret(ime, at(1, 1));
    ime.dispatch(EditCommand::SetMarkedText{std::nullopt, "k"});
    // Without a live composition the next check would be testing the ordinary rule instead.
    ASSERT_TRUE(ime.marked());
    interactive(ime, SPACE);
    EXPECT_TRUE(ime.document().blocks()[0].kind.is<K::Paragraph>());
}

TEST(InputRules, BackspaceAfterAnythingElseIsOrdinary) {
    EditorEngine moved = engine_of({K::Paragraph{rt("#abc")}});
    put_caret(moved, at(1, 1));
    interactive(moved, SPACE);
    // Moving forward and back returns the caret to where it was, so only the forgotten restore can
    // make the Backspace differ.
    interactive(moved, EditCommand::MoveSelection{true, false, MoveUnit::Grapheme});
    interactive(moved, EditCommand::MoveSelection{false, false, MoveUnit::Grapheme});
    interactive(moved, EditCommand::DeleteBackward{});
    // Checks only that the marker does not come back, not what an ordinary Backspace does at the
    // start of a heading.
    EXPECT_FALSE(moved.document().blocks()[0].kind == K(K::Paragraph{rt("# abc")}));

    EditorEngine cleared = engine_of({K::Paragraph{rt("#abc")}});
    put_caret(cleared, at(1, 1));
    interactive(cleared, SPACE);
    cleared.clear_input_rules();
    interactive(cleared, EditCommand::DeleteBackward{});
    EXPECT_FALSE(cleared.document().blocks()[0].kind == K(K::Paragraph{rt("# abc")}));

    // A plain dispatch also ends the grace.
    EditorEngine plain = engine_of({K::Paragraph{rt("#abc")}});
    put_caret(plain, at(1, 1));
    interactive(plain, SPACE);
    plain.dispatch(EditCommand::DeleteBackward{});
    EXPECT_FALSE(plain.document().blocks()[0].kind == K(K::Paragraph{rt("# abc")}));
}

TEST(InputRules, ConversionAndRestoreAreOneUndoStepEach) {
    EditorEngine e = engine_of({K::Paragraph{}});
    type_interactive(e, "#");
    // Counted after "#" is typed, so the one extra entry below is the conversion alone.
    std::size_t entries = e.history().undo_entries().size();
    interactive(e, SPACE);
    EXPECT_EQ(e.history().undo_entries().size(), entries + 1);
    // Keeps later typing from merging into the conversion's undo step.
    EXPECT_EQ(e.history().undo_entries().back().coalesce, COALESCE_NEVER);
    undo(e);
    // Undo gives "#", not "# ": the space was never a separate edit, while the Backspace restore
    // would have brought it back.
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Paragraph{rt("#")}));
    EXPECT_EQ(e.selection(), Selection::caret(at(1, 1)));

    redo(e);
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{1, {}}));
    interactive(e, EditCommand::InsertText{"T"});
    interactive(e, EditCommand::DeleteBackward{});  // ordinary: the grace ended with the typing
    EXPECT_EQ(e.document().blocks()[0].kind, K(K::Heading{1, {}}));

    EditorEngine r = engine_of({K::Paragraph{}});
    type_interactive(r, "> ");
    std::size_t before = r.history().undo_entries().size();
    interactive(r, EditCommand::DeleteBackward{});
    EXPECT_EQ(r.history().undo_entries().size(), before + 1);
    // The restore is an edit of its own, so undoing it brings the quote back.
    undo(r);
    EXPECT_EQ(r.document().blocks()[0].kind, K(K::BlockQuote{{RichText{}}}));
}

}  // namespace
}  // namespace morv
