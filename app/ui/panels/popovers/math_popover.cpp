/*
 * Lays out, draws and handles keys for the popover that edits one formula's TeX, and turns its
 * text into an edit command. Drawing has two steps that share one layout: the frame computes it
 * from the anchor and the window size, then the inside paints the text area, preview and footer
 * and registers their hit regions. Whether the target is a block or an inline formula decides the
 * sizes, the title and what Enter does.
 */
#include "app/ui/panels/popovers/math_popover.hpp"

#include <algorithm>
#include <cmath>

#include "app/ui/icons/icons.hpp"
#include "base/utf8.hpp"

namespace morv::ui {
namespace {

constexpr LabelStyle TITLE{11, 525, 17};
constexpr LabelStyle DELIMITERS{11, 450, 17, INTERFACE_FACE, true, false};
constexpr LabelStyle ERROR_LINE{11.5f, 425, 17.5f, INTERFACE_FACE, false, true};
constexpr LabelStyle FOOTER{11, 525, 17};

// ASCII white space only, so trimming never removes part of a multi-byte UTF-8 character.
bool white(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trimmed(std::string_view s) {
    while (!s.empty() && white(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && white(s.back()))
        s.remove_suffix(1);
    return s;
}

// NaN gives 0 too, as it fails the comparison.
float non_negative(float v) { return v > 0 ? v : 0; }

void draw_preview(Painter& p, const MathPopover& m, const MathPopoverLayout& l, bool block) {
    const Rect& box = l.preview;
    push_bordered_rect(p, box, p.colors.subtle_fill, p.colors.hairline, 6);
    const MathLayout* f = m.preview.get();
    // The box is already drawn, so without a preview it stands empty.
    if (!f)
        return;
    const float x = l.popover.x, W = l.popover.width, pw = box.height;
    if (f->error) {
        auto label = cached_label(p, math_error_line(*f->error), ERROR_LINE);
        const Rect clip{x + 16, box.y + 4, non_negative(W - 32), non_negative(pw - 8)};
        push_label_clipped(p, label, p.colors.muted, clip, round_point(x + 24),
                           round_point(box.y + (pw - label->height()) * 0.5f));
        return;
    }
    const float fw = f->width, fh = std::max(f->ascent + f->descent, 1.0f);
    const float s = math_preview_scale(fw, fh, std::max(W - 44, 16.0f), std::max(pw - 12, 16.0f));
    const float fx = block ? x + 12 + (W - 24 - fw * s) * 0.5f : x + 24;
    const float fy = box.y + (pw - fh * s) * 0.5f;
    const Rect clip{x + 14, box.y + 2, non_negative(W - 28), non_negative(pw - 4)};
    p.overlay.math(m.preview, {p.colors.ink, p.colors.muted, p.colors.accent, p.colors.danger}, clip, fx, fy, s);
}

}  // namespace

MathPopoverLayout math_popover_layout(bool block, const Rect& anchor, float ww, float wh) {
    ww = std::isfinite(ww) ? ww : 0;
    wh = std::isfinite(wh) ? wh : 0;
    // The minimum width is applied last, so in a very narrow window it wins over the window's own
    // width.
    const float W = std::max(std::min(block ? 476.0f : 324.0f, ww - 24), MATH_POPOVER_MIN_WIDTH);
    const float e = block ? 76 : 58, pv = block ? 78 : 48;
    // For a block 76 + 78 + 30 + 8 + 26 + 12 = 230; for an inline formula 58 + 48 and the same 76
    // make 182.
    const float H = e + pv + 30 + 8 + 26 + 12;
    float y = anchor.y + anchor.height + 8;
    // Flips above the anchor when the popover does not fit below and there is more room above. In
    // a window 600 high, a block anchor at y 500 with height 20 gives y = 528; 528 + 230 passes
    // 592, and the 64 left below are fewer than the 447 above, so y becomes 500 - 230 - 8 = 262.
    if (y + H > wh - 8 && wh - 8 - y < anchor.y - 8 - 45)
        y = anchor.y - H - 8;
    // The lower bound comes last here and for x, so in a window too small for the popover the top
    // and left edges stay in view and the far ones overflow.
    y = round_point(std::max(std::min(y, wh - 8 - H), 45.0f));
    float x = block ? anchor.x + (anchor.width - W) * 0.5f : anchor.x - 4;
    x = round_point(std::max(std::min(x, ww - 24 - W), 10.0f));
    // With this argument order std::min and std::max let a NaN from the anchor through, so it is
    // caught afterwards.
    if (std::isnan(x))
        x = 10;
    if (std::isnan(y))
        y = 45;
    MathPopoverLayout l;
    l.popover = {x, y, W, H};
    l.header = {x + 12, y + 4, W - 24, 30};
    l.editor = {x + 12, y + 34, W - 24, e};
    l.preview = {x + 12, y + 34 + e + 8, W - 24, pv};
    l.footer = {x, l.preview.y + pv + 4, W, 26};
    return l;
}

float math_preview_scale(float fw, float fh, float avail_w, float avail_h) {
    const float sw = fw > 0 && fw > avail_w ? avail_w / fw : 1;
    const float sh = fh > avail_h ? avail_h / fh : 1;
    const float s = std::min(sw, sh);
    return std::isnan(s) ? 1 : std::clamp(s, 0.4f, 1.0f);
}

// Takes the first line, repairs its UTF-8 before decoding it, and drops the box-drawing characters
// U+2500 to U+257F. The second trim is needed because dropping them can leave spaces at the ends.
std::string math_error_line(std::string_view message) {
    std::string_view line = message.substr(0, std::min(message.find('\n'), message.size()));
    if (!line.empty() && line.back() == '\r')
        line.remove_suffix(1);
    line = trimmed(line);
    const std::string valid = utf8::repair(line);
    std::string kept;
    kept.reserve(valid.size());
    for (std::size_t i = 0; i < valid.size();) {
        const auto d = utf8::decode(valid, i);
        if (!(d.cp >= 0x2500 && d.cp <= 0x257F))
            kept.append(valid, i, d.size);
        i += d.size;
    }
    const std::string_view text = trimmed(kept);
    std::size_t count = 0, cut = text.size();
    for (std::size_t i = 0; i < text.size(); ++count) {
        // Marks the byte offset after MATH_ERROR_LIMIT - 2 characters. A shortened text plus its
        // ellipsis is thus one character under the limit, the same length as the longest text kept
        // whole.
        if (count == MATH_ERROR_LIMIT - 2)
            cut = i;
        i += utf8::decode(text, i).size;
    }
    if (count < MATH_ERROR_LIMIT)
        return std::string(text);
    return std::string(text.substr(0, cut)) + "…";
}

MathPopoverLayout draw_math_popover_frame(Painter& p, const Rect& anchor, const MathPopover& m, float ww, float wh) {
    const bool block = math_block_target(m), display = math_display_style(m);
    const MathPopoverLayout l = math_popover_layout(block, anchor, ww, wh);
    const float x = l.popover.x, y = l.popover.y, W = l.popover.width, e = l.editor.height;
    push_panel(p, l.popover, 10);

    // Header: the icon, the title and the delimiters.
    draw_icon(p, Icon::Math, Rect{x + 12, y + 11, 16, 16}, p.colors.accent, 15);
    const char* title = block ? "Display math" : m.display ? "Display math (inline)" : "Inline math";
    push_label_in_row(p, cached_label(p, title, TITLE), l.header, p.colors.ink, x + 32);
    auto delimiters = cached_label(p, display ? "$$…$$" : "$…$", DELIMITERS);
    push_label_in_row(p, delimiters, l.header, p.colors.muted, x + W - 12 - delimiters->width());

    // The editor: an accent ring around the field.
    push_fill(p, l.editor, p.colors.accent, 6);
    // Inset by 1.5 on each side, so the accent fill below shows as a ring.
    push_fill(p, Rect{x + 13.5f, y + 35.5f, non_negative(W - 27), non_negative(e - 3)}, p.colors.chrome_bg, 4.5f);
    return l;
}

MathPopoverRects draw_math_popover_inside(Painter& p, const MathPopoverLayout& l, MathPopover& m, bool caret_shown) {
    // Done before any drawing, so the preview and the footer's warning belong to the text shown
    // above them.
    refresh_math_preview(m);
    const bool block = math_block_target(m);
    const float x = l.popover.x, y = l.popover.y, W = l.popover.width, e = l.editor.height;
    const Rect text{x + 14, y + 36, non_negative(W - 28), non_negative(e - 4)};
    paint_text_area(m.area, p, text, caret_shown);
    push_region(p, l.editor, HitTarget::of(HitKind::MathText));

    draw_preview(p, m, l, block);

    // Footer: the warning and the commit chip.
    const Rect& footer = l.footer;
    if (m.preview && m.preview->error)
        push_label_clipped(p, cached_label(p, "Check the TeX — preview shows the issue", FOOTER), p.colors.danger,
                           Rect{x + 12, footer.y, std::max(W - 194, 40.0f), 26}, round_point(x + 12),
                           round_point(footer.y + (26 - 17) * 0.5f));
    auto chip_label = cached_label(p, block ? "Ctrl+Enter commit · Esc cancel" : "Enter commit · Esc cancel", FOOTER);
    // The right edge stays 12 inside the popover whatever the label: one 150 wide starts at W -
    // 170 and, with 8 of padding, ends at W - 12.
    const Rect chip{x + W - 20 - chip_label->width(), footer.y + 3, chip_label->width() + 8, 20};
    const HitTarget commit = HitTarget::of(HitKind::MathApply);
    const bool hovered = same_hit_target(p.hovered, commit);
    if (hovered)
        push_fill(p, chip, p.colors.hover_fill, 4);
    push_label_centered(p, chip_label, chip, hovered ? p.colors.ink : p.colors.muted);
    push_region(p, chip, commit);
    return {l.popover, text};
}

MathPopoverRects draw_math_popover(Painter& p, const Rect& anchor, MathPopover& m, bool caret_shown, float ww,
                                   float wh) {
    return draw_math_popover_inside(p, draw_math_popover_frame(p, anchor, m, ww, wh), m, caret_shown);
}

MathKey math_popover_key(MathPopover& m, const ChromeKey& key) {
    if (key.name == KeyName::Escape)
        return MathKey::Close;
    // Enter with the command key commits either target. Plain Enter commits only an inline
    // formula; in a block, and with Shift in an inline one, it goes on to the text area.
    if (key.name == KeyName::Enter && (key.command || (!key.shift && !math_block_target(m))))
        return MathKey::Commit;
    switch (m.area.handle_key(key)) {
    case FieldResult::Changed: refresh_math_preview(m); return MathKey::Changed;
    case FieldResult::Unchanged: return MathKey::Unchanged;
    case FieldResult::NotHandled: break;
    }
    // Command combinations the area does not use are passed on; other unused keys are swallowed,
    // so they cannot reach the document behind the popover.
    return key.command ? MathKey::Pass : MathKey::Unchanged;
}

MathCommit math_popover_commit(const MathPopover& m, const Document& document) {
    const std::string& tex = m.area.text();
    // Compared before the target is looked up, so unchanged text is never reported stale, even
    // when the formula is gone.
    if (tex == m.opened_tex)
        return {};
    if (const BlockId* id = std::get_if<BlockId>(&m.target.value)) {
        const Block* block = document.block(*id);
        if (!block || !block->kind.is<BlockKind::MathBlock>())
            return {std::nullopt, true};
        return {EditCommand{EditCommand::SetMathBlockTex{tex, *id}}, false};
    }
    const TextPoint& at = std::get<TextPoint>(m.target.value);
    const std::optional<FieldRef> field = document.field(at.block, at.sub);
    const RichText* text = field ? field->rich() : nullptr;
    const std::optional<MathAt> atom = text ? text->math_at(at.offset) : std::nullopt;
    // After other edits the same offset may hold a different formula, so finding one there is not
    // enough: its TeX must equal what was opened.
    if (!atom || atom->math.tex != m.opened_tex)
        return {std::nullopt, true};
    return {EditCommand{EditCommand::SetInlineMath{at.sub, tex, at.block, at.offset}}, false};
}

}  // namespace morv::ui
