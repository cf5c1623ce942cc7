/*
 * Turns the samples and counters of a KeyTrace into a text report, and counts the frames drawn for
 * other reasons than a key. Each stage's list is sorted before percentile reads it, and pad then
 * lines up the columns. While last_key is empty, no frame counts as near a key.
 */
#include "app/shell/input/keys/key_trace.hpp"

#include <fmt/format.h>

#include <algorithm>

namespace morv {

namespace {

// Indexed by KeyTrace::Sample, so the order must follow that enum.
constexpr std::array<std::string_view, KeyTrace::SAMPLE_COUNT> NAMES{"editLayout", "chrome",     "acquire",
                                                                      "submit",     "key→present", "ime sync"};

// Nearest rank: the sample at ceil(n × p / 100) − 1 of the sorted list.
std::string percentile(const std::vector<KeyTrace::Duration>& sorted, unsigned p) {
    if (sorted.empty())
        return "—";
    // The added 99 rounds up: 20 samples at p95 give 1999 / 100 = 19, so index 18.
    std::size_t rank = (sorted.size() * p + 99) / 100;
    std::size_t index = rank == 0 ? 0 : rank - 1;
    return fmt::format("{:.3f}", std::chrono::duration<double, std::milli>(sorted[index]).count());
}

// Columns padded by characters, not bytes: "—" and "→" are one column each.
std::string pad(std::string_view text, std::size_t width, bool left) {
    std::size_t columns = 0;
    // Bytes of the form 10xxxxxx continue a UTF-8 character and are not counted.
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80)
            ++columns;
    std::string fill(columns < width ? width - columns : 0, ' ');
    return left ? std::string(text) + fill : fill + std::string(text);
}

}  // namespace

void count_frame_for_trace(KeyTrace& trace, KeyTrace::Instant now) {
    ++trace.non_key_frames;
    if (trace.last_key) {
        auto since = now - *trace.last_key;
        if (since <= std::chrono::milliseconds(200))  // also a key stamped after now
            ++trace.non_key_frames_near_key;
    }
}

void print_key_trace(const KeyTrace& trace, std::FILE* err) {
    fmt::print(err, "morv: trace: {} keys ({} without a frame), chrome rebuilt on {}; {} non-key frames ({} within 200 ms of a key)\n",
               trace.keys, trace.keys_without_frame, trace.chrome_rebuilds, trace.non_key_frames,
               trace.non_key_frames_near_key);
    fmt::print(err, "{} {} {} {}\n", pad("ms", 14, true), pad("p50", 9, false), pad("p95", 9, false),
               pad("max", 9, false));
    for (std::size_t i = 0; i < KeyTrace::SAMPLE_COUNT; ++i) {
        // A copy, because the trace is const and its lists stay in recording order.
        auto sorted = trace.samples[i];
        std::sort(sorted.begin(), sorted.end());
        std::string max = sorted.empty() ? "—"
                                         : fmt::format("{:.3f}", std::chrono::duration<double, std::milli>(
                                                                     sorted.back()).count());
        fmt::print(err, "{} {} {} {}   (n={})\n", pad(NAMES[i], 14, true), pad(percentile(sorted, 50), 9, false),
                   pad(percentile(sorted, 95), 9, false), pad(max, 9, false), sorted.size());
    }
}

}  // namespace morv
