// The selection fragment: the selected part of a document as free-standing blocks, the one
// source of every copy output (plain text, HTML, Markdown). Blocks the selection covers are
// copied whole, the blocks where it begins and ends are cut at its ends; only the selected runs
// are copied. A rectangle of table cells is not a fragment: the copy functions take it first.
#pragma once

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "core/model/block_kind.hpp"
#include "core/model/document.hpp"
#include "core/model/text_point.hpp"
#include "core/selection/selection.hpp"

namespace morv::clipboard {

// The selected blocks in document order; empty for a collapsed selection, for an end whose block
// is gone and for a selection that runs between a note and the body. Offsets inside a character
// stop the program (the engine keeps selections on boundaries).
std::vector<BlockKind> selection_fragment(const Document& document, const Selection& selection);

// The byte range of field `sub` (of length `length`) that the selection covers. `start` is given
// only when the field's block is the first block, `end` only when it is the last; a point that
// names another field leaves that side whole. An end below the start is raised to it.
std::pair<std::size_t, std::size_t> field_selection_range(const TextPoint* start, const TextPoint* end,
                                                          const SubTarget& sub, std::size_t length);

}  // namespace morv::clipboard
