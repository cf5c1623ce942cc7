// Tabs dragged with the pointer on the headless back end: reordering past a neighbour's centre,
// dragging out toward another window's strip with its drop marker, dropping there or elsewhere,
// and which window counts as under the pointer.
#include <gtest/gtest.h>

#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {
namespace {

using testing::ShellTest;

EditorTab tab_of(const std::string& text, const std::string& path) {
    EditorTab tab = EditorTab::create(parse_markdown(text));
    tab.bind_file(path, std::nullopt);
    return tab;
}

std::vector<std::string> names(const EditorWindow& window) {
    std::vector<std::string> out;
    for (const TabItem& item : tab_items(window.tabs.all(), window.tabs.active_index()))
        out.push_back(item.name + (item.active ? "*" : ""));
    return out;
}

class ShellTabDrag : public ShellTest {
protected:
    void with_window(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> look) {
        with_first_window(std::move(look));
    }
    static void move(EditorApp& app, window::EventLoop& loop, WindowId id, float x, float y) {
        app_window_event(app, loop, id, window::CursorMoved{x, y});
    }
    static void button(EditorApp& app, window::EventLoop& loop, WindowId id, bool pressed) {
        app_window_event(app, loop, id, window::MouseInput{window::MouseButton::Left, pressed, {}});
    }
    // A second window at `x` on the screen, holding one tab, with its strip drawn.
    static WindowId second_window(EditorApp& app, window::EventLoop& loop, WindowId first, std::int32_t x,
                                  const std::string& path) {
        append_tab(*app.find(first), tab_of("moved away\n", path), loop.now());
        const std::size_t last = app.find(first)->tabs.size() - 1;
        EXPECT_TRUE(detach_tab_to_new_window(app, loop, first, last, window::PhysicalPosition{x, 0}));
        const WindowId id = app.window_order.back();
        loop.inject(id, window::Moved{window::PhysicalPosition{x, 0}});
        app.find(id)->set_always_show_tabs(true);
        refresh_window(app, loop, id);
        return id;
    }
};

TEST_F(ShellTabDrag, ATabChangesPlacesWithTheNeighbourWhoseCentreItPasses) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId id = w.window.id();
        append_tab(w, tab_of("b\n", "/tmp/b.md"), loop.now());
        append_tab(w, tab_of("c\n", "/tmp/c.md"), loop.now());
        switch_tab(w, 0, loop.now());
        refresh_window(app, loop, id);  // the strip is drawn: presses find the tabs
        const TabId a = w.tabs[0].id();
        const ui::HeaderGeometry strip = window_tab_strip(w);
        const float c0 = ui::tab_center_x(strip, 0), c1 = ui::tab_center_x(strip, 1), c2 = ui::tab_center_x(strip, 2);
        ASSERT_LT(c0, c1);

        move(app, loop, id, c0, 20);
        button(app, loop, id, true);
        ASSERT_TRUE(w.pointer.drag && std::holds_alternative<PointerDrag::TabDrag>(w.pointer.drag->value));
        move(app, loop, id, c0 + 4, 20);  // within the slop: not even marked
        EXPECT_FALSE(w.chrome->dragged_tab());
        move(app, loop, id, c1 - 1, 20);  // not yet past the neighbour's centre
        EXPECT_EQ(names(w), (std::vector<std::string>{"a.md*", "b.md", "c.md"}));
        EXPECT_EQ(w.chrome->dragged_tab(), 0u);
        move(app, loop, id, c1 + 1, 20);
        EXPECT_EQ(names(w), (std::vector<std::string>{"b.md", "a.md*", "c.md"}));
        EXPECT_EQ(w.chrome->dragged_tab(), 1u);
        move(app, loop, id, c2 + 1, 20);
        EXPECT_EQ(names(w), (std::vector<std::string>{"b.md", "c.md", "a.md*"}));
        // Far to the left at once: still one swap per motion.
        move(app, loop, id, 0, 20);
        EXPECT_EQ(names(w), (std::vector<std::string>{"b.md", "a.md*", "c.md"}));
        button(app, loop, id, false);
        EXPECT_FALSE(w.chrome->dragged_tab());
        EXPECT_FALSE(w.actions.last<ShellAction::Tabs>());
        EXPECT_EQ(w.active().id(), a);
        EXPECT_EQ(app.windows.size(), 1u);
    });
}

TEST_F(ShellTabDrag, DraggedOverAnotherWindowsStripTheTabIsMarkedAndJoinsItOnRelease) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& first) {
        const WindowId source = first.window.id();
        first.set_always_show_tabs(true);
        const WindowId target = second_window(app, loop, source, 3000, "/tmp/t.md");
        EditorWindow& a = *app.find(source);
        append_tab(a, tab_of("dragged\n", "/tmp/d.md"), loop.now());
        refresh_window(app, loop, source);
        const TabId dragged = a.tabs[1].id();
        const ui::HeaderGeometry strip = window_tab_strip(a);
        const float width = a.active().view().viewport().width;

        // The pointer over the target's strip, right of its only tab.
        loop.set_pointer_position(window::PhysicalPosition{3000 + 400, 20});
        move(app, loop, source, ui::tab_center_x(strip, 1), 20);
        button(app, loop, source, true);
        move(app, loop, source, width + 10, 20);  // out of the source window
        ASSERT_TRUE(app.tab_drop_indicator());
        EXPECT_EQ(*app.tab_drop_indicator(), (TabDropIndicator{source, target, 1}));
        EXPECT_EQ(app.find(target)->chrome->marked_tab(), 1u);
        EXPECT_EQ(a.chrome->dragged_tab(), 1u);

        // Back inside: the marker goes.
        move(app, loop, source, ui::tab_center_x(strip, 1), 20);
        EXPECT_FALSE(app.tab_drop_indicator());
        EXPECT_FALSE(app.find(target)->chrome->marked_tab());

        // Out again, now left of the target's tab, and released.
        loop.set_pointer_position(window::PhysicalPosition{3000 + 2, 30});
        move(app, loop, source, width + 10, 20);
        EXPECT_EQ(app.tab_drop_indicator()->index, 0u);
        button(app, loop, source, false);
        EXPECT_FALSE(app.tab_drop_indicator());
        ASSERT_EQ(app.windows.size(), 2u);
        EditorWindow& joined = *app.find(target);
        EXPECT_EQ(names(joined), (std::vector<std::string>{"d.md*", "t.md"}));
        EXPECT_EQ(joined.active().id(), dragged);
        EXPECT_FALSE(joined.chrome->marked_tab());
        EXPECT_EQ(names(*app.find(source)), (std::vector<std::string>{"a.md*"}));
        EXPECT_EQ(app.active_window(), target);
    });
}

TEST_F(ShellTabDrag, AnOnlyTabJoinsAnotherWindowAtReleaseAndElsewhereStays) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& first) {
        const WindowId source = first.window.id();
        first.set_always_show_tabs(true);
        const WindowId target = second_window(app, loop, source, 3000, "/tmp/t.md");
        EditorWindow& a = *app.find(source);
        refresh_window(app, loop, source);
        const float width = a.active().view().viewport().width;
        const float c0 = ui::tab_center_x(window_tab_strip(a), 0);

        // Released over nothing: the only tab stays where it is.
        loop.set_pointer_position(window::PhysicalPosition{10000, 10000});
        move(app, loop, source, c0, 20);
        button(app, loop, source, true);
        move(app, loop, source, width + 10, 300);
        EXPECT_EQ(app.windows.size(), 2u);  // nothing happens before the release
        button(app, loop, source, false);
        EXPECT_EQ(app.windows.size(), 2u);
        EXPECT_EQ(app.find(source)->tabs.size(), 1u);

        // Released over the other window's strip: the window goes with its tab.
        loop.set_pointer_position(window::PhysicalPosition{3000 + 400, 10});
        move(app, loop, source, c0, 20);
        button(app, loop, source, true);
        move(app, loop, source, width + 10, 300);
        EXPECT_EQ(app.windows.size(), 2u);
        button(app, loop, source, false);
        EXPECT_EQ(app.windows.size(), 1u);
        EXPECT_EQ(app.window_order, std::vector<WindowId>{target});
        EXPECT_EQ(names(*app.find(target)), (std::vector<std::string>{"t.md", "a.md*"}));
    });
}

TEST_F(ShellTabDrag, TwoTabsReleasedOverNothingMakeAWindowAtThePointer) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        const WindowId source = w.window.id();
        w.set_always_show_tabs(true);
        append_tab(w, tab_of("b\n", "/tmp/b.md"), loop.now());
        refresh_window(app, loop, source);
        const float width = w.active().view().viewport().width;
        const float c1 = ui::tab_center_x(window_tab_strip(w), 1);
        loop.set_pointer_position(std::nullopt);
        move(app, loop, source, c1, 20);
        button(app, loop, source, true);
        move(app, loop, source, width + 100, 200);
        button(app, loop, source, false);
        ASSERT_EQ(app.windows.size(), 2u);
        const EditorWindow& left = *app.find(source);
        const EditorWindow& made = *app.find(app.window_order.back());
        EXPECT_EQ(names(made), (std::vector<std::string>{"b.md*"}));
        // Its corner 60 points left of and 20 above the pointer.
        const auto origin = left.window.outer_position();
        ASSERT_TRUE(origin);
        EXPECT_EQ(made.window.outer_position(),
                  (window::PhysicalPosition{origin->x + std::int32_t(width + 100 - 60), origin->y + 180}));
    });
}

TEST_F(ShellTabDrag, TheWindowUnderThePointerByStackingActivationAndVisibility) {
    with_window([&](EditorApp& app, window::EventLoop& loop, EditorWindow& first) {
        const WindowId source = first.window.id();
        append_tab(first, tab_of("x\n", "/tmp/x.md"), loop.now());
        const WindowId b = second_window(app, loop, source, 500, "/tmp/b.md");
        const WindowId c = second_window(app, loop, source, 500, "/tmp/c.md");
        const window::PhysicalPosition over_both{500 + 5, 50};
        auto target_at = [&](window::PhysicalPosition p) -> std::optional<WindowId> {
            const auto order = ordered_windows(app);
            auto drop = tab_drop_target(app, order, source, p);
            return drop ? std::optional(drop->window) : std::nullopt;
        };
        // No window manager: the newest activation is in front.
        bump_window_mru(app, b);
        EXPECT_EQ(target_at(over_both), b);
        bump_window_mru(app, c);
        EXPECT_EQ(target_at(over_both), c);
        // A stacking order outranks the activations.
        loop.set_stacking_order({source, b, c});
        EXPECT_EQ(target_at(over_both), b);
        loop.set_stacking_order({});
        // A minimised window is no target; the source never is.
        app.find(c)->window.set_minimized(true);
        EXPECT_EQ(target_at(over_both), b);
        EXPECT_EQ(tab_drop_target(app, std::vector<WindowId>{source}, source, {5, 5}), std::nullopt);
        // 56 points below the inner top is the limit.
        EXPECT_EQ(target_at({505, 56}), b);
        EXPECT_EQ(target_at({505, 57}), std::nullopt);
        EXPECT_EQ(target_at({499, 10}), std::nullopt);
        // A window whose strip is hidden (one tab, separate windows) takes no tab.
        app.find(b)->set_always_show_tabs(false);
        EXPECT_EQ(target_at(over_both), std::nullopt);
        // The index: before the first tab whose centre lies right of the pointer.
        app.find(b)->set_always_show_tabs(true);
        const ui::HeaderGeometry strip = window_tab_strip(*app.find(b));
        const float centre = ui::tab_center_x(strip, 0);
        EXPECT_EQ(tab_drop_target(app, std::vector<WindowId>{b}, source, {500 + std::int32_t(centre) - 1, 5})->index, 0u);
        EXPECT_EQ(tab_drop_target(app, std::vector<WindowId>{b}, source, {500 + std::int32_t(centre) + 1, 5})->index, 1u);
    });
}

}  // namespace
}  // namespace morv
