// The 40-point top bar: the document title or the scrollable tab strip with its new-tab button,
// and the square command buttons at the right. Pure geometry and pure painters over a snapshot
// of the header's inputs; the chrome owns the state and turns the regions into actions.
#pragma once

#include <array>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/preferences/preferences.hpp"
#include "app/ui/paint/painter.hpp"

namespace morv::ui {

inline constexpr float TOPBAR_HEIGHT = 40;
inline constexpr float TAB_MIN_WIDTH = 110, TAB_MAX_WIDTH = 210, TAB_GAP = 4;

struct TabStripItem {
    std::string title;
    bool edited = false;
    bool active = false;
    friend bool operator==(const TabStripItem&, const TabStripItem&) = default;
};

struct HeaderState {
    std::optional<std::size_t> dragged_tab;
    std::optional<std::size_t> drop_index;
    std::string title;
    std::vector<TabStripItem> tabs;
    float left_inset = 0;  // 0 under a server-drawn title bar and in full screen
    float bar_width = 0;
    float tab_scroll = 0;
    TopbarButtons buttons;
    bool edited = false;
    bool drawer_open = false;
    bool focus_mode = false;
    bool spellcheck = false;
    bool dark = false;
    bool scrolled = false;
    bool classic_layout = false;
    bool tabs_shown = false;
};

struct HeaderGeometry {
    Rect strip;
    Rect new_tab_button;
    Rect drag_area;
    float tab_width = TAB_MIN_WIDTH;
    float content_width = 0;
    float max_scroll = 0;
    float scroll = 0;
};

// The six flags as the preferences file lists them (search, palette, spellcheck, focus, theme,
// layout), in the buttons' own order.
TopbarButtons topbar_buttons_from_file_order(const std::array<bool, 6>& file_order);
// The chrome's six option bytes, kept in the buttons' order; any non-zero byte is on.
TopbarButtons topbar_buttons_from_options(const std::array<std::uint8_t, 6>& options);
int topbar_buttons_on(const TopbarButtons& buttons);
// The x of the leftmost top-bar button with `on` optional buttons shown.
float topbar_buttons_left(float window_width, int on);

// Non-finite inputs count as 0 (a NaN scroll as no scroll).
HeaderGeometry header_layout(const TopbarButtons& buttons, std::size_t tab_count, float window_width,
                             float bar_width, float left_inset, float scroll);
// The scroll that shows tab `index` whole; the geometry's scroll when it already is.
float tab_strip_scroll_for(const HeaderGeometry& geometry, std::size_t index);
// The left edge and the rounded width of tab `index`.
std::pair<float, float> tab_span(const HeaderGeometry& geometry, std::size_t index);
// The centre of tab `index`: its left edge plus half its rounded width.
float tab_center_x(const HeaderGeometry& geometry, std::size_t index);
// Where a tab dropped at `x` goes: the first of `tab_count` tabs whose centre lies right of x,
// else the end.
std::size_t tab_insertion_index(const HeaderGeometry& geometry, std::size_t tab_count, float x);

// The title cut before its last dot when that dot is neither first nor last and at most 10
// bytes from the end: (stem, extension with its dot); else (title, "").
std::pair<std::string_view, std::string_view> split_title_extension(std::string_view title);
// A tab's title without a final ".md" or ".markdown" in any ASCII case.
std::string_view tab_title_text(std::string_view title);
// The label of `text` no wider than `limit`: whole, or cut before a grapheme cluster with the
// trailing white space dropped and "…" appended; null when even "…" is too wide.
std::shared_ptr<const UiLabel> shorten_by_graphemes(Painter& p, std::string_view text, const LabelStyle& style,
                                                    float limit);

// The bar and the title or the tab strip; answers the overlay's length after the background
// and the scrolled hairline.
std::size_t draw_header(Painter& p, const HeaderState& state, float window_width);
// The drawer toggle and the shown optional buttons, right to left.
void draw_topbar_buttons(Painter& p, const HeaderState& state, float window_width);

}  // namespace morv::ui
