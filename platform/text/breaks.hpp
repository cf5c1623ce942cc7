// Text segmentation used by the layout: line break opportunities (UAX #14 through ICU) and
// grapheme cluster boundaries (UAX #29 extended clusters through ICU). Offsets are byte offsets.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace morv::text {

struct BreakOpportunity {
    std::size_t offset;  // a line may start here
    bool mandatory;      // it must (after a line break character, and at the end)
};

// Every break opportunity after the start, the end of the text included (mandatory).
std::vector<BreakOpportunity> line_breaks(std::string_view text);

// Every grapheme boundary, 0 and the end included.
std::vector<std::size_t> grapheme_boundaries(std::string_view text);

}  // namespace morv::text
