// The drawer's frame and the change test that keeps an unchanged drawer's overlay.
#include <algorithm>
#include <cmath>

#include "app/ui/drawer/bodies.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/drawer/format_tab.hpp"

namespace morv::ui {
namespace {

// Rebuilds the drawer's overlay and hit regions when its view differs from the last one painted.
// draw_drawer makes that comparison, runs paint_drawer, and stores the measured heights and list
// rectangles back in the state. paint_drawer works from back to front: scrim, panel, clipped body,
// header, then open lists, with the body chosen by tab from DrawerBodies. If the content proves
// too short for the scroll offset, the offset is lowered and a second pass repaints from empty
// buffers.
constexpr LabelStyle TAB_STYLE{12, 570, 18};

// Equal pointers settle it without reading the text; two nulls are equal, and a null never equals
// a string, not even an empty one.
bool same_text(const std::shared_ptr<const std::string>& a, const std::shared_ptr<const std::string>& b) {
    return a == b || (a && b && *a == *b);
}

bool same_theme(const DrawerTheme& a, const DrawerTheme& b) {
    // Must come first: std::get throws when the variant holds the other alternative.
    if (a.index() != b.index())
        return false;
    if (auto* x = std::get_if<ThemeChoice>(&a))
        return *x == std::get<ThemeChoice>(b);
    const auto& x = std::get<CustomThemeRef>(a);
    const auto& y = std::get<CustomThemeRef>(b);
    return same_text(x.id, y.id) && same_text(x.name, y.name);
}

// A setting left out of this comparison could change without the drawer being repainted.
bool same_settings(const DrawerSettings& a, const DrawerSettings& b) {
    return same_theme(a.theme, b.theme) && a.font_scale == b.font_scale && a.font == b.font &&
           a.classic_page == b.classic_page && a.paper == b.paper && a.page_numbers == b.page_numbers &&
           a.focus_mode == b.focus_mode && a.spelling == b.spelling;
}

bool same_target(const std::optional<HitTarget>& a, const std::optional<HitTarget>& b) {
    if (!a || !b)
        return a.has_value() == b.has_value();
    return same_hit_target(*a, *b);
}

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

void paint_header_tabs(Painter& p, const DrawerView& v, float X, float W) {
    // The 29 is 13 on the left, two gaps of 2 and 12 on the right. A drawer 329 wide gets tabs of
    // 100 at offsets 13, 115 and 217, the last ending 12 short of the edge.
    const float t = (W - 29) / 3;
    for (std::size_t i = 0; i < DRAWER_TAB_COUNT; ++i) {
        const float x = X + 13 + float(i) * (t + 2);
        const HitTarget target = drawer_target(drawer_action::ShowTab{DrawerTab(i)});
        const bool shown = v.tab == DrawerTab(i);
        const bool hovered = same_hit_target(p.hovered, target);
        const Rect cell{x, 40, t, 37};
        push_region(p, cell, target);
        if (!shown && hovered)
            push_fill(p, {x, 42, t, 33}, p.colors.hover_fill, 5);
        const Color ink = shown ? p.colors.accent : hovered ? p.colors.ink : p.colors.muted;
        push_label_centered(p, cached_label(p, DRAWER_TAB_LABELS[i], TAB_STYLE), cell, ink);
        if (shown)
            push_fill(p, {x + 4, 75, t - 8, 2}, p.colors.accent, 1);
    }
}

}  // namespace

// Decides whether the old overlay may stay, so whatever the painting reads from the view has to be
// compared here. The outline is represented by its serial, not its entries. Both theme lists are
// known to be present, or both absent, before either is dereferenced.
bool same_drawer_view(const DrawerView& a, const DrawerView& b) {
    return a.scroll == b.scroll && a.font_list_open == b.font_list_open && a.font_list_scroll == b.font_list_scroll &&
           a.caret_in_rich_text == b.caret_in_rich_text && a.window_width == b.window_width &&
           a.window_height == b.window_height && same_settings(a.settings, b.settings) && a.colors == b.colors &&
           a.tab == b.tab && a.stats == b.stats && a.outline_serial == b.outline_serial &&
           a.current_heading == b.current_heading && a.caret == b.caret && same_target(a.hovered, b.hovered) &&
           same_target(a.pressed, b.pressed) && a.theme_list.has_value() == b.theme_list.has_value() &&
           (!a.theme_list || same_themes(*a.theme_list, *b.theme_list)) && a.theme_list_scroll == b.theme_list_scroll;
}

// Takes the scroll offsets as arguments instead of using the view's rounded ones. Non-finite or
// negative sizes and offsets count as 0, and a drawer without width paints nothing and returns the
// default result.
DrawerPaintResult paint_drawer(Painter& p, const DrawerView& v, const OutlineList& outline, float tab_scroll,
                               float font_list_scroll, float theme_list_scroll, const DrawerBodies& bodies) {
    DrawerPaintResult out;
    const float ww = std::max(finite_or_zero(v.window_width), 0.0f);
    const float wh = std::max(finite_or_zero(v.window_height), 0.0f);
    const float scroll = std::max(finite_or_zero(tab_scroll), 0.0f);
    const float W = drawer_width(ww);
    if (W <= 0)
        return out;
    const float X = ww - W;
    const float body_h = std::max(wh - DRAWER_HEADER_HEIGHT, 0.0f);

    // The scrim: below 580 points the drawer covers the document, and a press beside it closes it.
    if (ww < DRAWER_SCRIM_BELOW) {
        push_fill(p, {0, 0, X, wh}, p.colors.shadow_deep, 0);
        push_region(p, {0, 0, X, wh}, drawer_target(drawer_action::ToggleDrawer{}));
        // The shadow's box starts at the drawer's left edge and runs 24 points past the window's
        // right edge.
        if (visible(p.colors.shadow) && wh > 0)
            p.overlay.push({Prim::Shadow{X, 0, W + 24, wh, 0, 22, p.colors.shadow}});
    }
    push_fill(p, {X, 0, W, wh}, p.colors.well, 0);
    push_region(p, {X, 0, W, wh}, HitTarget::of(HitKind::Bar));

    // The body, clipped below the header; it scrolls under it.
    const std::optional<Rect> saved = p.clip;
    p.clip = Rect{X + 1, DRAWER_HEADER_HEIGHT, W - 1, body_h};
    // The first row starts at 92 less the scroll offset; the lists below repeat this start to find
    // their anchors.
    DrawerCursor cursor{p, X + 1, W - 1, 92 - scroll, DRAWER_HEADER_HEIGHT, wh};
    const auto& body = v.tab == DrawerTab::Format ? bodies.format
                       : v.tab == DrawerTab::Window ? bodies.window
                                                    : bodies.outline;
    if (body)
        body(cursor, v, outline);
    // The scroll offset cancels out, as the cursor began that much higher. A body that advances
    // the cursor by 500 gives 610 less the header height at any offset, with 18 of it as bottom
    // padding.
    out.content_height = (cursor.y + 18) - (DRAWER_HEADER_HEIGHT - scroll);
    p.clip = saved;
    const Rect viewport{X + 1, DRAWER_HEADER_HEIGHT, W - 1, body_h};
    // On a first pass the offset may still lie beyond the end, so the thumb gets a limited one.
    draw_scroll_thumb(p, viewport, out.content_height,
                      std::min(scroll, std::max(out.content_height - body_h, 0.0f)));

    // The header over the scrolled body, its three tabs, the separator and the left edge.
    push_fill(p, {X + 1, 0, W - 1, DRAWER_HEADER_HEIGHT}, p.colors.well, 0);
    push_region(p, {X + 1, 0, W - 1, DRAWER_HEADER_HEIGHT}, HitTarget::of(HitKind::Bar));
    paint_header_tabs(p, v, X, W);
    push_fill(p, {X + 1, 77, W - 1, 1}, p.colors.hairline, 0);
    push_fill(p, {X, 0, 1, wh}, p.colors.border, 0);

    // The lists open against the Window tab's drop-downs wherever those rows have scrolled.
    if (v.tab == DrawerTab::Window && (v.font_list_open || v.theme_list)) {
        // These arguments must match the cursor the body was painted with, or the lists would open
        // away from their drop-downs. The body's clip has been lifted by now, so a list can extend
        // over the header.
        const WindowTabLayout rows = window_tab_layout(X + 1, W - 1, 92 - scroll, v.settings.classic_page);
        DrawerView list_view = v;
        list_view.window_height = wh;
        // The copy carries the offsets passed in, rounded to whole points, in place of those in
        // the view.
        list_view.font_list_scroll = std::int32_t(std::lround(std::max(finite_or_zero(font_list_scroll), 0.0f)));
        list_view.theme_list_scroll = std::int32_t(std::lround(std::max(finite_or_zero(theme_list_scroll), 0.0f)));
        if (v.font_list_open)
            out.font_list = paint_font_list(p, list_view, X, W, rows.font_box);
        if (v.theme_list)
            out.theme_list = paint_theme_list(p, list_view, X, W, rows.theme_box, rows.settings_button);
    }
    return out;
}

DrawerBodies standard_drawer_bodies() {
    DrawerBodies bodies;
    bodies.window = [](DrawerCursor& c, const DrawerView& v, const OutlineList&) { paint_window_tab(c, v); };
    bodies.outline = paint_outline_tab;
    bodies.format = [](DrawerCursor& c, const DrawerView& v, const OutlineList&) {
        paint_format_tab(c, v.caret, v.settings.font, v.caret_in_rich_text);
    };
    return bodies;
}

// Returns whether anything was painted; on false, the overlay and regions from the last paint stay
// in place.
bool draw_drawer(DrawerState& s, Painter& outer, const DrawerView& view, const DrawerBodies& bodies) {
    if (s.painted_view && same_drawer_view(*s.painted_view, view))
        return false;
    DrawerView painted = view;
    const OutlineList outline = s.outline ? s.outline->second : nullptr;
    const std::size_t tab = std::size_t(view.tab);
    for (int pass = 0; pass < 2; ++pass) {
        s.overlay.clear();
        s.regions.clear();
        // Only what the view holds is drawn, so an unchanged view paints the same.
        Painter p{view.hovered, view.pressed, s.overlay, s.regions, outer.view, outer.labels, view.colors,
                  std::nullopt};
        // Repaired before painting, because a NaN offset would also slip through the comparison
        // with the limit below.
        if (!std::isfinite(s.scroll[tab]) || s.scroll[tab] < 0)
            s.scroll[tab] = 0;
        const DrawerPaintResult r =
            paint_drawer(p, view, outline, s.scroll[tab], s.font_list_scroll, s.theme_list_scroll, bodies);
        s.content_height[tab] = r.content_height;
        s.font_list_rect = r.font_list;
        s.theme_list_rect = r.theme_list;
        // The list offsets are limited only after painting, which needs no second pass because
        // paint_list has already limited the offset it drew with.
        if (r.font_list)
            s.font_list_scroll = std::min(s.font_list_scroll, std::max(FONT_LIST_HEIGHT - r.font_list->height, 0.0f));
        if (r.theme_list)
            s.theme_list_scroll = std::min(s.theme_list_scroll, theme_list_scroll_limit(s, r.theme_list->height));
        // The content height is known only once the body has run. With 900 of content and 600 of
        // room the limit is 300, so an offset of 420 is set to 300 and the loop paints again.
        const float limit = std::max(r.content_height - (view.window_height - DRAWER_HEADER_HEIGHT), 0.0f);
        if (!(s.scroll[tab] > limit))
            break;
        s.scroll[tab] = limit;
        // The painted view names the offset painted, so the next update sees no change.
        painted.scroll = std::int32_t(std::lround(limit));
        if (pass == 1)
            break;
    }
    ++s.paint_count;
    // Later updates are compared with this copy. It differs from the view passed in only when the
    // offset was lowered.
    s.painted_view = std::move(painted);
    return true;
}

}  // namespace morv::ui
