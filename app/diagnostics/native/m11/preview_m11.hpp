// The window of the m11 preview ("--preview-m11 SCENE"): the spelling form of "Field notes on
// attention" (fixture::SPELLING_PREVIEW), opened with spell checking on in every window, in a
// 1040 × 700 window titled "Spelling.md".
//
// Scenes: 0 paper-light, 1 warm-sepia, 2 quiet-dark (a caret at the start of the first block in
// that theme), 3 caret (Focus Mode, the caret 4 bytes into "sentance"; "caret scene word" when
// no block holds it), 4 settings (the Settings window on its Editor & Canvas page).
#pragma once

#include <cstdint>

#include "app/shell/editor_app.hpp"
#include "base/error.hpp"

namespace morv::diagnostics {

// Sets up window `id` (a missing window is a broken invariant) for the scene.
Result<void> setup_preview_m11(EditorApp& app, WindowId id, std::uint8_t scene);

}  // namespace morv::diagnostics
