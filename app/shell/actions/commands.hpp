// Commands and the interface's actions: running a command for a window, the one way an edit
// reaches a tab's engine, and the window-action step after an event.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- commands ----
enum class DispatchMode : std::uint8_t { Plain, Interactive };
// The one place an edit reaches a tab's engine; the view, the follow-up deadlines, the undo
// steps, the title and the frame follow it.
void apply_edit_command(EditorWindow& window, EditCommand edit, bool keep_visible, bool clear_goal, Instant now,
                        DispatchMode mode);
// Runs a command for the window, from a shortcut, the menu, the palette or a button.
void execute_command(EditorApp& app, EditorWindow& window, Command command, Instant now);
enum class ViewCommandResult : std::uint8_t { Interface = 0, View = 1, NotView = 2 };
ViewCommandResult execute_view_command(const Command& command, EditorView& view, ui::Chrome& chrome,
                                       const EditorEngine& engine, Instant now);
// The set-block-kind edit, toggling back to a paragraph when the caret's block already has
// the kind (a heading of that level, the list kind, a quote, a code block).
EditCommand block_kind_command(const Document& document, const Selection& selection, BlockType kind,
                               std::uint8_t extra);
// What decides enablement for the window's active tab.
CommandContext window_command_context(const EditorApp& app, const EditorWindow& window);

// The window-action step after a window event: the tab action, the preference changes and the
// application command the event left in the window.
void process_window_actions(EditorApp& app, window::EventLoop& loop, WindowId id);

// ---- interface actions ----

// Runs the interface's actions in order, then settles the active view and asks for one redraw.
void execute_ui_action(EditorApp& app, EditorWindow& window, ui::UiResponse response, Instant now);

// The settings window's cache status text: "{} file · {} B", kB below a million bytes, MB above.
struct CacheStatusText {
    std::optional<std::uint64_t> files, bytes;
    std::string text;
};
// True when the text changed.
bool format_cache_status(CacheStatusText& status, std::uint64_t files, std::uint64_t bytes);

}  // namespace morv
