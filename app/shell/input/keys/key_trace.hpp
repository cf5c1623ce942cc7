// The key-latency trace of one window, on while MORV_TRACE_KEYS says so: what each key cost on
// its way to the screen, and a summary on standard error when the window closes or the loop ends.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string_view>
#include <vector>

namespace morv {

struct KeyTrace {
    using Duration = std::chrono::nanoseconds;
    using Instant = std::chrono::steady_clock::time_point;

    enum Sample : std::uint8_t { EditLayout, Chrome, Acquire, Submit, KeyToPresent, ImeSync, SAMPLE_COUNT };
    std::array<std::vector<Duration>, SAMPLE_COUNT> samples;
    std::optional<Instant> last_key;
    std::uint64_t keys = 0;
    std::uint64_t keys_without_frame = 0;
    std::uint64_t chrome_rebuilds = 0;
    std::uint64_t non_key_frames_near_key = 0;  // within 200 ms of a key
    std::uint64_t non_key_frames = 0;

    void add(Sample sample, Duration d) { samples[sample].push_back(d); }
};

// A frame that was not drawn for a key.
void count_frame_for_trace(KeyTrace& trace, KeyTrace::Instant now);
// The counters, then p50, p95 and the maximum of every sample list in milliseconds.
void print_key_trace(const KeyTrace& trace, std::FILE* err);

}  // namespace morv
