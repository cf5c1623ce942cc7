// Sanitising: every block kind is brought into one shape before it is stored in a document, so
// the rest of the system can rely on a few facts. Headings and table cells are single-line;
// heading levels are 1 to 6; lists, quotes and callouts are never empty; ordered lists start at
// most at MAX_LIST_START; list depths start at 0 and rise by at most one level (0 to 5); tables
// are rectangular with at least one column; a fence's info text is clean, and a fenced block
// whose info starts with the word "chart" is an embed rather than code; footnote definitions
// have their key and at least one child. Nothing here fails: out-of-range values are clamped and
// missing parts created. Sanitising is idempotent.
//
// BlockKind::sanitized, BlockKind::fenced, FootnoteDef::make, TableData::empty and
// TableData::rectangularize are declared with their types (core/model/block_kind.hpp).
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv {

namespace model {
// True when the first white-space separated word of `info` is exactly "chart".
bool is_embed_info(std::string_view info);
}  // namespace model

// Control characters become spaces; outer white space goes.
std::string embed_kind_of(std::string_view info);

// Each depth goes back to the level of the nearest earlier item with a smaller raw depth, one
// deeper than it, capped at 5: raw 0, 2, 4, 2, 0 gives 0, 1, 2, 1, 0.
std::vector<std::uint8_t> normalized_depths(const std::vector<std::uint8_t>& depths);
// The item depths of a list normalised; other kinds unchanged.
BlockKind normalize_list_depths(BlockKind kind);

// For pasted content: sanitised, with control characters cleaned out of every text.
BlockKind clean_kind(BlockKind kind);

// Text entering a field: CR LF and lone CR become LF; U+0000-U+0008, U+000B-U+001F,
// U+007F-U+009F and U+FEFF are removed. Returns the text itself when nothing needs cleaning.
std::string clean_text(std::string text);
// "\r\n" to "\n", then a lone "\r" to "\n"; a text without "\r" comes back untouched.
std::string normalize_line_endings(std::string text);
// The text without those control characters (CR included).
std::string strip_field_controls(std::string_view text);
// clean_text over every run's text, in place; the runs may need normalising afterwards.
void clean_run_texts(std::vector<InlineRun>& runs);

}  // namespace morv
