// The elements the overlay build draws itself: the changed-on-disk banner, the hover card, the
// spelling menu's place, the status and notice toasts and the tooltip.
#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "app/ui/chrome/overlay.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "app/ui/widgets/tool_button.hpp"
#include "base/utf8.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle BUTTON_STYLE{12, 525, 18};
constexpr LabelStyle BODY_STYLE{13, 450, 19};
constexpr LabelStyle TITLE_STYLE{12, 590, 18};
constexpr LabelStyle SMALL_STYLE{11, 525, 17};

// The test is strict, so spans that merely touch do not overlap: 0 to 10 against 10 to 20 gives 10
// - 10 = 0.
bool overlaps(float a0, float a1, float b0, float b1) { return std::min(a1, b1) - std::max(a0, b0) > 0; }

bool rects_overlap(const Rect& a, const Rect& b) {
    return overlaps(a.x, a.x + a.width, b.x, b.x + b.width) && overlaps(a.y, a.y + a.height, b.y, b.y + b.height);
}

bool is_space(char32_t c) {
    return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
           c == 0x3000;
}

// Steps by decoded characters, since many of these spaces take several bytes in UTF-8. A string of
// spaces comes back empty, which ends the loop in break_card_lines.
std::string_view trim_leading_space(std::string_view s) {
    std::size_t at = 0;
    while (at < s.size()) {
        const utf8::Decoded d = utf8::decode(s, at);
        if (!is_space(d.cp))
            break;
        at += d.size;
    }
    return s.substr(at);
}

void draw_toast(Painter& p, const std::shared_ptr<const UiLabel>& label, float x, float y, float tw) {
    const Rect r{x, y, tw, 28};
    push_floating_panel(p, r, 7, p.colors.border);
    push_label_centered(p, label, r, p.colors.ink);
}

}  // namespace

void draw_changed_banner(Painter& p, const OverlayFrame& f, const std::string& title) {
    const float bw = std::max(f.content_width - 14, 0.0f);
    push_fill(p, {0, TOPBAR_HEIGHT, bw, BANNER_HEIGHT}, p.colors.raised, 0);
    push_fill(p, {0, TOPBAR_HEIGHT + BANNER_HEIGHT - 1, bw, 1}, p.colors.hairline, 0);
    // The bar's region goes in before those of the buttons, so that the last-to-first search finds
    // a pressed button ahead of the bar.
    push_region(p, {0, TOPBAR_HEIGHT, bw, BANNER_HEIGHT}, HitTarget::of(HitKind::Bar));

    auto reload = cached_label(p, "Reload", BUTTON_STYLE);
    auto keep = cached_label(p, "Keep Mine", BUTTON_STYLE);
    const float reload_w = reload->width() + 16;
    // Laid out from the right: a content width of 814 makes bw 800, and a 44-point Reload label
    // gives a width of 60 and x 732; Keep Mine then ends 8 points before it, at 724.
    const float reload_x = (bw - 8) - reload_w;
    const float keep_w = keep->width() + 16;
    const float keep_x = reload_x - 8 - keep_w;
    draw_tool_button({reload, HitTarget::of(HitKind::ReloadFromDisk), 1}, p, {reload_x, 45, reload_w, 28});
    draw_tool_button({keep, HitTarget::of(HitKind::KeepMine), 1}, p, {keep_x, 45, keep_w, 28});

    auto suffix = cached_label(p, " changed on disk", BODY_STYLE);
    auto name = cached_label(p, title, BODY_STYLE);
    // The title gives way to the suffix: Keep Mine starting at 644 and a suffix of 110 leave 644 -
    // 8 - 15 - 110 = 511 points, so a longer title is clipped there and the suffix starts at 526.
    // With no room left the width is 0 and the title is not drawn.
    const float tw = std::min(name->width(), std::max(keep_x - 8 - 15 - suffix->width(), 0.0f));
    const float y = (BANNER_HEIGHT - name->line_height()) / 2 + TOPBAR_HEIGHT;
    if (tw > 0)
        push_label_clipped(p, name, p.colors.ink, {15, TOPBAR_HEIGHT, tw, BANNER_HEIGHT}, 15, y);
    push_label_at(p, suffix, p.colors.muted, round_point(15 + tw),
                  round_point((BANNER_HEIGHT - suffix->line_height()) / 2 + TOPBAR_HEIGHT));
}

std::vector<std::string> break_card_lines(Painter& p, std::string_view text, float width) {
    std::vector<std::string> lines;
    std::string_view rest = text;
    while (!rest.empty()) {
        auto label = shape_label(p.view, rest, BODY_STYLE);
        if (label.width() <= width) {
            lines.emplace_back(rest);
            break;
        }
        std::size_t at = std::min(label.hit(width, label.line_height() * 0.5f).offset, rest.size());
        if (at == 0)
            at = utf8::decode(rest, 0).size;  // at least one character per line
        std::size_t cut = at;
        // The break goes to the last space before the hit: for "alpha beta gamma" with the hit at
        // 12, the space at 10 ends the line after "beta" and the rest becomes "gamma". A space at
        // 0 is passed over because it would make an empty line; without a usable space the word is
        // cut at the hit.
        const std::size_t space = rest.rfind(' ', at - 1);
        if (space != std::string_view::npos && space > 0 && space < at)
            cut = space;
        lines.emplace_back(rest.substr(0, cut));
        rest = trim_leading_space(rest.substr(cut));
    }
    return lines;
}

void draw_hover_card(Painter& p, const OverlayFrame& f, const std::string& title, const std::string& detail,
                     const Rect& anchor) {
    const float top = f.banner + TOPBAR_HEIGHT;
    const float rw = f.drawer_width ? f.width - *f.drawer_width : f.width - 14;
    const Rect region{0, top, std::max(rw, 0.0f), std::max(f.height - top, 0.0f)};
    auto badge_label = cached_label(p, title, TITLE_STYLE);
    const float bb = std::max(badge_label->width() + 10, 18.0f);
    // The width is needed first, as the line breaks and so the height depend on it; the card is
    // placed again below with its real height.
    const float cw = place_popup_menu(region, anchor, 0).width;
    const float aw = cw - (bb + 21) - 12;
    std::vector<std::string> lines;
    if (aw > 30)
        lines = break_card_lines(p, detail, aw);
    // 19 points a line plus 20 of padding, with room for one line even when the detail is empty or
    // its column is 30 points or narrower: three lines give 77, none gives 39.
    const float h = 19 * float(std::max<std::size_t>(lines.size(), 1)) + 20;
    // A window too short for the card and its margins shows none.
    if (region.height < h + 16 || cw <= 0)
        return;
    const Rect r = place_popup_menu(region, anchor, h);
    push_floating_panel(p, r, 9, p.colors.border);
    const Rect badge{r.x + 12, r.y + 10, bb, 18};
    push_fill(p, badge, p.colors.accent_tint, 5);
    push_label_centered(p, badge_label, badge, p.colors.accent);
    for (std::size_t i = 0; i < lines.size(); ++i)
        push_label_at(p, cached_label(p, lines[i], BODY_STYLE), p.colors.ink, r.x + bb + 21,
                      r.y + 10 + 19 * float(i));
}

Rect place_spelling_menu(Chrome& chrome, Painter& p, const OverlayFrame& f, Rect box, const Rect& a) {
    const float x = box.x, mw = box.width, mh = box.height;
    float y = box.y;
    WidgetRects& w = chrome.widgets;
    if (w.link_box && rects_overlap({x, y, mw, mh}, *w.link_box)) {
        const Rect pill = *w.link_box;
        const bool spans_anchor = overlaps(x, x + mw, a.x, a.x + a.width);
        // Tried in order: below the anchor, below the pill, above the pill. With the anchor at 150
        // to 170, the pill at 180 to 220 and a menu 120 high, 174 runs into the pill and 224 is
        // taken if the window is at least 352 high.
        const float candidates[] = {round_point(a.y + a.height + 4), round_point(pill.y + pill.height + 4),
                                    round_point(pill.y - 4 - mh)};
        for (float c : candidates) {
            if (c >= 45 && c + mh <= f.height - 8 && !overlaps(c, c + mh, pill.y, pill.y + pill.height) &&
                !(spans_anchor && overlaps(c, c + mh, a.y, a.y + a.height))) {
                y = c;
                break;
            }
        }
        // Still overlapping means that no candidate fitted, so the pill goes. This counts on the
        // pill being the last thing drawn, as all that lies beyond the recorded lengths is
        // dropped.
        if (rects_overlap({x, y, mw, mh}, pill)) {
            std::vector<Prim> kept(p.overlay.prims().begin(),
                                   p.overlay.prims().begin() + std::min(f.pill_prims, p.overlay.prims().size()));
            p.overlay.clear();
            p.overlay.append_toned(kept, kept.size(), {}, 0);
            p.regions.resize(std::min(f.pill_regions, p.regions.size()));
            w.link_box.reset();
            w.link_text.reset();
        }
    }
    const Rect r{x, y, mw, mh};
    w.spell_menu = r;
    return r;
}

void draw_status_toast(Painter& p, const OverlayFrame& f, const std::string& text) {
    auto label = draw_truncated_label(p, text, SMALL_STYLE, std::max(f.width - 32, 0.0f));
    if (!label || !label->has_glyphs())
        return;
    const float tw = label->width() + 20;
    draw_toast(p, label, (f.width - tw) / 2, std::max(f.height - 52, 0.0f), tw);
}

void draw_notice_toast(Painter& p, const OverlayFrame& f, const std::string& text) {
    auto label = draw_truncated_label(p, text, SMALL_STYLE, std::max(f.content_width - 32, 0.0f));
    if (!label || !label->has_glyphs())
        return;
    const float tw = label->width() + 20;
    draw_toast(p, label, (f.content_width - tw) / 2, f.banner + TOPBAR_HEIGHT + 12, tw);
}

namespace {

std::optional<std::string> tooltip_text(const Chrome& chrome, const EditorView& view, const HitTarget& target) {
    if (target.kind == HitKind::RunCommand && target.command.kind() == CommandKind::ToggleLayoutMode) {
        if (view.layout_mode() == LayoutMode::Classic) {
            const bool a4 = view.classic().page.paper == pagination::PaperSize::A4;
            return fmt::format("Layout: {} · Click to switch", fmt::format("Classic Page ({})", a4 ? "A4" : "US Letter"));
        }
        return fmt::format("Layout: {} · Click to switch", "Responsive");
    }
    if (target.kind == HitKind::RunCommand && target.command.kind() == CommandKind::ToggleSpellcheck)
        return view.spelling().enabled ? "Spelling: On · Click to hide" : "Spelling: Off · Click to highlight";
    (void)chrome;  // custom-theme rows carry no text of their own
    return target_tooltip(target);
}

}  // namespace

void draw_tooltip(Chrome& chrome, Painter& p, const OverlayFrame& f, const EditorView& view, const HitTarget& target) {
    const HitRegion* anchor = nullptr;
    // Searched from the end to find the topmost region, which means the tooltip has to be drawn
    // after the regions it may point at.
    for (auto it = p.regions.rbegin(); it != p.regions.rend(); ++it) {
        if (same_hit_target(it->target, target)) {
            anchor = &*it;
            break;
        }
    }
    if (!anchor)
        return;
    const Rect a = anchor->rect;
    const std::optional<std::string> text = tooltip_text(chrome, view, target);
    if (!text || text->empty())
        return;
    auto label = cached_label(p, *text, SMALL_STYLE);
    const float tw = label->width() + 16;
    // Centred on the target but kept 4 points off both sides: in a 300-point window a 100-point
    // tooltip for a target at 270, 20 wide, moves from 230 to 196. One too wide for the window
    // starts at 4.
    const float x = round_point(std::min(std::max(a.x + (a.width - tw) / 2, 4.0f), std::max(f.width - tw - 4, 4.0f)));
    float y = a.y + a.height + 6;
    // Goes above the target when it would end less than 4 points from the bottom: a target at 560,
    // 28 high, in a 600-point window gives 594 + 24 = 618, so y becomes 530.
    if (y + 24 > f.height - 4)
        y = a.y - 6 - 24;
    y = round_point(y);
    const Rect r{x, y, tw, 24};
    push_shadow(p, r, 6, 8, p.colors.shadow_soft);
    push_fill(p, r, p.colors.ink, 6);
    push_label_centered(p, label, r, p.colors.chrome_bg);
}

}  // namespace morv::ui
