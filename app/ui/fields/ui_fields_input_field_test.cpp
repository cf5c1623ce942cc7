// The one-line field's edit table: what enters it, what each key does to the text and the
// selection, and how far undo reaches.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/fields/input_field.hpp"

namespace morv::ui {
namespace {

using R = FieldResult;

// Puts a field into a known state, sends it a key or a call and compares text, caret, anchor and
// undo depth. The result is part of the contract: Changed means that the text was edited,
// Unchanged that the field took the key but left the text alone, as for a caret move, and
// NotHandled that the key is left to the caller. Offsets are bytes, so expected positions after
// accented letters and emoji count their UTF-8 length.
ChromeKey key(KeyName k, bool shift = false, bool command = false, bool option = false) {
    return ChromeKey::named(k, shift, command, option);
}

// set_text comes first because it selects everything and empties the histories. The anchor is then
// placed without extending, which moves both ends, and the caret is extended from there; the other
// order would swap the two. with_text("hello world", 5, 0) selects "hello" with the caret at 5.
InputField with_text(std::string_view text, std::size_t caret, std::size_t anchor) {
    InputField f;
    f.set_text(text);
    f.place_caret(anchor, false);
    f.place_caret(caret, true);
    return f;
}

TEST(InputFieldInsert, ControlCharactersNeverReachTheText) {
    // Some literals are split because a hex escape takes in every hex digit that follows: in
    // "\x7fdel" the d and e would become part of the number. In the last case the cut-off sequence
    // E2 82 becomes one replacement character, not two.
    struct Case {
        std::string in, out;
    } cases[] = {
        {"a\tb\r\nc", "a b  c"},  // tab and CR LF: three spaces
        {"x\ny\rz", "x y z"},
        {std::string("n\0ul", 4), "nul"},
        {"\x01\x1f\x7f" "del", "del"},
        {"c1\xC2\x80\xC2\x85\xC2\x9F" "end", "c1end"},         // U+0080, U+0085 (NEL), U+009F
        {"nbsp\xC2\xA0" "kept", "nbsp\xC2\xA0" "kept"},        // U+00A0 is not a control
        {"bad\xFF" "byte\xE2\x82", "bad\xEF\xBF\xBD" "byte\xEF\xBF\xBD"},  // repaired
    };
    for (const Case& c : cases) {
        InputField f;
        EXPECT_EQ(f.insert(c.in), R::Changed) << c.in;
        EXPECT_EQ(f.text(), c.out);
        // The caret follows the cleaned text: the four bytes with the NUL leave it at 3.
        EXPECT_EQ(f.caret(), c.out.size());
        EXPECT_EQ(f.anchor(), c.out.size());
    }
}

TEST(InputFieldInsert, ReplacesTheSelectionAndNothingToDoIsNoStep) {
    InputField f = with_text("hello world", 5, 0);
    EXPECT_EQ(f.insert("bye"), R::Changed);
    EXPECT_EQ(f.text(), "bye world");
    EXPECT_EQ(f.caret(), 3u);
    EXPECT_EQ(f.undo_steps(), 1u);
    // With nothing selected and nothing left after cleaning, there is no edit and so no undo step.
    EXPECT_EQ(f.insert(std::string("\0\x07", 2)), R::Unchanged);  // sanitises to nothing
    EXPECT_EQ(f.undo_steps(), 1u);
    EXPECT_EQ(f.text(), "bye world");
}

TEST(InputFieldSetText, SelectsAllSoTheNextCharacterReplacesIt) {
    InputField f;
    f.insert("old");
    // The earlier insertion left a step, and set_text has to drop it: the undo below finds
    // nothing.
    f.set_text("query\twith tab");
    EXPECT_EQ(f.text(), "query with tab");
    EXPECT_EQ(f.anchor(), 0u);
    EXPECT_EQ(f.caret(), f.text().size());
    EXPECT_EQ(f.undo_steps(), 0u);
    EXPECT_FALSE(f.undo());
    EXPECT_EQ(f.handle_key(ChromeKey::typed("x")), R::Changed);
    EXPECT_EQ(f.text(), "x");
}

TEST(InputFieldUndo, HundredAndOneEditsLeaveAHundredSteps) {
    InputField f;
    // Each typed character is a step of its own here. The 101 snapshots would hold texts of 0 to
    // 100 letters; the oldest, the empty one, is dropped, so undo ends at one letter.
    for (int i = 0; i < 101; ++i)
        f.handle_key(ChromeKey::typed("a"));
    EXPECT_EQ(f.undo_steps(), 100u);
    int undone = 0;
    while (f.undo())
        ++undone;
    EXPECT_EQ(undone, 100);
    EXPECT_EQ(f.text(), "a");  // the first edit's own step was dropped
    EXPECT_EQ(f.redo_steps(), 100u);
    // The condition does the work: redo runs until it returns false.
    while (f.redo()) {
    }
    EXPECT_EQ(f.text(), std::string(101, 'a'));
    EXPECT_EQ(f.undo_steps(), 100u);
}

TEST(InputFieldUndo, RestoresSelectionAndANewEditDropsRedo) {
    // The selection is "bc", with the anchor at 1 and the caret at 3. Undo has to bring back both
    // offsets as well as the text.
    InputField f = with_text("abc", 3, 1);
    f.insert("X");
    EXPECT_EQ(f.text(), "aX");
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(f.text(), "abc");
    EXPECT_EQ(f.caret(), 3u);
    EXPECT_EQ(f.anchor(), 1u);
    ASSERT_TRUE(f.redo());
    EXPECT_EQ(f.text(), "aX");
    EXPECT_EQ(f.caret(), 2u);
    ASSERT_TRUE(f.undo());
    // The undo selected "bc" again, so "Y" replaces it. The new edit makes the undone "X"
    // unreachable.
    f.insert("Y");
    EXPECT_FALSE(f.redo());
    EXPECT_EQ(f.text(), "aY");
}

TEST(InputFieldKeys, OptionBackspaceTakesTheWordThenTheSpaceWithTheFirstWord) {
    // From 11 the word starts at 6, which leaves "hello ". From 6 the move crosses the space to
    // the word start at 0, so the second press empties the text.
    InputField f = with_text("hello world", 11, 11);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace, false, false, true)), R::Changed);
    EXPECT_EQ(f.text(), "hello ");
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace, false, false, true)), R::Changed);
    EXPECT_EQ(f.text(), "");
    EXPECT_EQ(f.undo_steps(), 2u);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace, false, false, true)), R::NotHandled);
}

TEST(InputFieldKeys, DeletionsByClusterWordAndToTheStart) {
    const std::string family = "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";
    const std::string e_acute = "e\xCC\x81";
    // The text is 22 bytes: 1 for the letter, 18 for the joined family and 3 for e with its
    // combining accent. The next line drops the selection, so that Backspace removes one cluster
    // at a time.
    InputField f = with_text("a" + family + e_acute, 1 + family.size() + e_acute.size(), 0);
    f.place_caret(f.text().size(), false);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace)), R::Changed);  // the whole e + acute
    EXPECT_EQ(f.text(), "a" + family);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace)), R::Changed);  // the whole family
    EXPECT_EQ(f.text(), "a");
    f.set_text("one two three");
    f.place_caret(4, false);
    // Deletes from 4 to the end of "two" at 7. Both spaces stay, and so does the caret.
    EXPECT_EQ(f.handle_key(key(KeyName::Delete, false, false, true)), R::Changed);
    EXPECT_EQ(f.text(), "one  three");
    EXPECT_EQ(f.caret(), 4u);
    // From 4 the word before starts at 0, so "one" goes together with the first of the two spaces.
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace, false, true)), R::Changed);  // Ctrl: the word before
    EXPECT_EQ(f.text(), " three");
    EXPECT_EQ(f.caret(), 0u);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace, false, true)), R::NotHandled);
    EXPECT_EQ(f.handle_key(key(KeyName::Backspace)), R::NotHandled);
    // Ctrl+Left and Ctrl+Right step by word, as in GTK's entries.
    f.set_text("one two three");
    f.place_caret(13, false);
    // The words start at 0, 4 and 8, so a word back from 13 is 8. Delete then takes bytes 8 to 13.
    EXPECT_EQ(f.handle_key(key(KeyName::Left, false, true)), R::Unchanged);
    EXPECT_EQ(f.caret(), 8u);
    EXPECT_EQ(f.handle_key(key(KeyName::Delete, false, true)), R::Changed);
    EXPECT_EQ(f.text(), "one two ");
    f.place_caret(0, false);
    EXPECT_EQ(f.handle_key(key(KeyName::Right, false, true)), R::Unchanged);
    EXPECT_EQ(f.caret(), 3u);
    f.set_text(" three");
    f.place_caret(f.text().size(), false);
    // Delete at the end is taken without effect, while Backspace at the start, above, is handed
    // back as NotHandled.
    EXPECT_EQ(f.handle_key(key(KeyName::Delete)), R::Unchanged);
    f.place_caret(1, true);
    EXPECT_EQ(f.handle_key(key(KeyName::Delete)), R::Changed);  // a selection goes whole
    EXPECT_EQ(f.text(), " ");
}

// The emoji with its skin tone is 8 bytes, so after_thumb is 9 and the text is 11 long. Each case
// starts with the caret at 9 and the anchor at 11. A plain arrow goes to one end of the selection
// and steps no further; with Ctrl the caret moves a word from 9 instead.
TEST(InputFieldKeys, ArrowsCollapseOrExtendBySelectionAndCluster) {
    const std::string thumb = "\xF0\x9F\x91\x8D\xF0\x9F\x8F\xBD";  // thumbs up, medium skin tone
    const std::string text = "a" + thumb + "bc";
    const std::size_t after_thumb = 1 + thumb.size();
    struct Case {
        const char* what;
        ChromeKey key;
        std::size_t caret, anchor;
    } cases[] = {
        {"Left collapses to the start", key(KeyName::Left), after_thumb, after_thumb},
        {"Shift+Left extends one cluster", key(KeyName::Left, true), 1, text.size()},
        {"Right collapses to the end", key(KeyName::Right), text.size(), text.size()},
        {"Shift+Right extends one cluster", key(KeyName::Right, true), after_thumb + 1, text.size()},
        {"Ctrl+Left a word back, to 0 here", key(KeyName::Left, false, true), 0, 0},
        {"Ctrl+Shift+Left extends a word, to 0 here", key(KeyName::Left, true, true), 0, text.size()},
        {"Home", key(KeyName::Home), 0, 0},
        {"Shift+End", key(KeyName::End, true), text.size(), text.size()},
    };
    for (const Case& c : cases) {
        InputField f = with_text(text, after_thumb, text.size());  // selection "bc", caret at its start
        EXPECT_EQ(f.handle_key(c.key), R::Unchanged) << c.what;
        EXPECT_EQ(f.caret(), c.caret) << c.what;
        EXPECT_EQ(f.anchor(), c.anchor) << c.what;
    }
    InputField f = with_text(text, text.size(), text.size());
    // Two presses cross the letters, 11 to 10 to 9, and the third goes from 9 to 1 in one step.
    f.handle_key(key(KeyName::Left));
    f.handle_key(key(KeyName::Left));
    EXPECT_EQ(f.caret(), after_thumb);
    f.handle_key(key(KeyName::Left));
    EXPECT_EQ(f.caret(), 1u);  // the emoji and its modifier are one step
    f.set_text("foo bar baz");
    f.place_caret(0, false);
    // Word steps to the right stop at word ends: 3 after "foo", then 7 after "bar", with the
    // anchor left at 3.
    f.handle_key(key(KeyName::Right, false, false, true));
    EXPECT_EQ(f.caret(), 3u);
    f.handle_key(key(KeyName::Right, true, false, true));
    EXPECT_EQ(f.caret(), 7u);
    EXPECT_EQ(f.anchor(), 3u);
}

TEST(InputFieldKeys, CommandAIsSelectAllAndOtherKeysGoBack) {
    InputField f = with_text("query", 2, 2);
    EXPECT_EQ(f.handle_key(ChromeKey::typed("a", true)), R::Unchanged);
    EXPECT_EQ(f.anchor(), 0u);
    EXPECT_EQ(f.caret(), 5u);
    f.place_caret(2, false);
    // The capital letter has to select all as well.
    EXPECT_EQ(f.handle_key(ChromeKey::typed("A", true)), R::Unchanged);
    EXPECT_EQ(f.selection(), (FieldRange{0, 5}));
    // Keys handed back must leave the text and the selection as they were, which is checked after
    // the loop.
    for (const ChromeKey& k : {ChromeKey::typed("b", true), key(KeyName::Enter), key(KeyName::Escape),
                               key(KeyName::Up), key(KeyName::Down), key(KeyName::Tab)}) {
        EXPECT_EQ(f.handle_key(k), R::NotHandled);
    }
    EXPECT_EQ(f.text(), "query");
    EXPECT_EQ(f.selection(), (FieldRange{0, 5}));
}

TEST(InputFieldCut, RemovesTheSelectionAsOneStep) {
    InputField f = with_text("copy this", 9, 5);
    EXPECT_EQ(f.selected_text(), "this");
    EXPECT_EQ(f.cut(), "this");
    EXPECT_EQ(f.text(), "copy ");
    EXPECT_EQ(f.caret(), 5u);
    EXPECT_EQ(f.anchor(), 5u);
    EXPECT_EQ(f.undo_steps(), 1u);
    // A cut without a selection returns nothing and adds no step, so the undo below still reverses
    // the first cut.
    EXPECT_EQ(f.cut(), std::nullopt);
    ASSERT_TRUE(f.undo());
    EXPECT_EQ(f.text(), "copy this");
}

TEST(InputFieldCaret, PlacementStaysOnCharacterBoundaries) {
    InputField f = with_text("\xC3\xA9t\xC3\xA9", 0, 0);  // "été"
    // An offset inside a character is not rounded to its neighbour: 1 goes to the end of the text
    // at 5, just as 99 does.
    f.place_caret(1, false);  // inside the first é
    EXPECT_EQ(f.caret(), 5u);
    f.place_caret(99, false);
    EXPECT_EQ(f.caret(), 5u);
    f.place_caret(2, true);
    EXPECT_EQ(f.caret(), 2u);
    EXPECT_EQ(f.anchor(), 5u);
}

TEST(InputFieldReplaceRange, SanitisesAndMovesTheCaret) {
    InputField f = with_text("find me", 0, 0);
    // Bytes 5 to 7, "me", give way to "you" and a space made from the line feed. The caret lands
    // at 5 + 4 = 9, and no undo step is recorded.
    f.replace_range(5, 7, "you\n");
    EXPECT_EQ(f.text(), "find you ");
    EXPECT_EQ(f.caret(), 9u);
    EXPECT_EQ(f.undo_steps(), 0u);
}

TEST(InputFieldReplaceRangeDeathTest, AnOffsetInsideACharacterStops) {
    InputField f = with_text("\xC3\xA9", 0, 0);
    // place_caret corrects such an offset, but replace_range ends the process. EXPECT_DEATH runs
    // the call in a child process and looks for the message in its error output.
    EXPECT_DEATH(f.replace_range(1, 2, "x"), "character boundary");
}

}  // namespace
}  // namespace morv::ui
