// The headless self-test stages: checks that need no window and no event loop. Each builds what
// it needs from built-in texts, prints one line on standard output when it passes and returns
// the message of its first failed check otherwise, after it has cleaned up.
//
//   m12  a footnote inserted into a BOM and CR LF document, undone to the exact bytes
//   m15  tables: insert above a first-block table, Auto-Fit, border drag, Classic == export
//   m19  theme files, list markers and Word numbering
//   m20  the window-behaviour preference, Hot Exit sessions and the tab strip
//   m21  TeX math end to end (exports/m21_math.cpp)
//
// run_headless_stages (self_test_run.hpp) runs them in that order.
#pragma once

#include <cstdio>
#include <filesystem>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/shell/self_test_args.hpp"
#include "base/error.hpp"
#include "bench/fixture/stage_fixtures.hpp"
#include "view/layout/fonts.hpp"
#include "view/layout/settings.hpp"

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
Result<void> check_m19_themes(std::FILE* out, const StageFixtures& fixtures);
Result<void> check_m20_sessions(std::FILE* out, const StageFixtures& fixtures);

// m19's parts that its tests read from outside as well: the Word package of the list fixture
// with "disc_circle_square" bullets and the given ordered style, built and verified; the first
// `n` numbering formats of a numbering part other than "bullet"; whether the part names the
// bullets of the three levels.
Result<std::string> m19_word_package(OrderedStyle ordered, const std::filesystem::path& destination,
                                     const std::shared_ptr<const SharedFonts>& fonts);
std::vector<std::string> numbering_formats(std::string_view xml, std::size_t n);
bool has_level_bullets(std::string_view xml);

}  // namespace morv::diagnostics
