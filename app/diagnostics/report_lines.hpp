// Report lines that several self-test stages and benchmarks share.
#pragma once

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// A signed duration in nanoseconds.
using Nanoseconds128 = __int128;

// One A/B delta: "{:+.6} ms raw / {:+.2} ms rounded" of the same value, or "n/a" without one.
std::string on_off_delta_text(std::optional<Nanoseconds128> delta);

// "  {label} ON−OFF: editLayout {}, key→present {}\n" with the two deltas.
void print_on_off_line(std::string_view label, std::optional<Nanoseconds128> edit_layout,
                       std::optional<Nanoseconds128> key_to_present, std::FILE* out = stdout);

}  // namespace morv
