/*
 * Places, paints and runs the edit-source sheet, and turns its text into the edit to send. The
 * work centres on the text area in the SourcePopover: keys change it, the status chip judges it,
 * and the commit compares it with the text the sheet opened with. The chip for an image asks the
 * same function that the commit uses, so the two agree on what is valid. Painting starts with the
 * scrim, then works down the sheet from header to footer, with positions taken from one sheet
 * rectangle.
 */
#include "app/ui/panels/popovers/source_popover.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/ui/icons/icons.hpp"
#include "core/markdown/read.hpp"
#include "view/chart.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle TITLE{12, 590, 18};
constexpr LabelStyle KEY_CAP{11, 450, 17, INTERFACE_FACE, true, false};
constexpr LabelStyle BUTTON{12, 525, 18};
constexpr LabelStyle STATUS{11, 525, 17};

// NaN fails the comparison and becomes 0, but positive infinity passes, so window sizes go through
// `finite_or_zero` first.
float non_negative(float v) { return v > 0 ? v : 0; }
float finite_or_zero(float v) { return std::isfinite(v) ? v : 0; }

// The one image block the text reads as, if it is exactly that.
std::optional<BlockKind::Image> single_image(const std::string& text) {
    const Document doc = parse_markdown(text);
    // Exactly one block: an image followed by a paragraph is refused, not cut down to the image.
    if (doc.blocks().size() != 1)
        return std::nullopt;
    const auto* image = doc.blocks().front().kind.as<BlockKind::Image>();
    if (!image)
        return std::nullopt;
    // A copy, since the pointer leads into `doc`, which ends with this call.
    return *image;
}

bool kind_matches(SourceKind kind, const BlockKind& block) {
    switch (kind) {
    case SourceKind::Image: return block.is<BlockKind::Image>();
    case SourceKind::FootnoteContainer: return block.is<BlockKind::FootnoteContainer>();
    case SourceKind::FencedEmbed: return block.is<BlockKind::FencedEmbed>();
    }
    // Reached only by a value outside the enumerators. With no default case, compilers can warn
    // when a new kind is not handled above.
    return false;
}

}  // namespace

Rect source_sheet_rect(float ww, float wh) {
    ww = finite_or_zero(ww);
    wh = finite_or_zero(wh);
    // The lower limits are applied last and win. A 1100 × 800 window gives 620 × 440 at x 240 and
    // y 151.2 before rounding; a 300 × 200 one gives 268 × 180, and 20 × 0.42 = 8.4 is raised to y
    // 20.
    const float W = std::max(std::min(ww - 32, 620.0f), 200.0f);
    const float H = std::max(std::min(wh - 40, 440.0f), 180.0f);
    return {round_point((ww - W) * 0.5f), round_point(std::max((wh - H) * 0.42f, 20.0f)), W, H};
}

std::string source_popover_title(const SourcePopover& s) {
    if (s.kind == SourceKind::Image)
        return "Edit Image Alt / Source";
    std::string_view label = s.kind_label ? std::string_view(*s.kind_label) : std::string_view{};
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!label.empty() && blank(label.front()))
        label.remove_prefix(1);
    // `label` now starts at its first non-blank, so "  chart bar" gives end 5 and the title "Edit
    // chart source"; a blank label leaves end 0 and falls back to "fenced".
    std::size_t end = 0;
    while (end < label.size() && !blank(label[end]))
        ++end;
    const std::string_view word = label.substr(0, end);
    return fmt::format("Edit {} source", word.empty() ? std::string_view("fenced") : word);
}

std::optional<SourceStatus> source_status(const SourcePopover& s) {
    switch (s.kind) {
    case SourceKind::Image:
        // Text that was not touched is Unchanged, not Invalid, so it counts as good without being
        // parsed.
        if (std::holds_alternative<SourceInvalid>(source_popover_edit(s)))
            return SourceStatus{"Enter one Markdown image", false};
        return SourceStatus{"![alt](path \"title\")", true};
    case SourceKind::FootnoteContainer: return std::nullopt;
    case SourceKind::FencedEmbed: break;
    }
    const std::string info = s.kind_label.value_or("");
    if (!chart::is_chart(info))
        return std::nullopt;
    const std::optional<Chart> c = chart::parse(info, s.area.text());
    if (!c)
        return SourceStatus{"Shows raw source until valid", false};
    const std::size_t n = c->data.size();
    return SourceStatus{fmt::format("{} {} · {}", n, n == 1 ? "data point" : "data points",
                                    c->kind == ChartKind::Line ? "line" : "bar"),
                        true};
}

SourceEdit source_popover_edit(const SourcePopover& s) {
    const std::string& text = s.area.text();
    if (text == s.initial_text)
        return SourceUnchanged{};
    if (s.kind != SourceKind::Image)
        return EditCommand{EditCommand::SetContainerSource{text, s.block}};
    std::optional<BlockKind::Image> image = single_image(text);
    if (!image)
        return SourceInvalid{};
    return EditCommand{
        EditCommand::SetImage{std::move(image->src), std::move(image->alt), std::move(image->title), s.block}};
}

SourceCommit source_popover_commit(const SourcePopover& s, const Document& document) {
    SourceEdit edit = source_popover_edit(s);
    // Unchanged and Invalid touch no block, so they are answered without a look at the document
    // and are not stale even if the block has gone.
    if (!std::holds_alternative<EditCommand>(edit))
        return {std::move(edit), false};
    const Block* block = document.block(s.block);
    if (!block || !kind_matches(s.kind, block->kind))
        return {SourceUnchanged{}, true};
    return {std::move(edit), false};
}

Rect draw_source_popover(Painter& p, SourcePopover& s, bool caret_shown, float ww, float wh) {
    ww = non_negative(finite_or_zero(ww));
    wh = non_negative(finite_or_zero(wh));
    // The scrim takes every press outside the sheet.
    push_fill(p, Rect{0, 0, ww, wh}, p.colors.shadow_deep, 0);
    push_region(p, Rect{0, 0, ww, wh}, HitTarget::of(HitKind::PanelArea));

    const Rect sheet = source_sheet_rect(ww, wh);
    const float x = sheet.x, y = sheet.y, W = sheet.width, H = sheet.height;
    push_panel(p, sheet, 12);

    // Header: title, Esc key cap, close button, rule.
    const Rect header{x, y, W, 46};
    push_label_in_row(p, cached_label(p, source_popover_title(s), TITLE), header, p.colors.ink, x + 18);
    const Rect close{x + W - 42, y + 8, 30, 30};
    const HitTarget close_target = HitTarget::of(HitKind::SourceClose);
    const bool close_hovered = same_hit_target(p.hovered, close_target);
    if (close_hovered)
        push_fill(p, close, p.colors.hover_fill, 6);
    draw_icon(p, Icon::Close, close, close_hovered ? p.colors.ink : p.colors.muted, 18);
    push_region(p, close, close_target);
    auto esc = cached_label(p, "Esc", KEY_CAP);
    // The cap is the label plus 6 points a side, and its right edge ends 8 points left of the
    // close button: -20 + 12.
    const Rect cap{close.x - 20 - esc->width(), y + 13, esc->width() + 12, 20};
    push_bordered_rect(p, cap, p.colors.subtle_fill, p.colors.hairline, 4);
    push_label_centered(p, esc, cap, p.colors.muted);
    push_fill(p, Rect{x + 1, y + 46, non_negative(W - 2), 1}, p.colors.hairline, 0);

    // The editor.
    const Rect box{x + 16, y + 58, W - 32, H - 112};
    push_bordered_rect(p, box, p.colors.subtle_fill, p.colors.hairline, 6);
    const Rect text{x + 17, y + 59, non_negative(W - 34), non_negative(H - 114)};
    paint_text_area(s.area, p, text, caret_shown);
    push_region(p, box, HitTarget::of(HitKind::SourceText));

    // Footer: Apply, Cancel, the status chip.
    const float fy = y + H - 54;
    auto apply_label = cached_label(p, "Apply", BUTTON);
    auto apply_key = cached_label(p, "Ctrl+↩", KEY_CAP);
    // 30 is 12 points of padding at both ends and 6 between the label and the key.
    const float apply_w = apply_label->width() + apply_key->width() + 30;
    const Rect apply{x + W - 16 - apply_w, fy + 13, apply_w, 28};
    const HitTarget apply_target = HitTarget::of(HitKind::SourceApply);
    const bool apply_hovered = same_hit_target(p.hovered, apply_target);
    push_fill(p, apply, apply_hovered ? mix(p.colors.accent, p.colors.ink, 0.14f) : p.colors.accent, 6);
    push_label_in_row(p, apply_label, apply, p.colors.chrome_bg, apply.x + 12);
    push_label_in_row(p, apply_key, apply, mix(p.colors.chrome_bg, p.colors.accent, 0.3f),
                      apply.x + apply.width - 12 - apply_key->width());
    push_region(p, apply, apply_target);

    auto cancel_label = cached_label(p, "Cancel", BUTTON);
    const float cancel_w = cancel_label->width() + 22;
    const Rect cancel{apply.x - 8 - cancel_w, fy + 13, cancel_w, 28};
    const HitTarget cancel_target = HitTarget::of(HitKind::SourceCancel);
    push_bordered_rect(p, cancel, same_hit_target(p.hovered, cancel_target) ? p.colors.hover_fill : p.colors.raised,
                       p.colors.border, 6);
    push_label_centered(p, cancel_label, cancel, p.colors.ink);
    push_region(p, cancel, cancel_target);

    if (const std::optional<SourceStatus> status = source_status(s)) {
        // From the left margin to 12 points short of Cancel. With 60 points or less the chip is
        // left out.
        const float room = cancel.x - 12 - (x + 16);
        if (room > 60) {
            auto label = cached_label(p, status->text, STATUS);
            // 26 is 20 points before the text, which hold the dot, and 6 after it. When `room` is
            // the smaller, the label is clipped to the chip.
            const Rect chip{x + 16, fy + 16, std::min(label->width() + 26, room), 22};
            push_bordered_rect(p, chip, status->good ? p.colors.accent_tint : p.colors.subtle_fill,
                               p.colors.hairline, 11);
            push_fill(p, Rect{chip.x + 9, chip.y + 8, 6, 6}, status->good ? p.colors.accent : p.colors.faint, 3);
            push_label_clipped(p, label, status->good ? p.colors.ink : p.colors.muted,
                               Rect{chip.x + 20, chip.y, non_negative(chip.width - 26), 22}, round_point(chip.x + 20),
                               round_point(chip.y + (22 - label->height()) * 0.5f));
        }
    }
    return text;
}

SourceKey source_popover_key(SourcePopover& s, const ChromeKey& key) {
    // Escape and Ctrl+Return are taken before the area sees the key; plain Return goes on to it
    // and breaks the line.
    if (key.name == KeyName::Escape)
        return SourceKey::Close;
    if (key.name == KeyName::Enter && key.command)
        return SourceKey::Apply;
    switch (s.area.handle_key(key)) {
    case FieldResult::Changed: return SourceKey::Changed;
    case FieldResult::Unchanged: return SourceKey::Unchanged;
    case FieldResult::NotHandled: break;
    }
    // A plain key the area has no use for is answered as Unchanged and so stays with the sheet;
    // only a Ctrl key is passed on.
    return key.command ? SourceKey::Pass : SourceKey::Unchanged;
}

}  // namespace morv::ui
