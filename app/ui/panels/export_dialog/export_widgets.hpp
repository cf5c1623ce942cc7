// The controls the export features draw with: the export notice (a card at the bottom of the
// window while and after an export runs), the caption that wraps onto a second line, the dialog
// buttons, the choice boxes and the two-row popup of a choice.
//
// They keep no state. A control that can be pressed pushes its rectangle cut to the painter's
// clip as a region (nothing when the cut is empty): `ExportControl` with the control number and
// value the dialog gives, or `ExportCancel` for the notice's Cancel.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/export_options.hpp"
#include "app/ui/paint/painter.hpp"

namespace morv::ui {

inline constexpr LabelStyle EXPORT_TITLE_STYLE{12, 590, 18};
inline constexpr LabelStyle EXPORT_CONTROL_STYLE{12, 525, 18};
inline constexpr LabelStyle EXPORT_CAPTION_STYLE{11, 525, 17};

// The dialog control a region carries.
HitTarget export_control_target(std::uint8_t control, std::uint8_t value = 0);

// The notice card in `area` (the window's content): 24 less than the area wide, at most 500,
// 42 high or 70 with a detail, 16 above the area's bottom. Cancel shows while `running`.
// Answers the card's rectangle.
Rect export_notice_rect(const Rect& area, bool has_detail);
Rect draw_export_notice(Painter& p, const Rect& area, std::string_view title, const std::optional<std::string>& detail,
                        bool running, ExportKind kind);

// Muted 11-point text at (x, y): one line when it fits `width`, else cut once, at the last space
// before the point where it crosses the width (inside the word when there is none), the rest on
// a second line 15 lower. Nothing for a width of 0 or less. Answers the lines drawn.
struct CaptionLines {
    std::string first, second;
};
CaptionLines draw_export_caption(Painter& p, std::string_view text, float x, float y, float width);

// A dialog button: the primary one filled with the accent (14 % toward the text colour while
// hovered), the others a bordered control.
void draw_export_button(Painter& p, const Rect& rect, std::string_view label, const HitTarget& target, bool primary);
// A drop-down field with its chevron; drawn open while its popup shows.
void draw_export_choice(Painter& p, const Rect& rect, std::string_view label, const HitTarget& target, bool open);

struct ExportChoiceRow {
    std::string label;
    HitTarget target;
    bool selected = false;
};
// The popup under an open choice `choice`: a 58-point panel with up to two 26-point rows, the
// selected one checked. Without a first row only the panel is drawn.
void draw_export_choice_popup(Painter& p, const Rect& choice, const std::array<std::optional<ExportChoiceRow>, 2>& rows);

}  // namespace morv::ui
