// The parts of the common suite, each in its own file: three sub-suites that return the text of
// their summary, and the headless stages that the suite runs after them.
#pragma once

#include <cstdio>
#include <string>

#include "app/diagnostics/common/common_suite.hpp"
#include "app/diagnostics/common/suite_gpu.hpp"
#include "base/error.hpp"

namespace morv::diagnostics {

// Table rectangles, the clipboard and the input method, on the large fixture.
Result<std::string> check_tables_clipboard_ime(SuiteGpu& gpu, const SuiteFaults& faults);
// 300 keys typed with the interface refreshed after each: one top-bar rebuild (the header
// fade), the 95th percentile of the refreshes under 0.1 ms (a timing gate).
Result<std::string> check_typing_upkeep(SuiteGpu& gpu, const SuiteFaults& faults);
// The chart fixture's bar chart edited in the source sheet: nothing reaches the document before
// Apply, Apply is one undo step, the frame shows chart marks, one undo restores the source.
Result<std::string> check_chart_editing(SuiteGpu& gpu, const SuiteFaults& faults);
// The find bar over "e" in the large fixture: at least 20,001 matches, 1 to 3,999 highlight
// rectangles (only visible ones are built), both highlight colours in the frame; then the
// command palette's scrim over the frame's corner.
Result<std::string> check_find_highlights_scrim(SuiteGpu& gpu, const SuiteFaults& faults);
// The hostile 3,000-cell HTML table pasted five times: at most 10,000 cells, the slowest run
// under 50 ms (a timing gate).
Result<std::string> check_hostile_table_paste(SuiteGpu& gpu, const SuiteFaults& faults);

// View settings keep the file byte-identical, the drawer's docking cost in Responsive and
// Classic Page layouts.
Result<std::string> check_view_settings_drawer(SuiteGpu& gpu, const SuiteFaults& faults);
// The frame of a 1,100 × 800-point window at scale 2 with the drawer open shows the drawer's
// sheet (#FAF9F6 in Paper Light) at row 1,200, column 2,140.
Result<void> check_drawer_sheet(const RgbaFrame& frame);
// Docking the drawer reshaped fewer than 1/20 of the document's blocks per dock.
Result<void> docking_within_budget(std::uint64_t per_dock, std::size_t blocks);

// Still to come, each registered in the suite's list when built, both with a capture window: find
// highlights and the palette scrim (check_chrome_costs, which then takes in the typing upkeep
// and the hostile paste); chart editing through the source editor
// (check_view_settings_drawer_charts, which then takes in check_view_settings_drawer).

// m12; the Classic Page check; the M13B PDF checks; m15, m19, m20, m21; the Word package
// checks; M17. The first failure ends them.
Result<void> run_suite_stages(SuiteGpu& gpu, std::FILE* out);

}  // namespace morv::diagnostics
