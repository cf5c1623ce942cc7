/*
 * Turns fills, shadows, labels and press regions into overlay primitives and hit regions, limited
 * by the painter's clip. Rectangles are cut to the clip, while labels must fit it vertically or
 * are left out. The composite helpers push from back to front and rely on later primitives
 * covering earlier ones. Labels come from the shared cache, so repeated text is shaped once while
 * it stays cached.
 */
#include "app/ui/paint/painter.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv::ui {
namespace {

// max and min that keep the other operand when one is NaN.
float max_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::max(a, b); }
float min_of(float a, float b) { return std::isnan(a) ? b : std::isnan(b) ? a : std::min(a, b); }

// A NaN size fails both comparisons and counts as empty.
bool nonempty(const Rect& r) { return r.width > 0 && r.height > 0; }

// Labels are drawn whole or not at all vertically, so scrolled lists lose whole rows.
bool label_fits(const Painter& p, const UiLabel& label, Color color, float y) {
    if (!visible(color) || label.text_len == 0)
        return false;
    // Written as a negated test so that a NaN position is rejected too. With a clip from 10 to
    // 110, a label 16 high at y 95 would end at 111 and is dropped.
    if (p.clip && !(y >= p.clip->y && y + label.height() <= p.clip->y + p.clip->height))
        return false;
    return true;
}

void push_text(Painter& p, const std::shared_ptr<const UiLabel>& label, std::optional<Rect> clip, float x, float y,
               Color color) {
    p.overlay.push({Prim::Text{label, clip, x, y, color}});
}

}  // namespace

std::optional<Rect> clip_rect(const Rect& r, const std::optional<Rect>& clip) {
    Rect out = r;
    if (clip) {
        // For x 10, width 20 and a clip at x 15, width 10, the result runs from 15 to min(30, 25)
        // = 25. Without overlap the width or height comes out zero or negative, and the test below
        // answers none.
        const float left = max_of(r.x, clip->x), top = max_of(r.y, clip->y);
        const float right = min_of(r.x + r.width, clip->x + clip->width);
        const float bottom = min_of(r.y + r.height, clip->y + clip->height);
        out = {left, top, right - left, bottom - top};
    }
    if (!nonempty(out))
        return std::nullopt;
    return out;
}

float round_point(float v) { return std::round(v); }

std::shared_ptr<const UiLabel> cached_label(Painter& p, std::string_view text, const LabelStyle& style) {
    return p.labels.get(p.view, text, style);
}

void push_label_at(Painter& p, const std::shared_ptr<const UiLabel>& label, Color color, float x, float y) {
    if (!label || !label_fits(p, *label, color, y))
        return;
    push_text(p, label, p.clip, x, y, color);
}

void push_label_clipped(Painter& p, const std::shared_ptr<const UiLabel>& label, Color color, const Rect& clip,
                        float x, float y) {
    // The vertical fit is judged against the painter's clip, not the narrower one passed in, which
    // only travels with the text as its cut.
    if (!label || !label_fits(p, *label, color, y))
        return;
    std::optional<Rect> c = clip;
    if (p.clip) {
        c = clip_rect(clip, p.clip);
        if (!c)
            return;
    }
    push_text(p, label, c, x, y, color);
}

void push_label_centered(Painter& p, const std::shared_ptr<const UiLabel>& label, const Rect& rect, Color color) {
    if (!label)
        return;
    // Rounding puts the text on whole points: a label 31 wide in a rectangle 100 wide at 0 goes
    // from 34.5 to 35.
    const float x = round_point(rect.x + (rect.width - label->width()) * 0.5f);
    const float y = round_point(rect.y + (rect.height - label->height()) * 0.5f);
    push_label_at(p, label, color, x, y);
}

void push_label_in_row(Painter& p, const std::shared_ptr<const UiLabel>& label, const Rect& rect, Color color,
                       float x) {
    if (!label)
        return;
    const float y = round_point(rect.y + (rect.height - label->height()) * 0.5f);
    push_label_at(p, label, color, round_point(x), y);
}

void push_fill(Painter& p, const Rect& rect, Color color, float radius) {
    if (!visible(color))
        return;
    // The radius is passed on unchanged, so a rectangle cut by the clip is rounded at the cut as
    // well.
    if (auto r = clip_rect(rect, p.clip))
        p.overlay.push({Prim::Rect{r->x, r->y, r->width, r->height, radius, color}});
}

void push_bordered_rect(Painter& p, const Rect& rect, Color fill, Color border, float radius) {
    // The border is a full-size fill with the inner fill laid over it one point in, so a
    // translucent inner fill lets the border colour show through. Rectangles up to 2 points wide
    // or high have no inner area and show only the border.
    push_fill(p, rect, border, radius);
    const Rect inner{rect.x + 1, rect.y + 1, std::max(rect.width - 2, 0.0f), std::max(rect.height - 2, 0.0f)};
    push_fill(p, inner, fill, std::max(radius - 1, 0.0f));
}

void push_divider(Painter& p, const Rect& rect) {
    // Six points are left free above and below, so a height of 28 gives a line of 16, and 12 or
    // less gives none.
    push_fill(p, {rect.x + (rect.width - 1) * 0.5f, rect.y + 6, 1, rect.height - 12}, p.colors.border, 0);
}

void push_panel(Painter& p, const Rect& rect, float radius) {
    if (!(rect.width > 0 && rect.height > 0))
        return;
    // These shadows go to the overlay without being cut to the clip, unlike those from
    // push_shadow.
    if (visible(p.colors.shadow))
        p.overlay.push({Prim::Shadow{rect.x, rect.y + 8, rect.width, rect.height, radius, 26, p.colors.shadow}});
    if (visible(p.colors.shadow_soft))
        p.overlay.push(
            {Prim::Shadow{rect.x, rect.y + 1, rect.width, rect.height, radius, 2, p.colors.shadow_soft}});
    push_bordered_rect(p, rect, p.colors.raised, p.colors.border, radius);
    // Makes the whole panel answer as Bar. Controls must push their regions after this call, as
    // the last region pushed wins the hit test.
    push_region(p, rect, HitTarget::of(HitKind::Bar));
}

void push_shadow(Painter& p, const Rect& r, float radius, float blur, Color color) {
    if (!visible(color))
        return;
    // The shadow's own shape is cut before blurring, so the blur spreads from the cut rectangle.
    auto cut = clip_rect(r, p.clip);
    if (!cut)
        return;
    p.overlay.push(Prim{Prim::Shadow{cut->x, cut->y, cut->width, cut->height, radius, blur, color}});
}

// Adds no hit region, unlike push_panel; a caller that wants presses on the panel caught has to
// push one.
void push_floating_panel(Painter& p, const Rect& r, float radius, Color border) {
    push_shadow(p, {r.x, r.y + 8, r.width, r.height}, radius, 26, p.colors.shadow);
    push_shadow(p, {r.x, r.y + 1, r.width, r.height}, radius, 2, p.colors.shadow_soft);
    push_bordered_rect(p, r, p.colors.raised, border, radius);
}

void draw_scroll_thumb(Painter& p, const Rect& viewport, float content_height, float offset) {
    const float h = viewport.height;
    // Content that fits needs no thumb, and returning here also keeps the divisor below above
    // zero.
    if (!(h > 0) || !(content_height > h))
        return;
    // The thumb's share of the viewport equals the visible share of the content: height 100 over
    // content 400 gives 25. It is at least 14 long, but never longer than the viewport.
    const float length = std::min(std::max(h * h / content_height, 14.0f), h);
    // Offsets from 0 to content_height - h map onto the free track. In that example an offset of
    // 150 out of 300 gives 75 * 0.5 = 37.5. The offset is not limited here.
    const float top = viewport.y + (h - length) * offset / (content_height - h);
    push_fill(p, {viewport.x + viewport.width - 3, top, 3, length}, p.colors.border, 1.5f);
}

void push_region(Painter& p, const Rect& rect, const HitTarget& target) {
    if (auto r = clip_rect(rect, p.clip))
        p.regions.push_back({*r, target});
}

std::shared_ptr<const UiLabel> draw_truncated_label(Painter& p, std::string_view text, const LabelStyle& style,
                                                    float max_width) {
    // Holding the shared pointer matters: the lookups below may empty the cache, and the layout is
    // still read after the first of them.
    auto whole = cached_label(p, text, style);
    if (whole->width() <= max_width)
        return whole;
    const float ellipsis = cached_label(p, "…", style)->width();
    // The first guess is the text offset at the width left beside the ellipsis, or at 0 when the
    // ellipsis alone is too wide.
    std::size_t i =
        whole->layout.cursor_at_point(std::max(max_width - ellipsis, 0.0f), whole->height() * 0.5f).offset;
    i = std::min(i, text.size());
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Cutting inside a multi-byte character would produce invalid UTF-8, so the offset moves
        // back to the character's start.
        while (!utf8::is_boundary(text, i))
            --i;
        std::string_view head = text.substr(0, i);
        // Drops trailing blanks so that "Hello " becomes "Hello…" with no gap.
        while (!head.empty() && (head.back() == ' ' || head.back() == '\t' || head.back() == '\n' ||
                                 head.back() == '\r' || head.back() == '\f' || head.back() == '\v'))
            head.remove_suffix(1);
        // Shaping the joined text may give a width other than the sum of its parts, so the real
        // label is measured. Each attempt also goes through the cache.
        auto cut = cached_label(p, fmt::format("{}…", head), style);
        // At offset 0 only the ellipsis is left, and it is returned even when it is too wide.
        if (cut->width() <= max_width || i == 0)
            return cut;
        // One byte back is enough, as the boundary loop then skips the rest of that character.
        --i;
    }
    return cached_label(p, "…", style);
}

}  // namespace morv::ui
