// Classic Page mode through the shell on the headless back end: the idle step settles the active
// tab's pages, the paper switch goes to the view and to the preferences, and a horizontal wheel
// pans a page wider than the window.
#include <gtest/gtest.h>

#include <chrono>
#include <string>

#include "app/shell/editor_app.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/pointer.hpp"

namespace morv {
namespace {

using testing::ShellTest;
using ui::UiAction;
using ui::UiResponse;

// Builds paragraphs of 110 words. Stepping by 7 through 8 words visits all of them before
// repeating: paragraph 0 begins "page break word line", and paragraph 1 starts one word further
// on, at "margin".
std::string long_markdown(std::size_t paragraphs) {
    static constexpr const char* W[] = {"page", "margin", "paper", "sheet", "column", "line", "word", "break"};
    std::string md;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        for (std::size_t w = 0; w < 110; ++w)
            md += std::string(w ? " " : "") + W[(w * 7 + i) % 8];
        md += "\n\n";
    }
    return md;
}

class ClassicShell : public ShellTest {
protected:
    // The body runs inside the launch hook, while the loop is live, so its references must not be
    // kept past it. A failed ASSERT in the body returns from the body only; the exit below is
    // still reached and the run ends instead of hanging.
    void with_window(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        auto p = file("a.md", markdown);
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            // Kept because process_window_actions takes the window's id, not the window.
            id_ = app.windows.begin()->first;
            body(app, loop, app.windows.begin()->second);
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0) << err.text();
    }
    static UiResponse one(UiAction action) { return UiResponse::taken_with({std::move(action)}); }
    window::WindowId id_{};
};

TEST_F(ClassicShell, TheIdleStepSettlesTheActiveTabsPages) {
    with_window(long_markdown(120), [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        tab.view().set_layout_mode(tab.engine().document(), LayoutMode::Classic);
        tab.view().settle(tab.engine().document());
        // Guards the premise: the document must be long enough that settling leaves pages over for
        // the idle step, or the loop below would prove nothing.
        ASSERT_FALSE(tab.view().classic().exact);
        Instant now = loop.now();
        // Within 120 ms of an edit nothing is paginated.
        tab.followup_deadline = now + std::chrono::milliseconds(120);
        // The number of checkpoints stands for pagination progress; it must not grow while the
        // deadline lies ahead.
        const auto before = tab.view().classic().checkpoints.size();
        tick_window(w, now);
        EXPECT_EQ(tab.view().classic().checkpoints.size(), before);
        std::size_t ticks = 0, redraws = 0;
        do {
            // The first step of 200 ms already passes the 120 ms deadline, so each tick in this
            // loop is allowed to paginate.
            now += std::chrono::milliseconds(200);
            // Clears the previous request, so that the count below sees only what this tick asked
            // for. Otherwise one early request would be counted again on later ticks.
            w.redraw_answered();
            tick_window(w, now);
            redraws += w.redraw_requested();
            // The cap turns pagination that never finishes into a failed expectation below instead
            // of an endless test.
            ++ticks;
        } while (!tab.view().classic().exact && ticks < 10000);
        EXPECT_TRUE(tab.view().classic().exact);
        EXPECT_GT(ticks, 3u) << "in small steps";
        EXPECT_LT(redraws, ticks) << "a frame only when what is drawn changed";
        EXPECT_TRUE(tab.view().pagination_matches_exact(tab.engine().document()));
    });
}

TEST_F(ClassicShell, SetPaperSizeSwitchesTheViewAndThePreference) {
    with_window(long_markdown(30), [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        tab.view().set_layout_mode(tab.engine().document(), LayoutMode::Classic);
        tab.view().settle(tab.engine().document());
        ASSERT_EQ(tab.view().scroll(), 0);
        // `true` selects Letter. The view changes during this call; the preference follows once
        // the queued action is processed.
        execute_ui_action(app, w, one(UiAction{UiAction::SetPaperSize{true}}), loop.now());
        EXPECT_EQ(tab.view().classic().page.paper, pagination::PaperSize::Letter);
        EXPECT_EQ(tab.view().scroll(), 0) << "a view at the top stays at the top";
        process_window_actions(app, loop, id_);
        // An ASSERT, since the next line dereferences the optional.
        ASSERT_TRUE(app.preferences);
        EXPECT_EQ(app.preferences->paper_size, PaperSize::Letter);
        // The same paper again changes nothing and queues nothing.
        execute_ui_action(app, w, one(UiAction{UiAction::SetPaperSize{true}}), loop.now());
        // The earlier processing emptied the queue, so an entry here could only come from the
        // repeated action.
        EXPECT_TRUE(w.actions.pending().empty());
    });
}

TEST_F(ClassicShell, AHorizontalWheelPansAPageWiderThanTheWindow) {
    with_window(long_markdown(5), [&](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        tab.view().set_layout_mode(doc, LayoutMode::Classic);
        Rect narrow = tab.view().viewport();
        // Leaves the viewport narrower than the page, which gives the pan room to move.
        narrow.width = 300;
        tab.view().set_geometry(doc, narrow, tab.view().dpr());
        tab.view().settle(doc);
        ASSERT_EQ(tab.view().classic().pan, 0);
        // One wheel step pans 36, so two give 72.
        handle_mouse_wheel(w, 2, 0, false, loop.now());
        EXPECT_EQ(tab.view().classic().pan, 72) << "two steps to the right";
        // Added to the pan, a NaN would stick: later sums would stay NaN as well.
        handle_mouse_wheel(w, std::nan(""), 0, false, loop.now());
        EXPECT_EQ(tab.view().classic().pan, 72) << "not a number is ignored";
        // Ten steps back would be 72 - 360 = -288; the pan stops at 0, the page's left edge.
        handle_mouse_wheel(w, -10, 0, false, loop.now());
        EXPECT_EQ(tab.view().classic().pan, 0);
        // The same with the drawer taking the right of a wider window.
        Rect wide = tab.view().viewport();
        // With the 264 inset, 600 leaves 336 for the page, still too narrow for it, so panning
        // must work here too.
        wide.width = 600;
        tab.view().set_geometry(doc, wide, tab.view().dpr());
        tab.view().set_side_inset(doc, 264);
        tab.view().settle(doc);
        // Taken while the pan is 0, so the check below shows the content moving left by exactly
        // the panned distance.
        const float x = tab.view().content_x();
        handle_mouse_wheel(w, 1, 0, false, loop.now());
        EXPECT_EQ(tab.view().classic().pan, 36);
        EXPECT_FLOAT_EQ(tab.view().content_x(), x - 36);
    });
}

}  // namespace
}  // namespace morv
