// The self-test run: the headless part, then the native stages on the event loop, the summary
// line, and the M15 PDF shortcut.
//
// A selection whose list names no-headless runs the headless stages of the list; every other
// selection runs the common headless suite, which runs a fixed set of headless stages itself,
// whatever the list names. A headless failure ends the run before any native stage. The native
// stages then run in their fixed order, on the event loop that `run_native` starts; with none
// the run has passed without a loop. Only prints "Self-test (only {}) PASS|FAIL ({:.2}s)\n",
// Fast on a pass "Self-test (fast) PASS — …\n", Full nothing of its own.
//
// Each stage registers its runner in self_test_stages.cpp when it is built; a stage that has
// none fails the run with "{name} is not built yet".
#pragma once

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <span>
#include <vector>

#include "app/shell/self_test_args.hpp"
#include "base/error.hpp"

namespace morv {

// The common headless suite.
Result<void> run_self_test();
// The headless stages named in `list`, each once, in their fixed order m12, m15, m19, m20, m21,
// whatever the list's order; the other names are skipped. The first failure ends the run with
// its message. The stages print their lines on `out`.
Result<void> run_headless_stages(std::span<const SelfTestStage> list, std::FILE* out = stdout);
// Whether a headless stage has its runner.
bool headless_stage_built(SelfTestStage stage);
// Whether a native stage has its part in the native driver.
bool native_stage_built(SelfTestStage stage);

// Runs the native queue, first stage first, on the event loop with windows, and says whether
// every stage's report passed; the fast flag is set for the plain "--self-test".
using NativeSelfTestRun = std::function<Result<bool>(std::vector<SelfTestStage> queue, bool fast)>;

// The summary line of a run that passed or not after `seconds`; empty where none is printed.
std::string self_test_summary(const SelfTestSelection& selection, bool passed, double seconds);

// The whole run after the arguments were read: an error (for "morv: {}\n") or whether it passed.
// `start` is the instant the process started.
Result<bool> run_self_test_selection(const SelfTestSelection& selection, std::chrono::steady_clock::time_point start,
                                     std::FILE* out, const NativeSelfTestRun& run_native);

// Where the M15 PDF shortcut writes: MORV_M15_PDF, or "m15-export.pdf" in the working folder.
std::filesystem::path m15_pdf_path();
// "--preview-m15 pdf": exports the M15 tables fixture to m15_pdf_path() and prints "M15 PDF: {}
// page(s) → {}\n"; true, or the export's error.
Result<bool> run_m15_pdf_shortcut(std::FILE* out);

}  // namespace morv
