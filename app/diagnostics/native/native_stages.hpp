// The native stages the driver dispatches to, each one step per call, and the scenes they share.
#pragma once

#include <cstdint>
#include <optional>

#include "app/diagnostics/native/native_driver.hpp"

namespace morv::diagnostics {

// m9: the mixed document (app/diagnostics/native/stage_m9.hpp).
std::optional<Instant> step_mixed_document(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now);
// m13a: Classic Page typing (app/diagnostics/native/stage_m13a.hpp).
std::optional<Instant> step_classic_typing(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now);
// m14: human-cadence typing (app/cadence/cadence.hpp); the keys the driver thread posts, the
// frames drawn for redraws and the spelling replies while a pass runs.
std::optional<Instant> step_typing_cadence(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now);
void handle_cadence_key(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, const AppEvent::CadenceTick& tick);
void note_cadence_redraw(NativeSelfTest& run, Instant started, Instant ended);
void note_cadence_spelling_reply(NativeSelfTest& run, std::chrono::nanoseconds took, bool redraw);
// "M14: cadence window is in Classic, not Responsive", "… has its right sidebar open", "… is not
// interactive", or none.
std::optional<std::string> check_cadence_window(const EditorWindow& window);
// m20: five tabs, switching, reordering, detaching, routing and a repaired session, in one call.
std::optional<Instant> step_multi_tab(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now);

// m13b (PDF) and m16 (`word`): typing while the reference document is exported six times
// (export_benchmark.hpp).
std::optional<Instant> step_export_benchmark(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                             Instant now, bool word);
// A collapsed caret at the end of the first paragraph of the active tab, as an edit at `now`;
// "fixture has no paragraph" without one.
Result<void> caret_to_first_paragraph_end(EditorWindow& window, Instant now);

// m20's parts, each an error naming what went wrong. The 25 switches' median must be below
// 1.0 ms (a timing gate) with every frame drawn.
Result<void> check_tab_switches(double median_ms, std::size_t drops, const Gates& gates);
// A background tab's finished export leaves the active tab's running export, its progress and
// its cancel control alone, and the control still cancels.
Result<void> check_export_isolation(EditorApp& app, window::EventLoop& loop, WindowId id);
// A stored session of two windows, the first with two tabs, comes back as three windows of one
// tab each (numbers 5, 6 and 3) and is saved so; the application's own state is put back.
Result<void> check_session_downgrade(EditorApp& app, window::EventLoop& loop);

// The active tab of `window` as the "Harbor survey" scene: its title and name, the built-in
// theme (Quiet Dark for variants 1 and 3, Paper Light otherwise; variant 4 also opens the
// Settings window on its fourth page with an empty cache), the remote-image scene of the
// variant, then the view settled and one redraw asked for. The scene's error.
Result<void> open_smoke_scene_harbor_window(EditorApp& app, EditorWindow& window, std::uint8_t variant, Instant now);

// The window's tab strip: one item per tab when the window shows tabs or holds more than one,
// hidden otherwise.
void sync_tab_strip(EditorWindow& window);

}  // namespace morv::diagnostics
