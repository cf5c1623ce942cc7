// The setups of the preview windows: each takes the window just opened on its option's fixture
// (m20 and m22 open their own) and puts it into the scene's state; an error text when the scene
// cannot be set up.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "app/custom_themes/theme_file.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/preview_run.hpp"

namespace morv::diagnostics {

Result<void> setup_preview_m10(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
Result<void> setup_preview_m12(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
Result<void> setup_preview_m13a(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
Result<void> setup_preview_m14(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
Result<void> setup_preview_m15(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
Result<void> setup_preview_m19(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now);
// m23 scene 2 looks its theme up among `starters`.
Result<void> setup_preview_m23(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now,
                               std::span<const ThemeFile> starters);
// m20 and m22 open their window of tabs themselves; m22 scene 2 looks among `starters`.
Result<void> open_preview_m20(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, Instant now);
Result<void> open_preview_m22(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, Instant now,
                              std::span<const ThemeFile> starters);

// The starter theme of the m22 and m23 scenes: "{name} starter theme" when the list lacks it.
Result<const ThemeFile*> find_preview_starter(std::span<const ThemeFile> starters);

// The launch of a parsed scene: its fixture window opened and set up on the first resumed event
// (m11's set-up is the spelling stage's). `starters` (the built-in starter themes
// unless given) are what m22 and m23 look their theme up in.
std::shared_ptr<PreviewRun> make_preview_run(PreviewStage stage, std::uint8_t scene,
                                             std::optional<std::span<const ThemeFile>> starters = std::nullopt);

}  // namespace morv::diagnostics
