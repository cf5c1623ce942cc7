// The Window tab: the window's view settings, three statistics of the document and the button
// that opens the settings window.
#include <array>
#include <string>

#include "app/commands/labels.hpp"
#include "app/custom_themes/theme_file.hpp"
#include "app/ui/drawer/bodies.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;

constexpr LabelStyle STAT_VALUE_STYLE{12, 600, 18};
constexpr LabelStyle SETTINGS_STYLE{12, 600, 18};
constexpr LabelStyle SHORTCUT_STYLE{11, 450, 17, INTERFACE_FACE, true};
// These advances are used both by the painting below and by window_tab_layout, which keeps the two
// in step. The divider's 27 is 13 points above the line, the line's 1 point and 13 below it.
constexpr float DIVIDER_ADVANCE = 27, GAP = 6, STAT_ADVANCE = 25, LAST_STAT_ADVANCE = 16, SETTINGS_HEIGHT = 32;

// The control box at the right of a row at y.
Rect standard_box(float x, float width, float y) { return {x + width - 15 - 150, y + 4, 150, 26}; }
Rect row_rect(const DrawerCursor& c) { return {c.content_left(), c.y, c.content_width(), DRAWER_ROW_HEIGHT}; }

// Paints without a visibility test of its own, so callers ask row_visible first.
void row_label(DrawerCursor& c, std::string_view text) {
    push_label_in_row(c.painter, cached_label(c.painter, text, DRAWER_ROW_LABEL_STYLE), row_rect(c),
                      c.painter.colors.muted, c.content_left());
}

void divider(DrawerCursor& c) {
    // Tests just the one-point line at y + 13, not the whole 27 points, so the line is skipped as
    // soon as it has left the visible part.
    if (c.y + 14 > c.visible_top && c.y + 13 < c.visible_bottom)
        push_fill(c.painter, {c.x, c.y + 13, c.width, 1}, c.painter.colors.hairline, 0);
    c.advance(DIVIDER_ADVANCE);
}

// The value is aligned to the right, 15 points inside the edge, by subtracting its measured width.
// The visibility test uses 16 points for the text, while the caller chooses the advance, so the
// last row can leave out the space below it.
void statistic(DrawerCursor& c, std::string_view label, const std::string& value, float advance) {
    if (c.y + 16 > c.visible_top && c.y < c.visible_bottom) {
        Painter& p = c.painter;
        push_label_at(p, cached_label(p, label, DRAWER_ROW_LABEL_STYLE), p.colors.muted, c.content_left(), c.y);
        const auto v = cached_label(p, value, STAT_VALUE_STYLE);
        push_label_at(p, v, p.colors.ink, round_point(c.x + c.width - 15 - v->width()), c.y);
    }
    c.advance(advance);
}

// The clickable region is pushed together with the paint, so a button scrolled out of sight cannot
// be pressed. The hover is found by comparing targets, which is why the same target serves for
// both.
void settings_button(DrawerCursor& c) {
    const Rect b{c.content_left(), c.y, c.content_width(), SETTINGS_HEIGHT};
    if (c.y + SETTINGS_HEIGHT > c.visible_top && c.y < c.visible_bottom) {
        Painter& p = c.painter;
        const HitTarget target = drawer_target(A::Run{CommandKind::Settings});
        const bool hovered = p.hovered && same_hit_target(*p.hovered, target);
        push_bordered_rect(p, b, hovered ? p.colors.hover_fill : p.colors.chrome_bg, p.colors.hairline, 7);
        draw_icon(p, Icon::Settings, {b.x + 8, b.y, 18, SETTINGS_HEIGHT}, p.colors.accent, 16);
        push_label_in_row(p, cached_label(p, "Settings…", SETTINGS_STYLE), b, p.colors.ink, b.x + 31);
        const auto shortcut = cached_label(p, shortcut_label(',', false, false, false), SHORTCUT_STYLE);
        push_label_in_row(p, shortcut, b, p.colors.muted, b.x + b.width - 10 - shortcut->width());
        push_region(p, b, target);
    }
    c.advance(SETTINGS_HEIGHT);
}

}  // namespace

// Repeats the advances of paint_window_tab without painting, to tell where the two drop-down boxes
// and the settings button lie. A row added, removed or moved there must be changed here too, or
// these places no longer match the screen.
WindowTabLayout window_tab_layout(float x, float width, float y, bool classic_page) {
    WindowTabLayout out;
    y += DRAWER_HEADING_ADVANCE;
    out.theme_box = standard_box(x, width, y);
    y += DRAWER_ROW_HEIGHT;
    out.font_box = standard_box(x, width, y);
    // Scale, Layout, (Paper, Page numbers,) Spelling, a divider, a heading, Focus mode, the gap
    // and the three statistics, a divider.
    y += DRAWER_ROW_HEIGHT * (classic_page ? 6 : 4) + DIVIDER_ADVANCE + DRAWER_HEADING_ADVANCE +
         DRAWER_ROW_HEIGHT + GAP + 2 * STAT_ADVANCE + LAST_STAT_ADVANCE + DIVIDER_ADVANCE;
    out.settings_button = {x + 15, y, width - 30, SETTINGS_HEIGHT};
    out.end_y = y + SETTINGS_HEIGHT;
    return out;
}

std::string_view theme_choice_name(ThemeChoice theme) {
    switch (theme) {
    case ThemeChoice::System: return "System";
    case ThemeChoice::PaperLight: return builtin_theme_name(Theme::PaperLight);
    case ThemeChoice::WarmSepia: return builtin_theme_name(Theme::WarmSepia);
    case ThemeChoice::QuietDark: return builtin_theme_name(Theme::QuietDark);
    }
    // Reached just for a value outside the enumerators, which is then named like the system
    // choice.
    return "System";
}

// The result borrows its text, so a custom theme's name must outlive the use of the view. A custom
// theme without a name gives an empty view.
std::string_view drawer_theme_name(const DrawerTheme& theme) {
    if (auto* custom = std::get_if<CustomThemeRef>(&theme))
        return custom->name ? std::string_view(*custom->name) : std::string_view();
    return theme_choice_name(std::get<ThemeChoice>(theme));
}

// Missing statistics give three dashes. For an empty document the two counts are still written,
// and the reading time alone stays a dash.
StatisticTexts statistic_texts(const std::optional<DocumentStats>& stats) {
    if (!stats)
        return {"—", "—", "—"};
    StatisticTexts out{format_grouped_count(stats->words), format_grouped_count(stats->chars), "—"};
    // The nearest whole minute at 200 words a minute, halves up.
    if (stats->words >= 200)
        out.reading_time = std::to_string((stats->words + 100) / 200) + " min";
    else if (stats->words > 0)
        out.reading_time = "< 1 min";
    return out;
}

// Runs down the tab with one cursor. Rows out of sight are not painted but still advance it, so
// positions and total height do not depend on the scrolling. The order and advances must agree
// with window_tab_layout.
void paint_window_tab(DrawerCursor& c, const DrawerView& v) {
    const DrawerSettings& s = v.settings;
    Painter& p = c.painter;
    drawer_section_heading(c, "APPEARANCE & EDITOR");

    if (c.row_visible(DRAWER_ROW_HEIGHT)) {
        row_label(c, "Theme");
        drawer_dropdown(p, standard_box(c.x, c.width, c.y), drawer_theme_name(s.theme), A::ToggleThemeList{});
    }
    c.advance(DRAWER_ROW_HEIGHT);
    if (c.row_visible(DRAWER_ROW_HEIGHT)) {
        row_label(c, "Font");
        drawer_dropdown(p, standard_box(c.x, c.width, c.y), font_display_name(s.font), A::ToggleFontList{});
    }
    c.advance(DRAWER_ROW_HEIGHT);
    if (c.row_visible(DRAWER_ROW_HEIGHT)) {
        row_label(c, "Scale");
        draw_scale_slider(p, standard_box(c.x, c.width, c.y), s.font_scale, drawer_target(A::Scale{}));
    }
    c.advance(DRAWER_ROW_HEIGHT);
    if (c.row_visible(DRAWER_ROW_HEIGHT)) {
        row_label(c, "Layout");
        const Rect r = row_rect(c);
        const std::array<Segment, 2> segments{Segment{A::SetLayout{0}, !s.classic_page, std::string("Responsive")},
                                              Segment{A::SetLayout{1}, s.classic_page, std::string("Classic Page")}};
        // Starts 52 points in, after the label, and takes the rest of the row instead of the
        // 150-point standard box.
        draw_segmented_control(p, {r.x + 52, c.y + 4, r.width - 52, 26}, segments);
    }
    c.advance(DRAWER_ROW_HEIGHT);
    // Must follow the same flag as window_tab_layout's count of 6 or 4 rows, or the settings
    // button would be reported two rows off.
    if (s.classic_page) {
        if (c.row_visible(DRAWER_ROW_HEIGHT)) {
            row_label(c, "Paper");
            const std::array<Segment, 2> segments{Segment{A::SetPaper{0}, s.paper == 0, std::string("A4")},
                                                  Segment{A::SetPaper{1}, s.paper == 1, std::string("US Letter")}};
            draw_segmented_control(p, standard_box(c.x, c.width, c.y), segments);
        }
        c.advance(DRAWER_ROW_HEIGHT);
        drawer_toggle_row(c, "Page numbers", s.page_numbers, A::Run{CommandKind::TogglePageNumbers});
    }
    drawer_toggle_row(c, "Spelling", s.spelling, A::Run{CommandKind::ToggleSpellcheck});
    divider(c);

    drawer_section_heading(c, "THIS DOCUMENT");
    drawer_toggle_row(c, "Focus mode", s.focus_mode, A::Run{CommandKind::ToggleFocusMode});
    c.advance(GAP);
    const StatisticTexts stats = statistic_texts(v.stats);
    statistic(c, "Words", stats.words, STAT_ADVANCE);
    statistic(c, "Characters", stats.characters, STAT_ADVANCE);
    statistic(c, "Reading time", stats.reading_time, LAST_STAT_ADVANCE);
    divider(c);
    settings_button(c);
}

}  // namespace morv::ui
