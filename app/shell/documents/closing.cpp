// Closing tabs and windows with unsaved changes: the question, and the save it may lead to.
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

// An index past the last tab counts as closable, the same as a clean tab.
bool confirm_close_tab(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::size_t index) {
    if (index >= window.tabs.size() || !window.tabs[index].engine().is_dirty())
        return true;
    if (index != window.tabs.active_index())
        switch_tab(window, index, loop.now());
    // The user sees the tab the question is about.
    (void)render_window_frame(app, loop, window);
    // The name shown here and save_active_tab below both work on the active tab, not on index, so
    // the switch above has to come first. Otherwise the question and the save would concern
    // another tab.
    switch (window.dialogs->ask_save_changes(display_name_for_path(window.active().path()))) {
    case UnsavedChoice::DontSave:
        return true;
    case UnsavedChoice::Cancel:
        return false;
    case UnsavedChoice::Save:
        return save_active_tab(window, loop.now());
    }
    return false;
}

void close_tab(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t index) {
    EditorWindow* window = app.find(id);
    if (!window || index >= window->tabs.size())
        return;
    // The last tab is handed to close_window before any question is asked here.
    if (window->tabs.size() < 2) {
        close_window(app, loop, id);
        return;
    }
    if (app.full_application() && !confirm_close_tab(app, loop, *window, index))
        return;
    // Looked up again by id after the question, so a window gone by then ends the close here.
    window = app.find(id);
    if (!window)
        return;
    // The removed tab lives until the end of this block, and its spelling and staging are released
    // from it here.
    if (std::optional<EditorTab> removed = remove_tab(*window, index, loop.now())) {
        retire_tab_spelling(app, *removed);
        discard_tab_staging(*removed);
    }
    refresh_window(app, loop, id);
    arm_hot_exit_deadline(app, loop.now());
    update_hot_exit_session(app, std::nullopt);
}

}  // namespace morv
