// The floating font and theme lists of the Window tab's drop-downs. They paint after the rest of
// the drawer, so they lie above its body and header, and report their panels for the wheel and
// for closing on a press outside.
#include <algorithm>
#include <array>
#include <cmath>
#include <string>

#include "app/commands/command.hpp"
#include "app/custom_themes/theme_template.hpp"
#include "app/ui/drawer/bodies.hpp"
#include "view/theme.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;

// Draws two drop-down lists from plain view data and returns the rectangle each one took. The
// list's full height is worked out first, then place_drawer_list fits it to the window and the
// anchor, and paint_list supplies the panel, clip, scroll offset and thumb. The callback passed to
// paint_list walks the rows through ListRows, whose y is the shared running position; a row must
// advance y even when it isn't drawn, or the rows after it shift. Theme rows carry a running index
// as their click target, so row order decides which theme a click picks.
constexpr float LIST_TOP_LIMIT = 82, LIST_BOTTOM_GAP = 8, HEADER_ROW = 22, ITEM_ROW = 26, INSET = 4;
constexpr float SETTINGS_GAP = 6;
constexpr float FONT_LIST_CONTENT = 3 * HEADER_ROW + FONT_CHOICE_COUNT * ITEM_ROW;
constexpr LabelStyle LIST_HEADER_STYLE{10, 690, 16};
constexpr LabelStyle FONT_NOTE_STYLE{11, 450, 17};
constexpr LabelStyle THEME_NAME_STYLE{11, 525, 17};
constexpr LabelStyle HINT_STYLE{11, 450, 17};

struct FontFamily {
    std::string_view name;
    std::size_t first, count;
};
// Each family is a run of consecutive FontChoice values, so the order here must follow that enum:
// Serif starts at 4 and covers 4 to 7. The runs add up to 11 rows, which is what FONT_LIST_CONTENT
// has to allow for.
constexpr std::array<FontFamily, 3> FONT_FAMILIES{{{"Sans", 0, 4}, {"Serif", 4, 4}, {"Mono", 8, 3}}};
// The fonts the system would supply on the platform the program was designed for; the others
// are bundled.
bool system_font(FontChoice f) {
    return f == FontChoice::HelveticaNeue || f == FontChoice::Georgia || f == FontChoice::TimesNewRoman;
}

// Changes ASCII a to z only; other bytes, among them those of multi-byte UTF-8 letters, pass
// through as they are.
std::string upper(std::string_view text) {
    std::string out(text);
    for (char& ch : out)
        if (ch >= 'a' && ch <= 'z')
            ch = char(ch - 'a' + 'A');
    return out;
}

// Rows of a list inside its inner area, from the top of the first row down.
struct ListRows {
    Painter& p;
    Rect panel, inner;
    float y;

    bool overlaps(float h) const {
        // The comparison is strict, so a row that merely touches the edge of the inner area counts
        // as outside.
        return std::min(y + h, inner.y + inner.height) > std::max(y, inner.y);
    }
    void header(std::string_view name) {
        if (overlaps(HEADER_ROW))
            push_label_in_row(p, cached_label(p, upper(name), LIST_HEADER_STYLE), {panel.x, y, panel.width, HEADER_ROW},
                              p.colors.muted, panel.x + 10);
        // A header moves y itself, while item leaves that to its caller, which still needs
        // item_rect at the same y.
        y += HEADER_ROW;
    }
    // The row's fill; whether it is to be drawn at all.
    bool item(const HitTarget& target, bool current) {
        // A row scrolled out of the inner area gets neither a fill nor a hit region.
        if (!overlaps(ITEM_ROW))
            return false;
        const Rect row = item_rect();
        const bool hovered = p.hovered && same_hit_target(*p.hovered, target);
        // The pressed fill needs the pointer still on the row. It outranks the current row's tint,
        // which in turn outranks the hover fill.
        if (hovered && p.pressed && same_hit_target(*p.pressed, target))
            push_fill(p, row, p.colors.border, 5);
        else if (current)
            push_fill(p, row, p.colors.accent_tint, 5);
        else if (hovered)
            push_fill(p, row, p.colors.hover_fill, 5);
        push_region(p, row, target);
        return true;
    }
    Rect item_rect() const { return {inner.x, y, inner.width, ITEM_ROW}; }
};

// The panel, its inner area clipped while `rows` draw, and the scroll thumb over it.
template <typename Rows>
Rect paint_list(Painter& p, const Rect& panel, float wanted, float content, float scroll, Rows&& rows) {
    push_panel(p, panel, 9);
    const Rect inner{panel.x + INSET, panel.y + INSET, std::max(panel.width - 2 * INSET, 0.0f),
                     std::max(panel.height - 2 * INSET, 0.0f)};
    // A non-finite or negative offset becomes 0, and the upper end is the part of the full height
    // that the panel can't show. With 438 wanted and a panel of 334, the offset stops at 104; a
    // panel taller than wanted doesn't scroll.
    const float s = std::min(std::max(std::isfinite(scroll) ? scroll : 0.0f, 0.0f),
                             std::max(wanted - panel.height, 0.0f));
    const std::optional<Rect> saved = p.clip;
    p.clip = clip_rect(inner, saved);
    if (p.clip) {
        // Starting the rows s above the inner top is the whole of the scrolling; the clip cuts off
        // what sticks out.
        ListRows list{p, panel, inner, inner.y - s};
        rows(list);
    }
    // Restored before the thumb is drawn, so the rows' clip does not apply to the thumb or to
    // later painting.
    p.clip = saved;
    draw_scroll_thumb(p, inner, content, s);
    return panel;
}

struct Swatch {
    Color paper, accent;
    std::optional<Color> split;  // the System row's dark half
};

// Colors come from each theme's own base palette rather than the painter's, so a swatch looks the
// same whichever theme is active. The return after the switch covers a value outside the enum.
Swatch builtin_swatch(ThemeChoice choice) {
    const Palette light = base_palette(Theme::PaperLight);
    switch (choice) {
    case ThemeChoice::System: return {light.paper, light.accent, base_palette(Theme::QuietDark).paper};
    case ThemeChoice::PaperLight: return {light.paper, light.accent, std::nullopt};
    case ThemeChoice::WarmSepia: {
        const Palette p = base_palette(Theme::WarmSepia);
        return {p.paper, p.accent, std::nullopt};
    }
    case ThemeChoice::QuietDark: {
        const Palette p = base_palette(Theme::QuietDark);
        return {p.paper, p.accent, std::nullopt};
    }
    }
    return {light.paper, light.accent, std::nullopt};
}

// The index is the row's place in the whole list, counted across all three groups, and becomes the
// ChooseTheme payload. Selection shows as accent ink and a check mark, so item is told the row is
// not current and adds no tint.
void theme_row(ListRows& rows, std::size_t index, std::string_view name, const Swatch& swatch, bool selected) {
    Painter& p = rows.p;
    if (rows.item(drawer_target(A::ChooseTheme{index}), false)) {
        const Rect row = rows.item_rect();
        const Rect s{row.x + 8, row.y + 6, 14, 14};
        push_bordered_rect(p, s, swatch.paper, p.colors.border, 4);
        if (swatch.split)
            push_fill(p, {s.x + 7, row.y + 7, 6, 12}, *swatch.split, 2);
        // Drawn after the split so that the dot lies over both halves. Its 5-point square starts
        // 4.5 into the 14-point swatch, which centers it.
        push_fill(p, {s.x + 4.5f, row.y + 10.5f, 5, 5}, swatch.accent, 2.5f);
        push_label_in_row(p, draw_truncated_label(p, name, THEME_NAME_STYLE, row.width - 40), row,
                          selected ? p.colors.accent : p.colors.ink, row.x + 30);
        if (selected)
            draw_icon(p, Icon::Check, {row.x + row.width - 22, row.y, 16, ITEM_ROW}, p.colors.accent, 12);
    }
    rows.y += ITEM_ROW;
}

}  // namespace

// The 9 stands for the built-in and starter rows. With no custom theme the hint takes one row, so
// zero and one theme both give 10 rows: 10 * 26 + 66 + 8 = 334. Five themes give 14 rows and 438.
// theme_list_scroll_limit repeats this sum and must change with it.
float theme_list_wanted_height(std::size_t custom_count) {
    const std::size_t rows = custom_count < 2 ? 10 : custom_count + 9;
    return float(rows) * ITEM_ROW + 3 * HEADER_ROW + 2 * INSET;
}

// Opens the list 4 points under the anchor a, and slides it up, over the anchor if need be, when
// it would pass the bottom gap. For example, H 800, an anchor ending at 230 and 334 wanted give t
// 234 and an end at 568. If b spans 550 to 580, that end falls in its zone of 544 to 586, so h
// grows to 352 and the list ends at 586.
Rect place_drawer_list(float drawer_x, float drawer_width, float H, const Rect& a, float wanted,
                       const std::optional<Rect>& b) {
    float h = std::min(wanted, std::max(H - LIST_BOTTOM_GAP - LIST_TOP_LIMIT, 0.0f));
    float t = std::max(a.y + a.height + 4, LIST_TOP_LIMIT);
    t = std::min(t, std::max(H - LIST_BOTTOM_GAP - h, LIST_TOP_LIMIT));
    // Rather than cut across the Settings button, the list ends just below it.
    if (b && t + h > b->y - SETTINGS_GAP && t + h < b->y + b->height + SETTINGS_GAP)
        h = std::max(h, std::min(b->y + b->height + SETTINGS_GAP - t, H - LIST_BOTTOM_GAP - t));
    return {drawer_x + 15, t, std::max(drawer_width - 30, 0.0f), h};
}

Rect paint_font_list(Painter& p, const DrawerView& v, float X, float W, const Rect& anchor) {
    // No button is passed, so the font list is never stretched as the theme list can be.
    const Rect panel = place_drawer_list(X, W, v.window_height, anchor, FONT_LIST_HEIGHT, std::nullopt);
    return paint_list(p, panel, FONT_LIST_HEIGHT, FONT_LIST_CONTENT, float(v.font_list_scroll), [&](ListRows& rows) {
        for (const FontFamily& family : FONT_FAMILIES) {
            rows.header(family.name);
            for (std::size_t i = family.first; i < family.first + family.count; ++i) {
                const FontChoice font = FontChoice(i);
                const bool current = v.settings.font == font;
                if (rows.item(drawer_target(A::ChooseFont{font}), current)) {
                    const Rect row = rows.item_rect();
                    // The font's index doubles as the face of its label, so each name is drawn in
                    // its own font.
                    const LabelStyle name_style{13, 450, 19, std::uint8_t(i)};
                    push_label_in_row(p, cached_label(p, font_display_name(font), name_style), row,
                                      current ? p.colors.accent : p.colors.ink, row.x + 8);
                    const auto note = cached_label(p, system_font(font) ? "System" : "Bundled", FONT_NOTE_STYLE);
                    // The note's measured width sets its left edge, which keeps its right edge 8
                    // points inside the row.
                    push_label_in_row(p, note, row, p.colors.faint, row.x + row.width - 8 - note->width());
                }
                rows.y += ITEM_ROW;
            }
        }
    });
}

Rect paint_theme_list(Painter& p, const DrawerView& v, float X, float W, const Rect& anchor,
                      const Rect& settings_button) {
    // An open list may hold a null pointer, which counts as having no custom themes.
    const ThemeList customs = v.theme_list ? *v.theme_list : nullptr;
    const std::size_t custom_count = customs ? customs->size() : 0;
    const float wanted = theme_list_wanted_height(custom_count);
    const Rect panel = place_drawer_list(X, W, v.window_height, anchor, wanted, settings_button);
    const ThemeChoice* builtin = std::get_if<ThemeChoice>(&v.settings.theme);
    const CustomThemeRef* active = std::get_if<CustomThemeRef>(&v.settings.theme);
    // Compares the ids by content, so the mark survives a reload that puts the same id in a new
    // string.
    const auto is_active = [&](const std::string& id) { return active && active->id && *active->id == id; };
    return paint_list(p, panel, wanted, wanted - 2 * INSET, float(v.theme_list_scroll), [&](ListRows& rows) {
        std::size_t index = 0;
        rows.header("BUILT-IN");
        for (std::size_t i = 0; i < BUILTIN_THEME_ROWS; ++i, ++index) {
            const ThemeChoice choice = ThemeChoice(i);
            theme_row(rows, index, theme_choice_name(choice), builtin_swatch(choice), builtin && *builtin == choice);
        }
        rows.header("STARTER");
        const auto& starters = starter_themes();
        for (std::size_t i = 0; i < STARTER_THEME_ROWS; ++i, ++index) {
            // A missing starter still uses up its row and its index; the height sum counts that
            // row, and the custom themes' indices start after it.
            if (i >= starters.size()) {
                rows.y += ITEM_ROW;
                continue;
            }
            const ThemeFile& t = starters[i];
            theme_row(rows, index, t.name, {t.palette.paper, t.palette.accent, std::nullopt}, is_active(t.id));
        }
        rows.header("CUSTOM");
        if (custom_count == 0) {
            if (rows.overlaps(ITEM_ROW)) {
                const Rect row = rows.item_rect();
                push_label_in_row(p,
                                  draw_truncated_label(p, "Drop .toml files in your themes folder", HINT_STYLE,
                                                       row.width - 16),
                                  row, p.colors.faint, row.x + 8);
            }
            // The hint fills the one row that the height sum reserves for an empty group, and has
            // no hit region.
            rows.y += ITEM_ROW;
            return;
        }
        for (const ThemeFile& t : *customs) {
            theme_row(rows, index, t.name, {t.palette.paper, t.palette.accent, std::nullopt}, is_active(t.id));
            ++index;
        }
    });
}

}  // namespace morv::ui
