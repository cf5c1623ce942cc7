// The Window and Outline tabs' bodies and the floating theme and font lists the Window tab's
// drop-downs open.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/drawer/controls.hpp"
#include "app/ui/drawer/drawer.hpp"

namespace morv::ui {

// ---- Window tab ----

// Where the Window tab's rows fall for a body at (x, y) `width` wide: the theme and font
// drop-downs' boxes (the lists open against them, drawn or not), the Settings button and the
// cursor's y after the last row.
struct WindowTabLayout {
    Rect theme_box, font_box, settings_button;
    float end_y = 0;
};
WindowTabLayout window_tab_layout(float x, float width, float y, bool classic_page);

// "System", "Paper Light", "Warm Sepia", "Quiet Dark".
std::string_view theme_choice_name(ThemeChoice theme);
// The name the Theme drop-down shows: the custom theme's, else the built-in one's.
std::string_view drawer_theme_name(const DrawerTheme& theme);

// The three statistics as the tab shows them: "—" without statistics.
struct StatisticTexts {
    std::string words, characters, reading_time;
};
StatisticTexts statistic_texts(const std::optional<DocumentStats>& stats);

void paint_window_tab(DrawerCursor& c, const DrawerView& view);

// ---- Outline tab ----

inline constexpr float OUTLINE_ROW_PITCH = 30;
// The first and one past the last entry whose rows reach into the visible band; the rows start
// at `y0`.
std::pair<std::size_t, std::size_t> outline_visible_rows(std::size_t count, float y0, float visible_top,
                                                         float visible_bottom);
void paint_outline_tab(DrawerCursor& c, const DrawerView& view, const OutlineList& outline);

// ---- lists ----

// The theme list's rows before the custom themes: four built-in, five starters.
inline constexpr std::size_t BUILTIN_THEME_ROWS = 4;
inline constexpr std::size_t STARTER_THEME_ROWS = 5;

// Height and top of a list `wanted` tall opening below `anchor` in a window `window_height`
// tall; the theme list also keeps clear of the Settings button.
Rect place_drawer_list(float drawer_x, float drawer_width, float window_height, const Rect& anchor, float wanted,
                       const std::optional<Rect>& settings_button);
// The theme list's wanted height: 74 and 26 a row.
float theme_list_wanted_height(std::size_t custom_count);

Rect paint_font_list(Painter& p, const DrawerView& view, float drawer_x, float drawer_width, const Rect& anchor);
Rect paint_theme_list(Painter& p, const DrawerView& view, float drawer_x, float drawer_width, const Rect& anchor,
                      const Rect& settings_button);

// The bodies the chrome paints the drawer with.
DrawerBodies standard_drawer_bodies();

}  // namespace morv::ui
