// The tab strip's geometry, scrolling a tab into view, and the title texts.
#include <algorithm>
#include <cmath>

#include "app/ui/topbar/topbar.hpp"

namespace morv::ui {
namespace {

// Comparisons with NaN are false, so std::clamp would hand one through; header_layout therefore
// passes its four float inputs through here before it compares them.
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

bool ascii_iequal(std::string_view a, std::string_view b) {
    return std::ranges::equal(a, b, [](char x, char y) {
        // Folds A to Z and nothing else; other bytes, UTF-8 sequences among them, have to match
        // exactly.
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(x) == lower(y);
    });
}

}  // namespace

TopbarButtons topbar_buttons_from_file_order(const std::array<bool, 6>& f) {
    // search, palette, spellcheck, focus, theme, layout
    TopbarButtons b;
    b.search = f[0];
    b.palette = f[1];
    b.spellcheck = f[2];
    // The two array orders part here: index 3 is focus in this one but layout in
    // topbar_buttons_from_options.
    b.focus = f[3];
    b.theme = f[4];
    b.layout = f[5];
    return b;
}

TopbarButtons topbar_buttons_from_options(const std::array<std::uint8_t, 6>& o) {
    TopbarButtons b;
    b.search = o[0] != 0;
    b.palette = o[1] != 0;
    b.spellcheck = o[2] != 0;
    b.layout = o[3] != 0;
    b.focus = o[4] != 0;
    b.theme = o[5] != 0;
    return b;
}

int topbar_buttons_on(const TopbarButtons& b) {
    return int(b.search) + int(b.palette) + int(b.spellcheck) + int(b.layout) + int(b.focus) + int(b.theme);
}

float topbar_buttons_left(float window_width, int on) {
    const float n = float(on);
    // The drawer toggle ends 18 points before the window's edge. Each optional button adds 32
    // points and a 4-point gap, and 5 more set the toggle apart once there is one. For 1000 and
    // five buttons: 1000 − 18 − 192 − 20 − 5 = 765.
    return window_width - 18 - (32 * n + 32) - 4 * n - (on > 0 ? 5.0f : 0.0f);
}

HeaderGeometry header_layout(const TopbarButtons& buttons, std::size_t tab_count, float window_width,
                             float bar_width, float left_inset, float scroll) {
    window_width = finite_or_zero(window_width);
    bar_width = std::max(finite_or_zero(bar_width), 0.0f);
    left_inset = finite_or_zero(left_inset);
    scroll = finite_or_zero(scroll);

    const float left = left_inset > 0 ? left_inset : 12;
    const float buttons_left = topbar_buttons_left(window_width, topbar_buttons_on(buttons));
    float right_limit = bar_width < buttons_left ? bar_width - 10 : buttons_left - 6;
    // Without this a narrow window, whose buttons_left can be negative, would put the right limit
    // before the left one.
    right_limit = std::max(right_limit, left);
    const float avail = std::max(right_limit - left, 0.0f);
    // The gap is the drag room kept past the new-tab button when the tabs fill the strip. It
    // shrinks from 32 to 8 as avail falls from 174 to 150; the next line lets it reach 0, so avail
    // 30 leaves 2.
    float gap = std::clamp(avail - 142, 8.0f, 32.0f);
    gap = std::min(gap, std::max(avail - 28, 0.0f));
    const float strip_w = std::max(avail - 28 - 4 - gap, 0.0f);

    HeaderGeometry g;
    g.strip = {left, 0, strip_w, TOPBAR_HEIGHT};
    // No tabs count as one, which keeps the division below defined and the sum of gaps from going
    // negative.
    const float count = float(std::max<std::size_t>(tab_count, 1));
    g.tab_width = strip_w > 0 ? std::clamp((strip_w - TAB_GAP * (count - 1)) / count, TAB_MIN_WIDTH, TAB_MAX_WIDTH)
                              : TAB_MIN_WIDTH;
    g.content_width = TAB_GAP * (count - 1) + count * g.tab_width;
    g.max_scroll = std::max(g.content_width - strip_w, 0.0f);
    g.scroll = std::clamp(scroll, 0.0f, g.max_scroll);
    // The button follows the last tab, or the strip's end once the tabs overflow.
    const float plus_x =
        round_point(std::min(left + std::min(g.content_width, strip_w) + 4, std::max(right_limit - 28, left)));
    g.new_tab_button = {plus_x, 6, 28, 28};
    g.drag_area = {plus_x + 28, 0, std::max(right_limit - (plus_x + 28), 0.0f), TOPBAR_HEIGHT};
    return g;
}

float tab_strip_scroll_for(const HeaderGeometry& g, std::size_t index) {
    const float left = (g.tab_width + TAB_GAP) * float(index);
    float target;
    if (left < g.scroll) {
        target = left;
    } else {
        const float right = left + g.tab_width;
        if (right <= g.scroll + g.strip.width)
            return g.scroll;
        target = right - g.strip.width;
    }
    // The index is not checked against the tab count; this clamp is what stops a stale one at the
    // end.
    return std::clamp(target, 0.0f, g.max_scroll);
}

std::pair<float, float> tab_span(const HeaderGeometry& g, std::size_t index) {
    const float x = round_point(g.strip.x + (g.tab_width + TAB_GAP) * float(index) - g.scroll);
    return {x, round_point(g.tab_width)};
}

float tab_center_x(const HeaderGeometry& g, std::size_t index) {
    const auto [left, width] = tab_span(g, index);
    return left + width / 2;
}

std::size_t tab_insertion_index(const HeaderGeometry& g, std::size_t tab_count, float x) {
    // Centres grow with the index, so the first match is the answer; a centre exactly at x is
    // passed over.
    for (std::size_t i = 0; i < tab_count; ++i)
        if (tab_center_x(g, i) > x)
            return i;
    return tab_count;
}

std::pair<std::string_view, std::string_view> split_title_extension(std::string_view title) {
    const std::size_t p = title.rfind('.');
    // npos has to be tested first, since p + 1 would wrap to 0. Both halves are views into the
    // title's own bytes.
    if (p == std::string_view::npos || p == 0 || p + 1 >= title.size() || title.size() - p > 10)
        return {title, {}};
    return {title.substr(0, p), title.substr(p)};
}

std::string_view tab_title_text(std::string_view title) {
    const std::size_t p = title.rfind('.');
    if (p == std::string_view::npos || p == 0 || p + 1 >= title.size())
        return title;
    const std::string_view ext = title.substr(p + 1);
    if (ascii_iequal(ext, "md") || ascii_iequal(ext, "markdown"))
        return title.substr(0, p);
    return title;
}

}  // namespace morv::ui
