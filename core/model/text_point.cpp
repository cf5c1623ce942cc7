/*
 * Compares caret positions, repairs those whose field or offset no longer fits, and builds the
 * ones at the edges of blocks and of the document. A point holds a block id, not a position, so
 * ordering and repair look the id up in the Document passed in, and the answer holds only for that
 * document's present state. The two end builders share end_sub and field_length, so both agree on
 * where a block ends.
 */
#include "core/model/text_point.hpp"

#include <fmt/format.h>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"

namespace morv {
namespace {

// Blocks missing from the document rank after every live block.
std::size_t rank_of(const Document& document, BlockId id) {
    // One past the last index: with three blocks the live ranks are 0 to 2 and a missing block
    // gets 3.
    return document.index_of(id).value_or(document.blocks().size());
}

bool is_definition(const Block& block) { return block.kind.is<BlockKind::FootnoteDefinition>(); }

// The field a block's end lies in: the Body of a container (its notes are not entered), else the
// last field.
SubTarget end_sub(const BlockKind& kind) {
    return kind.is<BlockKind::FootnoteContainer>() ? SubTarget::body() : kind.last_sub();
}

std::size_t field_length(const BlockKind& kind, const SubTarget& sub) {
    std::optional<FieldRef> field = kind.field(sub);
    return field ? field->length() : 0;
}

}  // namespace

std::weak_ordering TextPoint::cmp_in(const TextPoint& a, const TextPoint& b, const Document& document) {
    if (a.block != b.block) {
        std::size_t ra = rank_of(document, a.block);
        std::size_t rb = rank_of(document, b.block);
        // Different ids can share a rank when both blocks are missing. The sub-target and offset
        // then decide, so points in two missing blocks can compare equivalent without being equal.
        if (ra != rb)
            return ra <=> rb;
    }
    if (auto c = a.sub <=> b.sub; c != 0)
        return c;
    return a.offset <=> b.offset;
}

bool TextPoint::same_field(const TextPoint& a, const TextPoint& b) { return a.block == b.block && a.sub == b.sub; }

bool TextPoint::same_place(const TextPoint& a, const TextPoint& b) {
    return same_field(a, b) && a.offset == b.offset;
}

std::optional<TextPoint> TextPoint::clamped(const Document& document) const {
    const Block* b = document.block(block);
    if (!b)
        return std::nullopt;
    SubTarget at = b->kind.sub_index(sub) ? sub : b->kind.clamp_sub(sub);
    std::optional<FieldRef> field = b->kind.field(at);
    if (!field)
        return std::nullopt;
    // The offset is carried over even when the sub-target was replaced, so it is floored against
    // the new field's text, not the old one's.
    return TextPoint{block, at, field->floor_grapheme(offset), affinity};
}

TextPoint TextPoint::doc_start(const Document& document) {
    // The fallback when the loop finds nothing but definitions; it needs a document with at least
    // one block.
    const Block* chosen = &document.blocks().front();
    for (const Block& b : document.blocks())
        if (!is_definition(b)) {
            chosen = &b;
            break;
        }
    return TextPoint{chosen->id, chosen->kind.sub_at(0), 0, Affinity::Downstream};
}

TextPoint TextPoint::doc_end(const Document& document) {
    const Block* chosen = &document.blocks().back();
    for (auto it = document.blocks().rbegin(); it != document.blocks().rend(); ++it)
        if (!is_definition(*it)) {
            chosen = &*it;
            break;
        }
    SubTarget sub = end_sub(chosen->kind);
    return TextPoint{chosen->id, sub, field_length(chosen->kind, sub), Affinity::Downstream};
}

TextPoint TextPoint::block_start(const Document& document, std::size_t position) {
    check(position < document.blocks().size(), "block position in range");
    const Block& b = document.blocks()[position];
    return TextPoint{b.id, b.kind.sub_at(0), 0, Affinity::Downstream};
}

TextPoint TextPoint::block_end(const Document& document, std::size_t position) {
    check(position < document.blocks().size(), "block position in range");
    const Block& b = document.blocks()[position];
    SubTarget sub = end_sub(b.kind);
    return TextPoint{b.id, sub, field_length(b.kind, sub), Affinity::Downstream};
}

std::string debug_string(const TextPoint& point) {
    // Doubled braces are fmt's escape for literal ones.
    return fmt::format("TextPoint {{ block: {}, sub: {}, offset: {}, affinity: {} }}", point.block,
                       debug_string(point.sub), point.offset,
                       point.affinity == Affinity::Upstream ? "Upstream" : "Downstream");
}

}  // namespace morv
