// The export dialog's sheet: the paper, theme and page-number options, three miniature pages
// in the chosen settings, and Export or Cancel, over a scrim that takes every other press.
//
// The sheet is wide (the preview beside the options) from 550 points and stacks the preview
// under the options in narrower windows when there is room for it. Its controls carry the
// `export_control` numbers; export_control_at answers which one a press falls on, so that the
// shell's handler and the drawing agree on the same geometry.
#pragma once

#include <cstdint>
#include <optional>

#include "app/ui/panels/export_dialog/export_dialog_state.hpp"
#include "app/ui/paint/painter.hpp"
#include "view/theme.hpp"

namespace morv::ui {

inline constexpr float EXPORT_DIALOG_MAX_WIDTH = 680, EXPORT_DIALOG_WIDE = 550;
inline constexpr float EXPORT_PREVIEW_WIDTH = 228, EXPORT_PREVIEW_HEIGHT = 160;

// Where everything of the sheet lies in a window.
struct ExportDialogGeometry {
    Rect sheet;
    bool wide = false;
    std::size_t rows = 3;                      // option rows: paper, theme (PDF), page numbers
    float label_width = 0;                     // the option column's width
    Rect close, paper, page_numbers, export_button, cancel;
    std::optional<Rect> theme;                 // PDF only
    std::optional<Rect> preview;               // none when there is no room
    std::optional<Rect> menu;                  // the open menu's popup
};
ExportDialogGeometry export_dialog_geometry(const ExportDialog& dialog, const Rect& window);

// The control under a press at (x, y): its number and value (options 7 and 8 carry theirs); the
// backdrop (0) outside the sheet; none over the sheet where no control lies. With a menu open
// its rows lie above everything else.
struct ExportControlHit {
    std::uint8_t control = 0, value = 0;
    friend bool operator==(const ExportControlHit&, const ExportControlHit&) = default;
};
std::optional<ExportControlHit> export_control_at(const ExportDialog& dialog, const Rect& window, float x, float y);

// The choice labels of the paper and theme fields.
std::string_view export_paper_label(std::uint8_t paper);
std::string_view export_theme_label(std::uint8_t theme);

// Paints the scrim, the sheet and the open menu in `theme` (the current built-in theme).
void export_dialog_build(const ExportDialog& dialog, Painter& p, const Rect& window, Theme theme);
// The three miniature pages and their captions in `box`.
void draw_export_preview(const ExportDialog& dialog, Painter& p, const Rect& box, Theme theme);

}  // namespace morv::ui
