/*
 * Paints the parts of the settings pages and pushes the hit regions that make them pressable. Row
 * pieces draw at the cursor's y if they are visible there and then advance it by a fixed height,
 * so whatever belongs to a row must be placed before its draw call. Segments, cards and buttons
 * take a rectangle instead and leave visibility and advancing to the caller. A control packs the
 * same item for its hover test and for its region, so what lights up is what a press performs.
 */
#include "app/ui/settings/rows.hpp"

#include <algorithm>

namespace morv::ui {

bool settings_hovered(const Painter& p, const SettingsItem& item) {
    return p.hovered && same_hit_target(*p.hovered, settings_target(item));
}

// Centres a 28-point control in the 56-point row: (56 - 28) / 2 = 14 above and below.
Rect settings_row_control(const SettingsCursor& c, float control) {
    return {c.x + c.width - control, c.y + 14, control, 28};
}

void draw_settings_row(SettingsCursor& c, std::string_view title, std::string_view hint, float control, bool last) {
    Painter& p = c.painter;
    if (c.visible(SETTINGS_ROW_HEIGHT)) {
        push_label_at(p, cached_label(p, title, SETTINGS_TITLE_STYLE), p.colors.ink, c.x, c.y + 10);
        push_label_at(p, draw_truncated_label(p, hint, SETTINGS_HINT_STYLE, c.width - control - 24), p.colors.muted,
                      c.x, c.y + 30);
        if (!last)
            push_fill(p, {c.x, c.y + 55, c.width, 1}, p.colors.hairline, 0);
    }
    c.y += SETTINGS_ROW_HEIGHT;
}

void draw_toggle_row(SettingsCursor& c, std::string_view title, std::string_view hint, bool on, bool last) {
    Painter& p = c.painter;
    if (c.visible(SETTINGS_ROW_HEIGHT)) {
        push_label_at(p, cached_label(p, title, SETTINGS_TITLE_STYLE), p.colors.ink, c.x, c.y + 10);
        push_label_at(p, draw_truncated_label(p, hint, SETTINGS_HINT_STYLE, c.width - 64), p.colors.muted, c.x,
                      c.y + 30);
        // The 18-point track is centred in the row, (56 - 18) / 2 = 19. The 12-point knob keeps 3
        // points from either end: it starts at 3 when off, and at 16 when on, ending at 28 of 31.
        const Rect t{c.x + c.width - 31, c.y + 19, 31, 18};
        push_fill(p, t, on ? p.colors.accent : p.colors.border, 9);
        push_fill(p, {on ? t.x + 16 : t.x + 3, c.y + 22, 12, 12}, on ? p.colors.chrome_bg : p.colors.muted, 6);
        if (!last)
            push_fill(p, {c.x, c.y + 55, c.width, 1}, p.colors.hairline, 0);
    }
    c.y += SETTINGS_ROW_HEIGHT;
}

void draw_flag_row(SettingsCursor& c, std::string_view title, std::string_view hint, PreferenceFlag flag, bool on,
                   bool last) {
    // Pushed first because draw_toggle_row moves the cursor; afterwards the region would land on
    // the next row.
    if (c.visible(SETTINGS_ROW_HEIGHT))
        push_region(c.painter, {c.x - 6, c.y, c.width + 12, SETTINGS_ROW_HEIGHT},
                    settings_target(SettingsItem::toggle(flag)));
    draw_toggle_row(c, title, hint, on, last);
}

void draw_section_heading(SettingsCursor& c, std::string_view text) {
    if (c.visible(14))
        push_label_at(c.painter, cached_label(c.painter, text, SETTINGS_HEADING_STYLE), c.painter.colors.muted, c.x,
                      c.y);
    c.y += 20;
}

void draw_option_segments(Painter& p, const Rect& r, std::span<const SegmentItem> items) {
    push_bordered_rect(p, r, p.colors.chrome_bg, p.colors.hairline, 6);
    // Items past the second are ignored.
    const std::size_t n = std::min<std::size_t>(items.size(), 2);
    // Leaves an empty bordered box and avoids dividing by zero below.
    if (n == 0)
        return;
    // Takes off the border on both sides and the gap between segments: 272 wide with two items
    // gives (272 - 2 - 1) / 2 = 134.5 each.
    const float sw = (r.width - 2 - float(n - 1)) / float(n);
    for (std::size_t i = 0; i < n; ++i) {
        const SegmentItem& item = items[i];
        const Rect s{r.x + 1 + (sw + 1) * float(i), r.y + 1, sw, r.height - 2};
        Color fill{0, 0, 0, 0}, ink = p.colors.muted;
        // Tested before hover, so the selected segment looks the same under the pointer.
        if (item.selected) {
            fill = p.colors.accent_tint;
            ink = p.colors.accent;
        } else if (settings_hovered(p, item.target)) {
            fill = p.colors.hover_fill;
            ink = p.colors.ink;
        }
        push_fill(p, s, fill, 4);
        push_label_centered(p, draw_truncated_label(p, item.label, SETTINGS_CONTROL_STYLE, sw - 6), s, ink);
        push_region(p, s, settings_target(item.target));
    }
}

void draw_theme_card(Painter& p, const Rect& r, std::string_view name, const Palette& palette, const SettingsItem& item,
                     bool selected, bool warning) {
    if (selected)
        push_bordered_rect(p, r, p.colors.accent_tint, p.colors.accent, 7);
    else
        push_bordered_rect(p, r, settings_hovered(p, item) ? p.colors.hover_fill : p.colors.chrome_bg,
                           p.colors.hairline, 7);
    // The sample strip uses the shown theme's palette, while the card around it keeps the window's
    // own colours.
    const Rect s{r.x + 6, r.y + 6, r.width - 12, 25};
    push_bordered_rect(p, s, palette.paper, palette.border, 4);
    push_label_in_row(p, cached_label(p, "Aa", SETTINGS_TITLE_STYLE), s, palette.ink, s.x + 6);
    push_fill(p, {s.x + s.width - 22, s.y + 11, 16, 3}, palette.accent, 1.5f);
    // 6 points of padding on each side, and 16 more for the warning mark: a 120-point card leaves
    // 108 for the name, or 92 with the mark.
    push_label_at(p, draw_truncated_label(p, name, SETTINGS_CONTROL_STYLE, warning ? r.width - 28 : r.width - 12),
                  p.colors.ink, s.x, r.y + 37);
    if (warning)
        push_label_at(p, cached_label(p, "!", SETTINGS_TITLE_STYLE), p.colors.danger, r.x + r.width - 15, r.y + 36);
    push_region(p, r, settings_target(item));
}

// Hover replaces only the fill, not the border. label_room is the width at which the label is cut
// and is not derived from the rectangle.
void draw_settings_button(Painter& p, const Rect& r, std::string_view label, const LabelStyle& style,
                          const SettingsItem& item, Color fill, Color border, float label_room) {
    push_bordered_rect(p, r, settings_hovered(p, item) ? p.colors.hover_fill : fill, border, 6);
    push_label_centered(p, draw_truncated_label(p, label, style, label_room), r, p.colors.ink);
    push_region(p, r, settings_target(item));
}

}  // namespace morv::ui
