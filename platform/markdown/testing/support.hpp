// Test-only helpers over the parser's events: an HTML rendering in the shape the published
// suites expect, and the range invariants every event list must keep.
#pragma once

#include "platform/markdown/markdown.hpp"

#include <string>
#include <string_view>
#include <vector>

namespace morv::markdown::testing {

// HTML of the events, as the reference renderers write it.
std::string render_html(const std::vector<Event>& events);

// Empty when the ranges hold: 0 <= start <= end <= length, Start and End of a construct carry
// the same range, children lie within parents, siblings are increasing and disjoint, blocks
// end at line boundaries. Otherwise a description of the first breach.
std::string check_ranges(std::string_view text, const std::vector<Event>& events);

// One line per event (kind, tag, range, text), for failure messages.
std::string describe(const std::vector<Event>& events);

}  // namespace morv::markdown::testing
