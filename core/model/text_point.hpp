// Caret positions. A TextPoint names one place in a document: a block, a field of that block and
// a UTF-8 byte offset into the field's text (an inline object counts as its three-byte U+FFFC).
// A point can outlive its block or field; clamped() turns such a point into a valid one or none.
//
// Points order by block position (blocks missing from the document after every live block, tied
// among themselves), then by SubTarget (variant order, then its numbers), then by offset.
// Affinity takes no part in ordering or in same_place; plain equality compares all four fields.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"

namespace morv {

class Document;

// Which side of a boundary the caret leans to. Every point the engine makes is Downstream.
enum class Affinity : std::uint8_t { Upstream = 0, Downstream = 1 };

struct TextPoint {
    BlockId block;
    SubTarget sub;
    std::size_t offset = 0;
    Affinity affinity = Affinity::Downstream;

    // Document order (see above); equal for points that differ only in affinity.
    static std::weak_ordering cmp_in(const TextPoint& a, const TextPoint& b, const Document& document);
    // Same block and sub-target.
    static bool same_field(const TextPoint& a, const TextPoint& b);
    // Same block, sub-target and offset.
    static bool same_place(const TextPoint& a, const TextPoint& b);

    // The point made valid: a missing sub-target becomes the kind's nearest field, the offset is
    // floored to a grapheme boundary of that field. None when the block is gone.
    std::optional<TextPoint> clamped(const Document& document) const;

    // Offset 0 of the first field of the first block that is not a footnote definition (the
    // first block when every block is one).
    static TextPoint doc_start(const Document& document);
    // The end of the last field of the last block that is not a footnote definition (the Body of
    // a footnote container, whose notes are not entered).
    static TextPoint doc_end(const Document& document);
    // Offset 0 of the first field, or the end of the last field, of the block at `position`;
    // a position outside the block list stops the program.
    static TextPoint block_start(const Document& document, std::size_t position);
    static TextPoint block_end(const Document& document, std::size_t position);

    friend bool operator==(const TextPoint&, const TextPoint&) = default;
};

// "TextPoint { block: BlockId(3), sub: ListItem(1), offset: 4, affinity: Downstream }"
std::string debug_string(const TextPoint& point);

}  // namespace morv
