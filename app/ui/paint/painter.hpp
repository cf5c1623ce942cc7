// The drawing context of the interface painters: primitives into the chrome's overlay, hit
// regions for presses, labels from the chrome's cache.
#pragma once

#include <memory>
#include <optional>
#include <string_view>
#include <vector>

#include "app/custom_themes/chrome_colors.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "app/ui/paint/label_cache.hpp"
#include "view/overlay.hpp"
#include "view/rect.hpp"

namespace morv::ui {

struct Painter {
    std::optional<HitTarget> hovered;
    std::optional<HitTarget> pressed;
    Overlay& overlay;
    std::vector<HitRegion>& regions;
    TextLayout& view;  // whose fonts shape labels
    LabelCache& labels;
    ChromeColors colors;
    std::optional<Rect> clip;
};

// The rectangle cut to the clip; none when the cut is empty. NaN operands are ignored by the
// max and min, so a NaN edge falls back to the clip's.
std::optional<Rect> clip_rect(const Rect& r, const std::optional<Rect>& clip);

// Halves away from zero.
float round_point(float v);

std::shared_ptr<const UiLabel> cached_label(Painter& p, std::string_view text, const LabelStyle& style);
void push_label_at(Painter& p, const std::shared_ptr<const UiLabel>& label, Color color, float x, float y);
void push_label_clipped(Painter& p, const std::shared_ptr<const UiLabel>& label, Color color, const Rect& clip,
                        float x, float y);
void push_label_centered(Painter& p, const std::shared_ptr<const UiLabel>& label, const Rect& rect, Color color);
void push_label_in_row(Painter& p, const std::shared_ptr<const UiLabel>& label, const Rect& rect, Color color,
                       float x);
void push_fill(Painter& p, const Rect& rect, Color color, float radius);
void push_bordered_rect(Painter& p, const Rect& rect, Color fill, Color border, float radius);
void push_divider(Painter& p, const Rect& rect);
void push_panel(Painter& p, const Rect& rect, float radius);
// A shadow clipped to the painter's clip; nothing for an invisible colour.
void push_shadow(Painter& p, const Rect& rect, float radius, float blur, Color color);
// A floating panel without a region: a soft shadow below, a contact shadow, then the panel.
void push_floating_panel(Painter& p, const Rect& rect, float radius, Color border);
void draw_scroll_thumb(Painter& p, const Rect& viewport, float content_height, float offset);
// Registers a control: the rectangle cut to the clip, nothing when that is empty.
void push_region(Painter& p, const Rect& rect, const HitTarget& target);
// A label of the text no wider than `max_width`, cut at a character with "…".
std::shared_ptr<const UiLabel> draw_truncated_label(Painter& p, std::string_view text, const LabelStyle& style,
                                                    float max_width);

}  // namespace morv::ui
