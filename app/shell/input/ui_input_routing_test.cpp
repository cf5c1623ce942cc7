// The interface's first refusal of keys, text and presses, through the shell on the headless
// back end: which panel takes what, what passes on to the document, and a seeded property that
// no document edit arrives while an interface field holds the keyboard, except by a command.
#include <gtest/gtest.h>

#include <random>

#include "app/shell/editor_app.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/keys.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;
using window::KeyboardInput;
using window::Modifiers;

using testing::CTRL;
using testing::letter;
using testing::named;
using testing::press;

// Each test runs its body inside a launched shell and sends input as window events through
// `app_window_event`, so a key or press takes the route it takes in the running application. Some
// tests call the `ui::` functions directly where they need the returned response.
class UiInput : public ShellTest {
protected:
    // Runs `body` on the first window, opened on a file holding `markdown`. The hook captures
    // `body` by reference, which holds because `run` is called before this function returns.
    void with_window(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        auto p = file("i.md", markdown);
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            body(app, loop, app.windows.begin()->second);
            // Ends the run once the body is done. A failed ASSERT inside a body returns from that
            // lambda only, so control still gets here and the loop still exits.
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0);
    }
    // Modifiers travel in their own event, so they are set before the key and cleared after it;
    // otherwise a Ctrl from one call would still be held for the next key or click.
    static void key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, KeyboardInput k) {
        app_window_event(app, loop, w.window.id(), window::ModifiersChanged{k.modifiers});
        app_window_event(app, loop, w.window.id(), k);
        app_window_event(app, loop, w.window.id(), window::ModifiersChanged{});
    }
    // The press event carries no position, so the cursor has to be moved first. The release
    // follows at the same point, so no button stays down for the next step.
    static void click(EditorApp& app, window::EventLoop& loop, EditorWindow& w, float x, float y) {
        app_window_event(app, loop, w.window.id(), window::CursorMoved{x, y});
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, true, {}});
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, false, {}});
    }
    // The document as Markdown, which lets a test compare the whole content in one string. An
    // empty paragraph reads as "\n".
    static std::string markdown(EditorWindow& w) { return serialize_markdown(w.active().engine().document()); }
    // Opens the palette without a key, so tests that use it do not depend on the Ctrl+K binding.
    static void open_palette(EditorApp& app, EditorWindow& w) {
        ui::open_command_palette(*w.chrome, window_command_context(app, w));
    }
};

TEST_F(UiInput, ModalExportDialogTakesPressesAndEscapeClosesIt) {
    with_window("text here\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // Puts the dialog up directly, with no export command run first. The press and the letter
        // below must then both stop at it: the selection keeps its place and no "x" shows up in
        // the text.
        w.chrome->export_dialog.emplace();
        const auto before = w.active().engine().selection();
        click(app, loop, w, 400, 300);  // over the document, outside any control
        EXPECT_EQ(w.active().engine().selection(), before);
        EXPECT_TRUE(w.chrome->export_dialog);
        key(app, loop, w, letter('x'));
        EXPECT_EQ(markdown(w), "text here\n");
        key(app, loop, w, named(keysym::ESCAPE));
        EXPECT_FALSE(w.chrome->export_dialog);
    });
}

TEST_F(UiInput, APressOutsideThePaletteOnlyClosesIt) {
    with_window("text here\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        open_palette(app, w);
        // Sets the palette's box by hand: it spans x 300 to 780 and y 100 to 400. The click at x
        // 150, y 200 is level with it but to its left, so it counts as outside.
        w.chrome->widgets.palette_box = Rect{300, 100, 480, 300};
        const auto before = w.active().engine().selection();
        click(app, loop, w, 150, 200);
        EXPECT_FALSE(w.chrome->window_panels().command_palette);
        EXPECT_EQ(w.active().engine().selection(), before);  // the document never got the press
    });
}

// A document command chosen in the palette runs after the key's event, in the window-action
// step: the key leaves it posted, the step carries it out, and nothing stays queued.
TEST_F(UiInput, APaletteCommandRunsInTheStepAfterTheKey) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        key(app, loop, w, letter('k', CTRL));
        ASSERT_TRUE(w.chrome->window_panels().command_palette);
        for (char c : std::string("heading 1"))
            key(app, loop, w, letter(c));
        // The caret starts at the front of the text, so letters that slipped past the palette
        // would have given "heading 1text".
        EXPECT_EQ(markdown(w), "text\n");  // the palette took the letters
        key(app, loop, w, named(keysym::RETURN));
        EXPECT_FALSE(w.chrome->window_panels().command_palette);
        // The heading is already there when `key` returns, so the step that runs posted actions
        // belongs to the handling of the event and needs no further turn of the loop.
        EXPECT_EQ(markdown(w), "# text\n");
        EXPECT_TRUE(w.actions.empty());
    });
}

TEST_F(UiInput, UpOnThePalettesFirstRowSelectsTheLast) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        open_palette(app, w);
        // A reference into the open palette, good only while it stays open. Up moves the selection
        // and does not close it.
        auto& palette = *w.chrome->window_panels().command_palette;
        // With a single row the first would also be the last and the wrap could not be seen. With
        // 11 rows, Up from row 0 must land on row 10.
        ASSERT_GT(palette.row_count, 10u);
        key(app, loop, w, named(keysym::UP));
        EXPECT_EQ(palette.selected, palette.row_count - 1);
        // The visible rows run from `first_visible` up to, but not including, `first_visible +
        // visible_rows`. The selected row must lie in that range, so the list has to scroll along
        // with the wrap.
        EXPECT_LE(palette.first_visible, palette.selected);
        EXPECT_GT(palette.first_visible + palette.visible_rows, palette.selected);  // revealed
    });
}

TEST_F(UiInput, SlashOpensTheBlockFilterOnlyInAnEmptyParagraph) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // In the empty paragraph the slash is used up by opening the filter, which is why the
        // document still reads "\n". After the "a" the paragraph has text, and the same key types
        // a plain slash.
        key(app, loop, w, letter('/'));
        EXPECT_TRUE(w.chrome->panels().block_filter);
        EXPECT_EQ(markdown(w), "\n");
        key(app, loop, w, named(keysym::ESCAPE));
        EXPECT_FALSE(w.chrome->panels().block_filter);
        key(app, loop, w, letter('a'));
        key(app, loop, w, letter('/'));
        EXPECT_FALSE(w.chrome->panels().block_filter);
        EXPECT_EQ(markdown(w), "a/\n");
    });
}

TEST_F(UiInput, EscapeHidesThePillOnceThenPassesOn) {
    with_window("one two\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The first modifier flag is Shift, so End extends the selection from the caret to the end
        // of the line instead of only moving the caret.
        key(app, loop, w, named(keysym::END, Modifiers{true, false, false, false}));
        const Selection selection = w.active().engine().selection();
        ASSERT_FALSE(selection.is_collapsed());
        const EditorSnapshot snap = snapshot::editor(w.active().engine());
        // Calls the routing directly because `key` does not hand back `taken`. Both calls get the
        // same selection and snapshot, so the only thing that differs between them is the
        // dismissal the first one recorded.
        auto first = ui::handle_key(*w.chrome, ui::ChromeKey::named(ui::KeyName::Escape), w.active().engine().document(),
                                    selection, snap);
        EXPECT_TRUE(first.taken);
        // The dismissal is stored as the selection it was made for, not as a flag. The second
        // Escape arrives with that same selection, finds the pill already hidden and is left
        // untaken.
        EXPECT_EQ(w.chrome->panels().pill_dismissed_for, selection);
        auto second = ui::handle_key(*w.chrome, ui::ChromeKey::named(ui::KeyName::Escape),
                                     w.active().engine().document(), selection, snap);
        EXPECT_FALSE(second.taken);
    });
}

TEST_F(UiInput, TypingWithTheSpellingMenuOpenClosesItAndTypes) {
    with_window("\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The menu is filled in by hand, with no misspelled word behind it. The letter must do two
        // things with one press: close the menu and still reach the document.
        w.chrome->panels().menu.emplace();
        w.chrome->panels().menu->suggestions = {"word"};
        key(app, loop, w, letter('k'));
        EXPECT_FALSE(w.chrome->panels().menu);
        EXPECT_EQ(markdown(w), "k\n");
        // Up and Down move over the rows with wrap-around; Escape closes. (Straight to the
        // routing: a frame closes a menu whose spelling is off.)
        w.chrome->panels().menu.emplace();
        // Two suggestions take rows 0 and 1 and Ignore takes row 2. Up wraps from the top to row
        // 2, then Down wraps from row 2 back to row 0.
        w.chrome->panels().menu->suggestions = {"a", "b"};
        const Document& d = w.active().engine().document();
        const Selection& sel = w.active().engine().selection();
        const EditorSnapshot snap = snapshot::editor(w.active().engine());
        ui::handle_key(*w.chrome, ui::ChromeKey::named(ui::KeyName::Up), d, sel, snap);
        ASSERT_TRUE(w.chrome->panels().menu);
        EXPECT_EQ(w.chrome->panels().menu->highlighted, 2u);  // the Ignore row, last
        ui::handle_key(*w.chrome, ui::ChromeKey::named(ui::KeyName::Down), d, sel, snap);
        ASSERT_TRUE(w.chrome->panels().menu);
        EXPECT_EQ(w.chrome->panels().menu->highlighted, 0u);
        ui::handle_key(*w.chrome, ui::ChromeKey::named(ui::KeyName::Escape), d, sel, snap);
        EXPECT_FALSE(w.chrome->panels().menu);
    });
}

TEST_F(UiInput, TheFindFieldSearchesOnEveryKeyAndKeepsCommands) {
    with_window("foo bar foo baz\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        key(app, loop, w, letter('f', CTRL));
        ASSERT_TRUE(w.chrome->panels().find_bar);
        ASSERT_TRUE(w.chrome->panels().find_bar->focused);
        // The text has "b" at offset 4, so the first letter already selects 4 to 5. Adding "a"
        // still fits "bar", but "baz" occurs only at 12, which moves the selection there.
        key(app, loop, w, letter('b'));
        auto sel = w.active().engine().selection();
        EXPECT_EQ(sel.anchor.offset, 4u);
        EXPECT_EQ(sel.focus.offset, 5u);
        key(app, loop, w, letter('a'));
        key(app, loop, w, letter('z'));
        // `sel` is a copy, so it has to be read again after the keys have moved the selection.
        sel = w.active().engine().selection();
        EXPECT_EQ(sel.anchor.offset, 12u);  // "baz"
        EXPECT_EQ(markdown(w), "foo bar foo baz\n");
        // Ctrl+Z undoes the query's last edit, not the document.
        key(app, loop, w, letter('z', CTRL));
        EXPECT_EQ(w.chrome->panels().find_bar->query.text(), "ba");
        // Ctrl+S still saves with the find field focused.
        w.active().engine().dispatch(EditCommand::InsertText{""});
        key(app, loop, w, letter('s', CTRL));
        EXPECT_FALSE(w.active().engine().is_dirty());
        // Pasted text with tab, CR and LF becomes spaces in a one-line field.
        auto response = ui::insert_field_text(*w.chrome, "a\tb\r\nc", w.active().engine().document(),
                                              w.active().engine().selection());
        EXPECT_TRUE(response.taken);
        // The query was "ba" after the undo, and the paste lands behind it. Tab, CR and LF turn
        // into one space each, so "\r\n" leaves two spaces between "b" and "c".
        EXPECT_EQ(w.chrome->panels().find_bar->query.text(), "baa b  c");
        // A collapsed field selection copies nothing.
        EXPECT_FALSE(ui::copy_field_selection(*w.chrome));
    });
}

TEST_F(UiInput, APressInAFieldPlacesItsCaret) {
    with_window("hello there\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        auto& chrome = *w.chrome;
        (void)ui::open_find_bar(chrome, w.active().engine().document(), w.active().engine().selection());
        chrome.panels().find_bar->query.set_text("hello");
        // What the last build drew: the field's text rectangle and its shaped label.
        const LabelStyle style{13, 450, 19};
        // Click positions are worked out from this shaped label, since fixed pixel offsets would
        // depend on the font. Text and style have to match what the field shows.
        auto label = chrome.label_cache.get(w.active().view().text_layout(), "hello", style);
        chrome.widgets.find_text = Rect{100, 10, 200, 19};
        // The hit region has the same rectangle as the text box, so x 100 is the label's left edge
        // in both and the clicks below can add label offsets to it.
        chrome.hit_regions = {ui::HitRegion{Rect{100, 10, 200, 19}, ui::HitTarget::of(ui::HitKind::FindText)}};
        // Starts the caret at 1, so that the 5 expected below can come only from the press.
        chrome.panels().find_bar->query.place_caret(1, false);
        // Right of the last character: the caret goes to the end.
        click(app, loop, w, 100 + label->width() + 40, 18);
        EXPECT_EQ(chrome.panels().find_bar->query.caret(), 5u);
        EXPECT_EQ(chrome.panels().find_bar->query.anchor(), 5u);
        // A Shift-press extends from the anchor.
        loop.advance_clock(1s);
        // `click` sends no modifier event, so Shift is set on the window itself and has to be
        // cleared again right after the press.
        w.set_modifiers(modifier::SHIFT);
        // Half a pixel past the caret position before the third letter is nearest to offset 2. The
        // anchor stays at 5, so the selection covers offsets 2 to 5 of "hello", which is "llo".
        click(app, loop, w, 100 + label->caret_x(2) + 0.5f, 18);
        w.set_modifiers(0);
        EXPECT_EQ(chrome.panels().find_bar->query.caret(), 2u);
        EXPECT_EQ(chrome.panels().find_bar->query.anchor(), 5u);
        EXPECT_EQ(ui::copy_field_selection(chrome), "llo");
        EXPECT_EQ(markdown(w), "hello there\n");
    });
}

TEST_F(UiInput, TheDrawersInsertTableButtonClosesAnOpenPicker) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        auto& chrome = *w.chrome;
        chrome.panels().table_popover.emplace();
        // The picker covers x 500 to 772, and the button below starts at x 900. The click at 950,
        // 115 is therefore outside the picker and on the button at once: the first closes the
        // picker, the second could open it again.
        chrome.widgets.table_popover = Rect{500, 300, 272, 267};
        ui::HitTarget button = ui::HitTarget::of(ui::HitKind::Drawer);
        button.drawer.command = Command(CommandKind::InsertTable);
        // Replaces the whole list of hit regions, leaving the drawer button as the only target.
        chrome.hit_regions = {ui::HitRegion{Rect{900, 100, 100, 30}, button}};
        click(app, loop, w, 950, 115);
        EXPECT_FALSE(chrome.panels().table_popover);  // closed, and not opened again by the same press
        EXPECT_EQ(markdown(w), "text\n");
    });
}

TEST_F(UiInput, SaveIsTakenByTheOpenPalette) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // Makes the document dirty first; on an unmodified one, a save that got through would
        // leave no trace in `is_dirty`.
        key(app, loop, w, letter('x'));
        ASSERT_TRUE(w.active().engine().is_dirty());
        open_palette(app, w);
        // Unlike the find field, which lets Ctrl+S through to save, the palette keeps it. The
        // document stays dirty, and the unchanged text shows that no "s" was typed either.
        key(app, loop, w, letter('s', CTRL));
        EXPECT_TRUE(w.active().engine().is_dirty());
        EXPECT_EQ(markdown(w), "xtext\n");
    });
}

TEST_F(UiInput, NoDocumentEditArrivesWhileAFieldHoldsTheKeyboard) {
    with_window("alpha beta\n\ngamma\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The fixed seed gives the same numbers on each run, so a failing step can be reproduced.
        std::mt19937 random(20261227);
        // Keys that would edit the text or move the caret if they got through to the document.
        const std::uint32_t keys[] = {keysym::BACKSPACE, keysym::DELETE, keysym::RETURN, keysym::TAB, keysym::LEFT,
                                      keysym::RIGHT,     keysym::UP,     keysym::DOWN,   keysym::HOME, keysym::END};
        for (int step = 0; step < 400; ++step) {
            // A panel with a field, opened afresh now and then.
            if (!ui::focused_field(*w.chrome) || random() % 17 == 0) {
                // Clears the earlier panels before choosing the next, so that an old field does
                // not compete with the new one for the keyboard.
                ui::close_popovers(*w.chrome);
                w.chrome->panels().find_bar.reset();
                switch (random() % 3) {
                case 0: open_palette(app, w); break;
                case 1: {
                    auto s = ui::open_find_bar(*w.chrome, w.active().engine().document(), w.active().engine().selection());
                    (void)s;
                    break;
                }
                default: w.chrome->panels().link_field.emplace(); break;
                }
            }
            // The property speaks only of steps that start with a focused field, so a step without
            // one is skipped.
            if (!ui::focused_field(*w.chrome))
                continue;
            // Read after the panel is opened and before the input is sent, so the comparison below
            // covers this one input and nothing from the setup.
            const std::uint64_t revision = w.active().engine().document().revision();
            switch (random() % 4) {
            case 0: key(app, loop, w, letter(char('a' + random() % 26))); break;
            case 1: key(app, loop, w, named(keys[random() % std::size(keys)])); break;
            case 2: {
                // Either ordinary text or a control byte, a tab and a byte that cannot occur in
                // UTF-8, so commits the field may have to filter are covered too.
                std::string text = random() % 2 ? "\x01\t\xff" : "typed text";
                app_window_event(app, loop, w.window.id(), window::Ime{window::Ime::Kind::Commit, text, std::nullopt});
                break;
            }
            default:
                // The point may fall on a panel, beside it or over the document. Whether or not
                // the press closes the panel, the revision must stay the same.
                click(app, loop, w, float(random() % 1000), float(random() % 700));
                break;
            }
            EXPECT_EQ(w.active().engine().document().revision(), revision) << "step " << step;
            loop.advance_clock(std::chrono::milliseconds(random() % 200));
        }
    });
}

}  // namespace
}  // namespace morv
