// The pieces the settings pages are built from: a row cursor that walks down the content
// rectangle, the 56-point row with a title, a hint and a control on its right, switch rows,
// section headings, bordered one- or two-segment controls and theme cards.
//
// A piece that is not visible (no part of it inside the content rectangle) pushes nothing, but
// the cursor still moves past it, so a page measures the same whatever its scroll. Labels go
// through push_label_at: one not wholly inside the clip vertically is not drawn.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "app/ui/paint/painter.hpp"
#include "app/ui/settings/settings.hpp"
#include "view/theme.hpp"

namespace morv::ui {

inline constexpr LabelStyle SETTINGS_TITLE_STYLE{13, 600, 19};
inline constexpr LabelStyle SETTINGS_HINT_STYLE{11, 450, 17};
inline constexpr LabelStyle SETTINGS_CONTROL_STYLE{11, 525, 17};
inline constexpr LabelStyle SETTINGS_HEADING_STYLE{10, 690, 16};
inline constexpr LabelStyle SETTINGS_BUTTON_STYLE{12, 600, 18};
inline constexpr float SETTINGS_ROW_HEIGHT = 56;

struct SettingsCursor {
    Painter& painter;
    Rect area;       // the content rectangle
    float x = 0;     // left edge of the rows
    float width = 0; // width of the rows
    float y = 0;     // top of the next row; starts at area.y minus the scroll

    SettingsCursor(Painter& p, const Rect& content, float scroll)
        : painter(p), area(content), x(content.x), width(content.width), y(content.y - scroll) {}
    // A piece `h` high at `at` reaches into the content rectangle.
    bool visible_at(float at, float h) const { return at + h > area.y && at < area.y + area.height; }
    bool visible(float h) const { return visible_at(y, h); }
};

struct SegmentItem {
    SettingsItem target;
    std::string label;
    bool selected = false;
};

bool settings_hovered(const Painter& p, const SettingsItem& item);

// The 56-point row's title and hint (the hint cut to width − control − 24), its separator unless
// `last`; the caller draws the control in `settings_row_control` first. Advances by 56.
void draw_settings_row(SettingsCursor& c, std::string_view title, std::string_view hint, float control, bool last);
Rect settings_row_control(const SettingsCursor& c, float control);
// A switch row; the caller pushes its region with push_toggle_region before it advances.
void draw_toggle_row(SettingsCursor& c, std::string_view title, std::string_view hint, bool on, bool last);
// A switch row with the region that toggles `flag` over the whole row, 6 points wider each side.
void draw_flag_row(SettingsCursor& c, std::string_view title, std::string_view hint, PreferenceFlag flag, bool on,
                   bool last);
void draw_section_heading(SettingsCursor& c, std::string_view text);
// One or two segments filling the inside of a bordered control with a 1-point gap.
void draw_option_segments(Painter& p, const Rect& r, std::span<const SegmentItem> items);
void draw_theme_card(Painter& p, const Rect& r, std::string_view name, const Palette& palette, const SettingsItem& item,
                     bool selected, bool warning);
// A bordered button with a centred label: the theme folder buttons and the like.
void draw_settings_button(Painter& p, const Rect& r, std::string_view label, const LabelStyle& style,
                          const SettingsItem& item, Color fill, Color border, float label_room);

// The pages of the window, each from the cursor and advancing it.
void draw_general_page(SettingsCursor& c, const SettingsState& state);
void draw_editor_canvas_page(SettingsCursor& c, const SettingsState& state);
void draw_files_assets_page(SettingsCursor& c, const SettingsState& state);
void draw_appearance_page(SettingsCursor& c, const SettingsState& state);

}  // namespace morv::ui
