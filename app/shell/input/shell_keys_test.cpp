// Keys to edits through the headless back end: the key map's table in Linux chords, the key
// handler's order, command execution and bracket pairing, each checked on the document the
// user would see or save.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/keys.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;
using window::KeyboardInput;
using window::Modifiers;

// The four flags are shift, ctrl, alt and super in that order, so CTRL_SHIFT sets the first two.
// Super has no constant here and is written out where a test needs it.
constexpr Modifiers NONE{}, SHIFT{true, false, false, false}, CTRL{false, true, false, false},
    CTRL_SHIFT{true, true, false, false}, ALT{false, false, true, false}, CTRL_ALT{false, true, true, false};

// A press as the window layer reports it: the keysym, its character and the evdev code.
KeyboardInput press(std::uint32_t keyval, std::string key_text, Modifiers m = NONE, std::uint32_t scancode = 0) {
    // The press carries its character twice: key_text always holds it, while text, what the key
    // would type, is filled below only without Ctrl, Alt or Super. Shift does not clear it, so
    // Shift+9 still types "(", but a Ctrl+S press has key_text "s" and an empty text.
    KeyboardInput k;
    k.keyval = keyval;
    k.key_text = key_text;
    k.scancode = scancode;
    k.modifiers = m;
    if (!m.ctrl && !m.alt && !m.super)
        k.text = key_text;
    return k;
}
// A key without a character has both key_text and text empty even with no modifier held, so the
// key map can go by its keysym alone.
KeyboardInput named(std::uint32_t keyval, Modifiers m = NONE) { return press(keyval, "", m); }
// The character's code serves as the keysym, which holds for ASCII letters, digits and signs. The
// scancode stays 0, so a press made here can only be matched by its keysym or text, not by its
// place on the keyboard.
KeyboardInput letter(char c, Modifiers m = NONE) { return press(std::uint32_t(c), std::string(1, c), m); }

Document doc(std::string_view markdown) { return parse_markdown(markdown); }

// The modifier bits are taken from the event's own modifiers, so the two arguments cannot
// disagree. The flag for several tabs matters to chords such as Ctrl+1, which means a heading with
// one tab and a tab switch with more.
std::optional<KeyAction> action(const KeyboardInput& k, const Document& d, const Selection& s, bool several = false) {
    return key_action(k, modifier_bits(k.modifiers), d, s, several);
}

// An empty result covers two cases, no action at all and an action that is not a command. A test
// that wants the key to do nothing must therefore look at the action as well.
std::optional<Command> command_of(const std::optional<KeyAction>& a) {
    if (!a)
        return std::nullopt;
    if (auto* c = std::get_if<KeyAction::RunCommand>(&a->value))
        return c->command;
    return std::nullopt;
}

// The pointer leads into the optional passed in, so that optional must outlive it. Tests that keep
// the pointer first store the action in a named variable; those that use it within one expression
// can pass a temporary, which lives until the expression ends.
const EditCommand* edit_of(const std::optional<KeyAction>& a) {
    if (!a)
        return nullptr;
    auto* e = std::get_if<KeyAction::Edit>(&a->value);
    return e ? &e->command : nullptr;
}

// The block is named by its index but the caret holds the block's id, so the selection belongs to
// this document and to no other parse of the same text. Without further arguments the caret stands
// at the start of the block's body.
Selection caret_in(const Document& d, std::size_t block, SubTarget sub = SubTarget::body(), std::size_t offset = 0) {
    return Selection::caret(TextPoint{d.blocks()[block].id, sub, offset});
}

TEST(ShellKeysMap, ChordsFindTheirCommands) {
    // The document is one plain paragraph, so nothing about the place of the caret, such as a list
    // or a table, influences which command a chord finds.
    Document d = doc("para\n");
    Selection s = caret_in(d, 0);
    struct Case {
        const char* what;
        KeyboardInput key;
        bool several_tabs;
        std::optional<Command> expected;
    };
    // Cases that differ in one thing show what decides: Ctrl+1 is Heading1 with one tab but
    // switches to tab 1 with several. The Shift+] case has the keysym of the bracket and the text
    // of the brace, as the two need not agree on a shifted key.
    const Case cases[] = {
        // The Cyrillic letter on the S key finds Save through its physical position.
        {"ctrl+yeru", press(0x6d9, "ы", CTRL, 31), false, CommandKind::Save},
        {"ctrl+s", letter('s', CTRL), false, CommandKind::Save},
        {"ctrl+1, one tab", letter('1', CTRL), false, CommandKind::Heading1},
        {"ctrl+1, three tabs", letter('1', CTRL), true, Command::switch_tab(1)},
        {"ctrl+7, three tabs", letter('7', CTRL), true, Command::switch_tab(7)},
        {"ctrl+shift+=", press('+', "+", CTRL_SHIFT, 13), false, CommandKind::ZoomIn},
        {"ctrl+tab", named(keysym::TAB, CTRL), false, CommandKind::NextTab},
        {"ctrl+shift+tab", named(keysym::ISO_LEFT_TAB, CTRL_SHIFT), false, CommandKind::PrevTab},
        {"ctrl+alt+up", named(keysym::UP, CTRL_ALT), false, CommandKind::RowAbove},
        {"ctrl+shift+]", press(']', "}", CTRL_SHIFT, 27), false, CommandKind::NextTab},
        {"ctrl+page down", named(keysym::PAGE_DOWN, CTRL), false, CommandKind::NextTab},
        {"ctrl+page up", named(keysym::PAGE_UP, CTRL), false, CommandKind::PrevTab},
        {"ctrl+t", letter('t', CTRL), false, CommandKind::NewTab},
        {"ctrl+n", letter('n', CTRL), false, CommandKind::NewDocument},
    };
    // The action is computed once per case and judged twice, and the chord's name goes with each
    // failure, since all cases share the same two lines.
    for (const auto& c : cases) {
        auto a = action(c.key, d, s, c.several_tabs);
        EXPECT_EQ(command_of(a), c.expected) << c.what;
        // Comparing commands is not enough when none is expected: command_of is also empty for an
        // edit or a move, so the action itself must be absent.
        if (!c.expected) {
            EXPECT_FALSE(a) << c.what;
        }
    }
}

TEST(ShellKeysMap, NamedKeysBecomeEditsAndMoves) {
    // The three blocks are a paragraph, a list and a table at indexes 0, 1 and 2. The carets below
    // differ only in where they stand, so that one key can be tried in each kind of place.
    Document d = doc("para\n\n- item\n\n| a | b |\n|---|---|\n| c | d |\n");
    Selection para = caret_in(d, 0), item = caret_in(d, 1, SubTarget::list_item(0)),
              cell = caret_in(d, 2, SubTarget::TableCell{1, 0});
    // The motions of GTK's text views: the unit, the direction and whether Shift extends.
    struct Motion {
        const char* what;
        KeyboardInput key;
        MoveUnit unit;
        bool forward, extend;
    };
    // Ctrl and Alt with a horizontal arrow both move by word, and with a vertical arrow both go to
    // the edge of the field. Shift never changes the unit or the direction, it only sets extend.
    const Motion motions[] = {
        {"ctrl+left", named(keysym::LEFT, CTRL), MoveUnit::Word, false, false},
        {"ctrl+right", named(keysym::RIGHT, CTRL), MoveUnit::Word, true, false},
        {"ctrl+shift+left", named(keysym::LEFT, CTRL_SHIFT), MoveUnit::Word, false, true},
        {"ctrl+shift+right", named(keysym::RIGHT, CTRL_SHIFT), MoveUnit::Word, true, true},
        {"alt+left", named(keysym::LEFT, ALT), MoveUnit::Word, false, false},
        {"left", named(keysym::LEFT), MoveUnit::Grapheme, false, false},
        {"shift+right", named(keysym::RIGHT, SHIFT), MoveUnit::Grapheme, true, true},
        {"ctrl+up", named(keysym::UP, CTRL), MoveUnit::FieldEdge, false, false},
        {"ctrl+shift+down", named(keysym::DOWN, CTRL_SHIFT), MoveUnit::FieldEdge, true, true},
        {"alt+up", named(keysym::UP, ALT), MoveUnit::FieldEdge, false, false},
        {"ctrl+home", named(keysym::HOME, CTRL), MoveUnit::DocumentEdge, false, false},
        {"ctrl+shift+end", named(keysym::END, CTRL_SHIFT), MoveUnit::DocumentEdge, true, true},
    };
    for (const auto& m : motions) {
        // The action has to stay in a variable of its own, because the edit pointer on the next
        // line leads into it and is used until the end of the loop body.
        const auto e_action = action(m.key, d, para);
        auto* e = edit_of(e_action);
        // This stops the test when the key gave another kind of action, as the lines below read
        // the move through the pointer.
        ASSERT_TRUE(e && e->is<EditCommand::MoveSelection>()) << m.what;
        const auto& move = *e->as<EditCommand::MoveSelection>();
        EXPECT_EQ(move.unit, m.unit) << m.what;
        EXPECT_EQ(move.forward, m.forward) << m.what;
        EXPECT_EQ(move.extend, m.extend) << m.what;
    }
    // Moves by visual line or by page depend on the layout, and key_action is handed a document
    // and a selection but no view. Such keys therefore come back as actions of their own instead
    // of as MoveSelection edits; Shift does not change which action it is.
    EXPECT_TRUE(std::holds_alternative<KeyAction::VerticalMove>(action(named(keysym::DOWN), d, para)->value));
    EXPECT_TRUE(std::holds_alternative<KeyAction::VisualLineEdge>(action(named(keysym::HOME), d, para)->value));
    EXPECT_TRUE(std::holds_alternative<KeyAction::VisualLineEdge>(action(named(keysym::END, SHIFT), d, para)->value));
    EXPECT_TRUE(std::holds_alternative<KeyAction::PageMove>(action(named(keysym::PAGE_DOWN, SHIFT), d, para)->value));
    // The two keys share one action and differ only in its direction: Ctrl+Backspace gives forward
    // false and Ctrl+Delete gives forward true.
    for (auto [key, forward] : {std::pair{keysym::BACKSPACE, false}, std::pair{keysym::DELETE, true}}) {
        auto a = action(named(key, CTRL), d, para);
        ASSERT_TRUE(a && std::holds_alternative<KeyAction::DeleteWord>(a->value));
        EXPECT_EQ(std::get<KeyAction::DeleteWord>(a->value).forward, forward);
    }

    // Tab: a tab character in a paragraph, nothing with Shift or Alt; indenting in a list,
    // the next cell in a table.
    const auto tab_action = action(named(keysym::TAB), d, para);
    // The pointer stays usable for the two checks below because tab_action is a named value and
    // not a temporary.
    auto* tab = edit_of(tab_action);
    ASSERT_TRUE(tab && tab->is<EditCommand::InsertText>());
    EXPECT_EQ(tab->as<EditCommand::InsertText>()->text, "\t");
    // Shift+Tab arrives under a keysym of its own, ISO_LEFT_TAB, so a map that looked only for TAB
    // with Shift held would miss it.
    EXPECT_FALSE(action(named(keysym::ISO_LEFT_TAB, SHIFT), d, para));
    EXPECT_FALSE(action(named(keysym::TAB, ALT), d, para));
    // The same keysym now gives a list edit, because the selection passed in stands in a list
    // item. The key map reads the selection's place and not just the key.
    EXPECT_TRUE(edit_of(action(named(keysym::TAB), d, item))->is<EditCommand::IndentListItem>());
    EXPECT_TRUE(edit_of(action(named(keysym::ISO_LEFT_TAB, SHIFT), d, item))->is<EditCommand::OutdentListItem>());
    EXPECT_TRUE(edit_of(action(named(keysym::TAB), d, cell))->is<EditCommand::MoveToCell>());

    // Shift is what separates a new block from a line break within the same block.
    EXPECT_TRUE(edit_of(action(named(keysym::RETURN), d, para))->is<EditCommand::SplitBlock>());
    EXPECT_TRUE(edit_of(action(named(keysym::RETURN, SHIFT), d, para))->is<EditCommand::InsertLineBreak>());
    EXPECT_TRUE(edit_of(action(named(keysym::BACKSPACE), d, para))->is<EditCommand::DeleteBackward>());
    EXPECT_TRUE(edit_of(action(named(keysym::DELETE), d, para))->is<EditCommand::DeleteForward>());
    // Space types; Escape and a lone modifier mean nothing; Super+letter is no text.
    EXPECT_EQ(edit_of(action(named(keysym::SPACE), d, para)), nullptr);  // its text is set below
    // The same keysym as above now has text, and it is the text that becomes the insertion. The
    // keysym of the space bar alone produces no edit.
    EXPECT_EQ(edit_of(action(press(keysym::SPACE, " "), d, para))->as<EditCommand::InsertText>()->text, " ");
    EXPECT_FALSE(action(named(keysym::ESCAPE), d, para));
    EXPECT_FALSE(action(named(0xffe1), d, para));
    // The fourth flag is Super. With it held, press leaves text empty, so there is nothing to
    // insert, and no chord takes this key either.
    EXPECT_FALSE(action(letter('a', Modifiers{false, false, false, true}), d, para));
    // Apart from the pressed flag this is the event that would type an "a", so the missing action
    // can only come from its being a release.
    KeyboardInput release = letter('a');
    release.pressed = false;
    EXPECT_FALSE(action(release, d, para));
}

TEST(ShellKeysMap, CtrlReturnInTheLastCodeBlockAddsAParagraph) {
    // The code block is the second and last block. A caret inside it has no paragraph below to
    // move to, which is the case this chord serves.
    Document d = doc("para\n\n```\ncode\n```\n");
    const auto e_action = action(named(keysym::RETURN, CTRL), d, caret_in(d, 1));
    auto* e = edit_of(e_action);
    ASSERT_TRUE(e && e->is<EditCommand::InsertParagraphAfter>());
    // The edit names the block it follows by id, so the new paragraph goes after the code block
    // with the caret and not after whatever stands at some index.
    EXPECT_EQ(e->as<EditCommand::InsertParagraphAfter>()->block, d.blocks()[1].id);
}

TEST(ShellKeysMap, ChromeKeys) {
    // With Ctrl held the event's text is empty, yet the chrome key still reports "s": it has to
    // come from key_text. The command flag then tells an interface field to treat the key as a
    // shortcut instead of typing it.
    auto k = chrome_key(letter('s', CTRL), modifier_bits(CTRL));
    ASSERT_TRUE(k);
    EXPECT_EQ(k->text, "s");
    EXPECT_TRUE(k->command);
    auto tab = chrome_key(named(keysym::TAB, ALT), modifier_bits(ALT));
    ASSERT_TRUE(tab);
    EXPECT_TRUE(tab->command);  // Tab with a modifier reads as a command key
    EXPECT_EQ(chrome_key(press(keysym::SPACE, " "), 0)->text, " ");
    EXPECT_FALSE(chrome_key(named(0xffbe), 0));  // F1
    // A control character is not text for a field, even though the event has a letter's keysym and
    // no modifier.
    EXPECT_FALSE(chrome_key(press('a', "\x01"), 0));
}

TEST(ShellKeysMap, PairBoundaries) {
    // These are the characters an opener may stand before and still get its closer: spaces,
    // including wide and no-break ones, closing brackets, quotes and sentence marks. So "(" typed
    // in front of a dot becomes "()" with the dot after it.
    for (char32_t c : {U' ', U'\t', U'.', U')', U']', U'}', U'"', U'\'', U'?', U'\u3000', U'\u2003', U'\u00a0'})
        EXPECT_TRUE(is_pair_boundary(c)) << std::uint32_t(c);
    // Letters, accented ones too, digits, the hyphen and an opening bracket are no boundary, so a
    // bracket typed in front of existing words does not get a closer in the wrong place.
    for (char32_t c : {U'x', U'1', U'(', U'-', U'é'})
        EXPECT_FALSE(is_pair_boundary(c)) << std::uint32_t(c);
    // No next character at all, as at the end of a field, counts as a boundary. Without this,
    // brackets typed at the end of a line would not be paired.
    EXPECT_TRUE(is_pair_boundary(std::nullopt));
}

// ---- through the application ----

class ShellKeys : public ShellTest {
protected:
    // Runs the editor on a file and hands the first window to `body` once launched.
    void with_window(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, WindowId)> body) {
        // The body runs inside the launch callback, and the loop is told to exit right after it,
        // so run returns only when the test is done. An ASSERT in the body leaves just that
        // lambda, so the exit is still reached and a failing test does not hang.
        auto path = file("t.md", markdown);
        // The flag guards against an empty success: if the launch callback were never called, no
        // expectation in the body would run and the test would pass without having checked
        // anything.
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            ran = true;
            body(app, loop, app.windows.begin()->first);
            loop.exit();
        };
        EXPECT_EQ(run({path}), 0);
        EXPECT_TRUE(ran);
    }
    // The application learns about modifiers from events of their own, so they are announced
    // before the key and cleared after it. Without the last event a Ctrl from one chord would
    // still be held for the next letter typed.
    static void key(EditorApp& app, window::EventLoop& loop, WindowId id, KeyboardInput k) {
        app_window_event(app, loop, id, window::ModifiersChanged{k.modifiers});
        app_window_event(app, loop, id, k);
        app_window_event(app, loop, id, window::ModifiersChanged{});
    }
    // Text is sent one char at a time, so it must be ASCII; a longer UTF-8 character would be cut
    // into bytes. The listed signs are sent with Shift held, and the clock moves on 30 ms after
    // each key so that the keys do not share one instant.
    static void type(EditorApp& app, window::EventLoop& loop, WindowId id, std::string_view text) {
        for (char c : text) {
            bool shifted = c == '(' || c == ')' || c == '{' || c == '}' || c == '#';
            key(app, loop, id, letter(c, shifted ? SHIFT : NONE));
            loop.advance_clock(30ms);
        }
    }
    // Reads the live document and not the file. Markdown does not keep every detail, for example a
    // space at the start or end of a paragraph, and tests that care about such a space use
    // first_text instead.
    static std::string markdown(EditorApp& app, WindowId id) {
        return serialize_markdown(app.find(id)->active().engine().document());
    }
    // The active tab is looked up anew at each call, so a test that switches tabs gets the current
    // one and not one it fetched earlier.
    static EditorTab& tab(EditorApp& app, WindowId id) { return app.find(id)->active(); }
    // The text of the first block's first field.
    static std::string first_text(EditorApp& app, WindowId id) {
        // The field is found through the kind's own first sub-target, so this works for a heading
        // as well as a paragraph without knowing how the kind divides its text.
        const Document& d = tab(app, id).engine().document();
        return d.field(d.blocks()[0].id, d.blocks()[0].kind.sub_at(0))->text();
    }
    static void go_to_end(EditorApp& app, window::EventLoop& loop, WindowId id) {
        key(app, loop, id, named(keysym::END, CTRL));
    }
};

TEST_F(ShellKeys, TypingPairsBracketsAndBackspaceTakesBoth) {
    with_window("", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // At the end of the line "(" has no next character and is paired, giving "f()" with the
        // caret between the brackets. The "x" then goes inside, so three keys make four
        // characters.
        type(app, loop, id, "f(x");
        EXPECT_EQ(markdown(app, id), "f(x)\n");
        // Type-over of the closer.
        type(app, loop, id, ")");
        // The text is unchanged because the caret only stepped over the closer that pairing had
        // put there; a second one would give "f(x))".
        EXPECT_EQ(markdown(app, id), "f(x)\n");
        type(app, loop, id, " (");
        EXPECT_EQ(markdown(app, id), "f(x) ()\n");
        // The caret is between the two new brackets, so one Backspace removes both. The check
        // reads the field directly because the space left at the end would not show in Markdown.
        key(app, loop, id, named(keysym::BACKSPACE));
        EXPECT_EQ(first_text(app, id), "f(x) ");
        // Before a letter an opener stands alone.
        key(app, loop, id, named(keysym::HOME));
        // Home puts the caret in front of "f", which is no pair boundary, so the bracket gets no
        // closer.
        type(app, loop, id, "(");
        EXPECT_EQ(first_text(app, id), "(f(x) ");
    });
}

TEST_F(ShellKeys, PairingCases) {
    struct Case {
        const char* what;
        std::string start;
        std::function<void(EditorApp&, window::EventLoop&, WindowId)> keys;
        std::string expected;
    };
    const Case cases[] = {
        {"opener before a dot", "a.\n",
         [](auto& app, auto& loop, auto id) {
             // One step right puts the caret between "a" and the dot. The dot is a boundary, so
             // the pair is made in front of it.
             key(app, loop, id, named(keysym::RIGHT));
             type(app, loop, id, "(");
         },
         "a().\n"},
        {"backspace after a pair keeps the opener", "\n",
         [](auto& app, auto& loop, auto id) {
             // This makes "()" with the caret inside. The Right key then steps past the closer, so
             // Backspace no longer stands in an empty pair and takes only the closer, leaving "(".
             type(app, loop, id, "(");
             key(app, loop, id, named(keysym::RIGHT));
             key(app, loop, id, named(keysym::BACKSPACE));
         },
         "(\n"},
        {"a selection in one field is wrapped", "word\n",
         [](auto& app, auto& loop, auto id) {
             // Selecting to the end of the line marks the whole word. An opener typed over a
             // selection within one field keeps the text and puts a bracket at each side of it.
             key(app, loop, id, named(keysym::END, SHIFT));
             type(app, loop, id, "[");
         },
         "[word]\n"},
        {"a selection across paragraphs is replaced", "one\n\ntwo\n",
         [](auto& app, auto& loop, auto id) {
             // Here the selection starts in one paragraph and ends in another. It is not wrapped:
             // both paragraphs give way to a single "[" with no closer.
             key(app, loop, id, named(keysym::END, CTRL_SHIFT));
             type(app, loop, id, "[");
         },
         "[\n"},
        {"a closer elsewhere is typed", "x\n",
         [](auto& app, auto& loop, auto id) { type(app, loop, id, ")"); }, ")x\n"},
        {"Backspace after a heading rule reverts it", "\n",
         [](auto& app, auto& loop, auto id) {
             // The space after "#" sets off the rule that turns the paragraph into a heading and
             // swallows the two characters. The Backspace that follows brings them back instead of
             // deleting something.
             type(app, loop, id, "# ");
             key(app, loop, id, named(keysym::BACKSPACE));
             // The rule is undone: a paragraph holding what was typed.
             EXPECT_EQ(first_text(app, id), "# ");
             // The extra letter makes the result visible in Markdown: the sign is written as "\#",
             // which shows that the block is a paragraph with a literal sign and not a heading
             // with the text "x".
             type(app, loop, id, "x");
         },
         "\\# x\n"},
    };
    for (const auto& c : cases) {
        // The cases share the lines below, so the trace adds the name of the case to a failure.
        // Each case launches the editor afresh on a file with its own start text.
        SCOPED_TRACE(c.what);
        with_window(c.start, [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            c.keys(app, loop, id);
            EXPECT_EQ(markdown(app, id), c.expected);
        });
    }
}

TEST_F(ShellKeys, PairingOffAndMultiScalarText) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // The switch is changed in the preferences and in the settings together, so that both say
        // the same while the key is handled; the same is done when it is turned on again.
        app.preferences->auto_close_pairs = app.settings->auto_close_pairs = false;
        type(app, loop, id, "(");
        EXPECT_EQ(markdown(app, id), "(\n");
        app.preferences->auto_close_pairs = app.settings->auto_close_pairs = true;
        // An input method's text of two scalars is never paired.
        key(app, loop, id, press('e', "e"));
        // The two fields disagree on purpose: text holds two brackets and key_text one. If pairing
        // went by key_text, the press would look like a single opener at the end of the line and
        // would get a closer.
        auto k = press(0, "");
        k.text = "((";
        k.key_text = "(";
        key(app, loop, id, k);
        // The caret was at the end of the line, where a single bracket would have been paired, so
        // the missing closers come from the length of the text alone.
        EXPECT_EQ(markdown(app, id), "(e((\n");
    });
}

TEST_F(ShellKeys, RightAtTheEndPastAnImageMakesAParagraph) {
    with_window("![a](b.png)\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        go_to_end(app, loop, id);
        // The count is taken before any key, so that it can show both that Shift+Right adds
        // nothing and that plain Right adds exactly one block.
        auto blocks = tab(app, id).engine().document().blocks().size();
        key(app, loop, id, named(keysym::RIGHT, SHIFT));  // extending does not leave
        EXPECT_EQ(tab(app, id).engine().document().blocks().size(), blocks);
        key(app, loop, id, named(keysym::RIGHT));
        EXPECT_EQ(tab(app, id).engine().document().blocks().size(), blocks + 1);
        type(app, loop, id, "after");
        // The typed word lands in a paragraph of its own, which shows that the caret moved into
        // the new block and did not stay beside the image.
        EXPECT_EQ(markdown(app, id), "![a](b.png)\n\nafter\n");
    });
}

TEST_F(ShellKeys, InputMethodCommitsAreNotTypedTwice) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // The input method delivers its text without a key press. Some report the same letter once
        // more as a press shortly after, and this is the start of such a pair.
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Commit, "a", std::nullopt});
        EXPECT_EQ(markdown(app, id), "a\n");
        loop.advance_clock(10ms);
        key(app, loop, id, letter('a'));  // the same letter's press 10 ms later
        EXPECT_EQ(markdown(app, id), "a\n");
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Commit, "b", std::nullopt});
        // With 50 ms between them the press counts as a new one and is typed, while the press 10
        // ms after its commit was dropped. The result is "abb": one "b" from the commit and one
        // from the key.
        loop.advance_clock(50ms);
        key(app, loop, id, letter('b'));
        EXPECT_EQ(markdown(app, id), "abb\n");
        // A composition holds the keys; its own events edit.
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Preedit, "ka", std::pair{2ul, 2ul}});
        // The press is sent as usual but changes neither the composition nor the document, so the
        // marked text is still "ka" afterwards.
        key(app, loop, id, letter('z'));
        EXPECT_EQ(tab(app, id).engine().marked()->text, "ka");
        // The commit replaces the marked text and ends the composition. Were "ka" to remain, the
        // document would hold both it and the final character.
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Commit, "か", std::nullopt});
        EXPECT_EQ(markdown(app, id), "abbか\n");
        EXPECT_FALSE(tab(app, id).engine().marked());
        // Synthetic presses and releases are ignored.
        auto synthetic = letter('q');
        // Only the synthetic flag differs from a normal press, which would have typed a "q".
        synthetic.synthetic = true;
        key(app, loop, id, synthetic);
        auto release = letter('q');
        release.pressed = false;
        key(app, loop, id, release);
        EXPECT_EQ(markdown(app, id), "abbか\n");
    });
}

TEST_F(ShellKeys, OverlaysTakeKeysButNotCommands) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        // A second tab is added so that moving to the next one has somewhere to go. Going back to
        // tab 0 first gives the last check of this test a known start.
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), loop.now());
        switch_tab(w, 0, loop.now());
        w.chrome->window_panels().command_palette.emplace();
        type(app, loop, id, "x");
        EXPECT_EQ(markdown(app, id), "\n");  // never the document
        key(app, loop, id, named(keysym::BACKSPACE));
        EXPECT_EQ(markdown(app, id), "\n");
        // The query is empty because the "x" went into it and Backspace took it out again. The
        // document alone could not show where the keys went.
        EXPECT_EQ(w.chrome->window_panels().command_palette->query.text(), "");  // the palette took both
        // With a focused find field open, Ctrl+Tab is still the next tab (the palette itself
        // keeps window commands from running while it is open).
        w.chrome->window_panels().command_palette.reset();
        // The find bar is kept with the tab's panels, while the palette above is kept with the
        // window's. Both are opened by filling their state directly, without running a command.
        w.chrome->panels().find_bar.emplace();
        key(app, loop, id, named(keysym::TAB, CTRL));
        EXPECT_EQ(w.tabs.active_index(), 1u);
    });
}

TEST_F(ShellKeys, EscapeInAFootnoteReturnsToTheReference) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        go_to_end(app, loop, id);
        EditorWindow& w = *app.find(id);
        execute_command(app, w, CommandKind::InsertFootnote, loop.now());
        // The command must have put the caret inside the note. Otherwise Escape would be tried in
        // the wrong place and the checks after it would pass without meaning.
        ASSERT_TRUE(tab(app, id).engine().selection().focus.sub.in_note());
        type(app, loop, id, "note");
        key(app, loop, id, named(keysym::ESCAPE));
        const auto& focus = tab(app, id).engine().selection().focus;
        EXPECT_FALSE(focus.sub.in_note());
        // Being out of the note is not enough; the caret must be back in the paragraph that holds
        // the reference.
        EXPECT_EQ(focus.block, tab(app, id).engine().document().blocks()[0].id);
    });
}

TEST_F(ShellKeys, CommandExecution) {
    with_window("## two\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        auto now = [&] { return loop.now(); };
        // The block already is a second-level heading, so the same command takes the heading away
        // and leaves a paragraph.
        execute_command(app, w, CommandKind::Heading2, now());
        EXPECT_EQ(markdown(app, id), "two\n");
        // Now the paragraph becomes a first-level heading, and a command for another level changes
        // the level instead of removing the heading. The result is "## two" and not plain "two".
        execute_command(app, w, CommandKind::Heading1, now());
        execute_command(app, w, CommandKind::Heading2, now());
        EXPECT_EQ(markdown(app, id), "## two\n");

        // Each call sets the starting zoom itself, so the three checks do not depend on one
        // another.
        auto zoom = [&](float start, CommandKind kind) {
            tab(app, id).view().set_zoom(tab(app, id).engine().document(), start);
            execute_command(app, w, kind, now());
            return tab(app, id).view().zoom();
        };
        // 1.5 is the largest step, so zooming in stays there. From 0.83, which lies between steps,
        // zooming out goes to the next step below, 0.8, and does not subtract a fixed amount.
        EXPECT_FLOAT_EQ(zoom(1.5f, CommandKind::ZoomIn), 1.5f);
        EXPECT_FLOAT_EQ(zoom(0.83f, CommandKind::ZoomOut), 0.8f);
        EXPECT_FLOAT_EQ(zoom(1.2f, CommandKind::ZoomReset), 1.0f);
        // A zoom command also leaves a request to change the setting, in percent: the reset to 1.0
        // is recorded as 100.
        ASSERT_TRUE(w.actions.last<ShellAction::ChangeSetting>());
        EXPECT_EQ(w.actions.last<ShellAction::ChangeSetting>()->change,
                  ui::SettingChange::of(ui::SettingChange::Kind::FontScale, 100));

        // FindNext with the find bar closed does nothing; application commands wait for the
        // window-action step.
        const auto revision = tab(app, id).engine().document().revision();
        execute_command(app, w, CommandKind::FindNext, now());
        EXPECT_EQ(tab(app, id).engine().document().revision(), revision);
        execute_command(app, w, CommandKind::NewTab, now());
        // The command is only put on the window's list of actions here. The tab count stays at one
        // because execute_command does not carry it out itself.
        ASSERT_TRUE(w.actions.last<ShellAction::RunCommand>());
        EXPECT_EQ(w.actions.last<ShellAction::RunCommand>()->command, Command(CommandKind::NewTab));
        EXPECT_EQ(w.tabs.size(), 1u);

        // SwitchTab(5) with three tabs selects the third; with one tab it is disabled.
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), now());
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), now());
        switch_tab(w, 0, now());
        execute_command(app, w, *Command::switch_tab(5), now());
        EXPECT_EQ(w.tabs.active_index(), 2u);
        // From the last of three tabs the next is the first, and from the first the previous is
        // the last, so both directions wrap around.
        execute_command(app, w, CommandKind::NextTab, now());
        EXPECT_EQ(w.tabs.active_index(), 0u);
        execute_command(app, w, CommandKind::PrevTab, now());
        EXPECT_EQ(w.tabs.active_index(), 2u);
    });
}

TEST_F(ShellKeys, DeleteImageRemovesTheCaretsImage) {
    with_window("Before\n\n![alt](pic.png)\n\nAfter\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        const Document& d = tab(app, id).engine().document();
        ASSERT_TRUE(d.blocks()[1].kind.is<BlockKind::Image>());
        // The caret is put on the image through the engine and not by keys, so the test does not
        // depend on how arrow keys pass an image.
        tab(app, id).engine().dispatch(
            EditCommand::SetSelection{Selection::caret(TextPoint{d.blocks()[1].id, SubTarget::body(), 0})});
        execute_command(app, w, CommandKind::DeleteImage, loop.now());
        EXPECT_EQ(markdown(app, id), "Before\n\nAfter\n");
        // Without an image at the caret the command is disabled.
        execute_command(app, w, CommandKind::DeleteImage, loop.now());
        EXPECT_EQ(markdown(app, id), "Before\n\nAfter\n");
    });
}

TEST_F(ShellKeys, ACaretMoveSealsTheTypingStep) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        type(app, loop, id, "ab");
        // The two arrow keys bring the caret back to where it was, so it is the move itself that
        // ends the typing step and not a new position. One undo then takes "cd" together and
        // leaves "ab".
        key(app, loop, id, named(keysym::LEFT));
        key(app, loop, id, named(keysym::RIGHT));
        type(app, loop, id, "cd");
        EXPECT_EQ(markdown(app, id), "abcd\n");
        key(app, loop, id, letter('z', CTRL));
        EXPECT_EQ(markdown(app, id), "ab\n");  // the second word was its own step
        key(app, loop, id, letter('z', CTRL_SHIFT));
        EXPECT_EQ(markdown(app, id), "abcd\n");
    });
}

TEST_F(ShellKeys, InterfaceFieldsKeepEditingCommandsFromTheDocument) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        type(app, loop, id, "x");
        w.chrome->panels().find_bar.emplace();
        // Without the find bar, undo would remove the "x" and select all would leave a selection
        // that is not collapsed. The two checks below each rule out one of these.
        execute_command(app, w, CommandKind::Undo, loop.now());
        execute_command(app, w, CommandKind::SelectAll, loop.now());
        EXPECT_EQ(markdown(app, id), "xtext\n");
        EXPECT_TRUE(tab(app, id).engine().selection().is_collapsed());
    });
}

TEST_F(ShellKeys, CtrlSSavesTheFile) {
    with_window("", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        type(app, loop, id, "hello");
        // With one tab open this chord makes the paragraph a heading, so the file read below must
        // contain an edit made by a command as well as the typed text.
        key(app, loop, id, letter('1', CTRL));
        key(app, loop, id, letter('s', CTRL));
        // The file is read right after the key event, with no turn of the loop between, so the
        // save must be complete when the event returns.
        std::ifstream in(path("t.md"), std::ios::binary);
        std::string saved((std::istreambuf_iterator<char>(in)), {});
        EXPECT_EQ(saved, "# hello\n");
        EXPECT_FALSE(tab(app, id).engine().is_dirty());
    });
}

// Linux's word keys on a line of five words, through the shell: the caret starts at the end.
TEST_F(ShellKeys, CtrlArrowsAndCtrlBackspaceWorkByWord) {
    with_window("", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        type(app, loop, id, "one two three four five");
        // The words start at bytes 0, 4, 8, 14 and 19 and the caret is at 23. The first move goes
        // to 19, the second to 14.
        key(app, loop, id, named(keysym::LEFT, CTRL));
        key(app, loop, id, named(keysym::LEFT, CTRL));
        EXPECT_EQ(tab(app, id).engine().selection().focus.offset, 14u) << "two words back, before \"four\"";
        // The caret at 14 stands after the space that follows "three", and the word goes together
        // with that space. Ctrl+Delete below takes only "four" and not the space behind it, which
        // is why two spaces remain.
        key(app, loop, id, named(keysym::BACKSPACE, CTRL));
        EXPECT_EQ(markdown(app, id), "one two four five\n") << "Ctrl+Backspace takes the word before";
        key(app, loop, id, named(keysym::DELETE, CTRL));
        EXPECT_EQ(markdown(app, id), "one two  five\n") << "Ctrl+Delete takes the word after";
        key(app, loop, id, named(keysym::HOME, CTRL));
        key(app, loop, id, named(keysym::RIGHT, CTRL_SHIFT));
        // The selection is copied, so the offsets read below are those before the next key. Moving
        // forward by word stops at the end of "one", offset 3, and not at the start of the next
        // word.
        const Selection s = tab(app, id).engine().selection();
        EXPECT_EQ(s.anchor.offset, 0u);
        EXPECT_EQ(s.focus.offset, 3u) << "Ctrl+Shift+Right selects the first word";
        // With a selection the chord deletes just the selection and no further word.
        key(app, loop, id, named(keysym::BACKSPACE, CTRL));
        // The paragraph's leading space is not kept in Markdown.
        EXPECT_EQ(markdown(app, id), "two  five\n") << "a selection goes whole, the space after it stays";
        key(app, loop, id, letter('z', CTRL));
        EXPECT_EQ(markdown(app, id), "one two  five\n") << "one undo brings the word back";
    });
}

}  // namespace
}  // namespace morv
