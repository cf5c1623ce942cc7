// Presses and drags: the caret, a word, a whole field, and extending from the anchor.
#include <algorithm>

#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

bool is_atomic(const BlockKind& kind) {
    return kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() || kind.is<BlockKind::FencedEmbed>() ||
           kind.is<BlockKind::MathBlock>();
}

// The word around the character a double click chose, or that one grapheme.
std::pair<std::size_t, std::size_t> word_range(const FieldRef& field, const TextPoint& point) {
    const std::size_t length = field.length();
    std::size_t p = std::min(point.offset, length);
    if (p > 0 && (point.affinity == Affinity::Upstream || p == length))
        p = field.prev_grapheme(p).value_or(p);
    // An Upstream caret stands after the white space that hangs at the end of a wrapped line;
    // the word that ends the line is the one meant.
    if (point.affinity == Affinity::Upstream) {
        const std::string text = field.text();
        while (p > 0 && (text[p] == ' ' || text[p] == '\t'))
            p = field.prev_grapheme(p).value_or(0);
    }
    const std::size_t e = field.next_word(p).value_or(p);
    const std::size_t s = field.prev_word(e).value_or(p);
    // With no word after p, next_word answers the text's end; [s, e) is then no word at all.
    if (s <= p && p < e && field.next_word(s) == e)
        return {field.floor_grapheme(s), field.ceil_grapheme(e)};
    return {p, field.next_grapheme(p).value_or(p)};
}

}  // namespace

std::optional<Selection> EditorView::click_selection(const Document& document, const Selection& current, unsigned clicks,
                                                     bool extend, float x, float y) {
    const auto hit = hit_test(document, true, x, y);
    if (!hit)
        return std::nullopt;
    TextPoint point;
    if (const auto* text = hit->as<HitTarget::Text>()) {
        point = text->point;
    } else if (hit->as<HitTarget::TableBorder>() || hit->as<HitTarget::TrailingGap>() || hit->as<HitTarget::FootnoteChip>()) {
        const auto again = hit_test(document, false, x, y);
        const auto* text = again ? again->as<HitTarget::Text>() : nullptr;
        if (!text)
            return std::nullopt;
        point = text->point;
    } else {
        return std::nullopt;
    }

    const auto* cell = std::get_if<SubTarget::TableCell>(&point.sub.value);
    header_pin_.reset();
    if (cell && cell->row == 0)
        if (auto at = block_at_point(x, y); at && at->as<BlockHit::In>() && at->as<BlockHit::In>()->placement.repeated_header)
            header_pin_ = std::pair{point.block, at->as<BlockHit::In>()->placement.page};

    if (clicks < 2) {
        Selection out;
        out.anchor = extend ? current.anchor : point;
        out.focus = extend ? keep_focus_in_region(document, current.anchor, point) : point;
        apply_header_pin_rule(out.focus);
        return out;
    }
    const auto field = document.field(point.block, point.sub);
    if (!field)
        return std::nullopt;
    const auto [start, end] = clicks == 2 ? word_range(*field, point) : std::pair<std::size_t, std::size_t>{0, field->length()};
    const TextPoint first{point.block, point.sub, start, Affinity::Downstream};
    const TextPoint last{point.block, point.sub, end, Affinity::Upstream};
    if (!extend)
        return Selection{first, last, std::nullopt, std::nullopt};
    const bool after = TextPoint::cmp_in(first, current.anchor, document) != std::weak_ordering::less;
    Selection out{current.anchor, keep_focus_in_region(document, current.anchor, after ? last : first), std::nullopt,
                  std::nullopt};
    apply_header_pin_rule(out.focus);
    return out;
}

std::optional<Selection> EditorView::drag_selection(const Document& document, const Selection& current, float x, float y) {
    const Rect v = viewport_;
    if (!(v.width > 0 && v.height > 0))
        return std::nullopt;
    // Beyond an edge the selection keeps going along it. (NaN stays NaN and hits nothing.)
    x = std::clamp(x, v.x, v.x + v.width - std::min(v.width, 0.01f));
    y = std::clamp(y, v.y, v.y + v.height - std::min(v.height, 0.01f));
    const auto hit = hit_test(document, false, x, y);
    const auto* text = hit ? hit->as<HitTarget::Text>() : nullptr;
    if (!text)
        return std::nullopt;
    apply_header_pin_rule(text->point);
    return Selection{current.anchor, keep_focus_in_region(document, current.anchor, text->point), std::nullopt, std::nullopt};
}

bool EditorView::focus_is_atomic(const Document& document, const Selection& selection) const {
    if (!TextPoint::same_place(selection.anchor, selection.focus))
        return false;
    const Block* block = document.block(selection.focus.block);
    return block && is_atomic(block->kind);
}

}  // namespace morv
