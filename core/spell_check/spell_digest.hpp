// A digest of what spelling results depend on in a field: its text and where its code, verbatim,
// link and inline-object segments lie. Bold, italic and strikethrough take no part, so changing
// them keeps a field's cached spelling.
#pragma once

#include <cstdint>
#include <span>

#include "core/model/rich_text.hpp"

namespace morv {

// SipHash-1-3, both keys 0, over: every run's text, one after the other; a byte 0xFF; then for
// each special segment in field order its start and end (8 bytes each, little-endian), its
// CODE and VERBATIM marks as one byte, 1 for an atom else 0, the link's presence as 8 bytes (0
// or 1) and, with a link, its bytes and a byte 0xFF. A special segment is an atom run on its
// own, or neighbouring non-atom runs with CODE or VERBATIM marks or a link that agree on those
// marks and the link; any other run ends the segment.
std::uint64_t field_spell_digest(std::span<const InlineRun> runs);

}  // namespace morv
