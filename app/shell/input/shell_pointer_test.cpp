// Pointer input through the headless back end with a virtual clock: click counting, presses
// on the scroll bar, the gaps around the document, table borders and text, drags, the wheel,
// the drawn title area, and footnote navigation with its return stack and preview card.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/tab/footnotes.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;

TEST(ShellPointerClicks, CountingTable) {
    // The times are offsets from a fixed instant, so the table needs no real clock and cannot
    // depend on how fast the test runs.
    const window::Instant t0{} ;
    // A remembered press holds its time, its position and the count it had, here a first click at
    // 100, 100.
    const PressMemory first{t0, 100, 100, 1};
    struct Case {
        const char* what;
        window::Clock::duration after;
        float dx, dy;
        unsigned count;
    };
    // Both limits include their end: 500 ms and 5 points still count. The distance is judged on
    // each axis by itself, since 5 across and 5 up is about 7 points in a straight line and still
    // makes a double click.
    const Case cases[] = {
        {"500 ms later", 500ms, 0, 0, 2},
        {"501 ms later", 501ms, 0, 0, 1},
        {"5 points away on both axes", 100ms, 5, -5, 2},
        {"5.01 points away", 100ms, 5.01f, 0, 1},
        {"a clock that went back", -3s, 0, 0, 2},
    };
    // The remembered press is the same for all cases, so each is a second press, judged by its
    // delay and distance alone.
    for (const auto& c : cases)
        EXPECT_EQ(update_click_count(first, t0 + c.after, 100 + c.dx, 100 + c.dy), c.count) << c.what;
    // Without an earlier press there is nothing to continue, so the count is one whatever the time
    // and place.
    EXPECT_EQ(update_click_count(std::nullopt, t0, 0, 0), 1u);
    // A fourth click within the limits starts again at one.
    EXPECT_EQ(update_click_count(PressMemory{t0, 100, 100, 3}, t0 + 10ms, 100, 100), 1u);
    EXPECT_EQ(update_click_count(PressMemory{t0, 100, 100, 2}, t0 + 10ms, 100, 100), 3u);
}

TEST(ShellPointerFootnotes, PreviewText) {
    // A note without blocks still needs something to show, so the preview uses a fixed phrase
    // instead of an empty card.
    FootnoteDef empty = FootnoteDef::make("e", {});
    EXPECT_EQ(footnote_preview_text(empty), "Empty footnote");
    std::string words;
    for (int i = 0; i < 40; ++i)
        words += "word ";  // 200 characters
    FootnoteDef long_note = FootnoteDef::make("l", {BlockKind::Paragraph{RichText::plain(words)}});
    std::string text = footnote_preview_text(long_note);
    ASSERT_GE(text.size(), 3u);
    // The ellipsis is one character but three bytes in UTF-8, which is why three bytes are cut off
    // here and subtracted below.
    EXPECT_EQ(text.substr(text.size() - 3), "…");
    // The words are plain ASCII, so bytes and characters agree: 200 characters are cut to 140, and
    // the ellipsis comes on top of that limit.
    EXPECT_EQ(text.size() - 3, 140u);
    // The note has a paragraph and a code block with stray spaces and a tab. In the preview each
    // run of white space becomes one space, the ends are trimmed, and the blocks are joined by a
    // space, even the code.
    FootnoteDef spaced = FootnoteDef::make(
        "s", {BlockKind::Paragraph{RichText::plain("  two\t words ")}, BlockKind::CodeBlock{"", "x  y"}});
    EXPECT_EQ(footnote_preview_text(spaced), "two words x y");
}

// Tests run a body on a real window and feed it raw pointer events. Presses carry no position, so
// the last move decides where they land, and the clock moves only when a test advances it.
class ShellPointer : public ShellTest {
protected:
    // The body gets the window itself and not its id. It runs during launch, and the flag checked
    // at the end makes sure that it ran at all.
    void with_window(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        auto p = file("p.md", markdown);
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            ran = true;
            body(app, loop, app.windows.begin()->second);
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0);
        EXPECT_TRUE(ran);
    }
    // Pointer events at a point in points (the headless window's scale is 1).
    static void move(EditorApp& app, window::EventLoop& loop, EditorWindow& w, float x, float y) {
        app_window_event(app, loop, w.window.id(), window::CursorMoved{x, y});
    }
    // The event has a button and a state but no place, so a test must send a move first unless it
    // wants a press at an unknown position.
    static void button(EditorApp& app, window::EventLoop& loop, EditorWindow& w, bool pressed,
                       window::MouseButton b = window::MouseButton::Left) {
        app_window_event(app, loop, w.window.id(), window::MouseInput{b, pressed, {}});
    }
    // All three events happen at one instant. Two calls at the same point therefore count as a
    // double click unless the test advances the clock by more than 500 ms between them.
    static void click(EditorApp& app, window::EventLoop& loop, EditorWindow& w, float x, float y) {
        move(app, loop, w, x, y);
        button(app, loop, w, true);
        button(app, loop, w, false);
    }
    // The viewport point of a place in the document.
    static std::pair<float, float> point_of(EditorWindow& w, const TextPoint& at) {
        // The rectangle is that of a caret. One point to the right of its left edge and half its
        // height down is a point within the line that still resolves to the same offset.
        EditorTab& tab = w.active();
        auto r = tab.view().position_viewport_rect(tab.engine().document(), Selection::caret(at));
        // ASSERT is only allowed in functions that return nothing, so a missing rectangle is
        // reported here and the point 0, 0 is returned in its place.
        EXPECT_TRUE(r);
        return r ? std::pair{r->x + 1, r->y + r->height / 2} : std::pair{0.0f, 0.0f};
    }
    // The offset counts bytes in the block's body. The id is read from the current document, so a
    // point should be made anew after edits that replace blocks.
    static TextPoint body(EditorWindow& w, std::size_t block, std::size_t offset) {
        return TextPoint{w.active().engine().document().blocks()[block].id, SubTarget::body(), offset};
    }
    static std::string markdown(EditorWindow& w) { return serialize_markdown(w.active().engine().document()); }
};

TEST_F(ShellPointer, ClicksPlaceTheCaretSelectAWordAndDragsSelect) {
    with_window("alpha beta gamma\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // "beta" covers the offsets 6 to 10, so 7 is inside the word and not at its edge.
        auto [x, y] = point_of(w, body(w, 0, 7));  // inside "beta"
        click(app, loop, w, x, y);
        EXPECT_EQ(w.active().engine().selection(), Selection::caret(body(w, 0, 7)));
        // After 100 ms at the same point the next press is the second of a double click. It
        // selects the whole word, 6 to 10, although the pointer is at 7.
        loop.advance_clock(100ms);
        click(app, loop, w, x, y);
        auto sel = w.active().engine().selection();
        EXPECT_EQ(sel.anchor.offset, 6u);
        EXPECT_EQ(sel.focus.offset, 10u);
        // A drag from the start of "alpha" to inside "gamma" selects what lies between.
        loop.advance_clock(1s);
        // Both points are worked out before the drag begins, so nothing that the drag does to the
        // view can shift them.
        auto [sx, sy] = point_of(w, body(w, 0, 0));
        auto [ex, ey] = point_of(w, body(w, 0, 13));
        move(app, loop, w, sx, sy);
        button(app, loop, w, true);
        // The button is down but the pointer has moved only 3 points, which may be an unsteady
        // click, so the selection must stay a caret.
        move(app, loop, w, sx + 3, sy);  // within the slop: nothing yet
        EXPECT_TRUE(w.active().engine().selection().is_collapsed());
        move(app, loop, w, ex, ey);
        button(app, loop, w, false);
        sel = w.active().engine().selection();
        EXPECT_EQ(sel.anchor.offset, 0u);
        EXPECT_EQ(sel.focus.offset, 13u);
        // The release must clear the drag; if it stayed, later moves without a button would go on
        // changing the selection.
        EXPECT_FALSE(w.pointer.drag);
    });
}

TEST_F(ShellPointer, APressWithoutAKnownPointerOnlyClosesTheMenu) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        w.chrome->panels().menu.emplace();
        const auto before = w.active().engine().selection();
        // No move has been sent to this window, so it has no pointer position and the press cannot
        // be turned into a place in the text.
        button(app, loop, w, true);
        EXPECT_FALSE(w.chrome->panels().menu);
        EXPECT_EQ(w.active().engine().selection(), before);
        EXPECT_FALSE(w.pointer.drag);
    });
}

TEST_F(ShellPointer, TheScrollBarTrackCentresTheThumbAndTheThumbKeepsItsGrab) {
    std::string long_doc;
    // The document must be taller than the window, or there would be no scroll bar to press.
    for (int i = 0; i < 300; ++i)
        long_doc += "Paragraph " + std::to_string(i) + " with some words to fill a line.\n\n";
    with_window(long_doc, [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        auto bar = tab.view().scrollbar();
        ASSERT_TRUE(bar);
        // The pair holds the track first and the thumb second. At the top of the document the
        // thumb is at the upper end, so a point three quarters down the track lies outside it.
        const Rect track = bar->first, thumb = bar->second;
        // A press low on the track, outside the thumb: the thumb's middle comes under it.
        const float x = track.x + track.width / 2, y = track.y + track.height * 0.75f;
        move(app, loop, w, x, y);
        button(app, loop, w, true);
        // The thumb is read again because the press scrolled the view; the rectangle taken before
        // is out of date.
        auto after = tab.view().scrollbar()->second;
        EXPECT_NEAR(after.y + after.height / 2, y, 1.0);
        EXPECT_TRUE(w.pointer.scrollbar_hot);
        button(app, loop, w, false);
        // A press on the thumb keeps its offset: a 10-point drag moves the thumb 10 points.
        loop.advance_clock(1s);
        // The thumb is grabbed 3 points below its top edge, away from its middle. If the press
        // centred the thumb as on the track, it would jump before the drag and not end exactly 10
        // points lower.
        const float grab_y = after.y + 3;
        move(app, loop, w, x, grab_y);
        button(app, loop, w, true);
        move(app, loop, w, x, grab_y + 10);
        button(app, loop, w, false);
        EXPECT_NEAR(tab.view().scrollbar()->second.y, after.y + 10, 0.5);
        (void)thumb;
    });
}

TEST_F(ShellPointer, AClickBelowTheLastBlockAddsAParagraphUnlessItMoved) {
    with_window("---\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        // The document is a single thematic break, which has no text to click into, so the space
        // below it is the only way to go on writing there.
        auto last = tab.view().visible_blocks().back();
        // The height comes from the visible part of the block, y_to less y_from, added to its top;
        // 8 more points put the pointer in the empty space beneath.
        const float x = 300, y = float(last.top) + (last.y_to - last.y_from) + 8;  // under the break
        // Moving more than 5 points before the release inserts nothing.
        move(app, loop, w, x, y);
        // The press alone inserts nothing. The decision is made at the release, so a pointer that
        // went 20 points away in the meantime cancels the paragraph.
        button(app, loop, w, true);
        move(app, loop, w, x + 20, y);
        button(app, loop, w, false);
        EXPECT_EQ(tab.engine().document().blocks().size(), 1u);
        loop.advance_clock(1s);
        // This click has the same place and stays put, so the earlier result came from the
        // movement and not from the position.
        click(app, loop, w, x, y);
        EXPECT_EQ(tab.engine().document().blocks().size(), 2u);
        EXPECT_TRUE(tab.engine().document().blocks()[1].kind.is<BlockKind::Paragraph>());
    });
}

TEST_F(ShellPointer, ASecondPressOnAColumnBorderResetsItsWidths) {
    with_window("| a | b |\n|---|---|\n| c | d |\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        const BlockId table = doc.blocks()[0].id;
        // The widths start uneven, three to one, so a reset to automatic widths can be told from
        // widths that were never changed.
        ASSERT_TRUE(tab.view().set_table_widths(doc, table, std::vector<float>{3, 1}));
        // The view has to lay the table out with the new widths before its border can be looked
        // for.
        tab.view().settle(doc);
        // The border between the two columns: scan the first row for it.
        auto placement = tab.view().visible_blocks().front();
        std::optional<float> bx;
        // The scan goes along the first row in half-point steps, 12 points below the table's top,
        // and stops at the first hit. Border 0 is the one between the first two columns, so the
        // table's outer edge is not taken.
        for (float x = 0; x < 1040 && !bx; x += 0.5f)
            if (auto b = tab.view().table_border_at(doc, x, float(placement.top) + 12); b && b->second == 0)
                bx = x;
        ASSERT_TRUE(bx);
        click(app, loop, w, *bx, float(placement.top) + 12);
        auto pinned = tab.view().table_column_widths(table);
        ASSERT_TRUE(pinned && pinned->size() == 2);
        // The first press only takes hold of the border. After it the first column must still be
        // more than twice as wide as the second.
        EXPECT_GT((*pinned)[0], 2 * (*pinned)[1]);  // a click without moving keeps them
        loop.advance_clock(200ms);
        // The pointer returns to the very same point 200 ms later, within both limits of the click
        // count, so the next press is the second one.
        move(app, loop, w, *bx, float(placement.top) + 12);
        button(app, loop, w, true);
        // The widths are read before the release, so the reset happens on the second press itself.
        auto automatic = tab.view().table_column_widths(table);
        ASSERT_TRUE(automatic);
        EXPECT_NEAR((*automatic)[0], (*automatic)[1], 1.0);  // "a" and "b": equal again
        button(app, loop, w, false);
    });
}

TEST_F(ShellPointer, TheWheelScrollsAndBadDeltasAreSkipped) {
    std::string long_doc;
    for (int i = 0; i < 200; ++i)
        long_doc += "Line " + std::to_string(i) + "\n\n";
    with_window(long_doc, [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        app_window_event(app, loop, w.window.id(), window::MouseWheel{0, 2, false});
        // A positive amount scrolls towards the end of the document.
        EXPECT_DOUBLE_EQ(tab.view().scroll(), 72);  // two lines of 36 points
        // A value that is not a number has to be dropped before it is added: once in the scroll
        // position it would stay, as any sum with it is again not a number.
        app_window_event(app, loop, w.window.id(), window::MouseWheel{0, std::nan(""), true});
        app_window_event(app, loop, w.window.id(), window::MouseWheel{0, INFINITY, true});
        EXPECT_DOUBLE_EQ(tab.view().scroll(), 72);
        app_window_event(app, loop, w.window.id(), window::MouseWheel{0, -0.5, true});
        // Half a unit back is 18 points, so 72 becomes 54. The unit is 36 points here as well,
        // although the last field of the event differs from the first one's.
        EXPECT_DOUBLE_EQ(tab.view().scroll(), 54);
        // This asks for 3600 points upwards from 54, and the position stops at the start of the
        // document.
        app_window_event(app, loop, w.window.id(), window::MouseWheel{0, -100, false});
        EXPECT_DOUBLE_EQ(tab.view().scroll(), 0);  // clamped
    });
}

TEST_F(ShellPointer, TheTitleAreaFollowsTheDesktopsDoubleClickSetting) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The test replaces the window's hit regions with a single area of 400 by 40 points, so
        // the result does not depend on how the title area is really laid out.
        auto drag_region = [&] {
            w.chrome->hit_regions = {ui::HitRegion{Rect{0, 0, 400, 40}, ui::HitTarget::of(ui::HitKind::WindowDrag)}};
        };
        drag_region();
        // A press held and moved past the slop hands the move to the window manager; a click
        // does not, so that a second click can still reach the window.
        const auto drags = loop.move_drags();
        move(app, loop, w, 100, 20);
        button(app, loop, w, true);
        // Four points on each axis is still within the slop, so the window stays where it is.
        move(app, loop, w, 104, 24);
        EXPECT_EQ(loop.move_drags(), drags);
        move(app, loop, w, 130, 24);
        EXPECT_EQ(loop.move_drags(), drags + 1);
        move(app, loop, w, 160, 24);
        EXPECT_EQ(loop.move_drags(), drags + 1);  // once per press
        button(app, loop, w, false);
        loop.advance_clock(1s);
        // The second click below comes 200 ms after this one and is 2 points across and 1 down
        // from it, so the two make a double click and the window is maximized.
        click(app, loop, w, 100, 20);
        EXPECT_EQ(loop.move_drags(), drags + 1);
        move(app, loop, w, 140, 20);  // after the release: no move
        EXPECT_EQ(loop.move_drags(), drags + 1);
        loop.advance_clock(200ms);
        click(app, loop, w, 102, 21);
        EXPECT_TRUE(w.window.maximized());
        // Waiting a second makes the next click a first one again. The double click that follows
        // acts on a maximized window and restores it.
        loop.advance_clock(1s);
        click(app, loop, w, 100, 20);
        loop.advance_clock(100ms);
        click(app, loop, w, 100, 20);
        EXPECT_FALSE(w.window.maximized());
        // The setting is changed while the window is not maximized, so a double click that still
        // acted on it would show.
        loop.set_title_bar_action(window::TitleBarAction::DoNothing);
        loop.advance_clock(1s);
        click(app, loop, w, 100, 20);
        loop.advance_clock(100ms);
        click(app, loop, w, 100, 20);
        EXPECT_FALSE(w.window.maximized());
        // With a modifier held the press is no window drag.
        w.set_modifiers(modifier::SHIFT);
        const auto before = loop.move_drags();
        loop.advance_clock(1s);
        click(app, loop, w, 100, 20);
        EXPECT_EQ(loop.move_drags(), before);
    });
}

TEST_F(ShellPointer, MiddlePressOnATabClosesIt) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), loop.now());
        ASSERT_EQ(w.tabs.size(), 2u);
        // The window has two tabs, so index 1 is real and index 9 stands for a region drawn before
        // tabs were closed.
        w.chrome->hit_regions = {ui::HitRegion{Rect{0, 0, 100, 40}, ui::HitTarget::indexed(ui::HitKind::Tab, 1)},
                                 ui::HitRegion{Rect{100, 0, 100, 40}, ui::HitTarget::indexed(ui::HitKind::Tab, 9)}};
        move(app, loop, w, 150, 20);
        button(app, loop, w, true, window::MouseButton::Middle);  // a stale index: nothing
        EXPECT_EQ(w.tabs.size(), 2u);
        move(app, loop, w, 50, 20);
        // The tab closes on the press; no release is sent.
        button(app, loop, w, true, window::MouseButton::Middle);
        EXPECT_EQ(w.tabs.size(), 1u);
        EXPECT_FALSE(w.actions.last<ShellAction::Tabs>());
    });
}

TEST_F(ShellPointer, ATabDraggedDownTearsOffIntoAWindowOfItsOwn) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        append_tab(w, EditorTab::create(Document::from_kinds(false, {})), loop.now());
        // The region is for the second tab. The window has another one left to show when this tab
        // is pulled out.
        w.chrome->hit_regions = {ui::HitRegion{Rect{0, 0, 200, 40}, ui::HitTarget::indexed(ui::HitKind::Tab, 1)}};
        move(app, loop, w, 100, 20);
        button(app, loop, w, true);
        // The drag must exist before its kind is read on the next line, so the test stops here if
        // the press did not start one.
        ASSERT_TRUE(w.pointer.drag);
        EXPECT_TRUE(std::holds_alternative<PointerDrag::TabDrag>(w.pointer.drag->value));
        move(app, loop, w, 100, 60);  // 68 points is the limit
        EXPECT_EQ(app.windows.size(), 1u);
        // At 70 the pointer is past the limit of 68, while the move to 60 was not. The new window
        // appears during the move, before the button is released.
        move(app, loop, w, 100, 69 + 1);
        EXPECT_EQ(app.windows.size(), 2u);  // torn off at once, by the window-action step
        // The tab was moved and not copied, so the first window is left with one.
        EXPECT_EQ(app.windows.begin()->second.tabs.size(), 1u);
    });
}

TEST_F(ShellPointer, TheOnlyTabDoesNotTearOff) {
    with_window("text\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        w.chrome->hit_regions = {ui::HitRegion{Rect{0, 0, 200, 40}, ui::HitTarget::indexed(ui::HitKind::Tab, 0)}};
        move(app, loop, w, 100, 20);
        button(app, loop, w, true);
        // The pointer goes far beyond the limit that tears off a tab in a window with two, so it
        // is the lack of a second tab that prevents it.
        move(app, loop, w, 100, 200);
        button(app, loop, w, false);
        EXPECT_EQ(app.windows.size(), 1u);
        EXPECT_FALSE(w.pointer.drag);
    });
}

// ---- footnotes ----

TEST_F(ShellPointer, JumpingBackReturnsToTheReferenceItCameFrom) {
    // Three references share one label, so the first and the one the reader came from can be told
    // apart.
    with_window("One[^a] two[^a] three[^a].\n\n[^a]: The note.\n",
                [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
                    EditorTab& tab = w.active();
                    const Document& doc = tab.engine().document();
                    const auto& calls = doc.notes().calls("a");
                    ASSERT_EQ(calls.size(), 3u);
                    // The jump starts from the second reference, and this is recorded for the way
                    // back.
                    ASSERT_TRUE(navigate_footnote(w, "a", calls[1], loop.now()));
                    // This is a copy, so it goes on naming a place in the note after the selection
                    // has moved back to the text. The second way back below still needs it.
                    auto focus = tab.engine().selection().focus;
                    EXPECT_TRUE(focus.sub.in_note());
                    EXPECT_TRUE(tab.view().flash());
                    // Escape's way back: to the second reference, not the first.
                    ASSERT_TRUE(footnote_target(w, *note_of(focus), loop.now()));
                    EXPECT_EQ(tab.engine().selection().focus.offset, doc.notes().calls("a")[1].offset);
                    EXPECT_FALSE(tab.view().flash());
                    // Without a record, back goes to the first reference.
                    ASSERT_TRUE(footnote_target(w, *note_of(focus), loop.now()));
                    // The first return used up the only record, so this one falls back on the
                    // first reference of the label.
                    EXPECT_EQ(tab.engine().selection().focus.offset, doc.notes().calls("a")[0].offset);
                });
}

TEST_F(ShellPointer, TheReturnStackKeepsThirtyTwoJumps) {
    with_window("A[^a] B[^a].\n\n[^a]: Note.\n", [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        // The references are copied, so they stay the same through all the jumps below.
        const auto calls = tab.engine().document().notes().calls("a");
        // The oldest jump (from the second reference) falls off after 32 more.
        ASSERT_TRUE(navigate_footnote(w, "a", calls[1], loop.now()));
        // With the jump before the loop this makes 33, one more than the stack holds, so the size
        // checked below is the maximum.
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE(navigate_footnote(w, "a", calls[0], loop.now()));
        EXPECT_EQ(tab.footnote_returns.size(), MAX_FOOTNOTE_RETURNS);
        auto note = *note_of(tab.engine().selection().focus);
        // Each return takes one record from the stack, so after 32 of them it is empty.
        for (int i = 0; i < 32; ++i)
            ASSERT_TRUE(footnote_target(w, note, loop.now()));
        EXPECT_TRUE(tab.footnote_returns.empty());
        ASSERT_TRUE(footnote_target(w, note, loop.now()));
        // The dropped record stays lost: with nothing on the stack the way back leads to the first
        // reference and not to the second, where the oldest jump began.
        EXPECT_EQ(tab.engine().selection().focus.offset, calls[0].offset);  // the label's first
    });
}

TEST_F(ShellPointer, ALosingDefinitionLeadsNowhere) {
    with_window("Ref[^a].\n\n[^a]: First.\n\n[^a]: Second.\n", [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        // When a label is defined twice, one definition wins and references lead there. The other
        // one has no reference of its own to return to.
        auto winner = doc.notes().winner("a");
        ASSERT_TRUE(winner);
        // Block 0 is the paragraph with the reference, and blocks 1 and 2 are the two definitions,
        // so this names the second.
        FootnoteTarget loser = FootnoteTarget::Definition{doc.blocks()[2].id};
        ASSERT_FALSE(loser == *winner);
        // The selection is kept to show that a refused jump reports false and also leaves the
        // caret alone.
        const auto before = tab.engine().selection();
        EXPECT_FALSE(footnote_target(w, loser, loop.now()));
        EXPECT_EQ(tab.engine().selection(), before);
        // A label without a definition is refused in the same way, even when the reference passed
        // along is a real one.
        EXPECT_FALSE(navigate_footnote(w, "missing", doc.notes().calls("a")[0], loop.now()));
    });
}

TEST_F(ShellPointer, GoToFootnoteFromEitherSideOfAReference) {
    with_window("Ab[^x][^y] c.\n\n[^x]: X.\n\n[^y]: Y.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        // The text before the references is two bytes and each reference is three, so they start
        // at 2 and 5. Offset 5 is therefore both the end of the first and the start of the second.
        auto x_call = doc.notes().calls("x")[0], y_call = doc.notes().calls("y")[0];
        // Gives the label of the note that holds the caret, or an empty string when the caret is
        // in the text, so a command that did nothing fails the comparison instead of reading a
        // missing note.
        auto note_label = [&] {
            auto note = note_of(tab.engine().selection().focus);
            return note ? tab.engine().document().footnote_definition(*note)->label : std::string();
        };
        // The caret between the two references: the one starting at it wins.
        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(y_call)});
        execute_command(app, w, CommandKind::GoToFootnote, loop.now());
        EXPECT_EQ(note_label(), "y");
        // In a note, Go to Footnote goes back to the reference.
        execute_command(app, w, CommandKind::GoToFootnote, loop.now());
        EXPECT_FALSE(tab.engine().selection().focus.sub.in_note());
        // The return leads to the reference the jump was made from, offset 5, and not merely to
        // the same paragraph.
        EXPECT_EQ(tab.engine().selection().focus.offset, y_call.offset);
        // Right after the second reference (nothing starts there): its note.
        TextPoint after_y = y_call;
        // This puts the caret at offset 8, where only the end of the second reference touches it.
        after_y.offset += 3;  // the reference's atom is one character of three bytes
        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(after_y)});
        execute_command(app, w, CommandKind::GoToFootnote, loop.now());
        EXPECT_EQ(note_label(), "y");
        // The caret before the first reference: its own note.
        tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(x_call)});
        execute_command(app, w, CommandKind::GoToFootnote, loop.now());
        EXPECT_EQ(note_label(), "x");
    });
}

TEST_F(ShellPointer, HoveringAReferenceShowsItsNoteOnce) {
    with_window("Hover[^n] here.\n\n[^n]: Short note text.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        const auto call = tab.engine().document().notes().calls("n")[0];
        // The chip's rectangle is asked from the view, so the pointer can be put on its middle
        // wherever the layout has placed it.
        auto chip = tab.view().footnote_ref_rect(tab.engine().document(), call);
        ASSERT_TRUE(chip);
        move(app, loop, w, chip->x + chip->width / 2, chip->y + chip->height / 2);
        ASSERT_TRUE(w.chrome->panels().hover_status);
        // The card holds the number the reader sees, not the label "n", and beside it the preview
        // text of the note.
        EXPECT_EQ(w.chrome->panels().hover_status->first, "1");
        EXPECT_EQ(w.chrome->panels().hover_status->second, "Short note text.");
        // The revision is taken while the card is shown. It would rise if the chrome were built
        // again, which a pointer moving within one chip must not cause.
        const auto revision = w.chrome->revision();
        move(app, loop, w, chip->x + chip->width / 2 + 0.5f, chip->y + chip->height / 2);
        EXPECT_EQ(w.chrome->revision(), revision);  // the same chip: no rebuild
        // This point is away from the chip, and leaving the chip takes the card down.
        move(app, loop, w, 5, 5);
        EXPECT_FALSE(w.chrome->panels().hover_status);
    });
}

}  // namespace
}  // namespace morv
