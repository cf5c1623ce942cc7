// Tabs of a window: the list the interface shows, switching, reordering, appending, removing,
// and moving a tab into a window of its own or into another window; and the window order.
#include <algorithm>

#include "app/shell/editor_app.hpp"

namespace morv {

// Keeps a window's tab vector and its active_tab index in step while tabs are listed, switched,
// moved and removed, and works out window orders. An edit that shifts tabs shifts active_tab with
// it, so the same tab stays active unless the active one itself goes or another is chosen. A
// change of active tab ends in show_active; other edits just ask for a redraw. Moving a tab
// between windows builds on remove_tab and switch_tab, and looks windows up again by id once the
// window map has changed.
std::vector<TabItem> tab_items(const std::vector<EditorTab>& tabs, std::size_t active) {
    std::vector<TabItem> out;
    out.reserve(tabs.size());
    for (std::size_t i = 0; i < tabs.size(); ++i)
        out.push_back(TabItem{display_name_for_path(tabs[i].path), tabs[i].engine.is_dirty(), i == active});
    return out;
}

namespace {

// What every change of the active tab ends with.
void show_active(EditorWindow& window, Instant now) {
    sync_window_title(window, now);
    // Restarting the blink with the caret visible gives the newly shown tab a full CARET_BLINK
    // before it first hides.
    window.caret_visible = true;
    window.caret_blink_at = now + CARET_BLINK;
    window.ime_area_dirty = true;
    request_window_redraw(window);
}

}  // namespace

void switch_tab(EditorWindow& window, std::size_t index, Instant now) {
    if (index >= window.tabs.size() || index == window.active_tab)
        return;
    window.active_tab = index;
    show_active(window, now);
}

void reorder_tabs(EditorWindow& window, std::size_t from, std::size_t to) {
    const std::size_t n = window.tabs.size();
    if (from == to || from >= n || to >= n)
        return;
    EditorTab moved = std::move(window.tabs[from]);
    window.tabs.erase(window.tabs.begin() + static_cast<std::ptrdiff_t>(from));
    // `to` is the final index, counted after the erase: moving 0 to 2 in A B C D gives B C A D.
    // With B active, active_tab goes from 1 to 0.
    window.tabs.insert(window.tabs.begin() + static_cast<std::ptrdiff_t>(to), std::move(moved));
    std::size_t& active = window.active_tab;
    if (active == from)
        active = to;
    else if (from < active && active <= to)
        --active;
    else if (to <= active && active < from)
        ++active;
    request_window_redraw(window);
}

void append_tab(EditorWindow& window, EditorTab tab, Instant now) {
    window.tabs.push_back(std::move(tab));
    switch_tab(window, window.tabs.size() - 1, now);
}

std::optional<EditorTab> remove_tab(EditorWindow& window, std::size_t index, Instant now) {
    // The last tab is refused, so a window is never emptied here; merge_tab handles that case
    // itself.
    if (window.tabs.size() < 2 || index >= window.tabs.size())
        return std::nullopt;
    const bool was_active = index == window.active_tab;
    EditorTab removed = std::move(window.tabs[index]);
    window.tabs.erase(window.tabs.begin() + static_cast<std::ptrdiff_t>(index));
    if (was_active) {
        // The tab after the removed one slides into its index and becomes active; at the end the
        // left neighbour does. Removing 2 of three tabs gives min(1, 2) = 1. switch_tab would
        // return early when the index is unchanged, so show_active is called directly.
        window.active_tab = std::min(window.tabs.size() - 1, index);
        show_active(window, now);
    } else {
        if (index < window.active_tab)
            --window.active_tab;
        request_window_redraw(window);
    }
    return removed;
}

Result<void> detach_tab_to_new_window(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t index,
                                      std::optional<window::PhysicalPosition> position) {
    EditorWindow* source = app.find(id);
    if (!source || source->tabs.size() < 2 || index >= source->tabs.size())
        return {};
    // The native window comes first, so a failure leaves the tab in its source window.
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
    if (!source || !target || source_id == target_id || index >= source->tabs.size())
        return;
    std::optional<EditorTab> tab;
    bool dissolved = false;
    if (source->tabs.size() == 1) {
        // The window goes with its last tab.
        tab = std::move(source->tabs[0]);
        // The handle is copied out because the erase destroys the EditorWindow that holds it, and
        // close() still needs it.
        window::Window os_window = source->window;
        app.windows.erase(source_id);
        std::erase(app.window_order, source_id);
        os_window.close();
        dissolved = true;
        target = app.find(target_id);
    } else {
        tab = remove_tab(*source, index, loop.now());
    }
    // An insert position past the end appends.
    const std::size_t at = std::min(insert, target->tabs.size());
    target->tabs.insert(target->tabs.begin() + static_cast<std::ptrdiff_t>(at), std::move(*tab));
    // Besides following the old active tab, this keeps active_tab different from `at`, without
    // which switch_tab would return early. With active_tab 1 and `at` 1 it becomes 2, then
    // switches to 1.
    if (target->active_tab >= at)
        ++target->active_tab;
    switch_tab(*target, at, loop.now());
    bump_window_mru(app, target_id);
    if (!dissolved)
        refresh_window(app, loop, source_id);
    refresh_window(app, loop, target_id);
}

std::vector<WindowId> front_to_back(std::span<const WindowFacts> windows) {
    std::vector<const WindowFacts*> order;
    // Reversed input plus a stable sort puts the later window first on a full tie.
    for (auto it = windows.rbegin(); it != windows.rend(); ++it)
        order.push_back(&*it);
    std::stable_sort(order.begin(), order.end(), [](const WindowFacts* a, const WindowFacts* b) {
        // Windows without a stack position sort behind those with one, latest activation first:
        // positions A 1, C 0 and unplaced B (stamp 5), D (stamp 9) give C, A, D, B.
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
    // There is no early exit, so the last match in the span wins; none is returned if nothing
    // qualifies.
    for (const WindowFacts& w : windows)
        if (w.id != closing && !w.iconified && w.on_active_desktop)
            next = w.id;
    return next;
}

}  // namespace morv
