// The headless self-test stages: checks that need no window and no event loop. Each builds what
// it needs from built-in texts, prints one line on standard output when it passes and returns
// the message of its first failed check otherwise, after it has cleaned up.
//
//   m12  a footnote inserted into a BOM and CR LF document, undone to the exact bytes
//   m15  tables: insert above a first-block table, Auto-Fit, border drag, Classic == export
//   m19  theme files, list markers and Word numbering
//   m20  the window-behaviour preference, Hot Exit sessions and the tab strip
//
// run_headless_stages (self_test_run.hpp) runs them in that order.
#pragma once

#include <cstdio>
#include <span>
#include <string_view>

#include "app/diagnostics/self_test_args.hpp"
#include "base/error.hpp"
#include "bench/fixture/stage_fixtures.hpp"

namespace morv::diagnostics {

// The documents the stages start from: the built-in ones, or a planted one in a test that makes
// a stage fail on purpose.
struct StageFixtures {
    std::string_view m12 = fixture::M12_FOOTNOTES;
    std::string_view m15 = fixture::M15_TABLES;
};

// run_headless_stages over `fixtures`.
Result<void> run_headless_stages_with(std::span<const SelfTestStage> list, std::FILE* out,
                                      const StageFixtures& fixtures);

Result<void> check_m12_footnotes(std::FILE* out, const StageFixtures& fixtures);
Result<void> check_m15_tables(std::FILE* out, const StageFixtures& fixtures);
Result<void> check_m20_sessions(std::FILE* out, const StageFixtures& fixtures);

}  // namespace morv::diagnostics
