// The drawn controls the drawer's tabs are built from: section headings, switch rows, drop-down
// buttons, the percentage slider (shared with the settings window), segmented controls, chips
// and chip grids, and the title row and buttons of the Format tab's cards.
//
// Every control paints through the `Painter`; the ones that take a `DrawerCursor` are placed by
// it and advance it, visible or not, and an invisible row pushes nothing. A control's region is
// its rectangle cut to the painter's clip, carrying its drawer action; hover and press compare
// the painter's targets with the control's own.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "app/ui/drawer/cursor.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/icons/icons.hpp"

namespace morv::ui {

inline constexpr LabelStyle DRAWER_HEADING_STYLE{10, 690, 16};
inline constexpr LabelStyle DRAWER_ROW_LABEL_STYLE{12, 450, 18};
inline constexpr LabelStyle DRAWER_CONTROL_STYLE{11, 525, 17};
inline constexpr LabelStyle DRAWER_VALUE_STYLE{11, 600, 17};
inline constexpr LabelStyle DRAWER_BADGE_STYLE{9.5f, 700, 15.5f};
inline constexpr LabelStyle DRAWER_CARD_TITLE_STYLE{12.5f, 650, 18.5f};
inline constexpr LabelStyle DRAWER_DETAIL_STYLE{11, 450, 17};

inline constexpr float DRAWER_HEADING_ADVANCE = 20;
inline constexpr float DRAWER_ROW_HEIGHT = 34;
inline constexpr std::size_t CHIP_GRID_MAX = 5;

// The slider's range in percent; values outside show at its ends.
inline constexpr std::uint16_t SCALE_MIN = 80, SCALE_MAX = 150;

// What a chip or a segment shows.
struct HeadingBadge {
    std::uint8_t level = 1;
};
using ChipContent = std::variant<Icon, HeadingBadge, std::string>;

struct Chip {
    DrawerAction action;
    bool selected = false;
    bool enabled = true;
    ChipContent content;
};

struct Segment {
    DrawerAction action;
    bool selected = false;
    ChipContent content;
};

// `a` towards `b` by `t`, per channel, halves away from zero, capped at 255.
Color blend(Color a, Color b, float t);

void drawer_section_heading(DrawerCursor& c, std::string_view text);
void drawer_toggle_row(DrawerCursor& c, std::string_view label, bool on, const DrawerAction& action);
void drawer_dropdown(Painter& p, const Rect& r, std::string_view text, const DrawerAction& action);
// The value's percentage text and a knob on a track from 80 to 150; `target` is what a press
// on it carries (the drawer's `Scale`, or the settings window's slider).
void draw_scale_slider(Painter& p, const Rect& r, std::uint16_t value, const HitTarget& target);
void draw_segmented_control(Painter& p, const Rect& r, std::span<const Segment> segments);
void draw_chip(Painter& p, const Rect& r, const DrawerAction& action, bool selected, bool enabled,
               const ChipContent& content);
// Up to five chips in `columns` columns; the list ends at the first absent entry.
void draw_chip_grid(DrawerCursor& c, std::size_t columns, std::span<const std::optional<Chip>> chips,
                    float cell_height);

// The colours of a Format card's title row.
struct CardColors {
    Color accent, title;
};
void format_card_title(DrawerCursor& c, float inner_x, float inner_width, const CardColors& colors, float y,
                       Icon icon, std::string_view title, std::optional<std::string_view> detail);
void format_card_button(DrawerCursor& c, float inner_x, float inner_width, const CardColors& colors, float y,
                        const DrawerAction& action, Icon icon, std::string_view label, bool danger);

// The slider's value at pointer x over its rectangle: 80 + 70 × the clamped fraction, to a
// multiple of 5 (80 for a rectangle without width).
std::uint16_t scale_value_at(float x, float left, float width);

// Decimal digits grouped by thousands with ",": 1,234,567.
std::string format_grouped_count(std::uint64_t count);

}  // namespace morv::ui
