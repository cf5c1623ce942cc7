// Break units of laid-out blocks: where a block's ink begins and ends, whether it may be split,
// and where, from its text lines or table rows.
//
// The page breaker (view/pagination) knows nothing of blocks; this turns one cached block
// layout into the `BreakUnit` it paginates. All positions are in block coordinates (points from
// the block's top). Numbers that are not finite are skipped by the extent rules and repaired by
// the unit's constructor, so a broken font metric gives a defined unit rather than a stop.
#pragma once

#include <optional>
#include <vector>

#include "core/model/block.hpp"
#include "view/layout/block_record.hpp"
#include "view/pagination/units.hpp"

namespace morv::classic {

// The top and bottom of one text line, in block coordinates.
struct LineSpan {
    float top = 0, bottom = 0;
    friend bool operator==(const LineSpan&, const LineSpan&) = default;
};

// Every text line of every field (field text top + line top and bottom); when the block has no
// fields and `use_labels` is set, those of its labels instead. Sorted stably by top.
std::vector<LineSpan> line_spans(const CachedBlockLayout& layout, bool use_labels);

// The tops of the lines that start below every earlier line (by more than 0.05 points): a line
// overlapping the one above it, such as a line holding a tall inline formula, is no boundary.
// `spans` sorted by top.
std::vector<float> line_boundaries(const std::vector<LineSpan>& spans);

// The blank space above the first ink and below the last: fields, decorations, labels, the
// media box and the formula box count as ink. Both 0 for a block without any.
struct InkMargins {
    float lead = 0, tail = 0;
};
InkMargins ink_margins(const CachedBlockLayout& layout);

// The unit of one block. `kind` is none for a piece that is not a document block (a projected
// footnote note): it is running text.
//   running text (paragraphs, lists, quotes, callouts, code, notes, a fenced block shown as
//   source): breakable between lines by the two-line rule;
//   rules, images, display math and charts: never split;
//   headings: breakable between lines only when nothing else is possible;
//   tables: see `table_unit`.
pagination::BreakUnit break_unit(const BlockKind* kind, const CachedBlockLayout& layout);

// A table: preferred breaks at the tops of body rows 2, 3, … (1 point below), and not preferred
// ones 1 point below the first body row's top and between lines inside the rows, so the header
// stays with the first body row unless nothing else is possible; the header height repeats on
// continuation pages. A header without body rows is running text; a table without cells is
// never split.
pagination::BreakUnit table_unit(const CachedBlockLayout& layout);

}  // namespace morv::classic
