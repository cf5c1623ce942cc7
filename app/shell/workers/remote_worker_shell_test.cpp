// The remote image worker in the running application (run_app on the headless back end): a
// click on an image's "Load image" pill fetches that image only and its result reaches the
// view through the event loop; switching the preference off drops what is in flight, whose
// late result is then dropped; the cache clear runs once at a time. Every source names a
// private address, which the worker refuses before any connection or name resolution.
#include <gtest/gtest.h>

#include <chrono>

#include "app/shell/actions/commands.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/events.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/workers/remote_images.hpp"
#include "app/threads/threads.hpp"

namespace morv {
namespace {

using testing::ShellTest;

// The two addresses differ in the file name alone, so a test can act on one image and use the
// other to show that nothing else changed.
const std::string P = "https://127.0.0.1/p.png", Q = "https://127.0.0.1/q.png";

// Turns the load state into one word that a failed expectation prints readably. "unknown" means
// that the view holds no state for the source, "other" is each variant not tested here. A failure
// keeps its message, so a test can compare the exact text.
std::string state(EditorTab& tab, const std::string& source) {
    const LoadState* s = tab.view().image_status(source);
    if (!s)
        return "unknown";
    if (std::holds_alternative<LoadState::RemoteOffered>(s->value))
        return "offered";
    if (std::holds_alternative<LoadState::RemoteLoading>(s->value))
        return "loading";
    if (const auto* failed = std::get_if<LoadState::RemoteFailed>(&s->value))
        return "failed: " + failed->message;
    return "other";
}

// Each test gives with_app two steps: the first runs when the application has launched, the second
// is asked again and again until the awaited state has come. Expectations on what happens at once
// belong in the first, those on the worker's result in the second.
class RemoteWorkerShell : public ShellTest {
protected:
    // Runs the document; `launched` once, then `waiting` after every about-to-wait step until it
    // answers true.
    void with_app(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> launched,
                  std::function<bool(EditorApp&, EditorWindow&)> waiting) {
        auto doc = file("remote.md", "![p](" + P + ")\n\n![q](" + Q + ")\n");
        bool done = false;
        // The limit ends a run whose awaited state does not come; without it the event loop would
        // go on for good.
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            launched(app, loop, app.windows.begin()->second);
        };
        env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
            // The step can come again after exit() was asked for; the flag keeps the expectations
            // in `waiting` from running a second time.
            if (done)
                return;
            // `waiting` is asked before the clock is read, so it gets its turn even when the time
            // is already up.
            if (waiting(app, app.windows.begin()->second) || std::chrono::steady_clock::now() > give_up) {
                done = true;
                loop.exit();
            }
        };
        EXPECT_EQ(run({doc}), 0);
        EXPECT_TRUE(done);
    }
    // The "Load image" pill of a source, found by hit testing the viewport.
    static std::optional<std::pair<float, float>> pill_of(EditorTab& tab, const std::string& source) {
        // Probes a grid of points 3 apart, row by row, starting 2 inside the viewport, and returns
        // the first one that hits the pill of this source. The pill must therefore be in view; a
        // source without one gives nothing, which the callers assert on.
        const Rect v = tab.view().viewport();
        for (float y = v.y + 2; y < v.y + v.height; y += 3)
            for (float x = v.x + 2; x < v.x + v.width; x += 3)
                if (auto hit = tab.view().hit_test(tab.engine().document(), true, x, y))
                    if (auto* image = hit->as<HitTarget::ImageAction>(); image && image->source == source)
                        return std::pair{x, y};
        return std::nullopt;
    }
    static void click(EditorApp& app, window::EventLoop& loop, EditorWindow& w, std::pair<float, float> at) {
        // The button events carry no position, so the cursor has to be moved to the point first.
        // Press and release are both sent to make a whole click.
        app_window_event(app, loop, w.window.id(), window::CursorMoved{at.first, at.second});
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, true, {}});
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, false, {}});
    }
    // Sends the command as a user event, so a toggle takes the application's own path instead of
    // writing the preference directly.
    static void menu(EditorApp& app, window::EventLoop& loop, CommandKind kind) {
        app_user_event(app, loop, AppEvent{AppEvent::MenuCommand{Command(kind)}});
    }
};

TEST_F(RemoteWorkerShell, AClickFetchesThatImageOnlyAndItsFailureShowsOnTheImage) {
    with_app(
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // A failed ASSERT leaves this lambda, not the test: the event loop goes on and the
            // second step still runs.
            ASSERT_TRUE(app.remote_images);
            EditorTab& tab = w.active();
            EXPECT_FALSE(app.preferences->remote_images);
            // With the preference off the call starts nothing and both images keep their pill.
            EXPECT_FALSE(fetch_tab_remote_images(app, tab)) << "the preference is off";
            EXPECT_EQ(state(tab, P), "offered");
            auto at = pill_of(tab, P);
            ASSERT_TRUE(at);
            click(app, loop, w, *at);
            EXPECT_EQ(state(tab, P), "loading");
            EXPECT_EQ(state(tab, Q), "offered");
            // The ticket stored under P is marked as asked for by the user, which is how this
            // fetch goes ahead while the preference is off.
            EXPECT_TRUE(tab.remote_requests.at(P).user());
        },
        [&](EditorApp& app, EditorWindow& w) {
            EditorTab& tab = w.active();
            // Until the result has come through the loop there is nothing to check; the
            // expectations below run once, on the first step that finds another state.
            if (state(tab, P) == "loading")
                return false;
            EXPECT_EQ(state(tab, P), "failed: Blocked private address");
            EXPECT_EQ(state(tab, Q), "offered");
            // The ticket goes with the result, and the worker counts nothing as pending any more.
            EXPECT_TRUE(tab.remote_requests.empty());
            EXPECT_EQ(app.remote_images->pending_count(), 0u);
            return true;
        });
}

TEST_F(RemoteWorkerShell, SwitchingThePreferenceOffDropsWhatIsInFlightAndItsLateResult) {
    with_app(
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            EditorTab& tab = w.active();
            menu(app, loop, CommandKind::ToggleRemoteImages);
            ASSERT_TRUE(app.preferences->remote_images);
            // With the preference on, one call asks for both images.
            EXPECT_TRUE(fetch_tab_remote_images(app, tab));
            EXPECT_EQ(state(tab, P), "loading");
            EXPECT_EQ(state(tab, Q), "loading");
            // The second toggle acts within the call: tickets and "loading" states are gone before
            // the loop takes another step, so no result can have come in between.
            menu(app, loop, CommandKind::ToggleRemoteImages);
            EXPECT_FALSE(app.preferences->remote_images);
            EXPECT_TRUE(tab.remote_requests.empty());
            EXPECT_EQ(state(tab, P), "offered");
            EXPECT_FALSE(fetch_tab_remote_images(app, tab));
            // The settings window's switch does the same.
            auto setting = [&](bool on) {
                // The change is handed over and the window's actions are processed right after, so
                // the effect can be checked as soon as setting() returns.
                const auto change = ui::SettingChange::toggle(ui::SettingChange::Which::RemoteImages, on);
                execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ApplySetting{change}}}),
                                  loop.now());
                process_window_actions(app, loop, w.window.id());
            };
            setting(true);
            ASSERT_TRUE(app.preferences->remote_images);
            EXPECT_TRUE(fetch_tab_remote_images(app, tab));
            EXPECT_EQ(state(tab, Q), "loading");
            setting(false);
            EXPECT_TRUE(tab.remote_requests.empty());
            EXPECT_EQ(state(tab, Q), "offered");
        },
        [&](EditorApp& app, EditorWindow& w) {
            // Both results come and find no ticket.
            if (app.remote_images->pending_count() != 0)
                return false;
            // Had a late result been applied, the state would now read "failed: " with the
            // worker's message.
            EXPECT_EQ(state(w.active(), P), "offered");
            EXPECT_EQ(state(w.active(), Q), "offered");
            return true;
        });
}

TEST_F(RemoteWorkerShell, ACacheClearRunsOnceAtATimeAndUnloadsTheImages) {
    std::size_t queued_after_first = 0;
    // Keeps the last answer of the second step, so the check after the run can tell the awaited
    // state from a run ended by the time limit.
    bool asked_again = false;
    with_app(
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            EditorTab& tab = w.active();
            auto at = pill_of(tab, P);
            ASSERT_TRUE(at);
            click(app, loop, w, *at);
            ASSERT_EQ(state(tab, P), "loading");
            auto clear = [&] {
                execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ClearRemoteImageCache{}}}),
                                  loop.now());
                process_window_actions(app, loop, w.window.id());
            };
            // The clear takes the image back from "loading" to "offered" and drops its ticket at
            // once, while the clear itself still runs.
            clear();
            EXPECT_TRUE(app.remote_cache_clearing());
            EXPECT_EQ(state(tab, P), "offered");
            EXPECT_TRUE(tab.remote_requests.empty());
            queued_after_first = app.remote_images->queue().size();
            clear();  // a second request while one runs does nothing
            // Not an equality: the worker may take jobs off the queue between the two readings.
            // What must not happen is growth.
            EXPECT_LE(app.remote_images->queue().size(), queued_after_first);
            // Turns the preference on, so that the refusal on the next line comes from the running
            // clear and not from the preference. It also lets later frames fetch by themselves.
            menu(app, loop, CommandKind::ToggleRemoteImages);
            EXPECT_FALSE(fetch_tab_remote_images(app, tab)) << "nothing is fetched while the clear runs";
            EXPECT_FALSE(w.cache_message());
        },
        [&](EditorApp& app, EditorWindow& w) {
            if (app.remote_cache_clearing())
                return false;
            EXPECT_FALSE(w.cache_message());
            EXPECT_EQ(app.remote_cache_status(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
            // Afterwards the frames after the clear ask for the view's images again.
            asked_again = state(w.active(), P) == "loading";
            return asked_again;
        });
    EXPECT_TRUE(asked_again);
}

TEST_F(RemoteWorkerShell, WithoutAWorkerAClearCannotStartAndAClickIsDropped) {
    with_app(
        [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // Takes the worker away before anything is asked of it.
            app.remote_images.reset();
            EditorTab& tab = w.active();
            auto at = pill_of(tab, P);
            ASSERT_TRUE(at);
            click(app, loop, w, *at);
            // The image must not go to "loading", since no result would ever end that state.
            EXPECT_EQ(state(tab, P), "offered");
            execute_ui_action(app, w, ui::UiResponse::taken_with({ui::UiAction{ui::UiAction::ClearRemoteImageCache{}}}),
                              loop.now());
            process_window_actions(app, loop, w.window.id());
            EXPECT_FALSE(app.remote_cache_clearing());
            // Without a worker the clear fails on the spot: it is not marked as running, and the
            // window shows the failure text.
            EXPECT_EQ(w.cache_message(), std::string(CACHE_CLEAR_FAILED));
        },
        [&](EditorApp&, EditorWindow&) { return true; });
}

TEST_F(RemoteWorkerShell, AWorkerThatCannotStartEndsTheStartUpWithItsText) {
    for (std::string_view name : {std::string_view("morv-image-dns"), REMOTE_WORKER_NAME}) {
        // The fault applies to the one thread of that name; the others start as usual.
        set_thread_spawn_fault([name](std::string_view spawned) { return spawned == name; });
        EXPECT_NE(run({file("a.md", "a\n")}), 0) << name;
        // Lifted right after the run, so that it does not reach threads started later.
        set_thread_spawn_fault({});
        // The text is that of EAGAIN, number 11 on Linux, the error pthread_create gives when it
        // lacks the resources for another thread.
        EXPECT_NE(err.text().find("morv: Resource temporarily unavailable (os error 11)\n"), std::string::npos) << name;
    }
}

}  // namespace
}  // namespace morv
