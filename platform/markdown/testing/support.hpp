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

// Whether two events agree in every field, payloads compared by value.
bool same_event(const Event& a, const Event& b);

// Empty when parse_each hands over what parse gives: `ready` once, first, with the same link
// definitions, footnote labels and count of top-level blocks; then the same events in order, in
// batches of whole top-level blocks. Otherwise a description of the first difference.
std::string check_handed_over(std::string_view text, const Options& options, const Resolver& resolver = {});

}  // namespace morv::markdown::testing
