// The commands that act on the application rather than on one window's document: new tabs and
// windows, opening and the recent documents, closing, quitting, settings, two application-wide
// preferences and moving tabs between windows.
#pragma once

#include <optional>

#include "app/commands/command.hpp"
#include "platform/window/window.hpp"

namespace morv {

class EditorApp;

// NewTab, NewDocument, Open, OpenRecent, ClearRecentFiles, CloseTab, CloseWindow, Quit,
// Settings, ToggleRemoteImages, ToggleHotExit, MoveTabToNewWindow and MergeAllWindows.
bool is_app_command(const Command& command);

// Runs an application command for the window it came from (none: the menu bar with no window,
// or a window that is gone); any other command does nothing here. The one entry point of the
// key handler, the menu bar and the interface's buttons for these commands.
void handle_app_command(EditorApp& app, window::EventLoop& loop, std::optional<window::WindowId> source,
                        const Command& command);

// Another launch asked this process to come forward: nothing while a window is not minimised; a
// new document window when there is none; else the active window (or the last in window order)
// restored and focused.
void reopen_application(EditorApp& app, window::EventLoop& loop);

}  // namespace morv
