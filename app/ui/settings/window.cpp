// The window's frame: backdrop, panel, header, page tabs, the clipped content and the footer.
#include <algorithm>
#include <array>
#include <cmath>

#include "app/ui/icons/icons.hpp"
#include "app/ui/settings/rows.hpp"

namespace morv::ui {
namespace {

// Draws the settings window in one pass into the painter's overlay and hit regions.
// draw_settings_window derives the panel rectangle from the window size, and the header, tabs,
// content and footer take their positions from that rectangle by fixed offsets. The page is drawn
// into lists of its own first, because its height, and so the scroll limit, is known only after
// drawing. The scroll position and its limit are written back to the settings state on each draw.
constexpr LabelStyle TITLE_STYLE{18, 650, 24};
constexpr LabelStyle SUBTITLE_STYLE{11, 450, 17};
constexpr LabelStyle TAB_STYLE{12, 560, 18};
constexpr LabelStyle STACKED_TAB_STYLE{11, 525, 17};
constexpr LabelStyle DONE_STYLE{12, 620, 18};

struct PageTab {
    const char* label;
    Icon icon;
};
// The position in this array is cast to SettingsPage, so the order must follow that enum's values.
// draw_page_tabs also divides the width by a literal 4, which has to change with the number of
// entries.
constexpr std::array<PageTab, 4> PAGE_TABS{{
    {"General", Icon::Settings},
    {"Appearance", Icon::Sun},
    {"Editor & Canvas", Icon::PencilLine},
    {"Files & Assets", Icon::Folder},
}};

void draw_page_tabs(Painter& p, const SettingsState& state, const Rect& panel) {
    // The 47 is two outer margins of 16 plus three gaps of 5. A 689-point panel gives tabs of
    // 160.5 points, a 280-point one 58.25.
    const float tw = (panel.width - 47) / 4;
    for (std::size_t i = 0; i < PAGE_TABS.size(); ++i) {
        const SettingsItem item = SettingsItem::show(SettingsPage(i));
        const Rect t{panel.x + 16 + (tw + 5) * float(i), panel.y + 73, tw, 47};
        Color ink = p.colors.muted;
        if (state.page == SettingsPage(i)) {
            push_bordered_rect(p, t, p.colors.accent_tint, mix(p.colors.hairline, p.colors.accent, 0.13f), 7);
            ink = p.colors.accent;
        } else if (settings_hovered(p, item)) {
            push_fill(p, t, p.colors.hover_fill, 7);
            ink = p.colors.ink;
        }
        // Wide tabs put icon and label side by side, narrow ones stack them. The switch falls at a
        // panel width of 519: (519 - 47) / 4 = 118.
        if (tw >= 118) {
            auto label = draw_truncated_label(p, PAGE_TABS[i].label, TAB_STYLE, tw - 34);
            // Icon and label are centred as one group, the label starting 24 points in. Capping
            // the label at tw - 34 keeps at least 5 points free on either side of the group.
            const float cx = t.x + (tw - (label->width() + 24)) / 2;
            draw_icon(p, PAGE_TABS[i].icon, {cx - 1, panel.y + 73, 18, 47}, ink, 18);
            push_label_in_row(p, label, t, ink, cx + 24);
        } else {
            draw_icon(p, PAGE_TABS[i].icon, {t.x, panel.y + 76, tw, 22}, ink, 16);
            push_label_centered(p, draw_truncated_label(p, PAGE_TABS[i].label, STACKED_TAB_STYLE, tw - 8),
                                {t.x, panel.y + 96, tw, 20}, ink);
        }
        push_region(p, t, settings_target(item));
    }
}

// Also paints the strip behind the tabs, from 65 to 127 points down, so it must run before
// draw_page_tabs or it would cover them.
void draw_header(Painter& p, const Rect& panel) {
    const float px = panel.x, py = panel.y, pw = panel.width;
    push_fill(p, {px + 1, py + 1, pw - 2, 63}, p.colors.raised, 12);
    const Rect badge{px + 18, py + 15, 33, 33};
    push_fill(p, badge, p.colors.accent_tint, 8);
    draw_icon(p, Icon::Settings, badge, p.colors.accent, 20);
    push_label_at(p, cached_label(p, "Settings", TITLE_STYLE), p.colors.ink, px + 63, py + 12);
    push_label_at(p, cached_label(p, "Defaults for every window, saved to preferences.conf", SUBTITLE_STYLE),
                  p.colors.muted, px + 63, py + 36);
    // The close cross and the footer's Done button use this same item, so hovering one highlights
    // both.
    const SettingsItem dismiss = SettingsItem::of(SettingsItem::Kind::Dismiss);
    const bool hovered = settings_hovered(p, dismiss);
    const Rect close{px + pw - 48, py + 17, 30, 30};
    if (hovered)
        push_fill(p, close, p.colors.hover_fill, 6);
    draw_icon(p, Icon::Close, close, hovered ? p.colors.ink : p.colors.muted, 18);
    push_region(p, close, settings_target(dismiss));
    push_fill(p, {px + 1, py + 64, pw - 2, 1}, p.colors.hairline, 0);
    push_fill(p, {px + 1, py + 65, pw - 2, 62}, p.colors.well, 0);
}

void draw_footer(Painter& p, const Rect& panel, const std::optional<std::string>& status) {
    const float px = panel.x, pw = panel.width, yf = panel.y + panel.height - 46;
    push_fill(p, {px + 1, yf, pw - 2, 45}, p.colors.well, 12);
    // Squares off the rounded top corners of the fill above, leaving just the bottom ones round to
    // follow the panel.
    push_fill(p, {px + 1, yf, pw - 2, 12}, p.colors.well, 0);
    push_fill(p, {px + 1, yf, pw - 2, 1}, p.colors.hairline, 0);
    draw_icon(p, Icon::Check, {px + 17, yf, 16, 45}, p.colors.accent, 15);
    push_label_in_row(p, draw_truncated_label(p, status ? *status : "Saved instantly", SUBTITLE_STYLE, pw - 134),
                      {px + 1, yf, pw - 2, 45}, p.colors.muted, px + 39);
    const SettingsItem dismiss = SettingsItem::of(SettingsItem::Kind::Dismiss);
    auto done = cached_label(p, "Done", DONE_STYLE);
    const float lw = done->width();
    // The right edge stays 17 points inside the panel whatever the label's width: -43 - lw + lw +
    // 26 = -17. The text gets 13 points of padding on each side.
    const Rect b{px + pw - 43 - lw, yf + 8.5f, lw + 26, 28};
    push_fill(p, b, settings_hovered(p, dismiss) ? mix(p.colors.accent, p.colors.ink, 0.14f) : p.colors.accent, 6);
    push_label_centered(p, done, b, p.colors.chrome_bg);
    push_region(p, b, settings_target(dismiss));
}

// The page drawn apart, so that a draw past its end can be dropped and drawn again.
float draw_page_into(Painter& p, const SettingsState& state, const Rect& content, const Rect& clip, Overlay& prims,
                     std::vector<HitRegion>& regions) {
    // The second pass reuses the same lists, so without clearing, the rows of the dropped pass
    // would remain.
    prims.clear();
    regions.clear();
    Painter page{p.hovered, p.pressed, prims, regions, p.view, p.labels, p.colors, clip};
    return draw_settings_page(page, state, content);
}

}  // namespace

// The upper limit is applied before the lower one, so a tiny window gets a panel larger than
// itself: a width of 200 gives 280 and x = -40, while y stays at 12 or more. A 1089 × 800 window
// gives a 689 × 600 panel at (200, 90).
Rect settings_panel_rect(float width, float height) {
    const float W = std::isfinite(width) ? width : 0, H = std::isfinite(height) ? height : 0;
    const float pw = std::max(std::min(W - 24, 689.0f), 280.0f);
    const float ph = std::max(std::min(H - 24, 600.0f), 240.0f);
    return {round_point((W - pw) / 2), round_point(std::max((H - ph) * 0.45f, 12.0f)), pw, ph};
}

Rect settings_content_rect(const Rect& panel) {
    // The 187 is the 141 points above the content plus the footer's 46, so the content ends where
    // draw_footer begins.
    return {panel.x + 18, panel.y + 141, panel.width - 36, panel.height - 187};
}

Rect settings_content_clip(const Rect& panel) {
    // Six points wider than the content on each side but with the same top and height, so rows are
    // cut exactly at the tabs and the footer when scrolled.
    return {panel.x + 12, panel.y + 141, panel.width - 24, panel.height - 187};
}

Rect draw_settings_window(Painter& p, SettingsState& state, const std::optional<std::string>& status, float width,
                          float height) {
    const Rect panel = settings_panel_rect(width, height);
    push_fill(p, {0, 0, width, height}, p.colors.shadow_deep, 0);
    push_region(p, {0, 0, width, height}, HitTarget::of(HitKind::PanelArea));
    push_panel(p, panel, 13);
    draw_header(p, panel);
    draw_page_tabs(p, state, panel);
    push_fill(p, {panel.x + 1, panel.y + 127, panel.width - 2, 1}, p.colors.hairline, 0);

    const Rect content = settings_content_rect(panel), clip = settings_content_clip(panel);
    Overlay prims;
    std::vector<HitRegion> regions;
    // The finite test has to come first, since std::max would pass a NaN through.
    state.scroll = std::isfinite(state.scroll) ? std::max(state.scroll, 0.0f) : 0;
    float h = draw_page_into(p, state, content, clip, prims, regions);
    // With 413 points of content room and a page of 500, the limit is 87, so a scroll of 120 is
    // cut to 87 and the page drawn again.
    state.max_scroll = std::max(h - content.height, 0.0f);
    if (state.scroll > state.max_scroll) {
        // A page that became shorter than its scroll: shown at its end, never with room below.
        state.scroll = state.max_scroll;
        h = draw_page_into(p, state, content, clip, prims, regions);
    }
    p.overlay.append_toned(prims.prims(), prims.prims().size(), {}, 0);
    p.regions.insert(p.regions.end(), regions.begin(), regions.end());
    // The copy draws into the same overlay but has its own clip, so the footer is not cut to the
    // content area.
    Painter thumb = p;
    thumb.clip = clip;
    draw_scroll_thumb(thumb, clip, h, state.scroll);
    draw_footer(p, panel, status);
    return panel;
}

}  // namespace morv::ui
