// The question before quitting without Hot Exit: every dirty tab of every window, in order.
#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

bool confirm_unsaved_before_quit(EditorApp& app, window::EventLoop& loop) {
    const std::vector<WindowId> order = app.window_order;
    for (WindowId id : order) {
        for (std::size_t i = 0;; ++i) {
            EditorWindow* window = app.find(id);
            if (!window || i >= window->tabs.size())
                break;
            if (!confirm_close_tab(app, loop, *window, i)) {
                // The window the user stopped at comes to the front with bump_window_mru.
                flush_pending_recent(app, id);
                bump_window_mru(app, id);
                return false;
            }
        }
        flush_pending_recent(app, id);
    }
    return true;
}

}  // namespace morv
