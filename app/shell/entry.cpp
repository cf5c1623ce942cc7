// The process entry and run_app: the command line's dispatch, the application's start-up in its
// fixed order, the event loop, and the outcome as the exit status.
#include "app/shell/entry.hpp"

#include "base/overloaded.hpp"

#include <cstdio>
#include <cstdlib>
#include <thread>

#include <fmt/format.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/session/restore.hpp"
#include "app/session/session.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/single_instance.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/workers/remote_images.hpp"
#include "app/usage.hpp"
#include "app/shell/window/gpu_ahead.hpp"
#include "app/shell/documents/preload.hpp"
#include "app/shell/launch_trace.hpp"
#include "app/shell/tab/editor_tab.hpp"

namespace morv {

namespace {

// A developer mode the program was built without.
std::unexpected<Error> not_built() { return fail("not built yet"); }

class AppHandler final : public window::EventHandler {
public:
    explicit AppHandler(EditorApp& app) : app_(app) {}
    void resumed(window::EventLoop& loop) override { app_resumed(app_, loop); }
    void user_event(window::EventLoop& loop, std::unique_ptr<window::UserEvent> event) override {
        app_user_event(app_, loop, AppProxy::take(std::move(event)));
    }
    void window_event(window::EventLoop& loop, WindowId id, const window::WindowEvent& event) override {
        app_window_event(app_, loop, id, event);
    }
    void about_to_wait(window::EventLoop& loop) override { app_about_to_wait(app_, loop); }
    void loop_exiting(window::EventLoop& loop) override { app_loop_exiting(app_, loop); }

private:
    EditorApp& app_;
};

// A launch that handed its document over ends at once, with success. The GPU driver may still
// be compiling the warm-up draw on threads of its own, and the libraries' teardown at exit ran
// under them now and then (a crash in the driver's compiler): nothing this process made is
// needed any more, so no destructor or exit handler runs.
[[noreturn]] void end_handed_over_launch() {
    std::fflush(nullptr);
    std::_Exit(0);
}

}  // namespace

Result<bool> run_app(LaunchMode launch, Instant start, const AppEnvironment& env) {
    EditorApp app;
    app.env = &env;
    // 1. The start-up report, on whenever the variable is set, even to nothing.
    app.begin_run(start, std::getenv("MORV_REPORT_STARTUP") != nullptr);
    // 2. The full application is the plain editor launch.
    bool full = std::holds_alternative<LaunchMode::Normal>(launch.value);
    // The GPU device opens and its pipeline compiles while the window system starts; the first
    // window takes them.
    if (full && !env.headless) {
        // The environment is set while this is the only thread: the driver reads it as it loads.
        window::prepare_x11_environment();
        app.gpu_ahead = GpuAhead::start(env.gpu_options);
    }
    // The command line's document is read and parsed while the window system starts.
    if (full)
        if (const auto& path = std::get<LaunchMode::Normal>(launch.value).path)
            app.preload = std::make_shared<DocumentPreload>(*path);
    // The process's fonts (the installed ones through fontconfig) load while the window system
    // starts; the first tab finds them ready.
    std::jthread fonts_ahead;
    if (full)
        fonts_ahead = std::jthread([] {
            (void)process_fonts();
            trace_launch("fonts loaded");
        });
    // 3. The preferences of the user's support folder (the defaults without one); headless runs
    // read and write none of the user's files and keep the defaults in memory. Custom themes,
    // the session folder with the Hot Exit saver, the image workers and the spelling service join
    // the start-up with their parts of the shell; each is absent, as without a support folder.
    if (full) {
        app.preferences = env.headless ? env.headless_preferences.value_or(Preferences{}) : load_preferences();
        // 4. The custom theme they name.
        load_startup_custom_theme(app, usable_themes_dir(app));
    }
    // The support folder the session is claimed in, made on the first launch while the window
    // system starts (its parents are flushed to disk one by one, which can take a while).
    std::jthread support_folder;
    if (full && !env.headless && uses_support_folder(app))
        support_folder = std::jthread([] { make_session_support_folder(); });
    // 5. The event loop on the main thread.
    trace_launch("preferences read");
    auto loop = env.headless ? window::EventLoop::open_headless(env.headless_options) : window::EventLoop::open_x11();
    if (!loop)
        return std::unexpected(loop.error());
    trace_launch("event loop open");
    // 8. The shared settings.
    app.settings = std::make_shared<SharedSettings>();
    if (app.preferences) {
        app.settings->auto_close_pairs = app.preferences->auto_close_pairs;
        app.settings->input_rules = app.preferences->input_rules;
        app.settings->copy_as_markdown_default = app.preferences->copy_as_markdown_default;
        app.settings->spellcheck = app.preferences->spellcheck;
    }
    app.proxy = AppProxy(loop->proxy());
    // 7. The single running instance: a later launch only hands its document over. The
    // headless back end iterates a context of its own, which the registration is not heard on.
    if (full && !env.headless) {
        auto handed_over = start_single_instance(app, std::get<LaunchMode::Normal>(launch.value));
        if (!handed_over)
            return std::unexpected(handed_over.error());
        if (*handed_over)
            end_handed_over_launch();
        trace_launch("single instance registered");
    }
    // The image decode worker, answering through the loop (or the test's hook). A worker that
    // cannot start ends the run with its error. Native self-tests decode as the editor does.
    const bool native = std::holds_alternative<LaunchMode::SelfTest>(launch.value);
    if (full || native) {
        auto worker = env.image_replies ? spawn_image_worker(env.image_replies) : spawn_image_worker(app.proxy);
        if (!worker)
            return std::unexpected(worker.error());
        app.image_worker.emplace(std::move(*worker));
    }
    // The session folder, claimed by this process only, and the Hot Exit saver over it.
    if (support_folder.joinable())
        support_folder.join();
    if (full)
        start_hot_exit(app);
    trace_launch("session folder claimed");
    // The remote image worker, with the cache beside the preferences file; headless runs keep
    // no cache. A worker that cannot start ends the run with its error.
    if (full) {
        std::optional<std::filesystem::path> cache;
        if (!env.headless)
            if (auto preferences_file = preferences_path())
                cache = remote_image_cache_dir(preferences_file->parent_path());
        app.remote_cache_dir = cache;
        auto worker = start_remote_image_worker(std::move(cache), app.proxy);
        if (!worker)
            return std::unexpected(worker.error());
        app.remote_images.emplace(std::move(*worker));
    }
    // Untitled tabs stage their images in the session folder of the support folder.
    if (uses_support_folder(app))
        app.staging_root = session_dir();
    // The recent documents of the user's own support folder; headless runs start with none.
    if (full && !env.headless)
        app.recent = load_recent_documents();
    // The spelling service, answering through the loop; headless runs have no checker unless the
    // environment gives one.
    {
        std::unique_ptr<spell::Checker> checker;
        if (env.spell_checker)
            checker = env.spell_checker();
        else if (!env.headless)
            checker = std::make_unique<spell::EnchantChecker>();
        AppProxy proxy = app.proxy;
        SpellProxy post = [proxy](SpellResultsEvent results) {
            return !proxy.post(AppEvent{AppEvent::Spelling{std::move(results)}}).has_value();
        };
        app.spell = std::make_unique<SpellService>(std::move(post), std::move(checker));
    }
    // The shared last-input cell, on the loop's clock.
    app.input_clock = std::make_shared<InputClock>(loop->now());
    app.set_launch(std::move(launch));

    trace_launch("event loop runs");
    AppHandler handler(app);
    loop->run(handler);

    // A native run passes only when every stage ran.
    const bool passed = app.passed() && (!app.native_self_test || app.native_self_test->finished());
    Result<bool> outcome = app.run_error() ? Result<bool>(std::unexpected(*app.run_error())) : Result<bool>(passed);
    // Windows and their surfaces before the GPU context, everything before the loop.
    app.menus.reset();
    app.spell.reset();  // its checker's thread may still post to the loop
    app.windows.clear();
    app.window_order.clear();
    app.native_self_test.reset();  // its stages' folders and threads, before the workers
    app.remote_images.reset();  // after the tabs, which let go of their fetches
    if (app.image_worker && std::getenv("MORV_TRACE_IMAGES"))
        fmt::print(env.err, "morv: trace: at most {} image loads in flight\n", app.image_worker->peak_in_flight());
    app.image_worker.reset();  // finishes the decode it is in; its replies find no loop
    stop_hot_exit(app);  // what is queued is written first
    app.gpu.reset();
    return outcome;
}

int app_main(std::span<const std::string> args, const AppEnvironment& env, const DeveloperModes& modes) {
    auto start = window::Clock::now();
    begin_launch_trace(start, env.err);
    auto command = parse_command_line(args);
    if (command.notice)
        fmt::print(env.err, "{}", *command.notice);
    auto usage = usage_text();
    Result<bool> outcome = std::visit(
        Overloaded{
            [&](const CommandLine::Help&) -> Result<bool> {
                fmt::print(env.out, "{}\n", usage);
                return true;
            },
            [&](const CommandLine::UsageError&) -> Result<bool> {
                fmt::print(env.err, "morv: {}\n", usage);
                return false;
            },
            [&](const CommandLine::OnlyError&) -> Result<bool> {
                fmt::print(env.err, "morv: {}\n", only_expects_text());
                return false;
            },
            [&](const CommandLine::StageError&) -> Result<bool> {
                fmt::print(env.err, "morv: {}\n", unknown_stage_text());
                return false;
            },
            [&](const CommandLine::Run& run) -> Result<bool> { return run_app(run.mode, start, env); },
            [&](const CommandLine::SelfTest& test) -> Result<bool> {
                if (!modes.self_test)
                    return not_built();
                return modes.self_test(test.selection, start, env);
            },
            [&](const CommandLine::Bench&) -> Result<bool> {
                if (!modes.bench)
                    return not_built();
                return modes.bench(start, env);
            },
            [&](const CommandLine::Capture& capture) -> Result<bool> {
                if (!modes.capture)
                    return not_built();
                return modes.capture(capture, env);
            },
            [&](const CommandLine::PreviewScene& preview) -> Result<bool> {
                if (!modes.preview)
                    return not_built();
                return modes.preview(preview, start, env);
            },
        },
        command.action);
    std::fflush(env.out);
    if (!outcome) {
        fmt::print(env.err, "morv: {}\n", outcome.error().text);
        std::fflush(env.err);
        return 1;
    }
    return *outcome ? 0 : 1;
}

}  // namespace morv
