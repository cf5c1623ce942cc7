// The text area's edit table: typing runs as undo steps, vertical moves with a goal column,
// the keys it takes and gives back, line endings on the way in, and wheel scrolling.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/fields/text_area.hpp"

namespace morv::ui {
namespace {

using R = FieldResult;

// Modifiers default to off and come in the order shift, command, option, so `key(k, false, true)`
// is a command press and `key(k, false, false, true)` an option press.
ChromeKey key(KeyName k, bool shift = false, bool command = false, bool option = false) {
    return ChromeKey::named(k, shift, command, option);
}

// Sends one key event per byte, so `chars` must be ASCII: a multi-byte character would arrive in
// pieces. A failed ASSERT here leaves only this helper; the calling test runs on.
void type(TextArea& a, std::string_view chars) {
    for (char c : chars)
        ASSERT_EQ(a.handle_key(ChromeKey::typed(std::string(1, c))), R::Changed);
}

TEST(TextAreaLines, StartsOfLines) {
    EXPECT_EQ(line_count(""), 1u);
    EXPECT_EQ(line_count("a\n"), 2u);
    // Line feeds sit at offsets 2 and 3, so the lines start at 0, 3 and 4 and the middle one is
    // empty.
    const std::string t = "ab\n\ncd";
    EXPECT_EQ(line_start(t, 0), 0u);
    EXPECT_EQ(line_start(t, 1), 3u);
    EXPECT_EQ(line_start(t, 2), 4u);
    EXPECT_EQ(line_start(t, 3), t.size());  // fewer line feeds than asked
    EXPECT_EQ(line_of(t, 3), 1u);
    EXPECT_EQ(line_of(t, 2), 0u);
    EXPECT_EQ(line_start_at(t, 6), 4u);
    EXPECT_EQ(line_end_at(t, 0), 2u);
    // On the empty line, start and end are the same offset.
    EXPECT_EQ(line_end_at(t, 3), 3u);
}

TEST(TextAreaUndo, ARunOfTypingIsOneStep) {
    TextArea a("start ", 6);
    type(a, "abc");
    EXPECT_EQ(a.undo_steps(), 1u);
    ASSERT_TRUE(a.undo());
    EXPECT_EQ(a.text(), "start ");
    // Undo puts the caret back where it stood before the run, not at the start of the text.
    EXPECT_EQ(a.caret(), 6u);
    EXPECT_FALSE(a.typing_run());
    ASSERT_TRUE(a.redo());
    EXPECT_EQ(a.text(), "start abc");
}

TEST(TextAreaUndo, LeftSplitsTheRun) {
    TextArea a;
    type(a, "ab");
    // The move adds no undo step of its own, but it closes the run. "c" then lands at offset 1 and
    // opens a second step.
    a.handle_key(key(KeyName::Left));
    type(a, "c");
    EXPECT_EQ(a.text(), "acb");
    EXPECT_EQ(a.undo_steps(), 2u);
    a.undo();
    EXPECT_EQ(a.text(), "ab");
    a.undo();
    EXPECT_EQ(a.text(), "");
}

TEST(TextAreaUndo, TypedLineFeedIsItsOwnStepAndEndsTheRun) {
    TextArea a;
    type(a, "a");
    // One typed event may carry several characters. Because it holds a line feed, it joins neither
    // the "a" before it nor the "b" after it, which makes three steps.
    EXPECT_EQ(a.handle_key(ChromeKey::typed("x\ny")), R::Changed);
    EXPECT_FALSE(a.typing_run());
    type(a, "b");
    EXPECT_EQ(a.text(), "ax\nyb");
    EXPECT_EQ(a.undo_steps(), 3u);
    a.undo();
    EXPECT_EQ(a.text(), "ax\ny");
    a.undo();
    EXPECT_EQ(a.text(), "a");
}

TEST(TextAreaUndo, EveryOtherActionEndsTheRun) {
    struct Case {
        const char* what;
        ChromeKey k;
    } cases[] = {{"Enter", key(KeyName::Enter)},     {"Tab", key(KeyName::Tab)},
                 {"Backspace", key(KeyName::Backspace)}, {"Right", key(KeyName::Right)},
                 {"Home", key(KeyName::Home)},       {"Command-A", ChromeKey::typed("a", true)}};
    for (const Case& c : cases) {
        TextArea a;
        type(a, "ab");
        a.handle_key(c.k);
        a.handle_key(key(KeyName::End));
        type(a, "z");
        // The count is a lower bound because the cases differ: moves and select-all record
        // nothing, leaving "ab" and "z", while Enter, Tab and Backspace each add a step between
        // them.
        EXPECT_GE(a.undo_steps(), 2u) << c.what;
        a.undo();
        EXPECT_EQ(a.text().find('z'), std::string::npos) << c.what;
    }
    TextArea a;
    type(a, "ab");
    // An insert from outside the keyboard stands alone between the two typed runs: "ab", "pasted",
    // "c".
    a.insert("pasted", false);
    type(a, "c");
    EXPECT_EQ(a.undo_steps(), 3u);
}

TEST(TextAreaUndo, TwoHundredAndOneEditsLeaveTwoHundredSteps) {
    TextArea a;
    for (int i = 0; i < 201; ++i)
        a.handle_key(key(KeyName::Enter));
    // The history holds 200 steps. The 201st edit pushes out the oldest one, so undoing everything
    // stops at the single line feed of the first edit instead of at the empty text. Redo still
    // brings back all 201.
    EXPECT_EQ(a.undo_steps(), 200u);
    int undone = 0;
    while (a.undo())
        ++undone;
    EXPECT_EQ(undone, 200);
    EXPECT_EQ(a.text(), "\n");
    while (a.redo()) {
    }
    EXPECT_EQ(a.text(), std::string(201, '\n'));
}

TEST(TextAreaMoves, DownKeepsTheGoalColumnAcrossAShortLine) {
    const std::string first = "0123456789ab";
    // The third line is once longer and once shorter than the goal column, to cover both landing
    // on the column and stopping at the line's end.
    for (const std::string third : {"0123456789XYZ", "xy"}) {
        TextArea a(first + "\nabc\n" + third, 10);
        a.handle_key(key(KeyName::Down));
        EXPECT_EQ(a.caret(), first.size() + 1 + 3);  // end of "abc"
        EXPECT_EQ(a.goal_column(), 10u);
        a.handle_key(key(KeyName::Down));
        // 12 characters, a line feed, "abc" and another line feed put the third line at 17. With
        // goal column 10 the caret lands on 27 in the long line and on 19, its end, in "xy".
        const std::size_t third_start = first.size() + 5;
        EXPECT_EQ(a.caret(), third_start + std::min<std::size_t>(10, third.size())) << third;
        a.handle_key(key(KeyName::Up));
        a.handle_key(key(KeyName::Up));
        // Both moves up aim at the goal column, not at the column reached on the short lines, so
        // the caret returns to 10. A sideways move then drops the goal.
        EXPECT_EQ(a.caret(), 10u);
        a.handle_key(key(KeyName::Right));
        EXPECT_EQ(a.goal_column(), std::nullopt);
    }
}

TEST(TextAreaMoves, ColumnsCountClustersNotBytes) {
    const std::string flag = "\xF0\x9F\x87\xB8\xF0\x9F\x87\xAA";  // one cluster, 8 bytes
    TextArea a(flag + "ab\nxyz", flag.size() + 1);                 // column 2
    a.handle_key(key(KeyName::Down));
    // The second line starts at 8 + 3 = 11, and column 2 gives 13. Counting bytes would make the
    // starting column 9, which would run to the line's end at 14.
    EXPECT_EQ(a.caret(), flag.size() + 3 + 2);
    a.handle_key(key(KeyName::Up));
    EXPECT_EQ(a.caret(), flag.size() + 1);
}

TEST(TextAreaMoves, UpOnTheFirstLineAndDownOnTheLast) {
    TextArea a("one\ntwo", 2);
    // The result reports whether the text changed: the caret moves from 2 to 0 here and the key is
    // still Unchanged.
    EXPECT_EQ(a.handle_key(key(KeyName::Up)), R::Unchanged);
    EXPECT_EQ(a.caret(), 0u);
    a.handle_key(key(KeyName::Down));
    a.handle_key(key(KeyName::Down));
    // The first Down reaches column 2 of "two", offset 6. The second has no line below and goes to
    // the end of the text.
    EXPECT_EQ(a.caret(), 7u);
    a.handle_key(key(KeyName::Up, true));
    EXPECT_EQ(a.anchor(), 7u);
    EXPECT_EQ(a.caret(), 2u);  // the goal column 2 kept from the first press
    a.handle_key(key(KeyName::Up, false, true));
    EXPECT_EQ(a.caret(), 0u);
    a.handle_key(key(KeyName::Down, false, true));
    EXPECT_EQ(a.caret(), 7u);
}

TEST(TextAreaMoves, LineStartsEndsAndSelections) {
    TextArea a("one two\nthree", 5);
    a.handle_key(key(KeyName::End));
    EXPECT_EQ(a.caret(), 7u);
    a.handle_key(key(KeyName::Home, true));
    // The range is ordered by offset, although the caret at 0 lies before the anchor at 7.
    EXPECT_EQ(a.selection(), (FieldRange{0, 7}));
    a.handle_key(key(KeyName::Right));
    // With a selection, a plain Right only collapses it to its far end; the next press moves.
    EXPECT_EQ(a.caret(), 7u);
    EXPECT_FALSE(a.has_selection());
    a.handle_key(key(KeyName::Right));
    EXPECT_EQ(a.caret(), 8u);  // across the line feed
    a.handle_key(key(KeyName::Right, false, true));
    EXPECT_EQ(a.caret(), 13u);
    a.handle_key(key(KeyName::Left, false, true));
    EXPECT_EQ(a.caret(), 8u);
    a.handle_key(key(KeyName::Left, false, false, true));
    EXPECT_EQ(a.caret(), 4u);  // back a word, across the line
}

TEST(TextAreaKeys, TabEnterEscapeAndCommand) {
    TextArea a("x", 1);
    EXPECT_EQ(a.handle_key(key(KeyName::Tab)), R::Changed);
    EXPECT_EQ(a.text(), "x  ");
    // Unchanged means the area took the key without editing, so it goes no further. NotHandled, as
    // for Escape below, gives the key back to the caller.
    EXPECT_EQ(a.handle_key(key(KeyName::Tab, true)), R::Unchanged);
    EXPECT_EQ(a.text(), "x  ");
    EXPECT_EQ(a.undo_steps(), 1u);
    EXPECT_EQ(a.handle_key(key(KeyName::Enter)), R::Changed);
    EXPECT_EQ(a.text(), "x  \n");
    EXPECT_EQ(a.handle_key(key(KeyName::Enter, false, true)), R::NotHandled);
    EXPECT_EQ(a.handle_key(key(KeyName::Escape)), R::NotHandled);
    EXPECT_EQ(a.handle_key(ChromeKey::typed("b", true)), R::NotHandled);
    // Select-all also matches the upper-case letter. The range covers "x", two spaces and the line
    // feed.
    EXPECT_EQ(a.handle_key(ChromeKey::typed("A", true)), R::Unchanged);
    EXPECT_EQ(a.selection(), (FieldRange{0, 4}));
    EXPECT_EQ(a.text(), "x  \n");
}

TEST(TextAreaKeys, Deletions) {
    struct Case {
        const char* what;
        std::string text;
        std::size_t caret;
        ChromeKey k;
        R result;
        std::string after;
        std::size_t caret_after;
    } cases[] = {
        {"Backspace", "ab\ncd", 4, key(KeyName::Backspace), R::Changed, "ab\nd", 3},
        {"Backspace at 0", "ab", 0, key(KeyName::Backspace), R::Unchanged, "ab", 0},
        {"Ctrl: the word before", "ab\ncd", 5, key(KeyName::Backspace, false, true), R::Changed, "ab\n", 3},
        {"Ctrl at a line start: the word before, across the line feed", "ab\ncd", 3,
         key(KeyName::Backspace, false, true), R::Changed, "cd", 0},
        {"Ctrl at 0", "ab", 0, key(KeyName::Backspace, false, true), R::Unchanged, "ab", 0},
        {"Ctrl+Delete: the word after", "say hello", 0, key(KeyName::Delete, false, true), R::Changed, " hello", 0},
        {"Option: a word", "say hello", 9, key(KeyName::Backspace, false, false, true), R::Changed, "say ", 4},
        {"Delete", "ab", 0, key(KeyName::Delete), R::Changed, "b", 0},
        {"Delete at the end", "ab", 2, key(KeyName::Delete), R::Unchanged, "ab", 2},
        {"Delete a line feed", "a\nb", 1, key(KeyName::Delete), R::Changed, "ab", 1},
        {"Delete a combining sequence whole", "e\xCC\x81x", 0, key(KeyName::Delete), R::Changed, "x", 0},
    };
    for (const Case& c : cases) {
        TextArea a(c.text, c.caret);
        EXPECT_EQ(a.handle_key(c.k), c.result) << c.what;
        EXPECT_EQ(a.text(), c.after) << c.what;
        EXPECT_EQ(a.caret(), c.caret_after) << c.what;
        // Text given to the constructor is not a step, so a deletion with nothing to remove must
        // leave the history empty.
        EXPECT_EQ(a.undo_steps(), c.result == R::Changed ? 1u : 0u) << c.what;
    }
}

TEST(TextAreaInsert, LineEndingsAndControlsOnTheWayIn) {
    TextArea a;
    // CR LF and a lone CR each become one line feed, so the closing CR LF CR gives two.
    EXPECT_EQ(a.insert("a\r\nb\rc\r\n\r", false), R::Changed);
    EXPECT_EQ(a.text(), "a\nb\nc\n\n");
    TextArea typed;
    typed.handle_key(ChromeKey::typed("x\r\ny"));
    EXPECT_EQ(typed.text(), "x\ny");
    TextArea controls;
    // The explicit length of 14 keeps the bytes after the embedded NUL, where a plain literal
    // would end. The lone 0xFF is not valid UTF-8 and becomes U+FFFD.
    controls.insert(std::string("t\tab\0nul\x1b\x7f\xC2\x85|\xFF", 14), false);
    EXPECT_EQ(controls.text(), "t\tabnul|\xEF\xBF\xBD");  // the tab stays; NUL, ESC, DEL, NEL go
    TextArea opened("line\r\nnext", 99);
    EXPECT_EQ(opened.text(), "line\nnext");
    // The caret is clamped to the converted text, 9 bytes, not to the 10 bytes passed in.
    EXPECT_EQ(opened.caret(), 9u);
    EXPECT_EQ(opened.undo_steps(), 0u);
    EXPECT_EQ(opened.insert("", false), R::Unchanged);
}

TEST(TextAreaCut, OwnStepAndEndsTheRun) {
    TextArea a;
    type(a, "abc");
    a.handle_key(key(KeyName::Left, true));
    EXPECT_EQ(a.cut(), "c");
    EXPECT_EQ(a.text(), "ab");
    // With no selection there is nothing to cut and no step is recorded: the three steps are
    // "abc", the cut and "d".
    EXPECT_EQ(a.cut(), std::nullopt);
    type(a, "d");
    EXPECT_EQ(a.undo_steps(), 3u);
}

TEST(TextAreaScroll, WheelStaysWithinTheText) {
    TextArea a("0\n1\n2\n3\n4\n5", 0);  // six lines; one visible before painting
    a.scroll_lines(1);
    EXPECT_EQ(a.first_line(), 1u);
    a.scroll_lines(-3);
    EXPECT_EQ(a.first_line(), 0u);
    a.scroll_lines(100);
    // The last allowed first line is 6 lines less 1 visible, so 5. The extreme deltas below must
    // clamp the same way without overflowing.
    EXPECT_EQ(a.first_line(), 5u);
    a.scroll_lines(INT64_MIN);
    EXPECT_EQ(a.first_line(), 0u);
    a.scroll_lines(INT64_MAX);
    EXPECT_EQ(a.first_line(), 5u);
    a.handle_key(key(KeyName::Right));
    // A key press asks for the caret to be brought into view. Wheel scrolling withdraws the
    // request, so the view may leave the caret behind.
    EXPECT_TRUE(a.reveal_caret());
    a.scroll_lines(-1);
    EXPECT_FALSE(a.reveal_caret());
}

}  // namespace
}  // namespace morv::ui
