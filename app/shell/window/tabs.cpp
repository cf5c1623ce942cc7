// Tabs of a window: the list the interface shows, switching, reordering, appending, removing,
// and moving a tab into a window of its own or into another window; and the window order.
#include <algorithm>

#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

std::vector<TabItem> tab_items(const std::vector<EditorTab>& tabs, std::size_t active) {
    std::vector<TabItem> out;
    out.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i)
        out.push_back(TabItem{display_name_for_path(tabs[i].path()), tabs[i].engine().is_dirty(), i == active});
    return out;
}

namespace {

// The window's side of a change of its active tab.
class WindowSwitch final : public TabSwitch {
public:
    // One object serves one switch: leave stores the outgoing view's presentation in it and enter
    // applies that to the incoming view, so both calls must reach the same instance.
    WindowSwitch(EditorWindow& window, Instant now) : window_(window), now_(now) {}

    void leave(EditorTab& tab) override {
        end_pointer_drags(window_);
        window_.pointer.last_click.reset();
        window_.pointer.last_chrome_press.reset();
        window_.commit_echo.forget();
        // This works on window.active(), so it has to run while the strip's index still names the
        // outgoing tab; after the index moved, the incoming tab's composition would be the one
        // ended.
        end_ime_composition(window_, now_);
        window_.forget_ime_area();
        tab.engine().seal_undo();
        tab.typing_deadline.reset();
        presentation_ = ViewPresentation::of(tab.view());
        if (window_.chrome)
            tab.ui_state = window_.chrome->park_panels();
    }

    void enter(EditorTab& tab) override {
        if (presentation_)
            presentation_->apply(tab.view(), tab.engine().document());
        // The exchange leaves the tab with empty panels: while a tab is active the chrome holds
        // its interface state, and leave brings it back through park_panels.
        if (window_.chrome)
            window_.chrome->take_panels(std::exchange(tab.ui_state, ui::DocumentPanels{}), tab.engine().document());
        // The export card shows this tab's export notice.
        if (window_.chrome) {
            // Stays empty for a tab without a notice, so the card of the tab just left is replaced
            // by none instead of lingering. The comparison below skips the call when the chrome
            // already shows the same card.
            std::optional<ui::ExportProgress> card;
            if (tab.notice)
                card = ui::ExportProgress{tab.notice->title, tab.notice->detail, 0, tab.notice->busy, tab.exports.kind()};
            if (card != window_.chrome->export_progress())
                window_.chrome->set_export_progress(tab.notice && tab.notice->busy, std::move(card));
        }
        sync_conflict_flag(window_);
        show_active(window_, now_);
    }

private:
    EditorWindow& window_;
    Instant now_;
    // The outgoing view carries how the window shows documents to the incoming one.
    std::optional<ViewPresentation> presentation_;
};

}  // namespace

void end_ime_composition(EditorWindow& window, Instant now) {
    // Read before the unmark command runs, because the redraw at the end depends on whether there
    // was marked text to begin with. The input method is reset even when there was none.
    const bool marked = window.active().engine().marked().has_value();
    if (marked)
        apply_edit_command(window, EditCommand::UnmarkText{}, false, false, now, DispatchMode::Plain);
    if (window.interactive() && !window.ime_disabled())
        window.window.reset_ime();
    if (marked)
        request_window_redraw(window);
}

void show_active(EditorWindow& window, Instant now) {
    sync_window_title(window, now);
    window.restart_caret(now);
    window.mark_ime_area_stale();
    request_window_redraw(window);
}

void switch_tab(EditorWindow& window, std::size_t index, Instant now) {
    WindowSwitch with(window, now);
    // A stale index or the tab already active makes activate return false before either half of
    // the switch runs, so such a call does not even request a redraw.
    window.tabs.activate(index, with);
}

void reorder_tabs(EditorWindow& window, std::size_t from, std::size_t to) {
    if (window.tabs.reorder(from, to))
        request_window_redraw(window);
}

void append_tab(EditorWindow& window, EditorTab tab, Instant now) {
    // Insert never activates, so the switch follows as a step of its own. With three tabs the new
    // one lands at 3, which is the index switched to.
    const std::size_t at = window.tabs.insert(window.tabs.size(), std::move(tab));
    switch_tab(window, at, now);
}

std::optional<EditorTab> remove_tab(EditorWindow& window, std::size_t index, Instant now) {
    WindowSwitch with(window, now);
    std::optional<EditorTab> removed = window.tabs.remove(index, with);
    // Needed for an inactive tab too: its removal runs no enter, so nothing else here would redraw
    // the shorter strip.
    if (removed)
        request_window_redraw(window);
    return removed;
}

std::vector<EditorTab> release_tabs(EditorWindow& window, Instant now) {
    WindowSwitch with(window, now);
    return window.tabs.release(with);
}

Result<void> detach_tab_to_new_window(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t index,
                                      std::optional<window::PhysicalPosition> position) {
    EditorWindow* source = app.find(id);
    // An unknown window, a stale index and a lone tab all count as success with nothing done; a
    // lone tab already has a window of its own.
    if (!source || source->tabs.size() < 2 || index >= source->tabs.size())
        return {};
    // The native window is made before the tab is taken out, so a failure returns with the source
    // window's tabs untouched.
    auto native = create_native_window(app, loop, std::nullopt, position, std::nullopt);
    if (!native)
        return std::unexpected(native.error());
    source = app.find(id);  // creating a window may have moved the map's entries
    std::optional<EditorTab> tab = remove_tab(*source, index, loop.now());
    std::vector<EditorTab> tabs;
    tabs.push_back(std::move(*tab));
    const WindowId created = create_editor_window(app, loop, std::move(*native), std::move(tabs), 0, std::nullopt);
    refresh_window(app, loop, id);
    refresh_window(app, loop, created);
    return {};
}

void merge_tab(EditorApp& app, window::EventLoop& loop, WindowId source_id, std::size_t index, WindowId target_id,
               std::size_t insert) {
    EditorWindow* source = app.find(source_id);
    EditorWindow* target = app.find(target_id);
    // Merging into the same window is refused here, since the one-tab branch below would take
    // apart the very window meant to receive the tab.
    if (!source || !target || source_id == target_id || index >= source->tabs.size())
        return;
    std::optional<EditorTab> tab;
    bool dissolved = false;
    // With one tab the index can only be 0, which is why front() is the right one. remove_tab
    // would refuse here, as a strip does not give up its last tab.
    if (source->tabs.size() == 1) {
        // The window goes with its last tab, which takes its interface state along.
        tab = std::move(take_window_tabs(app, source_id, loop.now()).front());
        dissolved = true;
        // Taking the source window apart unregisters it from the application, so the target is
        // looked up again instead of trusting the pointer found earlier.
        target = app.find(target_id);
    } else {
        tab = remove_tab(*source, index, loop.now());
    }
    // The settings come from the target window, so a tab from a window with another theme matches
    // its new neighbours before it is shown.
    apply_window_view_settings(app, *target, *tab);
    // The strip clamps `insert` to its size and returns the place used: asking for 5 in a strip of
    // two gives 2, and that is the index to activate.
    const std::size_t at = target->tabs.insert(insert, std::move(*tab));
    switch_tab(*target, at, loop.now());
    bump_window_mru(app, target_id);
    if (!dissolved)
        refresh_window(app, loop, source_id);
    refresh_window(app, loop, target_id);
}

std::vector<WindowId> front_to_back(std::span<const WindowFacts> windows) {
    std::vector<const WindowFacts*> order;
    // Filled newest first so that the stable sort keeps this order for full ties. Windows A, B, C
    // created in that order, without stacking positions and with stamps 1, 3, 3, come out as C, B,
    // A.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        order.push_back(&*it);
    std::stable_sort(order.begin(), order.end(), [](const WindowFacts* a, const WindowFacts* b) {
        // A missing position becomes the largest value, which puts such windows behind those the
        // window system has placed.
        const std::size_t pa = a->stack_position.value_or(SIZE_MAX), pb = b->stack_position.value_or(SIZE_MAX);
        if (pa != pb)
            return pa < pb;
        return a->activation_stamp > b->activation_stamp;
    });
    std::vector<WindowId> out;
    for (const WindowFacts* w : order)
        out.push_back(w->id);
    return out;
}

std::optional<WindowId> next_window_on_active_space(std::span<const WindowFacts> windows, WindowId closing) {
    std::optional<WindowId> next;
    // There is no early exit, so the last match wins: for windows 1, 2, 3 with 3 closing and 2
    // minimised, the result is 1.
    for (const WindowFacts& w : windows)
        if (w.id != closing && !w.iconified && w.on_active_desktop)
            next = w.id;
    return next;
}

}  // namespace morv
