// The latency benchmark's figures: the 15 cases it runs, the key rhythm, the samples one case
// collects, nearest-rank percentiles, and the fixed-width report with its gates.
//
// Everything here is plain data and arithmetic over it, so the report can be checked without a
// window; latency_bench.hpp drives it from the event loop.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv::latency {

using std::chrono::nanoseconds;

enum class LatencyPosition : std::uint8_t { Empty, LargeTop, LargeMiddle, LargeBottom, LargeTableCell, LargeListItem, TrailingTable };
enum class LatencyBurst : std::uint8_t { Fast, FastBurst, Newline, Interactive, DrawerFmt, DrawerDoc, DownUndo };

std::string_view position_name(LatencyPosition position);

struct BurstSpec {
    std::string_view name;
    std::size_t keys = 0;
    nanoseconds interval{0};
    std::uint64_t background_allowed = 0;  // two frames per key
};
BurstSpec burst_spec(LatencyBurst burst);
// Interactive, Drawer:Fmt and Drawer:Doc: focus and the input method on, a pause after every
// 12th key with a pointer probe inside it.
bool interactive_burst(LatencyBurst burst);

struct LatencyCaseSpec {
    LatencyPosition position;
    LatencyBurst burst;
};
inline constexpr std::size_t LATENCY_CASE_COUNT = 15;
inline constexpr std::array<LatencyCaseSpec, LATENCY_CASE_COUNT> LATENCY_CASES{{
    {LatencyPosition::Empty, LatencyBurst::Fast},
    {LatencyPosition::LargeTop, LatencyBurst::Fast},
    {LatencyPosition::LargeMiddle, LatencyBurst::Fast},
    {LatencyPosition::LargeBottom, LatencyBurst::Fast},
    {LatencyPosition::LargeTableCell, LatencyBurst::FastBurst},
    {LatencyPosition::LargeListItem, LatencyBurst::FastBurst},
    {LatencyPosition::Empty, LatencyBurst::Newline},
    {LatencyPosition::LargeTop, LatencyBurst::Newline},
    {LatencyPosition::LargeMiddle, LatencyBurst::Newline},
    {LatencyPosition::LargeBottom, LatencyBurst::Newline},
    {LatencyPosition::Empty, LatencyBurst::Interactive},
    {LatencyPosition::LargeMiddle, LatencyBurst::Interactive},
    {LatencyPosition::LargeMiddle, LatencyBurst::DrawerFmt},
    {LatencyPosition::LargeMiddle, LatencyBurst::DrawerDoc},
    {LatencyPosition::TrailingTable, LatencyBurst::DownUndo},
}};

// The human-like offset of key k (k below 150) from its grid slot: 0 to 16.7 ms.
inline constexpr std::size_t JITTER_KEYS = 150;
nanoseconds jitter(std::size_t key);

inline constexpr std::string_view TYPING_TEXT =
    "the quick brown fox jumps over the lazy dog and then rests by the quiet river ";
inline constexpr std::array<std::string_view, 6> NEWLINE_WORDS{"tempo ", "quiet ", "frame ", "stone ", "pulse ", "river "};
inline constexpr std::string_view TRAILING_TABLE = "| A | B | C |\n|---|---|---|\n| d | e | f |\n| g | h | i |\n";

// What key k of a burst does.
enum class KeyAction : std::uint8_t { Insert, Return, Down, Undo };
struct LatencyKey {
    KeyAction action = KeyAction::Insert;
    std::string_view text;  // what Insert types
};
LatencyKey latency_key(LatencyBurst burst, std::size_t k);
// The wait before key k + 1 on the grid, jitter aside: the interval, or 300 ms after every
// 12th key of an interactive burst.
nanoseconds key_step(LatencyBurst burst, std::size_t k);
// Whether key k opens a pause with a pointer probe 200 ms into it.
bool probes_after(LatencyBurst burst, std::size_t k);

using Instant = std::chrono::steady_clock::time_point;
// The schedule after key k, sent at t0 and done at `now`: the next key on the grid (previous
// slot + step + jitter[k + 1] − jitter[k]), never before `now`; and the probe it opens, if any.
struct KeySchedule {
    Instant next_key_at;
    std::optional<Instant> probe_at;
};
KeySchedule schedule_after_key(LatencyBurst burst, std::size_t k, Instant t0, Instant previous_next_key, Instant now);
// When the first key of a case falls due after the case's frame at `now`.
Instant first_key_at(LatencyBurst burst, Instant now);

// The samples of one case, reserved for its burst before the first key.
struct LatencyCase {
    std::vector<nanoseconds> edit_layout, acquire, render_submit, key_to_present, chrome;
    std::vector<std::string> drop_reasons;  // distinct
    std::uint64_t rebuilds = 0;
    std::uint64_t bg_frames = 0;   // presented through redraw requests after the first key
    std::uint64_t bg_dropped = 0;  // such frames not presented
    LatencyPosition position = LatencyPosition::Empty;
    LatencyBurst burst = LatencyBurst::Fast;

    static LatencyCase make(LatencyCaseSpec spec);
    void note_drop(std::string reason);
};

// The time from one instant to a later one; zero when the clock went backwards.
template <class TimePoint>
nanoseconds elapsed(TimePoint from, TimePoint to) {
    return to < from ? nanoseconds{0} : std::chrono::duration_cast<nanoseconds>(to - from);
}

// Nearest rank: the index ceil(n × q / 100) − 1 of the ascending sort (n above 0).
std::size_t nearest_rank(std::size_t n, unsigned q);

struct Percentiles {
    std::optional<nanoseconds> p50, p95, max;
};
Percentiles duration_percentiles(std::vector<nanoseconds> samples);
// "p50/p95" or "p50/p95/max" in milliseconds with three decimals; "—" without samples.
std::string format_percentiles_ms(const Percentiles& p, bool with_max);

// How timing gates are read: GPU-bound ones are report-only on a CPU device, every timing gate
// under the report profile.
struct LatencyGates {
    bool report_profile = false;
    bool cpu_device = false;
    bool timing(bool met) const { return met || report_profile; }
    bool gpu_bound(bool met) const { return timing(met) || cpu_device; }
};

bool case_passes(const LatencyCase& result, const LatencyGates& gates);

// "{mode}, latency={n}; milliseconds; …", the header, a row per case (with its drops lines), the
// gate rule and the verdict line. True when all 15 cases ran and passed.
bool print_latency_report(std::FILE* out, std::string_view surface, const std::vector<LatencyCase>& results,
                          const LatencyGates& gates);

}  // namespace morv::latency
