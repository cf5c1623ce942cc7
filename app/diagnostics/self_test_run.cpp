// The self-test run from the selection to the outcome.
#include "app/diagnostics/self_test_run.hpp"

#include <fmt/format.h>

#include "app/diagnostics/gates.hpp"

namespace morv {

namespace {

Result<bool> run_parts(const SelfTestSelection& selection, std::FILE* out, const NativeSelfTestRun& run_native) {
    // The profile is read before any check, so that a bad value fails the run at once.
    if (auto profile = gate_profile(); !profile)
        return std::unexpected(profile.error());
    // The common suite takes neither the list nor `out`; only the stages run from the list print
    // to the caller's stream.
    Result<void> headless = selection.skips_common_suite() ? run_headless_stages(selection.list, out) : run_self_test();
    if (!headless)
        return std::unexpected(headless.error());
    std::vector<SelfTestStage> queue = native_queue(selection);
    if (queue.empty())
        return true;
    // The whole queue is checked before the loop starts, so an unbuilt stage at its end fails the
    // run before the earlier ones have run.
    for (SelfTestStage stage : queue)
        if (!native_stage_built(stage))
            return fail(fmt::format("{} is not built yet", stage_name(stage)));
    return run_native(std::move(queue), selection.kind == SelfTestSelection::Kind::Fast);
}

}  // namespace

std::string self_test_summary(const SelfTestSelection& selection, bool passed, double seconds) {
    switch (selection.kind) {
    case SelfTestSelection::Kind::Only:
        return fmt::format("Self-test (only {}) {} ({:.2f}s)\n", joined_stage_names(selection.list),
                           passed ? "PASS" : "FAIL", seconds);
    case SelfTestSelection::Kind::Fast:
        // Only a pass has a line here; a failed fast run gives an empty text and the caller prints
        // nothing.
        if (passed)
            return "Self-test (fast) PASS \u2014 run --self-test --full or --only <stages> for timed soak suites\n";
        return "";
    case SelfTestSelection::Kind::Full: break;
    }
    return "";
}

Result<bool> run_self_test_selection(const SelfTestSelection& selection, std::chrono::steady_clock::time_point start,
                                     std::FILE* out, const NativeSelfTestRun& run_native) {
    // An error does not return early: the summary below is still printed, and the error goes back
    // to the caller after it.
    Result<bool> outcome = run_parts(selection, out, run_native);
    // The time counts from the caller's `start`, so work done before this call is included.
    double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // An error and a plain false both read as FAIL.
    fmt::print(out, "{}", self_test_summary(selection, outcome && *outcome, seconds));
    return outcome;
}

}  // namespace morv
