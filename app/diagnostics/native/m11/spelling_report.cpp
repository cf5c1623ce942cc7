// The m11 stage's reports.
#include "app/diagnostics/native/m11/spelling_report.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/diagnostics/report_lines.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

// Works on its own copy, because sorting must not reorder the caller's samples; the bridge report
// calls it twice on one list. An empty list has no percentile.
std::optional<nanoseconds> nearest_rank(std::vector<nanoseconds> samples, unsigned q) {
    if (samples.empty())
        return std::nullopt;
    std::sort(samples.begin(), samples.end());
    // ceil(n × q / 100) − 1, in integers.
    const std::size_t rank = (samples.size() * q + 99) / 100;
    // The rank counts from 1: for 200 samples q = 95 gives 190 and so index 189. A rank of 0 can
    // arise only from q = 0, and the test keeps the subtraction from wrapping.
    return samples[rank == 0 ? 0 : rank - 1];
}

// One decimal, so 9 µs prints as 9.0. The rounding is for the reader only; the gates compare the
// durations themselves.
std::string micros(std::optional<nanoseconds> d) {
    if (!d)
        return "\u2014";
    return fmt::format("{:.1f}", double(d->count()) / 1e3);
}

std::string millis(std::optional<nanoseconds> d) {
    if (!d)
        return "n/a";
    return fmt::format("{:.3f}", double(d->count()) / 1e6);
}

// Brings its own leading space, so a pass without an error leaves the line unchanged after
// "drops".
std::string error_suffix(const SpellingTypingStats& stats) {
    return stats.last_error ? fmt::format(" ({})", *stats.last_error) : std::string();
}

const char* verdict(bool passed) { return passed ? "PASS" : "FAIL"; }

// Positive when ON is slower: 510 µs against 500 µs gives +10,000 ns. If either side has no p95
// there is no delta, rather than one measured against zero.
std::optional<Nanoseconds128> delta(std::optional<nanoseconds> on, std::optional<nanoseconds> off) {
    if (!on || !off)
        return std::nullopt;
    return Nanoseconds128(on->count()) - Nanoseconds128(off->count());
}

// The middle one of the present deltas (the lower middle of two); none without any.
std::optional<Nanoseconds128> median_delta(std::vector<std::optional<Nanoseconds128>> deltas) {
    std::vector<Nanoseconds128> present;
    for (const auto& d : deltas)
        if (d)
            present.push_back(*d);
    if (present.empty())
        return std::nullopt;
    std::sort(present.begin(), present.end());
    // Three deltas give index 1, so 10, 30 and 20 µs yield 20; two give index 0.
    return present[(present.size() - 1) / 2];
}

// Carries the unrounded p95 values on to the deltas, together with the verdict on the pass.
struct PassLine {
    std::optional<nanoseconds> edit_p95, present_p95;
    bool passed = false;
};

PassLine print_pass(std::size_t pair, bool on, const SpellingTypingStats& stats, const Gates& gates,
                    std::FILE* out) {
    PassLine line{p95_duration(stats.edit_layout), p95_duration(stats.key_to_present), false};
    // The counts must match exactly. These conditions hold for OFF and ON passes alike and do not
    // depend on the gate profile.
    bool passed = stats.drops == 0 && stats.edit_layout.size() == M11_PASS_KEYS &&
                  stats.key_to_present.size() == M11_PASS_KEYS;
    if (on) {
        // Only ON passes have time limits; OFF is the baseline. The optionals are tested before
        // they are read, so the order matters. A pass with no key typed under an underline fails,
        // as it would not have measured what ON costs.
        passed = passed && line.edit_p95 && line.present_p95 && stats.underlined_keys > 0 &&
                 gates.timing(*line.edit_p95 < std::chrono::milliseconds(2)) &&
                 gates.gpu_bound(*line.present_p95 < std::chrono::milliseconds(4));
    }
    line.passed = passed;
    fmt::print(out,
               "  pair {} {}: editLayout p95 {} ms, key\u2192present p95 {} ms, {}/{} presented, {} drops{}, {} keys "
               "typed with live underlines \u2014 {}\n",
               pair, on ? "ON" : "OFF", millis(line.edit_p95), millis(line.present_p95), stats.key_to_present.size(),
               M11_PASS_KEYS, stats.drops, error_suffix(stats), stats.underlined_keys, verdict(passed));
    return line;
}

}  // namespace

std::optional<nanoseconds> p95_duration(std::span<const nanoseconds> samples) {
    return nearest_rank({samples.begin(), samples.end()}, 95);
}

SpellSubmitStats bridge_timing_snapshot() { return spell_submit_stats(); }

// Prints the line first and judges afterwards, so the figures are there for a failed gate too.
bool report_bridge_timing(std::string_view name, std::optional<nanoseconds> cold, std::vector<nanoseconds> steady,
                          std::optional<BridgeLimits> limits, const Gates& gates, std::FILE* out) {
    const auto p95 = nearest_rank(steady, 95), p99 = nearest_rank(steady, 99);
    fmt::print(out, "  {}: cold {} \u00b5s; steady p95 {} \u00b5s / p99 {} \u00b5s over {} requests\n", name,
               micros(cold), micros(p95), micros(p99), steady.size());
    // Returned directly, without asking the gates, so no profile can excuse too few samples or a
    // missing first submission.
    if (!cold || steady.size() < M11_BRIDGE_MIN_SAMPLES)
        return false;
    // Without limits the times are only reported, as for the raw selector.
    if (!limits)
        return true;
    // The limits are inclusive: a p95 equal to its limit passes.
    return gates.timing(p95 && p99 && *p95 <= limits->p95 && *p99 <= limits->p99);
}

// extra_gates joins the caller's gates to the verdict, so a summary can read 2/2 checks and still
// say FAIL.
bool report_spelling_smoke(const CheckTally& tally, std::FILE* out, bool extra_gates) {
    const bool passed = tally.passed() && extra_gates;
    fmt::print(out,
               "M11 spelling smoke: {}/{} checks (async completion, skipped code/URL/identifiers/fence, caret "
               "suppression, right-click and control-click on flagged, selected and just-typed words, cache restore, "
               "Zero-Git-Diff after OFF/ON) \u2014 {}\n",
               tally.passed_count(), tally.checks(), verdict(passed));
    tally.print_failures(out);
    // Flushed so that the summary can be read while the program is still running.
    std::fflush(out);
    return passed;
}

bool report_m11_typing(const SpellingMeasures& measures, const SpellSubmitStats& bridge, std::string_view label,
                       const Gates& gates, std::FILE* out) {
    // 1–4. The submission's cost on the main thread.
    fmt::print(out, "M11 native submission ({}):\n", "Enchant async request");
    // Each submission is split into its whole cost and the call inside it. The first is not among
    // these samples; it is reported as the cold time.
    std::vector<nanoseconds> full, raw;
    for (const SpellSubmitTiming& t : bridge.samples) {
        full.push_back(t.total);
        raw.push_back(t.call);
    }
    const auto first_full = bridge.first ? std::optional(bridge.first->total) : std::nullopt;
    const auto first_raw = bridge.first ? std::optional(bridge.first->call) : std::nullopt;
    // Both results are stored before they are combined, so the raw line is printed even when the
    // full one fails.
    const bool full_ok = report_bridge_timing("full bridge entry", first_full, std::move(full),
                                              BridgeLimits{M11_BRIDGE_P95, M11_BRIDGE_P99}, gates, out);
    const bool raw_ok = report_bridge_timing("raw selector", first_raw, std::move(raw), std::nullopt, gates, out);
    const bool bridge_ok = full_ok && raw_ok;
    // The two targets in this line are fixed text, while the gate uses M11_BRIDGE_P95 and
    // M11_BRIDGE_P99; a change to one needs the other.
    fmt::print(out, "  bridge timing ({} minimum steady samples{}) \u2014 {}\n", M11_BRIDGE_MIN_SAMPLES,
               ", full steady entry targets \u2264 150 / \u2264 250 \u00b5s", verdict(bridge_ok));

    // 5. A key typed when a submission happened.
    const SpellingTypingStats& idle = measures.idle_probe;
    const auto idle_p95 = p95_duration(idle.key_to_present);
    // The p95 is tested for presence before it is read. edit_layout counts only by its number of
    // samples here.
    const bool idle_ok = idle.drops == 0 && idle.edit_layout.size() == M11_IDLE_KEYS &&
                         idle.key_to_present.size() == M11_IDLE_KEYS && idle_p95 &&
                         gates.gpu_bound(*idle_p95 < std::chrono::milliseconds(4));
    fmt::print(out,
               "M11 key at idle-deadline submission: key\u2192present p95 {} ms (< 4 ms), {}/{} presented, {} drops{} "
               "\u2014 {}\n",
               millis(idle_p95), idle.key_to_present.size(), M11_IDLE_KEYS, idle.drops, error_suffix(idle),
               verdict(idle_ok));

    // 6–8. The OFF→ON pairs and their deltas.
    fmt::print(out,
               "M11 A/B typing, {} OFF\u2192ON pairs, 50k words, {} keys in bursts of {} with {} ms idle pauses ({}):\n",
               M11_PAIRS, M11_PASS_KEYS, M11_BURST, M11_IDLE_PAUSE.count(), label);
    bool passes_ok = true;
    std::vector<std::optional<Nanoseconds128>> edit_deltas, present_deltas;
    for (std::size_t k = 0; k < M11_PAIRS; ++k) {
        const PassLine off = print_pass(k + 1, false, measures.passes[2 * k], gates, out);
        const PassLine on = print_pass(k + 1, true, measures.passes[2 * k + 1], gates, out);
        // Both passes have been printed by now, so a failure does not hide any later line.
        passes_ok = passes_ok && off.passed && on.passed;
        edit_deltas.push_back(delta(on.edit_p95, off.edit_p95));
        present_deltas.push_back(delta(on.present_p95, off.present_p95));
        print_on_off_line(fmt::format("pair {} delta", k + 1), edit_deltas.back(), present_deltas.back(), out);
    }
    const auto edit_median = median_delta(edit_deltas);
    print_on_off_line("median delta", edit_median, median_delta(present_deltas), out);
    // Only the editLayout median is gated; the one for presenting is just printed. The comparison
    // uses raw nanoseconds, so 51 µs fails although it would round to +0.05 ms, and a negative
    // median passes.
    const bool paired_ok =
        passes_ok && edit_median && gates.timing(*edit_median <= Nanoseconds128(M11_MEDIAN_DELTA_NS));
    fmt::print(out,
               "  paired gate (0 drops, every ON < 2 / < 4 ms with live underlines, raw median editLayout delta "
               "\u2264 +0.05 ms) \u2014 {}\n",
               verdict(paired_ok));

    // 10. The checks.
    return report_spelling_smoke(measures.tally, out, bridge_ok && idle_ok && paired_ok);
}

}  // namespace morv::diagnostics
