/*
 * Draws the drawer's controls and registers where they can be pressed. Controls that carry a
 * DrawerAction turn it into a hit target with drawer_target, compare that with the painter's
 * hovered and pressed targets to pick colours, then push the same target as their region. No
 * control keeps state between frames, so the caller passes in what is selected, on or enabled each
 * time. The last two functions are plain arithmetic: slider position to percentage, and digit
 * grouping.
 */
#include "app/ui/drawer/controls.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "base/overloaded.hpp"

namespace morv::ui {
namespace {

bool hovered_on(const Painter& p, const HitTarget& t) { return p.hovered && same_hit_target(*p.hovered, t); }
// Needs the pointer still over the control, so a press dragged off it loses the pressed look.
bool pressed_on(const Painter& p, const HitTarget& t) {
    return hovered_on(p, t) && p.pressed && same_hit_target(*p.pressed, t);
}

// Scales opacity to 45 percent and leaves the colour channels alone: alpha 255 becomes 115.
Color faded(Color c) {
    const float a = std::round(float(c.a) * 0.45f);
    return {c.r, c.g, c.b, std::uint8_t(std::min(a, 255.0f))};
}

// `from_right` runs from r's right edge to the new rectangle's left edge, so it includes `width`:
// 22 and 16 leave a margin of 6.
Rect right_of(const Rect& r, float from_right, float width) { return {r.x + r.width - from_right, r.y, width, r.height}; }

}  // namespace

Color blend(Color a, Color b, float t) { return mix(a, b, t); }

void drawer_section_heading(DrawerCursor& c, std::string_view text) {
    if (c.y + 14 > c.visible_top && c.y < c.visible_bottom)
        push_label_at(c.painter, cached_label(c.painter, text, DRAWER_HEADING_STYLE), c.painter.colors.muted,
                      c.content_left(), c.y);
    c.advance(DRAWER_HEADING_ADVANCE);
}

void drawer_toggle_row(DrawerCursor& c, std::string_view label, bool on, const DrawerAction& action) {
    // A row outside the visible band still advances the cursor, or the rows after it would move up
    // as this one scrolls away.
    if (!c.row_visible(DRAWER_ROW_HEIGHT)) {
        c.advance(DRAWER_ROW_HEIGHT);
        return;
    }
    Painter& p = c.painter;
    const Rect row{c.content_left(), c.y, c.content_width(), DRAWER_ROW_HEIGHT};
    push_label_in_row(p, cached_label(p, label, DRAWER_ROW_LABEL_STYLE), row, p.colors.muted, row.x);
    const Rect track{row.x + row.width - 31, c.y + 8, 31, 18};
    push_fill(p, track, on ? p.colors.accent : p.colors.border, 9);
    // The 12-wide knob keeps a margin of 3 in the 31-wide track at both ends: it starts at 3 when
    // off, and at 16 when on, since 16 + 12 + 3 = 31.
    push_fill(p, {track.x + (on ? 16.0f : 3.0f), c.y + 11, 12, 12}, on ? p.colors.chrome_bg : p.colors.muted, 6);
    // The whole row takes the press, not just the switch; its sides are measured from the drawer's
    // edges, not from the content's.
    push_region(p, {c.x + 10, c.y, c.width - 20, DRAWER_ROW_HEIGHT}, drawer_target(action));
    c.advance(DRAWER_ROW_HEIGHT);
}

void drawer_dropdown(Painter& p, const Rect& r, std::string_view text, const DrawerAction& action) {
    const HitTarget target = drawer_target(action);
    const bool hovered = hovered_on(p, target);
    push_bordered_rect(p, r, hovered ? p.colors.hover_fill : p.colors.chrome_bg,
                       hovered ? p.colors.border : p.colors.hairline, 6);
    // Text starts 9 in and is cut to the width less 30, so it ends at least 21 before the right
    // edge, leaving room for the chevron.
    push_label_in_row(p, draw_truncated_label(p, text, DRAWER_CONTROL_STYLE, r.width - 30), r, p.colors.ink, r.x + 9);
    draw_icon(p, Icon::ChevronDown, right_of(r, 22, 16), p.colors.muted, 13);
    push_region(p, r, target);
}

void draw_scale_slider(Painter& p, const Rect& r, std::uint16_t value, const HitTarget& target) {
    // The text shows the value as given, even outside the range; only the knob and the fill are
    // clamped.
    const auto label = cached_label(p, std::to_string(value) + "%", DRAWER_VALUE_STYLE);
    push_label_in_row(p, label, r, p.colors.accent, r.x + r.width - label->width());
    // The track stops 42 short of the right edge to leave room for the percentage, but is never
    // shorter than 20, however narrow the rectangle.
    const float t = std::max(r.width - 42, 20.0f);
    const float y = r.y + r.height / 2 - 2;
    push_fill(p, {r.x, y, t, 4}, p.colors.border, 2);
    // Clamping before the subtraction keeps the fraction between 0 and 1: 115 gives 35 / 70 = 0.5,
    // and 200 gives 1.
    const float f = float(std::clamp<std::uint16_t>(value, SCALE_MIN, SCALE_MAX) - SCALE_MIN) /
                    float(SCALE_MAX - SCALE_MIN);
    push_fill(p, {r.x, y, t * f, 4}, p.colors.accent, 2);
    // The knob keeps its look while dragged off the slider.
    const bool active = hovered_on(p, target) || (p.pressed && same_hit_target(*p.pressed, target));
    // Moving back by 6, half the knob, centres it on the end of the fill, so at either limit it
    // reaches 6 past the track.
    push_bordered_rect(p, {r.x + t * f - 6, r.y + (r.height - 12) / 2, 12, 12}, p.colors.chrome_bg,
                       active ? p.colors.accent : blend(p.colors.accent, p.colors.border, 0.4f), 6);
    push_region(p, r, target);
}

void draw_segmented_control(Painter& p, const Rect& r, std::span<const Segment> segments) {
    push_bordered_rect(p, r, p.colors.chrome_bg, p.colors.hairline, 6);
    const float n = float(segments.size());
    // Leaves before the division by n; an empty control still shows its frame.
    if (segments.empty())
        return;
    // The width loses 1 at each side for the border and 1 between neighbours: 200 wide with two
    // segments gives (200 - 2 - 1) / 2 = 98.5 each.
    const float s = (r.width - 2 - (n - 1)) / n;
    for (std::size_t i = 0; i < segments.size(); ++i) {
        const Segment& seg = segments[i];
        const Rect cell{r.x + 1 + float(i) * (s + 1), r.y + 1, s, r.height - 2};
        const HitTarget target = drawer_target(seg.action);
        const bool hovered = hovered_on(p, target);
        const bool pressed = pressed_on(p, target);
        std::optional<Color> fill;
        Color ink = p.colors.muted;
        // Pressed wins over selected, and selected over hovered, so hovering doesn't change a
        // selected segment. A resting segment gets no fill and shows the frame's background.
        if (pressed) {
            fill = p.colors.border;
            ink = seg.selected ? p.colors.accent : p.colors.ink;
        } else if (seg.selected) {
            fill = p.colors.accent_tint;
            ink = p.colors.accent;
        } else if (hovered) {
            fill = p.colors.hover_fill;
            ink = p.colors.ink;
        }
        if (fill)
            push_fill(p, cell, *fill, 4);
        std::visit(Overloaded{
                       [&](Icon icon) { draw_icon(p, icon, cell, ink, 15); },
                       [&](const std::string& text) {
                           push_label_centered(p, draw_truncated_label(p, text, DRAWER_CONTROL_STYLE, s - 4), cell,
                                               ink);
                       },
                       [](const HeadingBadge&) {},
                   },
                   seg.content);
        push_region(p, cell, target);
    }
}

// A disabled chip ignores hover and press and pushes no region, so it can't be clicked, yet it
// keeps the selected fill if it is selected.
void draw_chip(Painter& p, const Rect& r, const DrawerAction& action, bool selected, bool enabled,
               const ChipContent& content) {
    const HitTarget target = drawer_target(action);
    const bool hovered = enabled && hovered_on(p, target);
    const bool pressed = enabled && pressed_on(p, target);
    Color fill = p.colors.chrome_bg, border = p.colors.hairline;
    if (pressed) {
        fill = border = p.colors.border;
    } else if (selected) {
        fill = p.colors.accent_tint;
        border = blend(p.colors.hairline, p.colors.accent, 0.35f);
    } else if (hovered) {
        fill = p.colors.hover_fill;
        border = p.colors.border;
    }
    push_bordered_rect(p, r, fill, border, 6);

    const Color disabled = faded(p.colors.muted);
    Color c = selected ? p.colors.accent : (hovered || pressed) ? p.colors.ink : p.colors.muted;
    // Comes after the state colours so that a disabled icon or badge is faded even when selected.
    // Text picks its own colour below, where selected wins over disabled.
    if (!enabled)
        c = disabled;
    std::visit(Overloaded{
                   [&](Icon icon) { draw_icon(p, icon, r, c, 16); },
                   [&](const HeadingBadge& badge) {
                       const auto number = cached_label(p, std::to_string(badge.level), DRAWER_BADGE_STYLE);
                       // Centres the icon and the digit as one group, counted as the digit's width
                       // plus 11. In a chip 40 wide with a digit 6 wide, the group starts 11.5 in
                       // and the digit at 22.
                       const float g = r.x + (r.width - (number->width() + 11)) / 2;
                       draw_icon(p, Icon::Heading, {g - 2.5f, r.y, 16, r.height}, c, 16);
                       push_label_in_row(p, number, {r.x, r.y + 2, r.width, r.height}, c, g + 10.5f);
                   },
                   [&](const std::string& text) {
                       const Color ink = selected ? p.colors.accent : enabled ? p.colors.ink : disabled;
                       push_label_centered(p, draw_truncated_label(p, text, DRAWER_CONTROL_STYLE, r.width - 8), r,
                                           ink);
                   },
               },
               content);
    if (enabled)
        push_region(p, r, target);
}

void draw_chip_grid(DrawerCursor& c, std::size_t columns, std::span<const std::optional<Chip>> chips,
                    float cell_height) {
    // Zero columns would divide by zero below. This return and the one for no chips leave the
    // cursor where it is.
    if (columns == 0)
        return;
    std::size_t n = 0;
    while (n < chips.size() && n < CHIP_GRID_MAX && chips[n])
        ++n;
    if (n == 0)
        return;
    const float k = float(columns);
    const float a = c.content_left();
    // Columns are 3 apart, so 250 of content in five columns gives (250 - 12) / 5 = 47.6 a chip.
    const float w = (c.content_width() - (k - 1) * 3) / k;
    for (std::size_t i = 0; i < n; ++i) {
        const float column = float(i % columns), row = float(i / columns);
        const float y = c.y + row * (cell_height + 3);
        // Visibility is tested chip by chip, as a grid can be half scrolled out; the advance below
        // counts every row regardless.
        if (!(y + cell_height > c.visible_top && y < c.visible_bottom))
            continue;
        const Chip& chip = *chips[i];
        draw_chip(c.painter, {a + column * (w + 3), y, w, cell_height}, chip.action, chip.selected, chip.enabled,
                  chip.content);
    }
    // Rounds up to whole rows: five chips in three columns make (5 + 2) / 3 = 2 rows, so the
    // cursor moves by two cell heights and one gap of 3.
    const float rows = float((n + columns - 1) / columns);
    c.advance(rows * cell_height + (rows - 1) * 3);
}

// `a` is the left edge and `b` the width. The row is placed at `y`, not at the cursor's own
// position, and doesn't advance it; the caller keeps track of the card's height.
void format_card_title(DrawerCursor& c, float a, float b, const CardColors& colors, float y, Icon icon,
                       std::string_view title, std::optional<std::string_view> detail) {
    if (y + 27 <= c.visible_top || y >= c.visible_bottom)
        return;
    Painter& p = c.painter;
    const Rect row{a, y, b, 27};
    draw_icon(p, icon, {a - 1, y, 18, 27}, colors.accent, 17);
    const auto title_label = cached_label(p, title, DRAWER_CARD_TITLE_STYLE);
    push_label_in_row(p, title_label, row, colors.title, a + 23);
    if (!detail)
        return;
    // The detail gets what the title leaves after the 23 before it and a gap of 8. A long title
    // could make that negative, hence the floor of 0.
    const auto label =
        draw_truncated_label(p, *detail, DRAWER_DETAIL_STYLE, std::max(b - 23 - title_label->width() - 8, 0.0f));
    push_label_in_row(p, label, row, p.colors.muted, a + b - label->width());
}

// Placed by `y` like the title row, leaving the cursor alone.
void format_card_button(DrawerCursor& c, float a, float b, const CardColors&, float y, const DrawerAction& action,
                        Icon icon, std::string_view label, bool danger) {
    if (y + 28 <= c.visible_top || y >= c.visible_bottom)
        return;
    Painter& p = c.painter;
    const Rect r{a, y, b, 28};
    const HitTarget target = drawer_target(action);
    const bool hovered = hovered_on(p, target), pressed = pressed_on(p, target);
    push_bordered_rect(p, r, pressed ? p.colors.border : hovered ? p.colors.hover_fill : p.colors.chrome_bg,
                       pressed || hovered ? p.colors.border : p.colors.hairline, 6);
    const auto text = cached_label(p, label, DRAWER_CONTROL_STYLE);
    // Centres icon and text together, with 20 reserved for the icon: a width of 200 and a text of
    // 60 put the icon's column at 60 and the text at 80, leaving 60 free on both sides.
    const float s = a + (b - text->width() - 20) / 2;
    draw_icon(p, icon, {s - 1, y, 16, 28}, danger ? p.colors.danger : p.colors.muted, 15);
    push_label_in_row(p, text, r, danger ? p.colors.danger : p.colors.ink, s + 20);
    push_region(p, r, target);
}

std::uint16_t scale_value_at(float x, float left, float width) {
    float f = 0;
    // Pointers beyond either end clamp to that end, so a drag may leave the slider.
    if (width > 0 && std::isfinite(width))
        f = std::clamp((x - left) / width, 0.0f, 1.0f);
    // A NaN pointer position passes through the clamp unchanged; it becomes 0 here, before lround
    // sees it.
    if (!std::isfinite(f))
        f = 0;
    const float value = float(SCALE_MIN) + float(SCALE_MAX - SCALE_MIN) * f;
    // A fraction of 0.33 gives 103.1, then 20.62, which rounds to 21 and so to 105. Both limits
    // are multiples of 5, so rounding can't leave the range.
    return std::uint16_t(std::lround(value / 5) * 5);
}

std::string format_grouped_count(std::uint64_t count) {
    const std::string digits = std::to_string(count);
    std::string out;
    out.reserve(digits.size() + digits.size() / 3);
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // Counts the digits from this one to the end. In 1234567 a comma goes in where 6 and 3
        // remain; the test on i keeps 123456 from starting with one.
        const std::size_t following = digits.size() - i;
        if (i > 0 && following % 3 == 0)
            out += ',';
        out += digits[i];
    }
    return out;
}

}  // namespace morv::ui
