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
#include "app/custom_themes/theme_folder.hpp"
#include "app/recent.hpp"
#include "app/remote_images/worker.hpp"
#include "app/spell/service.hpp"
#include "app/shell/documents/disk_stamp.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/shell/native_dialogs.hpp"
#include "app/shell/app_event.hpp"
#include "app/shell/workers/image_worker.hpp"
#include "app/threads/input_clock.hpp"
#include "app/shell/command_line.hpp"
#include "app/shell/native_run.hpp"
#include "app/surface.hpp"
#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "view/editor/editor_view.hpp"
#include "platform/clipboard/clipboard.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/instance/instance.hpp"
#include "platform/menu/menu.hpp"
#include "platform/window/window.hpp"

namespace morv {

using window::Instant;
using window::WindowId;

class EditorApp;
class GpuAhead;
class DocumentPreload;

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
    // done), at the end of every about-to-wait step, and after every new window.
    std::function<void(EditorApp&, window::EventLoop&)> on_launched;
    std::function<void(EditorApp&, window::EventLoop&, WindowId)> on_presented;
    std::function<void(EditorApp&, window::EventLoop&)> on_about_to_wait;
    // After a window was made and registered, before its first frame.
    std::function<void(EditorApp&, WindowId)> on_window_created;
    // The preferences a headless run starts with (it reads no file of the user's); unset, the
    // defaults.
    std::optional<Preferences> headless_preferences;
    // A headless run whose test gave it a scratch HOME: the preferences, the table widths and
    // the themes of that HOME's support folder are written and read after the start-up, as the
    // application does (the start-up itself still takes `headless_preferences`).
    bool headless_support_folder = false;
    // The system spell checker the spelling service talks to; unset, Enchant (none headless).
    std::function<std::unique_ptr<spell::Checker>()> spell_checker;
    // The other application of a headless run's in-memory clipboard; unset, one of its own.
    std::shared_ptr<clipboard::MemoryOwner> clipboard_owner;
    // Opens the system clipboard; unset, GTK's (the in-memory one in headless runs). Tests
    // give one that fails.
    std::function<Result<clipboard::SystemClipboard>()> open_clipboard;
    // Where the image worker's replies go; unset, the loop. Tests hold them back to see what is
    // in flight and deliver them when they choose.
    ImageReplyPost image_replies;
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
    bool bench = false;  // the latency benchmark's window
};

// The application: its windows and the services they share. The parts that keep their own
// invariants (the preferences, the recent list, the windows and their order, the GPU, the
// dialogs, the menu bar, the spelling service) are reached directly; the state of the run
// (the launch still to complete, the start-up report, the run's error, the active window and its
// activation stamps, the tab drop marker, the remote cache figures) is private and changes only
// through the operations below.
class EditorApp {
public:
    const AppEnvironment* env = nullptr;
    std::optional<Preferences> preferences;
    std::optional<RecentDocuments> recent;  // none without an application-support folder
    // Writing recent.conf waits for the disk, so documents shown before the first frame was
    // presented join the list right after it.
    std::vector<std::filesystem::path> recent_after_first_frame;
    bool first_frame_presented = false;
    std::shared_ptr<SharedSettings> settings = std::make_shared<SharedSettings>();
    std::map<WindowId, EditorWindow> windows;
    std::vector<WindowId> window_order;
    std::shared_ptr<GpuContext> gpu;
    // The context being made ahead of the first window, until that window takes it.
    std::shared_ptr<GpuAhead> gpu_ahead;
    // The command line's document being read ahead of the first window, until it opens.
    std::shared_ptr<DocumentPreload> preload;
    std::optional<dialogs::Dialogs> dialogs;  // the system's dialogs, opened with the first window
    AppProxy proxy;
    // The full application's menu bar and single-instance registration.
    std::optional<menu::MenuBar> menus;
    MenuState menu_state;
    std::optional<instance::Instance> instance;
    // The last-input cell the export threads yield through.
    std::shared_ptr<InputClock> input_clock;
    std::unique_ptr<SpellService> spell;
    // The system clipboard, opened by the first clipboard command that needs it.
    std::optional<clipboard::SystemClipboard> clipboard;
    // The image decode worker; none when it was not started (developer modes).
    std::optional<ImageWorker> image_worker;
    // The remote image worker; none when it was not started (developer modes).
    std::optional<RemoteImageWorker> remote_images;
    // Where the remote image worker caches its pictures (exports take remote images only from
    // there); none without a cache.
    std::optional<std::filesystem::path> remote_cache_dir;
    // The session folder, under which untitled tabs keep their images until the first save;
    // none without a support folder of the run's own.
    std::optional<std::filesystem::path> staging_root;
    // The custom theme in use, at most one for the whole application.
    std::optional<LoadedTheme> custom_theme;
    // The session folder's claim, the saver and the save deadline (app/shell/session/hot_exit.hpp).
    HotExitState hot_exit;
    // The native self-test run, present only in one: it takes over the about-to-wait step and
    // hears of every presented frame and arriving image.
    std::shared_ptr<NativeRun> native_self_test;

    bool full_application() const { return preferences.has_value(); }
    EditorWindow* find(WindowId id) {
        auto it = windows.find(id);
        return it == windows.end() ? nullptr : &it->second;
    }

    // ---- the run ----
    // When the run started, and the start-up report, on until it has printed.
    Instant start() const { return start_; }
    void begin_run(Instant start, bool report) {
        start_ = start;
        report_start_ = report ? std::optional(start) : std::nullopt;
    }
    const std::optional<Instant>& report_start() const { return report_start_; }
    std::optional<Instant> take_report_start() { return std::exchange(report_start_, std::nullopt); }
    // The error that ends the run, and whether its checks passed.
    const std::optional<Error>& run_error() const { return run_error_; }
    void fail_run(Error error) { run_error_ = std::move(error); }
    bool passed() const { return passed_; }
    // A report whose gate failed: the run fails, never to pass again.
    void fail_gates() { passed_ = false; }

    // ---- the launch, completed by the first resumed event ----
    const std::optional<LaunchMode>& launch() const { return launch_; }
    void set_launch(LaunchMode launch) { launch_ = std::move(launch); }
    std::optional<LaunchMode> take_launch() { return std::exchange(launch_, std::nullopt); }
    // Documents handed over before the launch completed, opened after it.
    const std::vector<std::string>& pending_paths() const { return pending_paths_; }
    void queue_path(std::string path) { pending_paths_.push_back(std::move(path)); }
    std::vector<std::string> take_pending_paths() { return std::exchange(pending_paths_, {}); }

    // ---- windows ----
    // The Hot Exit id of a new window: the next of the counter, or a given one.
    Result<std::uint64_t> take_session_id(std::optional<std::uint64_t> given);
    // The counter itself, which the self-tests set aside and put back around a trial session.
    std::uint64_t next_session_id() const { return next_session_id_; }
    void set_next_session_id(std::uint64_t id) { next_session_id_ = id; }
    // The window the user last activated, and the stamps that order activations.
    const std::optional<WindowId>& active_window() const { return active_window_; }
    void set_active_window(std::optional<WindowId> id) { active_window_ = id; }
    std::uint64_t next_activation_stamp() { return ++activation_counter_; }
    // Where a tab dragged between windows would land (set_tab_drop_indicator keeps it).
    const std::optional<TabDropIndicator>& tab_drop_indicator() const { return tab_drop_indicator_; }
    void record_tab_drop_indicator(std::optional<TabDropIndicator> indicator) { tab_drop_indicator_ = indicator; }

    // ---- the remote image cache as last reported (files, bytes), and its clearing ----
    const std::optional<std::pair<std::uint64_t, std::uint64_t>>& remote_cache_status() const {
        return remote_cache_status_;
    }
    void record_remote_cache_status(std::uint64_t files, std::uint64_t bytes) {
        remote_cache_status_ = std::pair{files, bytes};
    }
    bool remote_cache_clearing() const { return remote_cache_clearing_; }
    void set_remote_cache_clearing(bool clearing) {
        remote_cache_clearing_ = clearing;
        remote_cache_cleared_ = remote_cache_cleared_ || clearing;
    }
    // The cache is cleared at most once a run: a later request does nothing.
    bool remote_cache_cleared() const { return remote_cache_cleared_; }

private:
    std::optional<LaunchMode> launch_;
    std::vector<std::string> pending_paths_;
    Instant start_{};
    std::optional<Instant> report_start_;
    std::optional<Error> run_error_;
    std::uint64_t next_session_id_ = 1;
    bool passed_ = true;
    std::optional<WindowId> active_window_;
    std::uint64_t activation_counter_ = 0;
    std::optional<TabDropIndicator> tab_drop_indicator_;
    std::optional<std::pair<std::uint64_t, std::uint64_t>> remote_cache_status_;
    bool remote_cache_clearing_ = false;
    bool remote_cache_cleared_ = false;
};

// Whether the run writes the support folder's files (preferences, table widths, themes): the full
// application, unless it is a headless run without a scratch HOME of its test's.
inline bool uses_support_folder(const EditorApp& app) {
    return app.preferences && (!app.env || !app.env->headless || app.env->headless_support_folder);
}

// ---- the loop's callbacks ----

void app_resumed(EditorApp& app, window::EventLoop& loop);
void app_user_event(EditorApp& app, window::EventLoop& loop, AppEvent event);
void app_window_event(EditorApp& app, window::EventLoop& loop, WindowId id, const window::WindowEvent& event);
void app_about_to_wait(EditorApp& app, window::EventLoop& loop);
void app_loop_exiting(EditorApp& app, window::EventLoop& loop);
// Stores the error as the run's error and leaves the loop.
void exit_event_loop(EditorApp& app, window::EventLoop& loop, Error error);

}  // namespace morv
