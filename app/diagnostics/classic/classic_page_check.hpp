// The M13A step of the headless suite: Classic Page mode on the GPU without a window.
//
// The report fixture must settle to exactly 3 A4 pages whose plan equals a one-shot
// pagination; in each built-in theme the gap between pages 1 and 2 must show the matte and
// page 2 the sheet colour; and a series of layout, paper, page-number and width switches on
// the mixed fixture (testdata/markdown/mixed_blocks.md of the source tree, read at run time)
// must leave the document clean and save it back byte for byte.
#pragma once

#include <cstdint>
#include <filesystem>
#include <span>
#include <string_view>

#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/theme.hpp"

namespace morv {

// The page count (3), or the first broken check's message.
Result<std::uint64_t> check_m13a_classic_page(OffscreenGpu& gpu);

// The parts of the check, for its tests.

// The mixed fixture's path, fixed when the program was built.
std::filesystem::path m13a_mixed_fixture_path();
// The sample points of a 2160 × 1712 frame scrolled so that page 2 starts 400 points down:
// "{theme}: the gap between sheets should show the matte" or "{theme}: page 2 should be
// painted in the sheet color".
Result<void> check_sheet_samples(std::span<const std::uint8_t> pixels, std::uint32_t width, const Palette& palette,
                                 std::string_view theme);
// The engine must be clean ("M13A view switches dirtied the document") and save to a fresh
// temporary folder as exactly `original` ("M13A view switches changed the saved bytes").
Result<void> check_saved_unchanged(EditorEngine& engine, std::string_view original);

}  // namespace morv
