// State that belongs to one document stays with it, driven through the shell on the headless
// back end: the find bar across a tab switch and a reload, and a composition across a switch.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <algorithm>

#include "app/shell/editor_app.hpp"
#include "app/recent.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/frame/idle.hpp"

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
using testing::CTRL_SHIFT;

// Drives the real run() on the shared fixture. Each test hands with_two_tabs a body that runs
// inside the launch callback, sends window or user events and reads the resulting state at once,
// while the app is still alive. When the body returns, the loop is told to exit, and the exit code
// and the launch flag are checked afterwards.
class ShellState : public ShellTest {
protected:
    // Runs the editor on a.md with b.md in a second tab, a.md active, and hands over the window.
    void with_two_tabs(const std::string& a_text, const std::string& b_text,
                       std::function<void(EditorApp&, window::EventLoop&, WindowId)> body) {
        // The paths are stored in members before the run so that bodies can reopen, overwrite or
        // read back the files. Tests that loop over cases come through here each time and so start
        // from the original text again, even after a body has overwritten a.md.
        a_path = file("a.md", a_text);
        b_path = file("b.md", b_text);
        // Guards against an empty pass: if the launch callback were never called, run() could
        // still return 0 with none of the body's checks made.
        bool ran = false;
        // Capturing by reference is enough because run() is called below, while the locals and the
        // body still exist.
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            ran = true;
            const WindowId id = app.windows.begin()->first;
            EditorWindow& w = *app.find(id);
            // The second tab is built from the text in memory and then bound to b_path, so a later
            // request to open that path can be matched to this tab.
            EditorTab b = EditorTab::create(parse_markdown(b_text));
            b.bind_file(b_path, std::nullopt);
            append_tab(w, std::move(b), loop.now());
            // Bodies count on tab 0 being shown when they begin, whatever append_tab leaves
            // active.
            switch_tab(w, 0, loop.now());
            body(app, loop, id);
            // This is reached even when an ASSERT in the body fails, because the macro returns
            // from the body's lambda and not from this one. Without it a failed assertion would
            // leave the loop running.
            loop.exit();
        };
        EXPECT_EQ(run({a_path}), 0) << err.text();
        EXPECT_TRUE(ran);
    }
    // Sends the modifiers as an event of their own before the key, as a window system does, and
    // clears them afterwards so that a plain letter after Ctrl+F isn't taken for another chord.
    // The clock then moves 30 ms, so successive keys carry different times: three typed letters
    // take 90 ms.
    static void key(EditorApp& app, window::EventLoop& loop, WindowId id, KeyboardInput k) {
        app_window_event(app, loop, id, window::ModifiersChanged{k.modifiers});
        app_window_event(app, loop, id, k);
        app_window_event(app, loop, id, window::ModifiersChanged{});
        loop.advance_clock(30ms);
    }
    // Sends one key per byte, so the text has to be ASCII; a multi-byte character would be split
    // into pieces. The keys go to whatever holds the keyboard at that moment, be it the document,
    // the find field or the palette.
    static void type(EditorApp& app, window::EventLoop& loop, WindowId id, std::string_view text) {
        for (char c : text)
            key(app, loop, id, letter(c));
    }
    // Leaves the bar open with the keyboard in its field. An empty query sends just Ctrl+F, for
    // tests that fill the field in another way.
    static void find(EditorApp& app, window::EventLoop& loop, WindowId id, std::string_view query) {
        key(app, loop, id, letter('f', CTRL));
        type(app, loop, id, query);
    }
    // Looks the bar up through the window's chrome on each call, so after a tab switch it answers
    // for the tab now shown. The window must still exist, as the result of find() is dereferenced
    // unchecked.
    static const std::optional<ui::FindBar>& bar(EditorApp& app, WindowId id) {
        return app.find(id)->chrome->panels().find_bar;
    }
    static std::string markdown(const EditorTab& tab) { return serialize_markdown(tab.engine().document()); }
    // Returns a copy, so a selection taken before a key can be compared with the one after it.
    static Selection selection(const EditorTab& tab) { return tab.engine().selection(); }

    std::string a_path, b_path;
};

// Goes from a.md to b.md and back. The bar has to vanish with its tab, must not act on the other
// document meanwhile, and has to return with its query and matches intact.
TEST_F(ShellState, TheFindBarStaysWithTheTabItWasOpenedIn) {
    with_two_tabs("foo one foo two foo\n", "nothing here\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        find(app, loop, id, "foo");
        ASSERT_TRUE(bar(app, id));
        // The query occurs at offsets 0, 8 and 16 of the first paragraph, hence three matches.
        ASSERT_EQ(bar(app, id)->matches.size(), 3u);

        key(app, loop, id, named(keysym::TAB, CTRL));
        ASSERT_EQ(w.tabs.active_index(), 1u);
        EXPECT_FALSE(bar(app, id)) << "b.md never opened a find bar";
        // Taken before Find Next, so that a caret moved to an offset belonging to a.md's matches
        // would show as a difference.
        const Selection in_b = selection(w.active());
        key(app, loop, id, letter('g', CTRL));  // Find Next: nothing of a.md's matches may move b's caret
        EXPECT_EQ(markdown(w.active()), "nothing here\n");
        // Find Next without a bar may either do nothing or open one for b.md, and the test accepts
        // both. In the first case the caret must not have moved; in the second the bar must hold
        // no matches, since b.md doesn't contain the word.
        if (!bar(app, id))
            EXPECT_EQ(selection(w.active()), in_b);
        else
            EXPECT_TRUE(bar(app, id)->matches.empty()) << "a bar b.md opens searches b.md";

        // With Shift held, xkb layouts report the Tab key as ISO_Left_Tab, so the backward switch
        // is sent with that keysym and not with TAB.
        key(app, loop, id, named(keysym::ISO_LEFT_TAB, CTRL_SHIFT));
        ASSERT_EQ(w.tabs.active_index(), 0u);
        ASSERT_TRUE(bar(app, id)) << "a.md's bar comes back with it";
        // The query is checked as well as the matches, which tells a restored bar from one opened
        // afresh with an empty field.
        EXPECT_EQ(bar(app, id)->query.text(), "foo");
        EXPECT_EQ(bar(app, id)->matches.size(), 3u);
        EXPECT_EQ(markdown(w.active()), "foo one foo two foo\n");
    });
}

// Typed keys, an input method's commit and the text-input hook reach the find field alike: each
// searches as it types.
TEST_F(ShellState, EveryWayOfTypingSearchesInTheFindField) {
    struct Case {
        const char* what;
        std::function<void(EditorApp&, window::EventLoop&, WindowId)> type_foo;
    } cases[] = {
        {"keys", [](EditorApp& app, window::EventLoop& loop, WindowId id) { type(app, loop, id, "foo"); }},
        {"a commit",
         [](EditorApp& app, window::EventLoop& loop, WindowId id) {
             // A commit delivers the whole string in one event, where the keys case sends three,
             // so the search has to run on inserted text and not just on key presses.
             app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Commit, "foo", std::nullopt});
         }},
        {"the hook",
         [](EditorApp& app, window::EventLoop& loop, WindowId) {
             // This event names no window, which is why the lambda ignores its id: the app itself
             // has to find the field that holds the keyboard.
             app_user_event(app, loop, AppEvent{AppEvent::TextInput{"foo"}});
         }},
    };
    // Each case gets a run of its own, so no query or bar is left over from the one before.
    for (const Case& c : cases) {
        with_two_tabs("foo one foo two foo\n", "other\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // Opens the bar with an empty field, leaving the text to arrive solely by the route
            // under test.
            find(app, loop, id, "");
            ASSERT_TRUE(bar(app, id)) << c.what;
            c.type_foo(app, loop, id);
            EXPECT_EQ(bar(app, id)->query.text(), "foo") << c.what;
            EXPECT_EQ(bar(app, id)->matches.size(), 3u) << c.what;
            EXPECT_EQ(markdown(app.find(id)->active()), "foo one foo two foo\n") << c.what << ": the document is untouched";
        });
    }
}

// Match positions are tied to the text they were found in. After "short" replaces the longer line,
// the offsets 8 and 16 no longer exist, so a bar that kept them would point past the end of the
// document.
TEST_F(ShellState, AReloadNeverLeavesMatchesOfTheOldText) {
    struct Case {
        const char* what;
        bool active;  // the reloaded tab is the one shown
    } cases[] = {{"the shown tab", true}, {"a tab in the background", false}};
    for (const Case& c : cases) {
        with_two_tabs("foo one foo two foo\n", "other\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            EditorWindow& w = *app.find(id);
            find(app, loop, id, "foo");
            ASSERT_EQ(bar(app, id)->matches.size(), 3u) << c.what;
            // For the background case a.md is left with its bar still attached, so the reload has
            // to drop a bar that isn't on screen.
            if (!c.active)
                key(app, loop, id, named(keysym::TAB, CTRL));
            // The temporary stream is destroyed at the end of this statement, which flushes and
            // closes the file before the reload reads it.
            std::ofstream(a_path, std::ios::binary) << "short\n";
            loop.advance_clock(2s);
            // The tab is named by index, so the same call covers both cases: tab 0 is the shown
            // one in the first and the hidden one in the second.
            reload_if_changed_on_disk(w, 0, loop.now());
            // Returns to a.md, because the checks below read the active tab and its bar.
            if (!c.active)
                key(app, loop, id, named(keysym::ISO_LEFT_TAB, CTRL_SHIFT));
            ASSERT_EQ(w.tabs.active_index(), 0u) << c.what;
            ASSERT_EQ(markdown(w.active()), "short\n") << c.what << ": the clean tab reloads silently";
            EXPECT_FALSE(bar(app, id)) << c.what << ": the bar searched the old text";
            // Find Next and Return select nothing of the old text.
            const Selection before = selection(w.active());
            key(app, loop, id, letter('g', CTRL));
            EXPECT_EQ(markdown(w.active()), "short\n") << c.what;
            // As after a tab switch, Find Next may open a new bar or do nothing; neither may
            // select text using the old positions.
            if (bar(app, id))
                EXPECT_TRUE(bar(app, id)->matches.empty()) << c.what;
            else
                EXPECT_EQ(selection(w.active()), before) << c.what;
        });
    }
}

// A composition is provisional text held in one document's engine while the input method keeps its
// own copy. A tab switch has to end both: the engine drops its marked text and the input method is
// reset, or the next key could commit the leftovers into the wrong document.
TEST_F(ShellState, ACompositionIsCancelledInItsOwnTabAndTheInputMethodDropsIt) {
    with_two_tabs("\n", "\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Enabled, "", std::nullopt});
        app_window_event(app, loop, id, window::Ime{window::Ime::Kind::Preedit, "e9", std::pair{2ul, 2ul}});
        // Proves that the preedit reached the first tab; otherwise the later check that nothing is
        // marked would hold trivially.
        ASSERT_TRUE(w.active().engine().marked());
        // The counter may already be above zero, so the test compares against this reading and not
        // against a fixed number.
        const std::uint64_t resets = w.window.ime_resets();

        switch_tab(w, 1, loop.now());  // what a click on the second tab runs
        EXPECT_GT(w.window.ime_resets(), resets) << "the input method forgets the composition";
        EXPECT_FALSE(w.tabs[0].engine().marked()) << "the composition ended in its own tab";
        EXPECT_EQ(markdown(w.tabs[0]), "\n") << "cancelled, never committed";

        // Space is a key that commonly commits a pending composition, so a leftover would surface
        // here. The space itself may land in the second tab, so the check looks for the composed
        // text and doesn't compare the whole document.
        key(app, loop, id, press(keysym::SPACE, " "));
        EXPECT_EQ(markdown(w.tabs[1]).find("e9"), std::string::npos) << "nothing of it reaches the other tab";
        EXPECT_EQ(markdown(w.tabs[0]), "\n");
        EXPECT_FALSE(w.tabs[1].engine().marked());
    });
}

// Ctrl+T is a new tab of the window whatever the window behaviour; Ctrl+N a new window.
TEST_F(ShellState, CtrlTIsANewTabAndCtrlNANewWindow) {
    with_two_tabs("a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        key(app, loop, id, letter('t', CTRL));
        EXPECT_EQ(app.windows.size(), 1u);
        // Two tabs from the setup plus the new one, which goes to the end and becomes active at
        // index 2.
        ASSERT_EQ(app.find(id)->tabs.size(), 3u);
        EXPECT_EQ(app.find(id)->tabs.active_index(), 2u);
        EXPECT_EQ(app.find(id)->window.title(), "Morv — Untitled");
        key(app, loop, id, letter('n', CTRL));
        EXPECT_EQ(app.windows.size(), 2u);
    });
}

// Closing a changed tab asks GNOME's question: Close without Saving, Cancel, Save (the default).
TEST_F(ShellState, TheUnsavedChangesQuestionHasGnomesButtons) {
    with_two_tabs("a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // The edit makes a.md differ from its file, which is what brings up the question on
        // closing.
        type(app, loop, id, "x");
        // Answers are queued before the key that opens the dialog, because the script has to have
        // one ready when the question is shown. The number is an index into the button list
        // checked below: 0 closes without saving, 1 cancels, 2 saves.
        env.dialog_script->push(dialogs::ScriptedAnswer::button(1));  // Cancel
        key(app, loop, id, letter('w', CTRL));
        ASSERT_EQ(env.dialog_script->shown().size(), 1u);
        const auto& alert = std::get<dialogs::Alert>(env.dialog_script->shown()[0].dialog);
        EXPECT_EQ(alert.buttons, (std::vector<std::string>{"Close without Saving", "Cancel", "Save"}));
        EXPECT_EQ(alert.default_button, 2u);
        EXPECT_EQ(app.find(id)->tabs.size(), 2u) << "Cancel keeps the tab";
        env.dialog_script->push(dialogs::ScriptedAnswer::button(0));  // Close without Saving
        // The cancelled close left the tab changed, so the question comes up again and takes the
        // second answer.
        key(app, loop, id, letter('w', CTRL));
        EXPECT_EQ(app.find(id)->tabs.size(), 1u);
        // Reads the file from disk, since the closed tab can no longer be asked for its text.
        std::ifstream in(a_path, std::ios::binary);
        EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\n") << "nothing was written";
    });
}

// While the find field holds the keyboard the document shows no caret of its own, and typing
// into the field leaves the interface undimmed; back in the document both behave as before.
TEST_F(ShellState, AFieldWithTheKeyboardHidesTheDocumentCaretAndTypingInItDimsNothing) {
    with_two_tabs("foo one foo\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        // The starting state, so that the later false is known to come from the find field.
        EXPECT_TRUE(document_caret_shown(w));
        find(app, loop, id, "foo");
        ASSERT_TRUE(bar(app, id) && bar(app, id)->focused);
        EXPECT_FALSE(document_caret_shown(w)) << "the field has the caret";
        // Blinking is asked separately from the document's caret: it has to go on for the field
        // although the document shows none.
        EXPECT_TRUE(caret_blinks(w)) << "the field's caret still blinks";
        EXPECT_FALSE(w.chrome->typing_fade()) << "typing in the field dims nothing";
        // Escape closes the bar and gives the keyboard back to the document, so the next typed
        // letter is an edit there.
        key(app, loop, id, named(keysym::ESCAPE));
        ASSERT_FALSE(bar(app, id));
        EXPECT_TRUE(document_caret_shown(w));
        type(app, loop, id, "x");
        EXPECT_TRUE(w.chrome->typing_fade()) << "document typing still dims";
    });
}

// Documents opened and saved during the run reach Open Recent and the palette at once, and a
// path saved while its window closes is not lost with the window.
TEST_F(ShellState, OpenedAndSavedDocumentsReachOpenRecentAndThePalette) {
    with_two_tabs("a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        // Replaces the app's list with one kept in recent.conf beside a.md, so the entries checked
        // below come from this run.
        app.recent = RecentDocuments(std::filesystem::path(a_path).parent_path() / "recent.conf");
        const std::string c = file("c-notes.md", "c\n");
        app_user_event(app, loop, AppEvent{AppEvent::OpenFile{c}});
        ASSERT_FALSE(app.recent->entries().empty());
        // The list holds resolved paths, so the expected one is resolved too; a temporary folder
        // reached through a symbolic link would otherwise compare unequal.
        EXPECT_EQ(app.recent->entries().front(), std::filesystem::canonical(c));
        ASSERT_TRUE(w.chrome->recent_items);
        EXPECT_EQ(*w.chrome->recent_items, recent_menu_labels(*app.recent)) << "the palette's labels follow";

        // The palette finds it by name.
        key(app, loop, id, letter('k', CTRL));
        ASSERT_TRUE(w.chrome->window_panels().command_palette);
        type(app, loop, id, "c-notes");
        // The reference points into the open palette, so it is used before Escape closes it.
        const auto& rows = w.chrome->window_panels().command_palette->rows;
        // The command carries a position in the recent list, not a path: 0 is the front entry, the
        // document just opened.
        EXPECT_NE(std::find(rows.begin(), rows.end(), Command::open_recent(0)), rows.end());
        key(app, loop, id, named(keysym::ESCAPE));

        // Saved while its window closes: a.md changed, Close Window, Save.
        type(app, loop, id, "x");
        env.dialog_script->push(dialogs::ScriptedAnswer::button(2));  // Save
        key(app, loop, id, letter('w', CTRL_SHIFT));
        // Once the window is gone, w no longer refers to anything usable. The last check therefore
        // goes through the app, which owns the recent list.
        ASSERT_FALSE(app.find(id)) << "the window closed " << err.text();
        EXPECT_EQ(app.recent->entries().front(), std::filesystem::canonical(a_path));
    });
}

// Opening a document that a minimised window shows brings that window back and to the front.
TEST_F(ShellState, OpeningADocumentOfAMinimisedWindowRaisesIt) {
    with_two_tabs("a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        w.window.set_minimized(true);
        loop.advance_clock(30ms);
        ASSERT_TRUE(w.window.minimized());
        // b.md is the hidden tab of the minimised window, so the request has to match its bound
        // path, restore the window and switch from tab 0 to tab 1.
        app_user_event(app, loop, AppEvent{AppEvent::OpenFile{b_path}});
        EXPECT_FALSE(w.window.minimized());
        EXPECT_EQ(w.tabs.active_index(), 1u);
        EXPECT_EQ(app.windows.size(), 1u) << "nothing was opened twice";
    });
}

// The saved theme, font, scale, layout and markers show from the first frame in the first
// window, in new tabs and in new windows; a theme chosen in one tab reaches every tab of every
// window.
TEST_F(ShellState, SavedPreferencesShowEverywhereAndAThemeChoiceReachesEveryTab) {
    Preferences saved;
    saved.theme = ThemeChoice::QuietDark;
    saved.font = FontChoice::Georgia;
    saved.font_scale = 130;
    saved.bullet_style = BulletStyle::preset(BulletStyle::Kind::DashDot);
    saved.asset_folder = AssetFolderMode::Custom;
    saved.custom_asset_folder = std::filesystem::path("/srv/notes-assets");
    // Set before with_two_tabs, since the first window is created during the run and has to start
    // with these values.
    env.headless_preferences = saved;
    with_two_tabs("- a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        // Uses EXPECT throughout, so one wrong setting doesn't hide the others, and adds the label
        // to tell which tab failed. The saved scale is a percentage and the view's zoom a factor:
        // 130 becomes 1.3.
        auto shows_saved = [&](const EditorTab& tab, const char* what) {
            EXPECT_EQ(tab.view().theme(), Theme::QuietDark) << what;
            EXPECT_EQ(tab.view().font(), FontChoice::Georgia) << what;
            EXPECT_FLOAT_EQ(tab.view().zoom(), 1.3f) << what;
            EXPECT_EQ(tab.view().list_markers().bullets, *saved.bullet_style) << what;
        };
        EditorWindow& w = *app.find(id);
        shows_saved(w.tabs[0], "the first tab");
        shows_saved(w.tabs[1], "a tab added to the first window");
        EXPECT_EQ(w.chrome->theme_choice(), std::uint8_t(ThemeChoice::QuietDark)) << "the interface too";
        EXPECT_EQ(w.custom_asset_folder, std::filesystem::path("/srv/notes-assets")) << "where its saves put images";
        key(app, loop, id, letter('t', CTRL));
        shows_saved(w.active(), "a new tab");
        key(app, loop, id, letter('n', CTRL));
        ASSERT_EQ(app.windows.size(), 2u);
        // The newest window is the last in the order, which gives the test its id without knowing
        // how ids are assigned.
        const WindowId other = app.window_order.back();
        shows_saved(app.find(other)->active(), "a new window");

        // Warm Sepia from the palette of the first window's active tab.
        key(app, loop, id, letter('k', CTRL));
        // The query narrows the palette to the theme, and Return runs the selected row.
        type(app, loop, id, "sepia");
        key(app, loop, id, named(keysym::RETURN));
        EXPECT_EQ(app.preferences->theme, ThemeChoice::WarmSepia);
        // The first window has three tabs by now and the second window its own, so the choice has
        // to spread both to hidden tabs and across windows.
        for (auto& [_, window] : app.windows)
            for (const EditorTab& tab : window.tabs)
                EXPECT_EQ(tab.view().theme(), Theme::WarmSepia) << "every tab of every window";
        EXPECT_EQ(app.find(other)->chrome->theme_choice(), std::uint8_t(ThemeChoice::WarmSepia));
    });
}

// The highlight of the note Go to Footnote lands on fades out over 0.8 s in the idle step.
TEST_F(ShellState, TheHighlightOfAFootnoteJumpFadesOut) {
    with_two_tabs("Text[^a] more\n\n[^a]: The note\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        key(app, loop, id, named(keysym::HOME, CTRL));
        // Four steps right from the start pass the letters of "Text" and put the caret at the
        // footnote reference, where the jump command applies.
        for (int i = 0; i < 4; ++i)
            key(app, loop, id, named(keysym::RIGHT));
        key(app, loop, id, letter('k', CTRL));
        // The letters occur in this order in "Go to Footnote", so the palette finds the command
        // without its full name.
        type(app, loop, id, "gotofn");
        key(app, loop, id, named(keysym::RETURN));
        ASSERT_TRUE(w.active().view().flash()) << "the jump highlights its note";
        ASSERT_TRUE(w.active().footnote_jump) << "occluded " << w.occluded();
        // The second member is the highlight's strength: 1 at the jump, then falling until the
        // highlight is removed.
        EXPECT_FLOAT_EQ(w.active().view().flash()->second, 1.0f);
        float last = 1.0f;
        for (auto at : {300ms, 600ms}) {
            // Turns the target times into steps: 300 - 0 and 600 - 300 both advance the clock by
            // 300 ms. The Return key had already moved it by 30 ms, so the idle steps run about
            // 330 and 630 ms after the jump, both inside the fade.
            loop.advance_clock(at - (at == 300ms ? 0ms : 300ms));
            app_about_to_wait(app, loop);
            ASSERT_TRUE(w.active().view().flash());
            EXPECT_LT(w.active().view().flash()->second, last) << "fading at " << at.count() << " ms";
            last = w.active().view().flash()->second;
        }
        // Brings the clock to about 930 ms after the jump, past the 800 ms the fade lasts, so this
        // idle step has to remove the highlight.
        loop.advance_clock(300ms);
        app_about_to_wait(app, loop);
        EXPECT_FALSE(w.active().view().flash()) << "gone after 0.8 s";
    });
}

// A selection drag that rests below the view keeps scrolling it and extending the selection.
TEST_F(ShellState, ASelectionDragRestingBelowTheViewScrollsIt) {
    // Two hundred paragraphs make the document much taller than the view, leaving room to scroll,
    // and give the selection many blocks to move through.
    std::string text;
    for (int i = 0; i < 200; ++i)
        text += "Paragraph " + std::to_string(i) + " of the long document.\n\n";
    with_two_tabs(text, "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        const Rect viewport = w.active().view().viewport();
        // The viewport is in logical units while pointer events carry physical pixels, so the
        // coordinates below are multiplied by the scale factor.
        const float scale = float(w.window.scale_factor());
        app_window_event(app, loop, id, window::CursorMoved{200 * scale, 150 * scale});
        app_window_event(app, loop, id, window::MouseInput{window::MouseButton::Left, true, {}});
        loop.advance_clock(30ms);
        // Below the view's bottom edge, then still.
        app_window_event(app, loop, id, window::CursorMoved{200 * scale, (viewport.y + viewport.height - 2) * scale});
        // The deadline is what keeps the scrolling going without further pointer events: idle
        // steps act on it as the clock passes.
        ASSERT_TRUE(w.pointer.drag_autoscroll_deadline) << "armed by the motion";
        const double scroll = w.active().view().scroll();
        const auto focus = w.active().engine().selection().focus;
        // Twenty steps of 16 ms make 320 ms with no pointer motion at all, so whatever scrolls or
        // extends the selection here comes from the idle step.
        for (int i = 0; i < 20; ++i) {
            loop.advance_clock(16ms);
            app_about_to_wait(app, loop);
        }
        EXPECT_GT(w.active().view().scroll(), scroll + 40) << "the view scrolled on its own";
        // Compares blocks and not offsets: the focus has to reach another paragraph, which a mere
        // shift within the first one wouldn't show.
        EXPECT_NE(w.active().engine().selection().focus.block, focus.block) << "and the selection followed";
        app_window_event(app, loop, id, window::MouseInput{window::MouseButton::Left, false, {}});
        EXPECT_FALSE(w.pointer.drag_autoscroll_deadline) << "the release ends it";
    });
}

// With MORV_TRACE_KEYS the trace counts keys, the interface's rebuilds and the frames drawn for
// anything else.
TEST_F(ShellState, TheKeyTraceCountsFramesAndInterfaceRebuilds) {
    ::setenv("MORV_TRACE_KEYS", "1", 1);
    // The variable is set before the run because the window gets its trace while the app starts,
    // and it is removed afterwards so that later tests in the process run without it.
    with_two_tabs("a\n", "b\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& w = *app.find(id);
        ASSERT_TRUE(w.trace);
        type(app, loop, id, "xyz");
        EXPECT_EQ(w.trace->keys, 3u);
        // One sample per key, so "xyz" gives three, matching the key count above.
        EXPECT_EQ(w.trace->samples[KeyTrace::Chrome].size(), 3u) << "the interface's time of every key frame";
        EXPECT_GT(w.trace->chrome_rebuilds, 0u);
        w.request_redraw();
        // The redraw is delivered by hand and with no key before it, so this frame is counted
        // apart from the three key frames.
        app_window_event(app, loop, id, window::RedrawRequested{});
        EXPECT_EQ(w.trace->non_key_frames, 1u);
        // The last key moved the clock by 30 ms and nothing has advanced it since, so the frame
        // falls well inside the 200 ms window and raises both counters.
        EXPECT_EQ(w.trace->non_key_frames_near_key, 1u) << "within 200 ms of the last key";
    });
    ::unsetenv("MORV_TRACE_KEYS");
}

}  // namespace
}  // namespace morv
