// A compact, readable form of an event list for table-driven tests: <Tag payload> ... </Tag>
// for constructs, 'text' for Text, Kind(text) for the other events. Ranges are left out.
#pragma once

#include "platform/markdown/markdown.hpp"

#include <string>
#include <vector>

namespace morv::markdown::testing {

std::string brief(const std::vector<Event>& events);

}  // namespace morv::markdown::testing
