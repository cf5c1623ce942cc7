// Application commands: what each of them does to the application's windows, tabs, recent
// documents and preferences.
#include "app/shell/actions/app_commands.hpp"

#include <chrono>
#include <system_error>

#include <fmt/format.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "base/utf8.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/workers/remote_images.hpp"

namespace morv {

namespace {

// Commands come in through handle_app_command, which forgets a source window that no longer
// exists, runs one helper of the unnamed namespace and then refreshes the menu state. The helpers
// find windows by id through app.find and report failures through show_error, which picks a window
// for the alert by itself. Creating a document, adding a tab, moving one out or merging windows
// also arms the Hot Exit deadline with the loop's time. Quitting ends the loop only once the
// session is saved or the unsaved documents have been asked about.
constexpr auto STATUS_DURATION = std::chrono::seconds(4);

// The window a question or an alert belongs to: the source window, else the active one, else
// the newest; none without windows.
EditorWindow* parent_window(EditorApp& app, std::optional<WindowId> source) {
    // An id that is unset or whose window is gone falls through to the next candidate, so a stale
    // source still reaches the active window.
    for (std::optional<WindowId> id : {source, app.active_window()})
        if (EditorWindow* window = id ? app.find(*id) : nullptr)
            return window;
    // back() on an empty order is undefined, hence the test first.
    return app.window_order.empty() ? nullptr : app.find(app.window_order.back());
}

// The alert over the source window (or another one); "morv: {}" on standard error either way.
void show_error(EditorApp& app, std::optional<WindowId> source, std::string_view text) {
    if (EditorWindow* window = parent_window(app, source)) {
        window->dialogs->show_error(text);
        return;
    }
    // Reached only without a window; app.env may be null, and then the process's own standard
    // error takes the text.
    fmt::print(app.env ? app.env->err : stderr, "morv: {}\n", text);
}

void open_reporting(EditorApp& app, window::EventLoop& loop, const std::filesystem::path& path,
                    std::optional<WindowId> requested) {
    if (auto ok = open_path(app, loop, path.string(), false, requested); !ok)
        show_error(app, requested, ok.error().text);
}

// Without loaded preferences the answer is false, which makes merge_all_windows do nothing.
bool tabs_in_one_window(const EditorApp& app) {
    return app.preferences && app.preferences->window_behavior == WindowBehavior::TabsInOneWindow;
}

void new_document(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source) {
    // The source plays no part in where the document opens; it only decides which window shows a
    // failure.
    auto id = open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt);
    if (!id) {
        show_error(app, source, id.error().text);
        return;
    }
    refresh_window(app, loop, *id);
    arm_hot_exit_deadline(app, loop.now());
}

// On Linux New Tab (Ctrl+T) is a tab of the current window whatever the window behaviour says for
// opened documents; New Window (Ctrl+N) is the way to another window.
void new_tab(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source) {
    EditorWindow* window = source ? app.find(*source) : nullptr;
    // With no source window there is nothing to add a tab to, so the document gets a window of its
    // own.
    if (!window) {
        new_document(app, loop, source);
        return;
    }
    EditorTab tab = EditorTab::create(Document::from_kinds(false, {}), *app.settings);
    // Binding comes before the tab joins the window: on failure the local tab is simply dropped
    // and the window is unchanged.
    if (auto bound = bind_tab_session(app, tab); !bound) {
        show_error(app, source, bound.error().text);
        return;
    }
    // Must precede append_tab, which takes the tab by move.
    apply_window_view_settings(app, *window, tab);
    append_tab(*window, std::move(tab), loop.now());
    refresh_window(app, loop, *source);
    arm_hot_exit_deadline(app, loop.now());
}

void open_panel(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source) {
    std::optional<std::filesystem::path> chosen;
    if (EditorWindow* window = parent_window(app, source))
        chosen = window->dialogs->pick_open_path();
    // Empty when the dialog gave no path or when there was no window to ask from; either way
    // nothing happens.
    if (chosen)
        open_reporting(app, loop, *chosen, source);
}

void open_recent(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source, std::uint64_t index) {
    // The index comes from the command and may not fit the list: with 3 entries, index 3 returns
    // here and 2 is the last that opens.
    if (!app.recent || index >= app.recent->entries().size())
        return;
    // A copy, not a reference: the entry is removed from the list further down while the path is
    // still needed for the message.
    const std::filesystem::path path = app.recent->entries()[index];
    std::error_code ec;
    // With the error_code overload a failed lookup does not throw but counts as false, so a folder
    // or an unreachable file is treated as unavailable too.
    if (std::filesystem::is_regular_file(path, ec)) {
        open_reporting(app, loop, path, source);
        return;
    }
    remove_recent_document(*app.recent, path);
    rebuild_recent_menu(app);
    // File names on Linux may hold any bytes, so the path is repaired to valid UTF-8 before it is
    // shown.
    const std::string text = fmt::format("Recent document is no longer available: {}", utf8::repair(path.native()));
    // Only the source window gets the passing status line; without one the text becomes an alert,
    // for which show_error may choose another window.
    if (EditorWindow* window = source ? app.find(*source) : nullptr) {
        const Instant now = loop.now();
        window->active().show_status(text, now + STATUS_DURATION);
        sync_window_title(*window, now);
        request_window_redraw(*window);
    } else {
        show_error(app, source, text);
    }
}

void clear_recent(EditorApp& app) {
    if (!app.recent || app.recent->entries().empty())
        return;
    app.recent->clear();
    write_recent_documents(*app.recent);
    rebuild_recent_menu(app);
}

// Every unsaved document, window by window and tab by tab; the first that does not pass (Cancel,
// or a save that failed) brings its window to the front and stops.
bool confirm_unsaved_documents(EditorApp& app, window::EventLoop& loop) {
    // A copy, so the loop stays valid if the order changes during a question. The window is looked
    // up again after each question for the same reason, and one that has gone ends its inner loop.
    const std::vector<WindowId> order = app.window_order;
    for (WindowId id : order) {
        EditorWindow* window = app.find(id);
        for (std::size_t i = 0; window && i < window->tabs.size(); ++i) {
            if (!confirm_close_tab(app, loop, *window, i)) {
                if ((window = app.find(id)))
                    window->window.focus();
                return false;
            }
            window = app.find(id);
        }
    }
    return true;
}

void quit(EditorApp& app, window::EventLoop& loop) {
    // Missing preferences count as Hot Exit being off. Staged images are discarded only after
    // every document has passed, so a Cancel halfway leaves them all in place.
    if (!app.preferences || !app.preferences->hot_exit) {
        if (!confirm_unsaved_documents(app, loop))
            return;
        // Nothing will bring the untitled documents back, nor their staged images.
        for (auto& [_, window] : app.windows)
            for (EditorTab& tab : window.tabs)
                discard_tab_staging(tab);
        loop.exit();
        return;
    }
    // Hot Exit keeps every unsaved document; only when that fails is each one asked about.
    if (app.hot_exit.saver || !app.windows.empty())
        if (auto saved = save_hot_exit_session(app, std::nullopt, true); !saved) {
            // A failed save does not end the program: the alert comes first, then the questions,
            // and one that does not pass returns with the loop still running.
            show_error(app, std::nullopt,
                       fmt::format("Could not save your Hot Exit session: {}\n\nYou will be asked about each unsaved "
                                   "document instead.",
                                   saved.error().text));
            if (!confirm_unsaved_documents(app, loop))
                return;
        }
    loop.exit();
}

void redraw_all(EditorApp& app) {
    for (auto& [_, window] : app.windows)
        request_window_redraw(window);
}

void toggle_preference(EditorApp& app, PreferenceFlag flag) {
    if (!app.preferences)
        return;
    // The change carries the wanted value, not just the flag: a flag that is now true yields
    // Toggle{flag, false}.
    const PreferenceChange change = PreferenceChange::Toggle{flag, !flag_value(*app.preferences, flag)};
    // Headless runs without a scratch HOME keep theirs in memory.
    if (apply_preference_change(*app.preferences, change) && uses_support_folder(app))
        save_preferences(*app.preferences);
    sync_settings_all_windows(app);
    redraw_all(app);
}

void merge_all_windows(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source) {
    std::optional<WindowId> target_id = source ? source : app.active_window();
    // The target must still exist and at least one other window must be there to take tabs from.
    if (!target_id || !app.find(*target_id) || !tabs_in_one_window(app) || app.windows.size() < 2)
        return;
    std::vector<EditorTab> taken;
    // Iterates over a copy, since the order may change as windows give up their tabs.
    for (WindowId id : std::vector<WindowId>(app.window_order)) {
        if (id == *target_id)
            continue;
        for (EditorTab& tab : take_window_tabs(app, id, loop.now()))
            taken.push_back(std::move(tab));
    }
    app.window_order = {*target_id};
    EditorWindow& target = *app.find(*target_id);
    // Tabs go to the end, in window order: with order {1, 2, 3} and target 2, the tabs of 1 and
    // then those of 3 follow the ones 2 already had.
    for (EditorTab& tab : taken) {
        apply_window_view_settings(app, target, tab);
        target.tabs.insert(target.tabs.size(), std::move(tab));
    }
    sync_window_title(target, loop.now());
    request_window_redraw(target);
    target.window.focus();
    bump_window_mru(app, *target_id);
    refresh_window(app, loop, *target_id);
    refresh_menu_state(app);
    arm_hot_exit_deadline(app, loop.now());
}

}  // namespace

// Keep this list in step with the switch in handle_app_command: a kind listed only here would do
// nothing there but refresh the menu state.
bool is_app_command(const Command& command) {
    using enum CommandKind;
    switch (command.kind()) {
    case NewTab:
    case NewDocument:
    case Open:
    case OpenRecent:
    case ClearRecentFiles:
    case CloseTab:
    case CloseWindow:
    case Quit:
    case Settings:
    case ToggleRemoteImages:
    case ToggleHotExit:
    case MoveTabToNewWindow:
    case MergeAllWindows: return true;
    default: return false;
    }
}

void handle_app_command(EditorApp& app, window::EventLoop& loop, std::optional<WindowId> source,
                        const Command& command) {
    if (loop.exiting())
        return;  // nothing runs once the loop is ending
    // From here on a set source names an existing window, which the cases below rely on when they
    // dereference app.find(*source) unchecked.
    if (source && !app.find(*source))
        source.reset();
    using enum CommandKind;
    switch (command.kind()) {
    case NewTab: new_tab(app, loop, source); break;
    case NewDocument: new_document(app, loop, source); break;
    case Open: open_panel(app, loop, source); break;
    case OpenRecent: open_recent(app, loop, source, command.recent_index()); break;
    case ClearRecentFiles: clear_recent(app); break;
    case CloseTab:
        if (source)
            close_tab(app, loop, *source, app.find(*source)->tabs.active_index());
        break;
    case CloseWindow:
        if (source)
            close_window(app, loop, *source);
        break;
    case Quit: quit(app, loop); break;
    case Settings:
        if (source)
            toggle_settings_window(app, *app.find(*source));
        break;
    // Both are preferences like the settings window's switches: flipped and saved at once.
    case ToggleRemoteImages:
        toggle_preference(app, PreferenceFlag::RemoteImages);
        // Read after the flip, so the reset runs only when remote images have just been turned
        // off.
        if (app.preferences && !app.preferences->remote_images)
            reset_all_remote_images(app);
        break;
    case ToggleHotExit:
        // Does not go through toggle_preference, so the settings sync and the redraw are repeated
        // here.
        toggle_hot_exit(app, loop.now());
        sync_settings_all_windows(app);
        redraw_all(app);
        break;
    case MoveTabToNewWindow:
        // Needs two tabs, so that the source window keeps at least one.
        if (EditorWindow* window = source ? app.find(*source) : nullptr; window && window->tabs.size() >= 2) {
            if (auto ok = detach_tab_to_new_window(app, loop, *source, window->tabs.active_index(), std::nullopt); !ok)
                show_error(app, source, ok.error().text);
            else
                arm_hot_exit_deadline(app, loop.now());
        }
        break;
    case MergeAllWindows: merge_all_windows(app, loop, source); break;
    default: break;
    }
    refresh_menu_state(app);
}

void reopen_application(EditorApp& app, window::EventLoop& loop) {
    if (app.windows.empty()) {
        handle_app_command(app, loop, std::nullopt, CommandKind::NewDocument);
        return;
    }
    // A single window that is not minimized is enough to leave everything as it is.
    for (const auto& [_, window] : app.windows)
        if (!window.window.minimized())
            return;
    // Here all windows are minimized: the active one is preferred if it still exists, else the
    // last in the order is restored.
    std::optional<WindowId> chosen = app.active_window() && app.find(*app.active_window()) ? app.active_window() : std::nullopt;
    if (!chosen && !app.window_order.empty())
        chosen = app.window_order.back();
    EditorWindow* window = chosen ? app.find(*chosen) : nullptr;
    if (!window)
        return;
    window->window.set_minimized(false);
    window->window.focus();
}

}  // namespace morv
