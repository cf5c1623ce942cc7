// The overlay build the chrome's update calls when something drawn changed: the interface
// layer of the next frame, the hit regions presses are matched against (last to first) and the
// rectangles of the open fields and panels.
//
// The top bar is expensive and changes rarely, so it is painted into a cache of its own and
// repainted only when its key or colours change; the rest is drawn afresh on every call, in a
// fixed order in which later elements lie above earlier ones.
#pragma once

#include <cstddef>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/topbar/topbar.hpp"

namespace morv::ui {

inline constexpr float BANNER_HEIGHT = 38;

// Stops with "snapshot set before rebuild" when the update stored no metrics. Answers the
// inputs as the record the next update compares against. `top_bar_valid` is for a caller that
// has just found the top bar's cache matching `header` and the colours.
OverlayInputs build_chrome_overlay(Chrome& chrome, EditorView& view, const OverlayInputs& inputs,
                                   const HeaderKey& header, bool top_bar_valid = false);

// The tab strip as the top bar draws it for a window `width` points wide whose bar spans
// `content_width` (the view's width less the drawer), at the chrome's tab scroll.
HeaderGeometry tab_strip_geometry(const Chrome& chrome, float width, float content_width, float left_inset = 0);

// ---- the elements the build draws itself ----

// What the elements read of the build besides the chrome.
struct OverlayFrame {
    float width = 0, height = 0;
    float content_width = 0;
    float banner = 0;                  // 38 with the changed-on-disk banner, else 0
    std::optional<float> drawer_width;  // when the drawer is drawn
    std::size_t pill_prims = 0, pill_regions = 0;  // the frame's lengths before the pill
};

void draw_changed_banner(Painter& p, const OverlayFrame& f, const std::string& title);
void draw_hover_card(Painter& p, const OverlayFrame& f, const std::string& title, const std::string& detail,
                     const Rect& anchor);
// The detail text broken greedily by words into lines at most `width` wide.
std::vector<std::string> break_card_lines(Painter& p, std::string_view text, float width);
// Places the open menu; may take the selection pill off the frame. Answers the menu's rectangle.
// Moves the spelling menu's box (see spell_menu_box) out of the way of the selection pill's link
// field, or hides the pill when there is no room; records where the menu went.
Rect place_spelling_menu(Chrome& chrome, Painter& p, const OverlayFrame& f, Rect box, const Rect& anchor);
void draw_status_toast(Painter& p, const OverlayFrame& f, const std::string& text);
void draw_notice_toast(Painter& p, const OverlayFrame& f, const std::string& text);
// The tooltip of the last region with the target; nothing without one or without a text.
void draw_tooltip(Chrome& chrome, Painter& p, const OverlayFrame& f, const EditorView& view, const HitTarget& target);

}  // namespace morv::ui
