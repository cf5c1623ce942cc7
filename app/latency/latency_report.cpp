// The latency benchmark's tables, percentiles and report.
#include "app/latency/latency_report.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "base/check.hpp"

namespace morv::latency {

namespace {

using namespace std::chrono_literals;

// Indexed by the enum's value, so the order must match LatencyPosition. The longest name has 18
// characters, the width of the report's first column.
constexpr std::array<std::string_view, 7> POSITION_NAMES{
    "Empty", "Large / Top", "Large / Middle", "Large / Bottom", "Large / Table Cell", "Large / List Item",
    "Trailing Table"};

// In LatencyBurst order: name, keys, interval, background frames allowed. The last is twice the
// keys, 150 giving 300, and has to be changed along with them.
constexpr std::array<BurstSpec, 7> BURSTS{{
    {"Fast", 150, 30ms, 300},
    {"Fast Burst", 100, 30ms, 200},
    {"Newline", 60, 50ms, 120},
    {"Interactive", 96, 30ms, 192},
    {"Drawer:Fmt", 96, 30ms, 192},
    {"Drawer:Doc", 96, 30ms, 192},
    {"Down / Undo", 60, 50ms, 120},
}};

// The first ten offsets are fixed; the other 140 take every slot of an even grid over 0 to
// 16.7 ms once, in a scrambled order (37 is prime to 140), so the mean stays near 8.4 ms.
constexpr std::array<std::int64_t, 10> FIRST_JITTER{130,     2192296, 12593422, 7644168,  8879453,
                                                    3649319, 784076,  11314411, 11321606, 15578214};
constexpr std::int64_t JITTER_SPAN = 16'700'000;
constexpr std::size_t SPREAD = JITTER_KEYS - FIRST_JITTER.size();

// Longer than PROBE_DELAY, so that on schedule the probe at 200 ms runs inside the pause, before
// the next key.
constexpr auto INTERACTIVE_PAUSE = 300ms;
constexpr auto PROBE_DELAY = 200ms;
constexpr auto FIRST_KEY_DELAY = 400ms;
constexpr std::size_t PAUSE_EVERY = 12;

// print_latency_report spells these four bounds out as text in its gate line, so a change here
// needs the same change there.
constexpr auto EDIT_LAYOUT_BOUND = 2ms;
constexpr auto ACQUIRE_BOUND = 1500us;
constexpr auto KEY_TO_PRESENT_BOUND = 4ms;
constexpr auto CHROME_BOUND = 100us;

double ms(nanoseconds d) { return static_cast<double>(d.count()) / 1e6; }

std::string pair_ms(const Percentiles& p) { return format_percentiles_ms(p, false); }

// A missing figure counts as not met. The report profile would let that through, which is why
// case_passes tests for presence separately.
bool at_most(const std::optional<nanoseconds>& value, nanoseconds bound) { return value && *value <= bound; }

}  // namespace

std::string_view position_name(LatencyPosition position) { return POSITION_NAMES[std::size_t(position)]; }

BurstSpec burst_spec(LatencyBurst burst) { return BURSTS[std::size_t(burst)]; }

bool interactive_burst(LatencyBurst burst) {
    return burst == LatencyBurst::Interactive || burst == LatencyBurst::DrawerFmt || burst == LatencyBurst::DrawerDoc;
}

nanoseconds jitter(std::size_t key) {
    check(key < JITTER_KEYS, "jitter index within the table");
    if (key < FIRST_JITTER.size())
        return nanoseconds{FIRST_JITTER[key]};
    // 37 shares no factor with 140, so keys 10 to 149 each get a slot of their own. The offset is
    // the slot's centre: key 10 has slot 0 and 59,642 ns, key 11 has slot 37 and 4,473,214 ns. The
    // last slot, 139, gives 16,640,357 ns, still below the span.
    const std::size_t slot = ((key - FIRST_JITTER.size()) * 37) % SPREAD;
    return nanoseconds{static_cast<std::int64_t>((2 * slot + 1) * JITTER_SPAN / (2 * SPREAD))};
}

LatencyKey latency_key(LatencyBurst burst, std::size_t k) {
    // The text has 78 characters, so key 78 starts over at "t". The view points into a constant,
    // so it stays valid after the return.
    const std::string_view typed = TYPING_TEXT.substr(k % TYPING_TEXT.size(), 1);
    switch (burst) {
    case LatencyBurst::Fast:
    case LatencyBurst::FastBurst: return {KeyAction::Insert, typed};
    case LatencyBurst::Newline:
        // Words and Returns alternate, so 60 keys type 30 words. Key 12 has word index 6 % 6 = 0
        // and types the first word again.
        if (k % 2 == 0)
            return {KeyAction::Insert, NEWLINE_WORDS[(k / 2) % NEWLINE_WORDS.size()]};
        return {KeyAction::Return, {}};
    case LatencyBurst::Interactive:
    case LatencyBurst::DrawerFmt:
    case LatencyBurst::DrawerDoc:
        // The letter index moves on during a Return, so that letter is left out: key 6 types "i",
        // key 7 is a Return in place of "c", key 8 types "k".
        if (k % 8 == 7)
            return {KeyAction::Return, {}};
        return {KeyAction::Insert, typed};
    case LatencyBurst::DownUndo: return {k % 2 == 0 ? KeyAction::Down : KeyAction::Undo, {}};
    }
    return {KeyAction::Insert, typed};
}

// True for k = 11, 23, 35 and so on, the last being 95 in a burst of 96 keys.
bool probes_after(LatencyBurst burst, std::size_t k) { return interactive_burst(burst) && (k + 1) % PAUSE_EVERY == 0; }

nanoseconds key_step(LatencyBurst burst, std::size_t k) {
    return probes_after(burst, k) ? nanoseconds{INTERACTIVE_PAUSE} : burst_spec(burst).interval;
}

// Taking off the old jitter and adding the new one keeps offsets from piling up. In a Fast burst,
// key 0 with its slot at 1000 ms puts key 1 at 1000 + 30 + 2.192296 − 0.000130 = 1032.192166 ms.
// If key 0 is done at 1040 ms, key 1 falls due at 1040, and later slots count from there.
KeySchedule schedule_after_key(LatencyBurst burst, std::size_t k, Instant t0, Instant previous_next_key, Instant now) {
    KeySchedule s;
    if (probes_after(burst, k))
        s.probe_at = t0 + PROBE_DELAY;
    // Key 149 has no successor in the jitter table. Both indices stop at 149, where the two
    // offsets cancel; without the limit the check in jitter would fail.
    const std::size_t next = std::min(k + 1, JITTER_KEYS - 1);
    const Instant grid = previous_next_key + key_step(burst, k) + jitter(next) - jitter(std::min(k, JITTER_KEYS - 1));
    s.next_key_at = std::max(grid, now);
    return s;
}

// For a Fast burst this is 400 + 30 ms plus 130 ns after `now`.
Instant first_key_at(LatencyBurst burst, Instant now) { return now + FIRST_KEY_DELAY + burst_spec(burst).interval + jitter(0); }

LatencyCase LatencyCase::make(LatencyCaseSpec spec) {
    LatencyCase c;
    c.position = spec.position;
    c.burst = spec.burst;
    const std::size_t n = burst_spec(spec.burst).keys;
    // A key adds at most one sample to a list, so room for `n` means no list reallocates while
    // keys are being timed.
    for (auto* list : {&c.edit_layout, &c.acquire, &c.render_submit, &c.key_to_present, &c.chrome})
        list->reserve(n);
    return c;
}

void LatencyCase::note_drop(std::string reason) {
    // Reasons keep the order in which they first occurred; the number of drops is not kept here
    // but follows from the missing samples.
    if (std::find(drop_reasons.begin(), drop_reasons.end(), reason) == drop_reasons.end())
        drop_reasons.push_back(std::move(reason));
}

std::size_t nearest_rank(std::size_t n, unsigned q) {
    check(n > 0, "a percentile of no samples");
    // Adding 99 rounds the division up: 150 samples at q = 95 give (14250 + 99) / 100 = 143, so
    // index 142. A q of 0 gives rank 0, which must not be decremented.
    const std::size_t rank = (n * q + 99) / 100;
    return rank == 0 ? 0 : rank - 1;
}

// Takes a copy because it sorts; the caller's samples stay in key order.
Percentiles duration_percentiles(std::vector<nanoseconds> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    const std::size_t n = samples.size();
    return {samples[nearest_rank(n, 50)], samples[nearest_rank(n, 95)], samples.back()};
}

std::string format_percentiles_ms(const Percentiles& p, bool with_max) {
    if (!p.p50 || !p.p95)
        return "\u2014";
    if (with_max && p.max)
        return fmt::format("{:.3f}/{:.3f}/{:.3f}", ms(*p.p50), ms(*p.p95), ms(*p.max));
    return fmt::format("{:.3f}/{:.3f}", ms(*p.p50), ms(*p.p95));
}

// A dropped key fails the case under any profile, because key_to_present then holds fewer samples
// than the burst has keys. The render_submit times are reported but gate nothing.
bool case_passes(const LatencyCase& r, const LatencyGates& gates) {
    const std::size_t keys = burst_spec(r.burst).keys;
    const Percentiles edit = duration_percentiles(r.edit_layout);
    const Percentiles acquire = duration_percentiles(r.acquire);
    const Percentiles present = duration_percentiles(r.key_to_present);
    const Percentiles chrome = duration_percentiles(r.chrome);
    // Counts and the presence of figures always gate; the times follow the gate profile.
    const bool counted = r.key_to_present.size() >= keys && r.edit_layout.size() == keys && edit.p95 &&
                         acquire.p95 && present.p95 && chrome.p95 && r.bg_dropped == 0 &&
                         r.bg_frames <= burst_spec(r.burst).background_allowed;
    return counted && gates.timing(at_most(edit.p95, EDIT_LAYOUT_BOUND)) &&
           gates.gpu_bound(at_most(acquire.p95, ACQUIRE_BOUND)) &&
           gates.gpu_bound(at_most(present.p95, KEY_TO_PRESENT_BOUND)) && gates.timing(at_most(chrome.p95, CHROME_BOUND));
}

bool print_latency_report(std::FILE* out, std::string_view surface, const std::vector<LatencyCase>& results,
                          const LatencyGates& gates) {
    fmt::print(out, "{}; milliseconds; key\u2192present ends at present() return (not scanout)\n", surface);
    // The two spaces before the last column matter to the X11 test, which expects a row to end in
    // "  PASS".
    constexpr std::string_view columns =
        "{:<18} {:<11} {:>3} {:>5} {:>17} {:>21} {:>17} {:>23} {:>9} {:>8} {:>4}  {}\n";
    fmt::print(out, fmt::runtime(columns), "Fixture / position", "Burst", "n", "Drops", "editLayout p50/p95",
               "acquire p50/p95/max", "renderSubmit p50/p95", "key\u2192present p50/p95/max", "chrome \u00b5s",
               "rebuilds", "bg", "Gate");
    // A run of fewer than 15 cases prints its rows but ends in FAIL, even if each of them passes.
    bool all = results.size() == LATENCY_CASE_COUNT;
    for (const LatencyCase& r : results) {
        const std::size_t keys = burst_spec(r.burst).keys;
        const std::size_t n = r.key_to_present.size();
        // The comparison keeps the unsigned subtraction from wrapping if there are more samples
        // than keys.
        const std::size_t drops = keys > n ? keys - n : 0;
        const Percentiles chrome = duration_percentiles(r.chrome);
        const std::string chrome_us =
            chrome.p95 ? fmt::format("{:.1f}", static_cast<double>(chrome.p95->count()) / 1e3) : "\u2014";
        const bool passed = case_passes(r, gates);
        all = all && passed;
        fmt::print(out, fmt::runtime(columns), position_name(r.position), burst_spec(r.burst).name, n, drops,
                   pair_ms(duration_percentiles(r.edit_layout)),
                   format_percentiles_ms(duration_percentiles(r.acquire), true),
                   pair_ms(duration_percentiles(r.render_submit)),
                   format_percentiles_ms(duration_percentiles(r.key_to_present), true), chrome_us, r.rebuilds,
                   r.bg_frames, passed ? "PASS" : "FAIL");
        // The X11 test recognises these extra lines by their two leading spaces and fails on them.
        if (drops > 0)
            fmt::print(out, "  {} drops: {}\n", position_name(r.position), fmt::join(r.drop_reasons, ", "));
        if (r.bg_dropped > 0)
            fmt::print(out, "  {} background frames dropped: {}\n", position_name(r.position), r.bg_dropped);
    }
    fmt::print(out,
               "Gates: editLayout p95 \u2264 2.0 ms, acquire p95 \u2264 1.5 ms, key\u2192present p95 \u2264 4.0 ms, "
               "chrome p95 \u2264 100 \u00b5s, 0 drops (key and background); bg = frames drawn between keys \u2264 {} "
               "per key\n",
               2);
    fmt::print(out, "GPU latency gate: {}\n", all ? "PASS" : "FAIL");
    std::fflush(out);
    return all;
}

}  // namespace morv::latency
