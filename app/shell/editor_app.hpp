// The application state, one per process, its windows and their tabs, and the operations of the
// shell over them. Everything here runs on the main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/tab_id.hpp"
#include "app/shell/tab/editor_tab.hpp"
#include "app/shell/window/editor_window.hpp"
#include "app/shell/window/tab_strip.hpp"
#include "app/shell/actions/shell_action.hpp"
#include "app/shell/input/typed_text.hpp"
#include "app/commands/command.hpp"
#include "app/commands/enabled.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/preferences/preferences.hpp"
#include "app/shell/input/keys/key_trace.hpp"
#include "app/shell/input/pointer/pointer_state.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/topbar/topbar.hpp"
#include "app/ui/ui_action.hpp"
#include "app/recent.hpp"
#include "app/spell/service.hpp"
#include "app/shell/documents/disk_stamp.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/shell/native_dialogs.hpp"
#include "app/shell/app_event.hpp"
#include "app/shell/workers/input_clock.hpp"
#include "app/shell/command_line.hpp"
#include "app/surface.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/instance/instance.hpp"
#include "platform/menu/menu.hpp"
#include "platform/window/window.hpp"

namespace morv {

using window::Instant;
using window::WindowId;

struct EditorApp;

// What run_app runs on and reports to; tests replace the parts they watch.
struct AppEnvironment {
    std::FILE* out = stdout;
    std::FILE* err = stderr;
    // The headless window layer with its fake monitors, and off-screen surfaces.
    bool headless = false;
    window::HeadlessOptions headless_options;
    gpu::OffscreenSurfaceOptions offscreen;
    // Validation and its messages; the window to present to is filled in by the first window.
    gpu::GpuOptions gpu_options;
    // The answers of the native dialogs on the headless back end.
    std::shared_ptr<dialogs::Script> dialog_script = std::make_shared<dialogs::Script>();
    // Test hooks: after the launch work, after every presented frame (its after-frame step
    // done), and at the end of every about-to-wait step.
    std::function<void(EditorApp&, window::EventLoop&)> on_launched;
    std::function<void(EditorApp&, window::EventLoop&, WindowId)> on_presented;
    std::function<void(EditorApp&, window::EventLoop&)> on_about_to_wait;
    // The preferences a headless run starts with (it reads no file of the user's); unset, the
    // defaults.
    std::optional<Preferences> headless_preferences;
    // The system spell checker the spelling service talks to; unset, Enchant (none headless).
    std::function<std::unique_ptr<spell::Checker>()> spell_checker;
};

// Where a dragged tab would land: a window and the insertion index in its tab list.
struct TabDrop {
    WindowId window;
    std::size_t index = 0;
    friend bool operator==(const TabDrop&, const TabDrop&) = default;
};
// A tab of `source` dragged over `target`'s strip, to be inserted at `index`.
struct TabDropIndicator {
    WindowId source, target;
    std::size_t index = 0;
    friend bool operator==(const TabDropIndicator&, const TabDropIndicator&) = default;
};

// What create_native_window makes.
struct NativeWindow {
    WindowSurface surface;
    window::Window window;
    std::uint64_t session_id = 0;
};

struct EditorApp {
    const AppEnvironment* env = nullptr;
    std::optional<LaunchMode> launch;  // taken by the first resumed event
    std::vector<std::string> pending_paths;
    std::optional<Preferences> preferences;
    std::optional<RecentDocuments> recent;  // none without an application-support folder
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    std::map<WindowId, EditorWindow> windows;
    std::vector<WindowId> window_order;
    std::shared_ptr<GpuContext> gpu;
    std::optional<dialogs::Dialogs> dialogs;  // the system's dialogs, opened with the first window
    AppProxy proxy;
    // The full application's menu bar and single-instance registration.
    std::optional<menu::MenuBar> menus;
    MenuState menu_state;
    std::optional<instance::Instance> instance;

    Instant start{};
    std::optional<Instant> report_start;  // the start-up report is on until it has printed
    std::optional<Error> run_error;
    std::uint64_t next_session_id = 1;
    bool passed = true;
    std::optional<WindowId> active_window;
    std::uint64_t activation_counter = 0;
    std::optional<TabDropIndicator> tab_drop_indicator;
    // The last-input cell the export threads yield through.
    std::shared_ptr<InputClock> input_clock;
    // The remote image cache as last reported (files, bytes), and its clearing in progress.
    std::optional<std::pair<std::uint64_t, std::uint64_t>> remote_cache_status;
    bool remote_cache_clearing = false;
    std::unique_ptr<SpellService> spell;

    bool full_application() const { return preferences.has_value(); }
    EditorWindow* find(WindowId id) {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }
};

// ---- the loop's callbacks ----

void app_resumed(EditorApp& app, window::EventLoop& loop);
void app_user_event(EditorApp& app, window::EventLoop& loop, AppEvent event);
void app_window_event(EditorApp& app, window::EventLoop& loop, WindowId id, const window::WindowEvent& event);
void app_about_to_wait(EditorApp& app, window::EventLoop& loop);
void app_loop_exiting(EditorApp& app, window::EventLoop& loop);
// Stores the error as the run's error and leaves the loop.
void exit_event_loop(EditorApp& app, window::EventLoop& loop, Error error);

}  // namespace morv
