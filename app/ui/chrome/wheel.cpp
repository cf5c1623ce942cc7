/*
 * Offers one wheel event to the open parts of the interface in a fixed order and reports whether
 * one of them consumed it. scroll_wheel stops at the first taker; the drawer and the tab strip
 * come last, each in a helper that returns false when the point is not its own. Popover editors
 * and row lists move by whole lines, the drawer and the strip by points. Hits are tested against
 * rects and sizes kept from earlier drawing, and bump asks the next frame to redraw.
 */
#include "app/ui/chrome/wheel.hpp"

#include <algorithm>
#include <cmath>

#include "app/ui/drawer/drawer.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/settings/settings.hpp"
#include "app/ui/topbar/topbar.hpp"

namespace morv::ui {
namespace {

// The right and bottom edges are outside: a rect at x 100 with width 240 holds 100 but not 340.
bool inside(const Rect& r, float x, float y) { return x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height; }
bool inside(const std::optional<Rect>& r, float x, float y) { return r && inside(*r, x, y); }

// Adds `delta` within [0, max]; true when the offset moved.
bool scroll_within(float& offset, float delta, float max) {
    // Content shorter than its window gives a negative max, such as 500 - 622 = -122. Raising it
    // to 0 keeps the bounds in order, which std::clamp requires.
    const float next = std::clamp(offset + delta, 0.0f, std::max(max, 0.0f));
    if (next == offset)
        return false;
    offset = next;
    return true;
}

// The math popover's whole box: its editor and its preview.
std::optional<Rect> math_box(const WidgetRects& w) {
    if (!w.math_text)
        return w.math_preview;
    if (!w.math_preview)
        return w.math_text;
    // The union also covers the gap between the two, so a wheel there does not close the popover.
    const float left = std::min(w.math_text->x, w.math_preview->x), top = std::min(w.math_text->y, w.math_preview->y);
    const float right = std::max(w.math_text->x + w.math_text->width, w.math_preview->x + w.math_preview->width);
    const float bottom = std::max(w.math_text->y + w.math_text->height, w.math_preview->y + w.math_preview->height);
    return Rect{left, top, right - left, bottom - top};
}

bool scroll_drawer(Chrome& chrome, float x, float y, float dy) {
    DrawerState& drawer = chrome.drawer;
    if (!drawer.open || !drawer.painted_view)
        return false;
    // The drawer as last painted: the window's right edge, its whole height.
    const float window_width = std::max(drawer.painted_view->window_width, 0.0f);
    const float window_height = std::max(drawer.painted_view->window_height, 0.0f);
    const float width = drawer_width(window_width);
    if (!(width > 0) || !inside(Rect{window_width - width, 0, width, window_height}, x, y))
        return false;
    if (drawer.font_list_open && inside(drawer.font_list_rect, x, y)) {
        if (scroll_within(drawer.font_list_scroll, dy, FONT_LIST_HEIGHT - drawer.font_list_rect->height))
            chrome.bump();
    } else if (drawer.theme_list_open && inside(drawer.theme_list_rect, x, y)) {
        if (scroll_within(drawer.theme_list_scroll, dy, theme_list_scroll_limit(drawer, drawer.theme_list_rect->height)))
            chrome.bump();
    } else {
        const float content = drawer.content_height[std::size_t(drawer.tab)];
        if (scroll_within(drawer.shown_scroll(), dy, content - (window_height - DRAWER_HEADER_HEIGHT)))
            chrome.bump();
    }
    // Consumed even when nothing moved, so reaching the end of a list does not start scrolling the
    // document.
    return true;
}

bool scroll_tab_strip(Chrome& chrome, float x, float y, float dx, float dy) {
    if (!chrome.header_cache || !chrome.header_cache->key.tab_strip_shown)
        return false;
    const HeaderKey& key = chrome.header_cache->key;
    // The sizes are those last built, but the offset is the live one, so several wheels between
    // two frames add up.
    const HeaderGeometry g = header_layout(key.buttons, key.tabs.size(), key.width, std::max(key.content_width, 0.0f),
                                           key.header_metric, chrome.tab_scroll);
    if (!inside(g.strip, x, y) || !(g.max_scroll > 0))
        return false;
    // The axes are not summed: dx 5 with dy 30 moves the strip by 5.
    const float delta = std::abs(dx) > 0.1f ? dx : dy;
    const float next = std::clamp(chrome.tab_scroll + delta, 0.0f, g.max_scroll);
    if (std::abs(next - chrome.tab_scroll) > 0.1f) {
        chrome.tab_scroll = next;
        chrome.bump();
    }
    return true;
}

}  // namespace

bool scroll_wheel(Chrome& chrome, std::int64_t lines, float x, float y, float dx, float dy) {
    // A NaN offset would stay NaN through every later addition, so such input must leave before it
    // touches any state.
    if (!std::isfinite(dx) || !std::isfinite(dy) || !std::isfinite(x) || !std::isfinite(y))
        return true;
    if (chrome.export_dialog)
        return true;
    if (chrome.settings) {
        scroll_settings(chrome, x, y, dy);
        return true;
    }
    DocumentPanels& panels = chrome.panels();
    if (panels.source_popover) {
        if (inside(chrome.widgets.source_text, x, y)) {
            panels.source_popover->area.scroll_lines(lines);
            chrome.bump();
        }
        return true;
    }
    if (panels.math_popover) {
        if (inside(math_box(chrome.widgets), x, y)) {
            if (inside(chrome.widgets.math_text, x, y)) {
                panels.math_popover->area.scroll_lines(lines);
                chrome.bump();
            }
            return true;
        }
        // No return here: the same wheel goes on to whatever lies below, and may reach the
        // document.
        panels.math_popover.reset();
        chrome.bump();
    }
    auto& palette = chrome.window_panels().command_palette;
    if (palette && inside(chrome.widgets.palette_box, x, y)) {
        // The window is a temporary, so the scroll lasts only because it refers to the palette's
        // own fields.
        list_scroll_by(ListWindow{palette->selected, palette->first_visible, palette->row_count, palette->visible_rows},
                       lines);
        chrome.bump();
        return true;
    }
    if (panels.block_filter && inside(chrome.widgets.filter_box, x, y)) {
        auto& filter = *panels.block_filter;
        list_scroll_by(ListWindow{filter.selected, filter.first_visible, filter.row_count, filter.visible_rows}, lines);
        chrome.bump();
        return true;
    }
    // Placed after the slash menu's test, so a wheel over that menu still scrolls it while the
    // palette is open.
    if (palette)
        return true;
    if (scroll_drawer(chrome, x, y, dy))
        return true;
    return scroll_tab_strip(chrome, x, y, dx, dy);
}

}  // namespace morv::ui
