// The headless common suite: what `--self-test` runs before any native stage. It builds
// engines, views and interface state in memory, drives them with the operations the shell
// uses, renders frames off screen and reads the pixels back. Each check names an invariant of
// another part of the editor; the first that breaks ends the suite with its message.
//
//   the large fixture's first screen stays lazy (fewer than 80 shapings), hit testing lands on
//   the UTF-8 offset, a drag selects across paragraphs, one typed character reshapes 1 to 4
//   blocks, undo / redo and a mark toggle each change the document, sticky vertical moves;
//   then the sub-suites (tables, clipboard and input method; interface costs; view settings,
//   the drawer and charts), the headless stages, and three GPU frames in three themes.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

#include "app/diagnostics/common/suite_gpu.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "core/model/document.hpp"
#include "core/model/text_point.hpp"
#include "view/theme.hpp"

namespace morv::diagnostics {

// Faults a test plants to see the suite catch them; the suite proper runs with none.
struct SuiteFaults {
    // Runs on the engine of the zero-diff check after the view commands (a fault that bumps
    // the document's version there must fail the suite).
    std::function<void(EditorEngine&)> after_view_settings;
    // Replaces the hostile HTML fragment paste of the clipboard checks (a paste of two undo
    // steps must fail the suite).
    std::function<void(EditorEngine&, EditorView&)> html_paste;
    // Rewrites each theme frame before its checks (a frame cleared to the paper colour must
    // fail the suite).
    std::function<void(RgbaFrame&, Color paper)> theme_frame;
};

// The suite; prints its summary line on `out` on success.
Result<void> run_common_suite(std::FILE* out, const SuiteFaults& faults = {});

// The suite as `--self-test` runs it, on standard output.
inline Result<void> run_common_suite_on_stdout() { return run_common_suite(stdout); }

// Offset `offset` of the body of the `n`th Paragraph block (from 0), clamped; none without it.
std::optional<TextPoint> paragraph_point(const Document& document, std::size_t n, std::size_t offset);

// Whether some opaque pixel of rows 65 to 684, columns 100 to 699, differs from the paper.
// A frame narrower than 700 pixels is a broken invariant.
bool reading_column_has_ink(const RgbaFrame& frame, Color paper);

// The checks of one theme frame: transparent black at pixel 0 (outside the viewport), the
// paper at (32, 42), ink in the reading column.
Result<void> check_theme_frame(const RgbaFrame& frame, Color paper);

// The largest duration, the later one of equals; none for none.
std::optional<std::chrono::nanoseconds> slowest_duration(std::span<const std::chrono::nanoseconds> durations);

// The nearest-rank 95th percentile of the durations; none for none.
std::optional<std::chrono::nanoseconds> percentile_95(std::span<const std::chrono::nanoseconds> durations);

// Writes the engine's document atomically and marks the engine saved at its current version.
Result<void> save_engine_document(EditorEngine& engine, const std::filesystem::path& path);

}  // namespace morv::diagnostics
