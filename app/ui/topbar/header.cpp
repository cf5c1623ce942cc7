// The bar's background, the title with its badge, extension and edited dot, and the tab strip.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "app/ui/icons/icons.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "base/utf8.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv::ui {
namespace {

// Paints the bar from left to right: background and window-drag region first, then either the tab
// strip or a single document title. Both paths repair invalid UTF-8 before measuring and shorten
// text through shorten_by_graphemes, which may return no label when even the ellipsis is too wide.
// The tab strip narrows the painter's clip while drawing its tabs and restores it afterwards.
// Sizes that are not finite are treated as zero.
constexpr LabelStyle STEM_STYLE{13, 620, 19};
constexpr LabelStyle EXTENSION_STYLE{13, 430, 19};

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

// The candidate before boundary `b`: trailing white space dropped, "…" appended.
std::string candidate(std::string_view text, std::size_t b) {
    // Cutting "New file" at 4 gives "New…", without a space before the ellipsis; a cut at 0 gives
    // the ellipsis alone.
    std::string out(unicode::trim_white_space_end(text.substr(0, b)));
    out += "…";
    return out;
}

void draw_title(Painter& p, const HeaderState& s, float window_width, float W) {
    const float L = finite_or_zero(s.left_inset);
    const float buttons_left = topbar_buttons_left(window_width, topbar_buttons_on(s.buttons));
    const float badge_x = std::max(L, 20.0f);
    const float title_x = badge_x + 37;
    // With the buttons starting at 700 and no left inset, the title starts at 57 and has 700 - 16
    // - 57 - 12 = 615 points. The 28 points held back leave room for the edited dot, which ends 14
    // points after the text.
    const float avail = std::max(std::min(buttons_left, W) - 16 - title_x - 12, 0.0f);

    const Rect badge{badge_x, 6, 28, 28};
    push_bordered_rect(p, badge, p.colors.well, p.colors.hairline, 8);
    draw_icon(p, Icon::Document, badge, p.colors.accent, 16);

    // Declared out here because `title`, and the stem and extension cut from it, may be views into
    // this string.
    std::string repaired;
    std::string_view title = s.title;
    if (!utf8::is_valid(title)) {
        repaired = utf8::repair(title);
        title = repaired;
    }
    const auto [stem, extension] = split_title_extension(title);
    std::shared_ptr<const UiLabel> ext_label;
    float ext_w = 0;
    if (!extension.empty()) {
        ext_label = cached_label(p, extension, EXTENSION_STYLE);
        ext_w = ext_label->width();
    }
    std::shared_ptr<const UiLabel> stem_label = cached_label(p, stem, STEM_STYLE);
    float gap = 0;
    // The extension is kept whole and the stem gives way: with 200 points and an extension of 30,
    // the stem has 170, or 168 once shortened, as a gap of 2 then separates the two.
    const float room = std::max(avail - ext_w, 0.0f);
    if (stem_label->width() > room) {
        gap = extension.empty() ? 0.0f : 2.0f;
        stem_label = shorten_by_graphemes(p, stem, STEM_STYLE, std::max(room - gap, 0.0f));
    }
    const float stem_w = stem_label ? stem_label->width() : 0.0f;
    const float stem_h = stem_label ? stem_label->height() : STEM_STYLE.line_height;
    const float y = round_point((TOPBAR_HEIGHT - stem_h) / 2);
    // Clipped to the stem's room, not its advance: the clip keeps whole glyphs only, and a last
    // glyph's ink may reach past the advance ("check" lost its "k").
    if (stem_label && stem_w > 0)
        push_label_clipped(p, stem_label, p.colors.ink, {title_x, 0, std::max(room, stem_w), TOPBAR_HEIGHT}, title_x,
                           y);
    float end_x = title_x + stem_w;
    // Fails when the extension alone is wider than the available room; it is then left out and the
    // dot follows the stem. The half point absorbs rounding in the sums.
    if (ext_label && stem_w + gap + ext_w <= avail + 0.5f) {
        push_label_at(p, ext_label, p.colors.muted, end_x + gap, y);
        end_x += gap + ext_w;
    }
    if (avail > 0 && s.edited)
        push_fill(p, {end_x + 8, 17, 6, 6}, p.colors.accent, 3);
}

void draw_new_tab_button(Painter& p, const Rect& r) {
    const HitTarget target = HitTarget::run(CommandKind::NewTab);
    const bool hovered = same_hit_target(p.hovered, target);
    const bool pressed = hovered && same_hit_target(p.pressed, target);
    if (pressed)
        push_fill(p, r, p.colors.border, 6);
    else if (hovered)
        push_fill(p, r, p.colors.hover_fill, 6);
    draw_icon(p, Icon::Plus, r, hovered ? p.colors.ink : p.colors.muted, 15);
    push_region(p, r, target);
}

// Expects the painter's clip to be the strip already. Draws nothing and registers no regions for a
// tab that lies outside the strip or just touches its edge.
void draw_tab(Painter& p, const HeaderState& s, const HeaderGeometry& g, std::size_t i, Color active_fill,
              Color drag_border) {
    const TabStripItem& item = s.tabs[i];
    const auto [x, w] = tab_span(g, i);
    const float strip_right = g.strip.x + g.strip.width;
    if (!(std::max(x, g.strip.x) < std::min(x + w, strip_right)))
        return;
    // The cross has a target of its own, so without the second test the tab would lose its
    // highlight as the pointer moved onto it.
    const bool hovered = same_hit_target(p.hovered, HitTarget::indexed(HitKind::Tab, i)) ||
                         same_hit_target(p.hovered, HitTarget::indexed(HitKind::CloseTab, i));
    const bool close_hovered = same_hit_target(p.hovered, HitTarget::indexed(HitKind::CloseTab, i));
    const Rect tab{x, 6, w, 28};

    if (item.active)
        push_bordered_rect(p, tab, active_fill, s.dragged_tab == i ? drag_border : p.colors.hairline, 7);
    else if (hovered)
        push_fill(p, tab, p.colors.hover_fill, 7);

    const Color icon_color = item.active ? p.colors.accent : hovered ? p.colors.ink : p.colors.muted;
    draw_icon(p, Icon::Document, {x + 8, 6, 14, 28}, icon_color, 13.5f);

    const LabelStyle style{12.5f, item.active ? 600.0f : 450.0f, 18.5f};
    const float text_x = x + 27;
    // Keeps 27 points free on each side of the title; the close box starts 23 points from the
    // right edge, so 4 remain between them.
    const float limit = std::max(w - 54, 0.0f);
    std::string repaired;
    std::string_view title = item.title;
    if (!utf8::is_valid(title)) {
        repaired = utf8::repair(title);
        title = repaired;
    }
    if (auto label = shorten_by_graphemes(p, tab_title_text(title), style, limit)) {
        const float y = round_point(6 + (28 - label->height()) / 2);
        if (auto clip = clip_rect({text_x, 6, limit, 28}, g.strip))
            push_label_clipped(p, label, item.active || hovered ? p.colors.ink : p.colors.muted, *clip, text_x, y);
    }

    const Rect close{x + w - 23, 11, 18, 18};
    // One slot serves both marks: hovering shows the cross, otherwise an edited tab shows its dot,
    // and an unedited active tab a faint cross. Dot and cross share the same centre, 14 points
    // from the tab's right edge.
    if (hovered) {
        if (close_hovered)
            push_fill(p, close, p.colors.border, 4);
        draw_icon(p, Icon::Close, close, close_hovered ? p.colors.ink : p.colors.muted, 11);
    } else if (item.edited) {
        push_fill(p, {x + w - 17, 17, 6, 6}, p.colors.accent, 3);
    } else if (item.active) {
        draw_icon(p, Icon::Close, close, p.colors.faint, 11);
    }
    push_region(p, tab, HitTarget::indexed(HitKind::Tab, i));
    push_region(p, close, HitTarget::indexed(HitKind::CloseTab, i));
}

// Needs at least one tab, which draw_header checks: the drop mark after the last tab reads index
// size() - 1.
void draw_tab_strip(Painter& p, const HeaderState& s, float window_width, float W) {
    const HeaderGeometry g =
        header_layout(s.buttons, s.tabs.size(), window_width, W, finite_or_zero(s.left_inset), s.tab_scroll);
    const std::optional<Rect> saved = p.clip;
    p.clip = g.strip;

    const Color active_fill = s.dark ? mix(p.colors.raised, p.colors.ink, 0.05f) : p.colors.raised;
    const Color drag_border = mix(p.colors.hairline, p.colors.accent, 0.45f);
    // Only the tabs that reach into the strip are looked at, so thousands of tabs cost nothing.
    const float pitch = g.tab_width + TAB_GAP;
    // Starts one tab early as slack, since draw_tab skips what is out of view. At a pitch of 150
    // and a scroll of 400 this is tab 1. The lower bound of zero comes before the cast because
    // converting a negative float to an unsigned type is undefined.
    const std::size_t first = std::size_t(std::max(std::floor(g.scroll / pitch) - 1, 0.0f));
    for (std::size_t i = first; i < s.tabs.size(); ++i) {
        if (tab_span(g, i).first >= g.strip.x + g.strip.width)
            break;
        draw_tab(p, s, g, i, active_fill, drag_border);
    }
    if (g.scroll > 0.5f)
        push_fill(p, {g.strip.x, 8, 1, 24}, p.colors.border, 0);
    if (g.scroll < g.max_scroll - 0.5f)
        push_fill(p, {g.strip.x + g.strip.width - 1, 8, 1, 24}, p.colors.border, 0);
    // Restored before the drop mark and the new-tab button, which would otherwise be cut to the
    // strip.
    p.clip = saved;

    if (s.drop_index) {
        // A stale index past the end marks the end.
        const std::size_t j = std::min(*s.drop_index, s.tabs.size());
        float x_m;
        if (j < s.tabs.size()) {
            // The two-point mark stands in the gap, one point clear of the tab's left edge; past
            // the last tab it stands one point clear of the right edge.
            x_m = tab_span(g, j).first - 3;
        } else {
            const auto [x, w] = tab_span(g, s.tabs.size() - 1);
            x_m = x + w + 1;
        }
        push_fill(p, {x_m, 4, 2, 32}, p.colors.accent, 1);
    }
    draw_new_tab_button(p, g.new_tab_button);
}

}  // namespace

// Returns the whole text's label if it fits, otherwise the longest prefix found to fit with "…"
// appended, or null when "…" alone is too wide. Callers must handle the null.
std::shared_ptr<const UiLabel> shorten_by_graphemes(Painter& p, std::string_view text, const LabelStyle& style,
                                                    float limit) {
    // Written as a negation so that a NaN limit becomes zero as well.
    if (!(limit >= 0))
        limit = 0;
    std::string repaired;
    if (!utf8::is_valid(text)) {
        repaired = utf8::repair(text);
        text = repaired;
    }
    auto whole = cached_label(p, text, style);
    if (whole->width() <= limit)
        return whole;
    // The cuts: every grapheme boundary before the end.
    std::vector<std::size_t> cuts{0};
    for (auto b = unicode::next_grapheme(text, 0); b && *b < text.size(); b = unicode::next_grapheme(text, *b))
        cuts.push_back(*b);
    // Candidates go through the label cache: the one chosen is not shaped again, and a title
    // drawn frame after frame at the same width finds every candidate already shaped.
    auto fits = [&](std::size_t i) { return cached_label(p, candidate(text, cuts[i]), style)->width() <= limit; };
    // Start at the cut the shaped text suggests for the room left beside "…", then step away
    // from it in doubling strides and halve the last stride: a long title costs a few shapings,
    // not one per cluster.
    const float room = limit - cached_label(p, "…", style)->width();
    const std::size_t at =
        std::min(whole->layout.cursor_at_point(std::max(room, 0.0f), whole->height() * 0.5f).offset, text.size());
    // Picks the last cut at or before the suggested offset: with cuts 0, 1, 2, 5, 6 and offset 4,
    // index 2. As cuts[0] is 0, upper_bound is at least one past the beginning and the subtraction
    // cannot wrap.
    std::size_t start = std::size_t(std::ranges::upper_bound(cuts, at) - cuts.begin()) - 1;
    std::size_t lo = 0, hi = cuts.size();  // cut lo fits, cut hi does not (cuts.size(): the end)
    if (fits(start)) {
        lo = start;
        // From cut 10 this tries 11, 13, 17 and so on. If the strides run past the end without a
        // failure, `hi` stays at cuts.size() and the halving below covers the rest.
        for (std::size_t step = 1; lo + step < cuts.size(); step *= 2) {
            if (!fits(lo + step)) {
                hi = lo + step;
                break;
            }
            lo += step;
        }
    } else {
        hi = start;
        bool found = false;
        for (std::size_t step = 1; hi > 0 && !found; step *= 2) {
            // From cut 10 this tries 9, 7, 3 and then 0. When cut 0 fails too, `hi` reaches 0 and
            // the loop ends with nothing found.
            const std::size_t j = hi > step ? hi - step : 0;
            if (fits(j)) {
                lo = j;
                found = true;
            } else {
                hi = j;
            }
        }
        if (!found)
            return nullptr;
    }
    // Halving assumes that a longer cut is not narrower. `lo` moves only to cuts that were
    // measured to fit, so the label returned is within the limit.
    while (hi - lo > 1) {
        const std::size_t mid = lo + (hi - lo) / 2;
        (fits(mid) ? lo : hi) = mid;
    }
    return cached_label(p, candidate(text, cuts[lo]), style);
}

// Returns the number of primitives in the overlay once the background and its scroll line are
// down, which is the index where the title or tabs begin.
std::size_t draw_header(Painter& p, const HeaderState& s, float window_width) {
    window_width = finite_or_zero(window_width);
    const float W = std::max(finite_or_zero(s.bar_width), 0.0f);
    const float W2 = std::max(W - 14, 0.0f);
    const float L = std::max(finite_or_zero(s.left_inset), 0.0f);
    const Color bg = s.classic_layout ? p.colors.matte : p.colors.chrome_bg;

    push_fill(p, {0, 0, W2, TOPBAR_HEIGHT}, bg, 0);
    push_region(p, {0, 0, W2, TOPBAR_HEIGHT}, HitTarget::of(HitKind::Bar));
    // Capped at the bar's end so that the drag region's width cannot go negative. With a bar of
    // 800 and an inset of 80 it runs from 80 to 786.
    const float drag_x = std::min(L, W2);
    push_region(p, {drag_x, 0, W2 - drag_x, TOPBAR_HEIGHT}, HitTarget::of(HitKind::WindowDrag));
    if (s.scrolled)
        push_fill(p, {0, 39, W, 1}, mix(p.colors.hairline, bg, 0.35f), 0);
    const std::size_t count = p.overlay.prims().size();

    // An empty tab list falls back to the title even when tabs are switched on.
    if (s.tabs_shown && !s.tabs.empty())
        draw_tab_strip(p, s, window_width, W);
    else
        draw_title(p, s, window_width, W);
    return count;
}

}  // namespace morv::ui
