// The idle step on the headless back end's virtual clock: what each deadline does when it
// passes, what the loop is told to wait for, and that nothing makes it spin.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;

// The tests share a pattern: the body runs once at launch and calls tick_window with instants it
// makes up, so time passes only through the argument and each step is exact. The tests that need
// the loop itself to advance its clock skip with_app and hook on_about_to_wait instead.
class ShellIdle : public ShellTest {
protected:
    // The body runs inside the launch callback and the loop is told to exit straight after, so
    // run() returns at once. The ran flag matters because a launch that never happened would skip
    // the body's expectations and still look like a pass. An ASSERT inside the body returns only
    // from the body, so loop.exit() is still reached.
    void with_app(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, WindowId)> body) {
        auto path = file("t.md", markdown);
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            ran = true;
            body(app, loop, app.windows.begin()->first);
            loop.exit();
        };
        EXPECT_EQ(run({path}), 0);
        EXPECT_TRUE(ran);
    }
    // A window with nothing pending of its own: unfocused, its interface settled.
    static void quiet(EditorWindow& window) {
        // Without focus the caret does not blink, so the deadline that tick_window returns can be
        // compared exactly with the one under test.
        window.set_focused(false);
        for (auto& tab : window.tabs) {
            tab.typing_deadline.reset();
            tab.followup_deadline.reset();
        }
    }
    // The same instant goes to the fade and to the edit, and the typing pause is measured from it.
    // The Interactive mode makes the text count as typed, one key per call.
    static void type(EditorWindow& window, std::string text, Instant now) {
        window.chrome->begin_typing_fade(now);
        apply_edit_command(window, EditCommand::InsertText{std::move(text)}, true, true, now,
                           DispatchMode::Interactive);
    }
    static std::string markdown(const EditorTab& tab) { return serialize_markdown(tab.engine().document()); }
};

// Exit is driven from on_about_to_wait, which sees what each idle step told the loop, and not from
// the launch callback, which only queues the loss of focus.
TEST_F(ShellIdle, NoFocusedWindowAndNoAnimationArmsNothing) {
    std::optional<window::ControlFlow> last;
    int steps = 0;
    auto path = file("t.md", "para\n");
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        for (auto& [id, window] : app.windows)
            loop.inject(id, window::Focused{false});
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        // The bound turns a spinning loop into a failure instead of a hang: the step that makes
        // the count 501 exits, and the final check for at most 500 then fails.
        ++steps;
        // Kept outside the callback so that the last wait can still be examined after run() has
        // returned.
        last = loop.control_flow();
        bool unfocused = !app.windows.empty() && !app.windows.begin()->second.focused();
        // Once unfocused and settled the loop waits for the next event: nothing else would wake it.
        if ((unfocused && last->kind == window::ControlFlow::Kind::Wait) || steps > 500)
            loop.exit();
    };
    EXPECT_EQ(run({path}), 0);
    ASSERT_TRUE(last);
    EXPECT_EQ(last->kind, window::ControlFlow::Kind::Wait);
    EXPECT_LE(steps, 500);
}

TEST_F(ShellIdle, AFocusedCaretBlinksEvery530Milliseconds) {
    std::vector<std::pair<Instant, bool>> flips;
    auto path = file("t.md", "para\n");
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (app.windows.empty())
            return;
        EditorWindow& window = app.windows.begin()->second;
        // The first entry is the state at the first wait, whatever it is, and later ones are added
        // only when visibility differs from the last entry. Waking for some other reason therefore
        // adds nothing.
        if (flips.empty() || flips.back().second != window.caret_visible())
            flips.emplace_back(loop.now(), window.caret_visible());
        // The loop sleeps until the blink (or something earlier), never polls.
        const auto flow = loop.control_flow();
        EXPECT_EQ(flow.kind, window::ControlFlow::Kind::WaitUntil);
        // Strictly later: a deadline equal to the clock would wake the loop at once, which is
        // polling under another name.
        EXPECT_GT(flow.deadline, loop.now());
        if (flips.size() >= 5)
            loop.exit();
    };
    EXPECT_EQ(run({path}), 0);
    ASSERT_GE(flips.size(), 5u);
    // Starts at 2 because entry 0 is when watching began, not a blink, so the gap from 0 to 1 may
    // be short. Five entries give three full intervals: 1 to 2, 2 to 3 and 3 to 4.
    for (std::size_t i = 2; i < flips.size(); ++i) {
        EXPECT_EQ(flips[i].first - flips[i - 1].first, CARET_BLINK);
        EXPECT_NE(flips[i].second, flips[i - 1].second);
    }
}

TEST_F(ShellIdle, TheCaretBlinksOnlyWhereItIsShown) {
    with_app("para\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        EXPECT_TRUE(caret_blinks(window));
        window.set_occluded(true);
        EXPECT_FALSE(caret_blinks(window));
        window.set_occluded(false);
        window.set_focused(false);
        EXPECT_FALSE(caret_blinks(window));
        window.set_focused(true);
        // A selection shows no caret in the document, but an open palette shows one in its field.
        const Document& d = window.active().engine().document();
        Selection range{TextPoint{d.blocks()[0].id, SubTarget::body(), 0}, TextPoint{d.blocks()[0].id, SubTarget::body(), 2},
                        std::nullopt, std::nullopt};
        apply_edit_command(window, EditCommand::SetSelection{range}, false, true, loop.now(), DispatchMode::Plain);
        EXPECT_FALSE(caret_blinks(window));
        // Ten seconds is far beyond a 530 ms blink, so when the caret stays as it was, the
        // selection is the reason and not a deadline still to come.
        const Instant now = loop.now() + 10s;
        const bool visible = window.caret_visible();
        tick_window(window, now);
        EXPECT_EQ(window.caret_visible(), visible);
        window.chrome->window_panels().command_palette.emplace();
        EXPECT_TRUE(caret_blinks(window));
        // The same instant as the tick above, with only the palette added, now flips the caret.
        // The next blink is counted from this instant and not from the deadline that was missed.
        tick_window(window, now);
        EXPECT_NE(window.caret_visible(), visible);
        EXPECT_EQ(window.caret_blink_at(), now + CARET_BLINK);
    });
}

TEST_F(ShellIdle, AScrollAnimationLandsExactlyOnItsTarget) {
    std::string long_doc;
    for (int i = 0; i < 300; ++i)
        long_doc += "Paragraph " + std::to_string(i) + " with some words in it.\n\n";
    with_app(long_doc, [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        EditorTab& tab = window.active();
        tab.view().settle(tab.engine().document());
        // The target of 487.25 must lie within the scroll range, or clamping would end the
        // animation somewhere else and the exact comparison below would mean nothing.
        ASSERT_GT(tab.view().max_scroll(), 500.0);
        const double target = 487.25;
        Instant now = loop.now();
        start_scroll_animation(tab, target, now);
        double previous = tab.view().scroll();
        int frames = 0;
        // The limit of 100 keeps an animation that never ends from hanging the test; the check
        // after the loop then reports it.
        while (tab.scroll_animation && frames < 100) {
            // Settles the earlier redraw request first, so that the check below sees one made by
            // this very tick.
            window.redraw_answered();
            auto next = tick_window(window, now);
            ++frames;
            ASSERT_TRUE(next);
            EXPECT_LE(*next, now + ANIMATION_FRAME);
            EXPECT_TRUE(window.redraw_requested());
            // Eases out: never past the target, always closer.
            EXPECT_LE(tab.view().scroll(), target);
            // Equality is allowed because the first tick runs with no time elapsed and need not
            // move anything.
            EXPECT_GE(tab.view().scroll(), previous);
            previous = tab.view().scroll();
            // The clock moves after the tick, so elapsed time zero counts as a frame. The
            // thirteenth tick is at 192 ms, still short of 0.2 s, and the fourteenth at 208 ms is
            // the one that ends it.
            now += ANIMATION_FRAME;
        }
        EXPECT_FALSE(tab.scroll_animation);
        EXPECT_EQ(tab.view().scroll(), target);
        EXPECT_EQ(frames, 14);  // 0, 16, …, 208 ms: the frame at or after 0.2 s ends it
    });
}

TEST_F(ShellIdle, TypingAPauseAndTypingMakeTwoUndoSteps) {
    with_app("\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        EditorTab& tab = window.active();
        Instant now = loop.now();
        // Undo steps are counted against this baseline, so whatever the history holds at launch
        // does not matter.
        const std::size_t before = tab.engine().history().undo_entries().size();
        type(window, "a", now);
        type(window, "b", now + 100ms);
        tick_window(window, now + 300ms);  // 200 ms after the last key: no pause yet
        // The pause runs from the last key, not the first: c comes 300 ms after b, so all three
        // letters share one undo step although 400 ms have passed since a.
        type(window, "c", now + 400ms);
        EXPECT_EQ(tab.engine().history().undo_entries().size(), before + 1);

        // 500 ms after the last key the step is sealed; the next typing starts another.
        now += 400ms;
        auto next = tick_window(window, now + 499ms);
        ASSERT_TRUE(next);
        // At most, not equal: the window still has focus, so a caret blink may fall due before the
        // typing pause does.
        EXPECT_LE(*next, now + 500ms);
        EXPECT_TRUE(tab.typing_deadline);
        // The pause ends at exactly 500 ms, not after it; one millisecond earlier the deadline was
        // still armed.
        tick_window(window, now + 500ms);
        EXPECT_FALSE(tab.typing_deadline);
        type(window, "d", now + 600ms);
        EXPECT_EQ(tab.engine().history().undo_entries().size(), before + 2);
        EXPECT_EQ(markdown(tab), "abcd\n");
    });
}

TEST_F(ShellIdle, NoticesLastEightSecondsWithADetailAndFourWithout) {
    with_app("one\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        // The appended tab becomes the active one, which leaves tab 0 as the background tab for
        // the last two cases.
        append_tab(window, EditorTab::create(parse_markdown("two\n")), loop.now());
        ASSERT_EQ(window.tabs.active_index(), 1u);
        struct Case {
            const char* what;
            std::size_t tab;
            std::optional<std::string> detail;
            std::chrono::seconds lasts;
        } cases[] = {
            {"active, with a detail", 1, "disk full", 8s},
            {"active, without", 1, std::nullopt, 4s},
            {"background, with a detail", 0, "disk full", 8s},
            {"background, without", 0, std::nullopt, 4s},
        };
        // Starting an hour after launch, and moving on 20 s per case, keeps each case clear of
        // launch and of the case before it, whose notice lasts 8 s at most.
        Instant now = loop.now() + 1h;
        for (const auto& c : cases) {
            quiet(window);
            show_export_notice(window, c.tab, "Could not export PDF", c.detail, now);
            EditorTab& tab = window.tabs[c.tab];
            ASSERT_TRUE(tab.notice) << c.what;
            // The notice surfaces in two ways: the active tab's appears as export progress with
            // its detail, while a background tab's appears as the window's notice, checked by its
            // text alone.
            if (c.tab == window.tabs.active_index()) {
                ASSERT_TRUE(window.chrome->export_progress()) << c.what;
                EXPECT_EQ(window.chrome->export_progress()->detail, c.detail) << c.what;
            } else {
                EXPECT_EQ(window.chrome->notice(), "Could not export PDF") << c.what;
            }
            // One millisecond early the notice must stand and its own deadline must come back. For
            // 8 s the tick is at 7.999 s and returns 8 s, a gap just wide enough not to be raised
            // to the minimum wait.
            auto next = tick_window(window, now + c.lasts - 1ms);
            ASSERT_TRUE(next) << c.what;
            EXPECT_EQ(*next, now + c.lasts) << c.what;
            EXPECT_TRUE(tab.notice) << c.what;
            tick_window(window, now + c.lasts);
            EXPECT_FALSE(tab.notice) << c.what;
            EXPECT_FALSE(tab.notice_expires_at) << c.what;
            // Both surfaces and the window's own expiry are checked in every case, so a notice
            // cleared from the tab but left on show is caught.
            EXPECT_FALSE(window.chrome->export_progress()) << c.what;
            EXPECT_FALSE(window.chrome->notice()) << c.what;
            EXPECT_FALSE(window.notice_expires_at()) << c.what;
            now += 20s;
        }
    });
}

TEST_F(ShellIdle, AStatusMessageLastsFourSeconds) {
    with_app("one\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        quiet(window);
        const Instant now = loop.now() + 1h;
        // Takes the place of the error stream, as one call must reach three outputs: the stream
        // with its prefix, the interface and the window title.
        testing::Capture err;
        show_status_message(err.file(), window, "Saved a copy", now);
        EXPECT_EQ(err.text(), "morv: Saved a copy\n");
        EXPECT_EQ(window.chrome->status_message(), "Saved a copy");
        EXPECT_NE(window.window.title().find("Saved a copy"), std::string::npos);
        // The result is optional, so this equality also fails when no deadline is returned at all.
        EXPECT_EQ(tick_window(window, now + 1s), now + 4s);
        tick_window(window, now + 4s);
        EXPECT_FALSE(window.active().status());
        EXPECT_FALSE(window.chrome->status_message());
        EXPECT_EQ(window.window.title().find("Saved a copy"), std::string::npos);
    });
}

TEST_F(ShellIdle, ADeadlinePassedDuringALongBatchWaitsOneMillisecond) {
    with_app("one\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        quiet(window);
        // Deadlines long past: the typing pause and a notice; the step does them or raises
        // what is left to now + 1 ms.
        const Instant now = loop.now() + 1h;
        window.active().show_status("old", now - 10s);
        window.active().scroll_animation.reset();
        window.set_focused(true);
        // The caret's deadline lies one blink after the instant given here, so subtracting
        // CARET_BLINK makes it overdue by exactly 5 s.
        window.restart_caret(now - 5s - CARET_BLINK);
        auto next = tick_window(window, now);
        ASSERT_TRUE(next);
        EXPECT_FALSE(window.active().status());
        EXPECT_EQ(window.caret_blink_at(), now + CARET_BLINK);
        // The status and the blink were both overdue, yet the answer lies ahead of now: work that
        // is done leaves no past deadline behind, and the re-armed blink is the latest it can be.
        EXPECT_GE(*next, now + MIN_WAIT);
        EXPECT_LE(*next, now + CARET_BLINK);
        // A deadline at exactly now is raised to now + 1 ms rather than zero.
        window.active().typing_deadline = now - 1ms;
        window.active().followup_deadline = now + 100us;
        // The overdue typing pause is dealt with in the tick, and the follow-up only 0.1 ms ahead
        // is raised to the 1 ms minimum.
        next = tick_window(window, now);
        ASSERT_TRUE(next);
        EXPECT_EQ(*next, now + MIN_WAIT);

        // The whole step hands the loop a deadline ahead of its clock.
        window.active().followup_deadline = loop.now() - 1s;
        idle_step(app, loop);
        EXPECT_EQ(loop.control_flow().kind, window::ControlFlow::Kind::WaitUntil);
        // Measured against the loop's own clock, which idle_step uses, and not the made-up instant
        // an hour ahead that the ticks above were given.
        EXPECT_GE(loop.control_flow().deadline, loop.now() + MIN_WAIT);
    });
}

}  // namespace
}  // namespace morv
