// The cadence benchmark's report: a line per pass, the pooled and true-median lines per
// scenario, and the gate.
#include <algorithm>

#include <fmt/format.h>

#include "app/cadence/cadence.hpp"

namespace morv {

namespace {

// The double count keeps the fraction that an integer cast would cut: 1,234,567 ns becomes
// 1.234567, which the report prints as 1.235.
double ms(Nanos d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Zero without samples: max_element would then return end(), which must not be dereferenced.
Nanos longest(const std::vector<Nanos>& samples) {
    return samples.empty() ? Nanos{0} : *std::max_element(samples.begin(), samples.end());
}

// ON p50 − OFF p50 of one measure of a pair, in milliseconds.
template <class Measure>
double p50_delta(const std::array<CadenceSamples, 2>& pair, Measure measure) {
    // Index 1 is ON and index 0 is OFF, so a positive result means that spelling made the measure
    // slower: 1.250 ms ON and 1.200 ms OFF give +0.050. A side without samples counts as zero.
    return ms(cadence_percentiles(measure(pair[1])).p50) - ms(cadence_percentiles(measure(pair[0])).p50);
}

}  // namespace

// Decides one pass from its own samples. The two flags waive only the time limits; the drop count,
// the number of presented keys and the ON pass's underlines are checked under every profile.
bool cadence_pass_ok(const CadenceSamples& samples, bool on, const CadenceGates& gates) {
    const CadencePercentiles edit = cadence_percentiles(samples.edit_layout);
    const CadencePercentiles present = cadence_percentiles(samples.key_to_present);
    // With 80 samples the nearest-rank p95 sits at index ceil(80 × 95 / 100) − 1 = 75, so the four
    // slowest keys may exceed the limit without failing the pass. The limit is strict: exactly 2
    // ms fails.
    const bool edit_ok = gates.timing_report_only || edit.p95 < std::chrono::milliseconds(2);
    const bool present_ok = gates.gpu_report_only || present.p95 < std::chrono::milliseconds(4);
    // The size check also catches an empty pass, whose percentiles are all zero and would meet
    // both time limits. An ON pass in which no key met an underline fails too, since its times
    // would not show the cost of typing with live underlines.
    return samples.drops == 0 && samples.key_to_present.size() == CADENCE_KEYS && edit_ok && present_ok &&
           (!on || samples.underlined_keys > 0);
}

// Prints every pass and scenario even after a failure and gathers the verdict in `passed`, which
// can only go from true to false. Nothing in `run` is changed.
bool report_cadence_run(const CadenceRun& run, std::string_view label, const CadenceGates& gates, std::FILE* out) {
    // This schedule serves only the duration in the heading. Its last offset is the time of the
    // last key, so the figure leaves out whatever a pass does after that key.
    const auto times = cadence_key_times(CADENCE_SEED);
    std::size_t backspaces = 0;
    for (std::size_t i = 0; i < CADENCE_KEYS; ++i)
        backspaces += cadence_key_is_backspace(i);
    // The key, pair and Backspace counts follow the constants and the key table, but the pause
    // ranges and the 700 ms are written here by hand and have to be edited along with the values
    // they describe.
    fmt::print(out,
               "M14 human-cadence typing through the event loop ({}): {} keys per pass posted from a background thread "
               "(bursts 50\u2013120 ms, pauses 250\u2013450 ms, every 5th pause 0.9\u20131.3 s; ~{:.1f} s per pass; {} "
               "Backspaces) through the real input path (auto-pairing, input rules, dispatch_interactive), {} "
               "OFF\u2192ON pairs per scenario, spelling idle {} ms; layout Responsive, right sidebar closed (asserted "
               "on {}/{} passes):\n",
               label, CADENCE_KEYS, std::chrono::duration<double>(times.back()).count(), backspaces, CADENCE_PAIRS, 700,
               run.asserted_passes, CADENCE_SCENARIOS * CADENCE_PAIRS * 2);
    // All 3 × 3 × 2 = 18 passes must have been asserted; at 17 the stage fails whatever the times
    // say.
    bool passed = run.asserted_passes == CADENCE_SCENARIOS * CADENCE_PAIRS * 2;
    for (std::size_t s = 0; s < CADENCE_SCENARIOS; ++s) {
        fmt::print(out, "  {}:\n", cadence_scenario_name(s));
        // Raw key times of the scenario's three passes per state, 240 each when every key was
        // presented. A percentile of the pool is not the mean of the passes' percentiles, so the
        // samples themselves are kept.
        std::array<std::vector<Nanos>, 2> pooled;
        for (std::size_t p = 0; p < CADENCE_PAIRS; ++p)
            for (int state = 0; state < 2; ++state) {
                const CadenceSamples& samples = run.results[s][p][std::size_t(state)];
                const bool on = state == 1;
                const CadencePercentiles present = cadence_percentiles(samples.key_to_present);
                const CadencePercentiles queue = cadence_percentiles(samples.queue);
                const CadencePercentiles edit = cadence_percentiles(samples.edit_layout);
                const bool ok = cadence_pass_ok(samples, on, gates);
                passed = passed && ok;
                fmt::print(out,
                           "    pair {} {}: key\u2192present p50 {:.3f} / p95 {:.3f} / p99 {:.3f} / max {:.3f} ms, queue "
                           "p50 {:.3f} / p99 {:.3f} / max {:.3f} ms, editLayout p95 {:.3f} ms, {}/{} presented, {} "
                           "drops, {} keys with live underlines \u2014 {}\n",
                           p + 1, on ? "ON" : "OFF", ms(present.p50), ms(present.p95), ms(present.p99), ms(present.max),
                           ms(queue.p50), ms(queue.p99), ms(queue.max), ms(edit.p95), samples.key_to_present.size(),
                           CADENCE_KEYS, samples.drops, samples.underlined_keys, ok ? "PASS" : "FAIL");
                // The slow-key lines and the counters below them explain a pass but do not enter
                // its verdict.
                for (const std::string& slow : samples.slow_keys)
                    fmt::print(out, "             slow {}\n", slow);
                if (!on)
                    fmt::print(out, "             {} timer re-arms, {} non-key frames\n", samples.timer_rearms,
                               samples.nonkey_frames.size());
                else
                    fmt::print(out,
                               "             spelling: {} underlines erased by keystrokes, {} scheduler calls, {} timer "
                               "re-arms, {} working ticks (max {:.3f} ms), {} submissions, {} replies (max {:.3f} ms), "
                               "{} reply redraws; {} non-key frames (max {:.3f} ms)\n",
                               samples.underlines_erased, samples.scheduler_calls, samples.timer_rearms,
                               samples.spell_ticks.size(), ms(longest(samples.spell_ticks)), samples.submissions,
                               samples.spell_replies.size(), ms(longest(samples.spell_replies)), samples.reply_redraws,
                               samples.nonkey_frames.size(), ms(longest(samples.nonkey_frames)));
                pooled[std::size_t(state)].insert(pooled[std::size_t(state)].end(), samples.key_to_present.begin(),
                                                  samples.key_to_present.end());
            }
        // With 240 samples p99 is index ceil(237.6) − 1 = 237, so two outliers are tolerated. The
        // OFF figures are printed for comparison; only the ON p99 is held to a limit.
        const CadencePercentiles off = cadence_percentiles(pooled[0]), on = cadence_percentiles(pooled[1]);
        const bool pooled_ok = gates.gpu_report_only || on.p99 < std::chrono::milliseconds(6);
        fmt::print(out,
                   "    pooled {} keys per state: key\u2192present p99 OFF {:.3f} / ON {:.3f} ms (ON < 6), max OFF {:.3f} "
                   "/ ON {:.3f} ms \u2014 {}\n",
                   CADENCE_KEYS * CADENCE_PAIRS, ms(off.p99), ms(on.p99), ms(off.max), ms(on.max),
                   pooled_ok ? "PASS" : "FAIL");
        // One delta per pair. The three slots match both CADENCE_PAIRS and the three values
        // `true_median` takes, so a change of the pair count has to reach all of them.
        std::array<double, 3> edit{}, queue{}, present{};
        for (std::size_t p = 0; p < CADENCE_PAIRS; ++p) {
            const auto& pair = run.results[s][p];
            edit[p] = p50_delta(pair, [](const CadenceSamples& x) { return x.edit_layout; });
            queue[p] = p50_delta(pair, [](const CadenceSamples& x) { return x.queue; });
            present[p] = p50_delta(pair, [](const CadenceSamples& x) { return x.key_to_present; });
        }
        auto joined = [](const std::array<double, 3>& d) { return fmt::format("{:+.3f} / {:+.3f} / {:+.3f}", d[0], d[1], d[2]); };
        fmt::print(out, "    ON\u2212OFF p50 deltas per pair (ms): editLayout {} | queue {} | key\u2192present {}\n",
                   joined(edit), joined(queue), joined(present));
        // The middle value keeps one disturbed pair from deciding the result: deltas of +0.02,
        // +0.30 and +0.04 give +0.04, which passes the 0.05 limit.
        const double me = true_median(edit), mq = true_median(queue), mp = true_median(present);
        // At most +0.05 and +0.10 ms: below 50,001 and 100,001 ns.
        const bool deltas_ok = gates.timing_report_only || (me < 0.050001 && mq < 0.050001);
        // Key→present has its own waiver because it includes presenting; the editLayout and queue
        // deltas depend on the timing flag instead.
        const bool present_ok = gates.gpu_report_only || mp < 0.100001;
        fmt::print(out,
                   "    true median (middle of {}) ON\u2212OFF p50 delta: editLayout {:+.3f} ms, queue {:+.3f} ms (each "
                   "\u2264 +0.05), key\u2192present {:+.3f} ms (\u2264 +0.10) \u2014 {}\n",
                   CADENCE_PAIRS, me, mq, mp, deltas_ok && present_ok ? "PASS" : "FAIL");
        passed = passed && pooled_ok && deltas_ok && present_ok;
    }
    // The limits in this text are literals, separate from the comparisons above, and must be
    // changed with them. Under a report-only flag PASS can follow figures beyond the waived
    // limits.
    fmt::print(out,
               "M14 human-cadence Spellcheck ON vs OFF gate (Responsive, sidebar closed; 0 drops, p95 < 4 ms, pooled "
               "ON p99 < 6 ms, editLayout p95 < 2 ms, true-median p50 deltas: editLayout / queue \u2264 +0.05 ms, "
               "key\u2192present \u2264 +0.10 ms): {}\n",
               passed ? "PASS" : "FAIL");
    // Pushes the buffered report out before the caller acts on the verdict, for instance by ending
    // the process.
    std::fflush(out);
    return passed;
}

}  // namespace morv
