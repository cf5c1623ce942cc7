/*
 * Works out where a caret lands after one step; it reads the document and returns a new point, and
 * changes neither. move_selection asks the point's own field for a position first, and only when
 * that field has nothing further in the wanted direction does it turn to next_stop or prev_stop
 * for the neighbouring field or block. Crossing forward lands at offset 0, crossing backward at
 * the end of the target field, so repeated steps pass through the text in order.
 */
#include "core/engine/nav.hpp"

#include "core/engine/edit_state.hpp"
#include "core/engine/primitives.hpp"

namespace morv {
namespace {

// An address without a field counts as length 0, so a backward step onto it gives offset 0 instead
// of failing.
std::size_t length_of(const BlockKind& kind, const SubTarget& sub) {
    std::optional<FieldRef> f = kind.field(sub);
    return f ? f->length() : 0;
}

// Drops the affinity of `p`. Where no move is possible the callers return `p` itself instead,
// which is how its affinity survives there.
TextPoint at(const TextPoint& p, const SubTarget& sub, std::size_t offset) {
    return TextPoint{p.block, sub, offset, Affinity::Downstream};
}

// Offset 0 of the next stop, or the point itself at the last one.
TextPoint next_stop(const Document& document, const TextPoint& p) {
    const BlockKind& kind = block_kind_of(document, p.block);
    if (const auto* child = p.sub.as<SubTarget::FootnoteChild>()) {
        const FootnoteDef* def = kind.note(std::nullopt);
        // The index runs over the fields of the whole note: with three fields, 1 moves on to 2 and
        // 2 stays where it is.
        if (def && child->index + 1 < def->field_count())
            return at(p, SubTarget::footnote_child(child->index + 1), 0);
        return p;
    }
    if (const auto* nested = p.sub.as<SubTarget::NestedFootnote>()) {
        const FootnoteDef* def = kind.note(nested->note);
        if (def && nested->field + 1 < def->field_count())
            return at(p, SubTarget::nested_footnote(nested->note, nested->field + 1), 0);
        return p;
    }
    std::optional<std::size_t> index = kind.sub_index(p.sub);
    if (index && *index + 1 < kind.note_child_field_count())
        return at(p, kind.sub_at(*index + 1), 0);
    std::size_t position = block_index_of(document, p.block);
    for (std::size_t i = position + 1; i < document.blocks().size(); ++i)
        if (!document.blocks()[i].kind.is<BlockKind::FootnoteDefinition>())
            return TextPoint::block_start(document, i);
    return p;
}

// The end of the previous stop, or the point itself at the first one.
TextPoint prev_stop(const Document& document, const TextPoint& p) {
    const BlockKind& kind = block_kind_of(document, p.block);
    if (const auto* child = p.sub.as<SubTarget::FootnoteChild>()) {
        if (child->index == 0)
            return p;
        SubTarget sub = SubTarget::footnote_child(child->index - 1);
        return at(p, sub, length_of(kind, sub));
    }
    if (const auto* nested = p.sub.as<SubTarget::NestedFootnote>()) {
        if (nested->field == 0)
            return p;
        SubTarget sub = SubTarget::nested_footnote(nested->note, nested->field - 1);
        return at(p, sub, length_of(kind, sub));
    }
    std::optional<std::size_t> index = kind.sub_index(p.sub);
    if (index && *index > 0) {
        SubTarget sub = kind.sub_at(*index - 1);
        return at(p, sub, length_of(kind, sub));
    }
    std::size_t position = block_index_of(document, p.block);
    // The test comes before the decrement, so the body sees position - 1 down to 0, and a first
    // block skips the loop without using a wrapped index.
    for (std::size_t i = position; i-- > 0;)
        if (!document.blocks()[i].kind.is<BlockKind::FootnoteDefinition>())
            return TextPoint::block_end(document, i);
    return p;
}

}  // namespace

TextPoint move_selection(const Document& document, const TextPoint& point, bool forward, MoveUnit unit) {
    FieldRef field = field_at(document, point);
    std::size_t len = field.length();
    switch (unit) {
        case MoveUnit::DocumentEdge:
            // Ignores the point, so this is the one unit that also leads out of a footnote.
            return forward ? TextPoint::doc_end(document) : TextPoint::doc_start(document);
        case MoveUnit::FieldEdge:
            // Crossing takes a second step: in a field of length 10, offset 3 goes to 10, and only
            // from 10 does the caret go to the next stop.
            if (forward)
                return point.offset < len ? at(point, point.sub, len) : next_stop(document, point);
            return point.offset > 0 ? at(point, point.sub, 0) : prev_stop(document, point);
        case MoveUnit::Word:
            if (forward) {
                std::optional<std::size_t> end = field.next_word(point.offset);
                if (!end)
                    return next_stop(document, point);
                std::size_t stop = *end;
                // A word may end inside a grapheme cluster. Forward motion rounds up and backward
                // motion rounds down, so the caret neither splits a cluster nor gets pulled back
                // against its direction.
                if (!field.is_grapheme_boundary(stop))
                    stop = field.next_grapheme(stop).value_or(len);
                return at(point, point.sub, stop);
            } else {
                std::optional<std::size_t> start = field.prev_word(point.offset);
                if (!start)
                    return prev_stop(document, point);
                return at(point, point.sub, field.floor_grapheme(*start));
            }
        case MoveUnit::Grapheme:
        default: {
            std::optional<std::size_t> step = forward ? field.next_grapheme(point.offset)
                                                      : field.prev_grapheme(point.offset);
            if (!step)
                return forward ? next_stop(document, point) : prev_stop(document, point);
            return at(point, point.sub, *step);
        }
    }
}

bool caret_is_at(const Document& document, const Selection& s, const RecordedCaret& caret) {
    return s.is_collapsed() && s.focus == caret.point && document.revision() == caret.revision;
}

}  // namespace morv
