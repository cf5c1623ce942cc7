// Tabs dragged between windows: what the window system tells of each window, the front-to-back
// order, the window whose tab strip lies under the pointer, and the strip's drop marker.
#include <algorithm>
#include <cmath>

#include "app/shell/editor_app.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

constexpr float DROP_BAND = 56;  // points below a window's top that still count as its strip

bool strip_shown(const EditorWindow& w) { return w.always_show_tabs() || w.tabs.size() > 1; }

float points_per_pixel(const EditorWindow& w) {
    const double s = w.window.scale_factor();
    return float(1.0 / (s > 0 && std::isfinite(s) ? s : 1.0));
}

}  // namespace

std::vector<WindowFacts> window_facts(const EditorApp& app) {
    std::vector<WindowFacts> facts;
    for (WindowId id : app.window_order) {
        auto it = app.windows.find(id);
        if (it == app.windows.end())
            continue;
        const window::Window& os = it->second.window;
        facts.push_back(WindowFacts{id, os.stacking_position(), it->second.activation_stamp(), os.minimized(),
                                    os.on_active_desktop()});
    }
    return facts;
}

std::vector<WindowId> ordered_windows(const EditorApp& app) { return front_to_back(window_facts(app)); }

ui::HeaderGeometry window_tab_strip(const EditorWindow& w) {
    const EditorTab& tab = w.active();
    const float width = float(w.window.inner_size().width) * points_per_pixel(w);
    const float content = tab.view().viewport().width - tab.view().side_inset();
    // No leading inset: the window manager draws the title bar above the inner area.
    return ui::tab_strip_geometry(*w.chrome, width, content, 0);
}

std::optional<TabDrop> tab_drop_target(EditorApp& app, std::span<const WindowId> front_to_back, WindowId source,
                                       window::PhysicalPosition pointer) {
    for (WindowId id : front_to_back) {
        if (id == source)
            continue;
        EditorWindow* w = app.find(id);
        if (!w || !strip_shown(*w) || w->window.closed() || w->window.minimized() || !w->window.on_active_desktop())
            continue;
        // The strip lies in the inner area, below any title bar the window manager draws.
        const auto origin = w->window.inner_position();
        if (!origin)
            continue;
        const float k = points_per_pixel(*w);
        const float x = float(pointer.x - origin->x) * k;
        const float y = float(pointer.y - origin->y) * k;
        const float width = float(w->window.inner_size().width) * k;
        if (!(x >= 0 && x <= width && y >= 0 && y <= DROP_BAND))
            continue;
        return TabDrop{id, ui::tab_insertion_index(window_tab_strip(*w), w->tabs.size(), x)};
    }
    return std::nullopt;
}

std::optional<TabDrop> window_under_mouse(EditorApp& app, window::EventLoop& loop, WindowId source) {
    if (!app.find(source))
        return std::nullopt;
    const auto pointer = loop.pointer_position();
    if (!pointer)
        return std::nullopt;
    const std::vector<WindowId> order = ordered_windows(app);
    return tab_drop_target(app, order, source, *pointer);
}

void set_tab_drop_indicator(EditorApp& app, std::optional<TabDropIndicator> next) {
    if (const auto& shown = app.tab_drop_indicator(); shown && (!next || next->target != shown->target))
        if (EditorWindow* old = app.find(shown->target); old && old->chrome->set_marked_tab(std::nullopt))
            request_window_redraw(*old);
    if (next)
        if (EditorWindow* target = app.find(next->target);
            target && strip_shown(*target) && target->chrome->set_marked_tab(next->index))
            request_window_redraw(*target);
    app.record_tab_drop_indicator(next);
}

void clear_tab_drop_indicator_of(EditorApp& app, WindowId id) {
    if (const auto& shown = app.tab_drop_indicator(); shown && (shown->source == id || shown->target == id))
        set_tab_drop_indicator(app, std::nullopt);
}

}  // namespace morv
