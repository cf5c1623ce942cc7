// The m11 stage's reports: the spelling smoke summary of its checks, and in the full run the
// typing A/B report: the cost of a spelling submission on the main thread (the bridge timing),
// a key typed exactly when a submission happens, and three OFF→ON pairs of typing passes over
// the large fixture, each with its gates.
//
// Percentiles are nearest-rank (index ceil(n × q / 100) − 1 of the ascending sort). Missing
// samples never stop a report: they print as "—" or "n/a" and fail their gate. Counts, drops
// and underlined keys always gate; the bridge and editLayout bounds and the median delta are
// timing gates, and key→present is GPU-bound (`Gates`).
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics/check_tally.hpp"
#include "app/diagnostics/gates.hpp"
#include "app/spell/service.hpp"

namespace morv::diagnostics {

inline constexpr std::size_t M11_BRIDGE_MIN_SAMPLES = 200;
inline constexpr auto M11_BRIDGE_P95 = std::chrono::microseconds(150);
inline constexpr auto M11_BRIDGE_P99 = std::chrono::microseconds(250);
inline constexpr std::size_t M11_IDLE_KEYS = 24;
inline constexpr std::size_t M11_PAIRS = 3;
inline constexpr std::size_t M11_PASS_KEYS = 96;
inline constexpr std::size_t M11_BURST = 12;
inline constexpr auto M11_BURST_GAP = std::chrono::milliseconds(32);
inline constexpr auto M11_IDLE_PAUSE = std::chrono::milliseconds(760);
// The paired gate's bound on the median ON−OFF editLayout delta, inclusive.
inline constexpr std::int64_t M11_MEDIAN_DELTA_NS = 50'000;

// What one typing pass (or the keys at submissions) measured.
struct SpellingTypingStats {
    std::vector<std::chrono::nanoseconds> edit_layout;     // key to applied
    std::vector<std::chrono::nanoseconds> key_to_present;  // key to its frame presented
    std::size_t drops = 0;                                  // frames that were not drawn
    std::optional<std::string> last_error;                  // the last of those frames' reason
    std::size_t underlined_keys = 0;                        // keys typed while misspellings showed
};

// What the stage's reports read: its checks, the six passes (pair k's OFF at 2k, ON at 2k + 1)
// and the keys typed at native submissions.
struct SpellingMeasures {
    CheckTally tally;
    std::array<SpellingTypingStats, 2 * M11_PAIRS> passes;
    SpellingTypingStats idle_probe;
};

// The nearest-rank p95, or none without samples.
std::optional<std::chrono::nanoseconds> p95_duration(std::span<const std::chrono::nanoseconds> samples);
// A copy of the process's submission timings (taken under the service's lock).
SpellSubmitStats bridge_timing_snapshot();

struct BridgeLimits {
    std::chrono::nanoseconds p95, p99;
};
// "  {name}: cold {} µs; steady p95 {} µs / p99 {} µs over {} requests\n". Fails without a cold
// time or with fewer than 200 steady samples; with limits, also when p95 or p99 is over its
// limit (a timing gate).
bool report_bridge_timing(std::string_view name, std::optional<std::chrono::nanoseconds> cold,
                          std::vector<std::chrono::nanoseconds> steady, std::optional<BridgeLimits> limits,
                          const Gates& gates, std::FILE* out);

// The summary line of the checks with every failure after it; whether they all passed (and
// `extra_gates` held).
bool report_spelling_smoke(const CheckTally& tally, std::FILE* out, bool extra_gates = true);

// The full run's report; `label` is "{present mode}, latency={n}". PASS only when every check
// passed and the bridge, the idle-deadline line and the paired gate all did.
bool report_m11_typing(const SpellingMeasures& measures, const SpellSubmitStats& bridge, std::string_view label,
                       const Gates& gates, std::FILE* out);

}  // namespace morv::diagnostics
