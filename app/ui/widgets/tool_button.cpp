/*
 * Paints tool buttons and spelling-menu rows, registering for each one that can be hit a region
 * with the same target its hover test compares. A button settles its colours first, then draws
 * background, content and chevron in that order, so later parts lie on top. Menu rows are plain
 * ids whose type and index also go into the hit target. Popup placement and the comparisons depend
 * on their arguments alone.
 */
#include "app/ui/widgets/tool_button.hpp"

#include <algorithm>
#include <cmath>

namespace morv::ui {
namespace {

constexpr Color NONE{0, 0, 0, 0};

// Scales alpha only, so the hue stays: an opaque 255 becomes 96.9, rounded to 97.
Color dimmed(Color c) {
    c.a = std::uint8_t(std::min(255.0f, std::round(float(c.a) * 0.38f)));
    return c;
}

}  // namespace

void draw_tool_button(const ToolButton& b, Painter& p, const Rect& rect) {
    const ChromeColors& c = p.colors;
    // A disabled button never counts as hovered, nor therefore as pressed, so it takes the resting
    // colours below.
    const bool hovered = b.enabled && same_hit_target(p.hovered, b.target);
    const bool pressed = hovered && same_hit_target(p.pressed, b.target);

    Color fg, bg = NONE;
    if (!hovered) {
        // At rest an active button shows the accent even in the danger style; under the pointer,
        // danger comes first for the foreground.
        fg = b.active ? c.accent : b.style == 2 ? c.danger : c.muted;
        bg = b.active ? c.accent_tint : b.style == 1 ? c.subtle_fill : NONE;
    } else if (b.style == 1) {
        fg = c.accent;
        bg = c.accent_tint;
    } else {
        fg = b.style == 2 ? c.danger : b.active ? c.accent : c.ink;
        bg = b.active ? c.accent_tint : c.hover_fill;
    }
    if (pressed)
        bg = c.border;
    if (!b.enabled)
        fg = dimmed(fg);

    if (b.style == 1)
        push_bordered_rect(p, rect, bg, c.hairline, 5);
    else if (visible(bg))
        push_fill(p, rect, bg, 5);

    // The chevron takes 12 points from the width, so the content is centred in what remains.
    const Rect content{rect.x, rect.y, std::max(rect.width - (b.chevron ? 12.0f : 0.0f), 0.0f), rect.height};
    if (auto* label = std::get_if<std::shared_ptr<const UiLabel>>(&b.content))
        push_label_centered(p, *label, content, fg);
    else if (auto* glyph = std::get_if<ToolGlyph>(&b.content))
        draw_glyph(p, glyph->glyph, content, fg, visible(bg) ? bg : c.raised);
    else
        draw_icon(p, std::get<Icon>(b.content), content, fg, 17);
    if (b.chevron)
        draw_icon(p, Icon::ChevronDown, {rect.x + rect.width - 17, rect.y, 13, rect.height}, fg, 13);
    if (b.enabled)
        push_region(p, rect, b.target);
}

std::vector<SpellingRowId> spelling_menu_rows(std::size_t suggestions, bool can_learn) {
    std::vector<SpellingRowId> rows;
    // The index is stored in one byte, so at most 255 suggestions get rows, numbered 0 to 254.
    for (std::size_t i = 0; i < std::min<std::size_t>(suggestions, 255); ++i)
        rows.push_back({SPELLING_SUGGESTION, std::uint8_t(i)});
    rows.push_back({SPELLING_IGNORE, 0});
    if (can_learn)
        rows.push_back({SPELLING_LEARN, 0});
    return rows;
}

void draw_spelling_row(Painter& p, SpellingRowId row, SpellingRowId selection,
                       const std::shared_ptr<const UiLabel>& label, float x, float y, float width) {
    const Rect r{x + 4, y, std::max(width - 8, 0.0f), SPELLING_ROW_HEIGHT};
    HitTarget target = HitTarget::of(HitKind::SpellingRow);
    target.a = row.type;
    target.b = row.index;
    bool lit = false;
    // While a keyboard selection exists the hover is ignored, so two rows are not lit at once. The
    // index counts only for suggestions.
    if (selection.type != NO_SPELLING_ROW)
        lit = selection.type == row.type && (row.type != SPELLING_SUGGESTION || selection.index == row.index);
    else
        lit = same_hit_target(p.hovered, target);
    if (lit)
        push_fill(p, r, p.colors.hover_fill, 5);
    if (label) {
        const float lx = round_point(x + 16);
        const float ly = round_point(y + (SPELLING_ROW_HEIGHT - label->height()) * 0.5f);
        push_label_clipped(p, label, p.colors.ink, {x + 16, y, std::max(width - 32, 0.0f), SPELLING_ROW_HEIGHT},
                           lx, ly);
    }
    push_region(p, r, target);
}

Rect place_popup_menu(const Rect& bounds, const Rect& anchor, float height) {
    const float w = std::min(std::max(bounds.width - 16, 0.0f), 324.0f);
    const float left = bounds.x + 8;
    // std::clamp needs its upper limit to be no less than the lower one, hence the max with left
    // when the bounds are very narrow.
    const float x = std::clamp(anchor.x + anchor.width / 2 - w / 2, left,
                               std::max(bounds.x + bounds.width - 8 - w, left));
    float y = anchor.y - 8 - height;
    // With bounds.y 0, an anchor at y 100 of height 20 and a menu of 120, y would be -28, so the
    // menu goes below, at 128.
    if (y < bounds.y + 8)
        y = anchor.y + anchor.height + 8;
    const float top = bounds.y + 8;
    // When neither side has room the menu is shifted to fit and may cover the anchor; one taller
    // than the bounds keeps its top edge at the margin.
    y = std::clamp(y, top, std::max(bounds.y + bounds.height - 8 - height, top));
    return {x, y, w, height};
}

bool same_chrome_colors(const ChromeColors& a, const ChromeColors& b) { return a == b; }

bool same_topbar_buttons(const TopbarButtons& a, const TopbarButtons& b) { return a == b; }

bool same_tab_labels(std::span<const TabItem> a, std::span<const TabItem> b) {
    // The form of std::equal with both ends also returns false when the lengths differ.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](const TabItem& x, const TabItem& y) {
        return x.dirty == y.dirty && x.active == y.active && x.name == y.name;
    });
}

}  // namespace morv::ui
