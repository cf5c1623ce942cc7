// Inline formatting over a selection: the rich-text ranges it covers and the run rewrites of
// the mark and link commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/rich_text.hpp"
#include "core/model/sub_target.hpp"

namespace morv {

class EditState;

// A non-empty byte range [start, end) of one rich-text field.
struct FieldRange {
    SubTarget sub;
    BlockId block;
    std::size_t start = 0;
    std::size_t end = 0;
};

// The rich-text parts that a selection with extent covers, in document order: a rectangle of
// table cells row by row (empty cells left out), else every rich field between the two ends.
// Code and fields without text are skipped, and the ranges stay inside footnote notes exactly
// when the selection starts in one.
std::vector<FieldRange> selected_rich_ranges(const EditState& engine);
// The mark added to (or removed from, when already marked) every run that may take it:
// footnote calls and math never, images and verbatim text not CODE. Normalised.
RichText toggle_mark_runs(RichText runs, std::uint8_t bit, bool already_marked);
// The run's link becomes `link`; footnote calls keep theirs.
void set_run_link(const std::optional<std::string>& link, InlineRun& run);

}  // namespace morv
