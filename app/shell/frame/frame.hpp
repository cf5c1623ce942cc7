// Drawing a window's frame and the step after a presented frame.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- frames ----

struct FrameRecord {
    std::chrono::nanoseconds acquire{0};
    std::chrono::nanoseconds present{0};  // from the acquired texture to the end of presenting
    std::optional<Instant> presented_at;
    std::chrono::nanoseconds chrome_update{0};
    bool chrome_rebuilt = false;  // the interface's overlay was built again for this frame
    bool presented = false;
};

// Draws one frame of the window. An error (a lost device) ends the run; a frame that cannot be
// drawn leaves its text in the surface's last_error.
Result<FrameRecord> render_window_frame(EditorApp& app, window::EventLoop& loop, EditorWindow& window);
// After a presented frame: the start-up report line (once), then the images the active tab's
// view needs, local and remote; in a native self-test run, the run's own step instead.
void after_window_frame(EditorApp& app, window::EventLoop& loop, WindowId id);
// A frame drawn right after a key or text, then the after-frame handling; the input method's
// candidate window follows the caret.
void render_after_key(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window,
                      std::optional<window::Instant> key_at = std::nullopt);
// After every presented frame: the after-frame step, then the environment's hook.
void after_frame_handling(EditorApp& app, window::EventLoop& loop, WindowId id);
// The drawer's inset of the view for a canvas this wide: min(width − 16, 264) from 580 points
// up with the drawer open, else 0.
float drawer_inset(float canvas_width, bool drawer_open);

// The paper colour of the PaperLight theme, what a frame shows until the renderer draws the view.
inline constexpr std::uint8_t PAPER_LIGHT_PAPER[4] = {0xff, 0xff, 0xff, 0xff};

}  // namespace morv
