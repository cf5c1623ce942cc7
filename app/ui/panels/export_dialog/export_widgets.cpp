#include "app/ui/panels/export_dialog/export_widgets.hpp"

#include <algorithm>
#include <cmath>

#include "app/ui/icons/icons.hpp"
#include "base/utf8.hpp"

namespace morv::ui {
namespace {

float non_negative(float v) { return v > 0 ? v : 0; }

}  // namespace

HitTarget export_control_target(std::uint8_t control, std::uint8_t value) {
    HitTarget t = HitTarget::of(HitKind::ExportControl);
    t.a = control;
    t.b = value;
    return t;
}

Rect export_notice_rect(const Rect& area, bool has_detail) {
    const float W = std::clamp(std::isfinite(area.width) ? area.width - 24 : 0.0f, 0.0f, 500.0f);
    const float H = has_detail ? 70 : 42;
    return {area.x + (area.width - W) * 0.5f, area.y + area.height - 16 - H, W, H};
}

Rect draw_export_notice(Painter& p, const Rect& area, std::string_view title, const std::optional<std::string>& detail,
                        bool running, ExportKind kind) {
    const Rect card = export_notice_rect(area, detail.has_value());
    const float x = card.x, y = card.y, W = card.width;
    push_panel(p, card, 9);
    draw_icon(p, kind == ExportKind::Word ? Icon::FileDocx : Icon::FilePdf, Rect{x + 10, y + 9, 23, 23},
              p.colors.accent, 16);
    const float text_width = non_negative(W - 40 - (running ? 78 : 12));
    auto label = cached_label(p, title, EXPORT_TITLE_STYLE);
    push_label_clipped(p, label, p.colors.ink, Rect{x + 40, y + 8, text_width, 25}, round_point(x + 40),
                       round_point(y + 8 + (25 - label->height()) * 0.5f));
    if (detail)
        draw_export_caption(p, *detail, x + 40, y + 31, text_width);
    if (running) {
        const Rect cancel{x + W - 70, y + 8, 60, 26};
        const HitTarget target = HitTarget::of(HitKind::ExportCancel);
        push_bordered_rect(p, cancel, same_hit_target(p.hovered, target) ? p.colors.hover_fill : p.colors.raised,
                           p.colors.border, 5);
        push_label_centered(p, cached_label(p, "Cancel", EXPORT_CONTROL_STYLE), cancel, p.colors.ink);
        push_region(p, cancel, target);
    }
    return card;
}

CaptionLines draw_export_caption(Painter& p, std::string_view text, float x, float y, float width) {
    if (!(width > 0))
        return {};
    auto whole = cached_label(p, text, EXPORT_CAPTION_STYLE);
    if (whole->width() <= width) {
        push_label_at(p, whole, p.colors.muted, round_point(x), round_point(y));
        return {std::string(text), {}};
    }
    std::size_t cut = std::min(whole->layout.cursor_at_point(width, whole->height() * 0.5f).offset, text.size());
    while (cut > 0 && !utf8::is_boundary(text, cut))
        --cut;
    if (cut == 0 && !text.empty())
        cut = utf8::decode(text, 0).size;  // at least one character on the first line
    const std::size_t space = text.substr(0, cut).rfind(' ');
    if (space != std::string_view::npos && space > 0)
        cut = space;
    CaptionLines lines{std::string(text.substr(0, cut)), {}};
    std::string_view rest = text.substr(cut);
    while (!rest.empty() && (rest.front() == ' ' || rest.front() == '\t' || rest.front() == '\n'))
        rest.remove_prefix(1);
    lines.second = std::string(rest);
    push_label_at(p, cached_label(p, lines.first, EXPORT_CAPTION_STYLE), p.colors.muted, round_point(x),
                  round_point(y));
    if (!lines.second.empty())
        push_label_at(p, cached_label(p, lines.second, EXPORT_CAPTION_STYLE), p.colors.muted, round_point(x),
                      round_point(y + 15));
    return lines;
}

void draw_export_button(Painter& p, const Rect& rect, std::string_view label, const HitTarget& target, bool primary) {
    const bool hovered = same_hit_target(p.hovered, target);
    Color text = p.colors.ink;
    if (primary) {
        push_fill(p, rect, hovered ? mix(p.colors.accent, p.colors.ink, 0.14f) : p.colors.accent, 6);
        text = p.colors.chrome_bg;
    } else {
        push_bordered_rect(p, rect, hovered ? p.colors.hover_fill : p.colors.raised, p.colors.border, 6);
    }
    push_label_centered(p, cached_label(p, label, EXPORT_TITLE_STYLE), rect, text);
    push_region(p, rect, target);
}

void draw_export_choice(Painter& p, const Rect& rect, std::string_view label, const HitTarget& target, bool open) {
    const bool hovered = same_hit_target(p.hovered, target);
    if (open)
        push_bordered_rect(p, rect, p.colors.hover_fill, p.colors.accent, 5);
    else
        push_bordered_rect(p, rect, hovered ? p.colors.hover_fill : p.colors.raised, p.colors.border, 5);
    auto text = cached_label(p, label, EXPORT_CONTROL_STYLE);
    push_label_clipped(p, text, p.colors.ink, Rect{rect.x + 8, rect.y, non_negative(rect.width - 30), rect.height},
                       round_point(rect.x + 8), round_point(rect.y + (rect.height - text->height()) * 0.5f));
    draw_icon(p, Icon::ChevronDown, Rect{rect.x + rect.width - 22, rect.y, 20, rect.height}, p.colors.muted, 15);
    push_region(p, rect, target);
}

void draw_export_choice_popup(Painter& p, const Rect& choice, const std::array<std::optional<ExportChoiceRow>, 2>& rows) {
    const float top = choice.y + choice.height;
    push_floating_panel(p, Rect{choice.x, top + 3, choice.width, 58}, 6, p.colors.border);
    if (!rows[0])
        return;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i])
            continue;
        const ExportChoiceRow& row = *rows[i];
        const Rect r{choice.x + 3, top + 6 + 26 * float(i), non_negative(choice.width - 6), 26};
        if (row.selected || same_hit_target(p.hovered, row.target))
            push_fill(p, r, p.colors.hover_fill, 4);
        auto text = cached_label(p, row.label, EXPORT_CONTROL_STYLE);
        push_label_in_row(p, text, r, p.colors.ink, r.x + 7);
        if (row.selected)
            draw_icon(p, Icon::Check, Rect{r.x + r.width - 19, r.y, 17, 26}, p.colors.accent, 13);
        push_region(p, r, row.target);
    }
}

}  // namespace morv::ui
