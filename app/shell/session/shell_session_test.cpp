// Hot Exit through the real shell on the headless back end: a scratch HOME whose session folder
// the saver writes, runs that save and runs that restore, and the deadline on the virtual clock.
#include <gtest/gtest.h>

#include <sched.h>
#include <sys/mount.h>

#include <fstream>
#include <cstring>
#include <optional>

#include "app/session/restore.hpp"
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/testing/files_fixture.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_bytes;
using testing::texts_of;
using testing::write_bytes_to;

using Step = std::function<bool(EditorApp&, window::EventLoop&)>;

class ShellSession : public testing::ShellFiles {
protected:
    void SetUp() override {
        ShellFiles::SetUp();
        for (const char* name : {"HOME", "XDG_DATA_HOME"}) {
            const char* value = std::getenv(name);
            saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        home_ = dir_ / "home";
        stdfs::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        env.headless_support_folder = true;
        preferences.window_behavior = WindowBehavior::TabsInOneWindow;
    }
    void TearDown() override {
        for (auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        ShellFiles::TearDown();
    }

    stdfs::path session() const { return home_ / ".local" / "share" / "morv" / "session"; }
    std::optional<SessionManifest> manifest() const {
        auto parsed = parse_session_manifest(read_bytes(session() / "session.conf"));
        return parsed ? std::optional(*parsed) : std::nullopt;
    }

    // One run: the steps in order, each asked once per loop cycle until it answers true, the
    // first after the launch work. The run's exit status.
    int run_steps(std::vector<std::string> args, std::vector<Step> steps) {
        env.headless_preferences = preferences;
        env.dialog_script = std::make_shared<dialogs::Script>();
        std::size_t next = 0;
        auto step = [&](EditorApp& app, window::EventLoop& loop) {
            if (loop.exiting() || next >= steps.size())
                return;
            if (steps[next](app, loop))
                ++next;
            if (next == steps.size() && !loop.exiting())
                loop.exit();
        };
        env.on_launched = step;
        env.on_about_to_wait = step;
        const int status = run(std::move(args));
        EXPECT_EQ(next, steps.size()) << "every step ran";
        return status;
    }
    // The launch work, then `look`, then Quit.
    void run_then_quit(std::vector<std::string> args, std::function<void(EditorApp&, window::EventLoop&)> look) {
        ASSERT_EQ(run_steps(std::move(args), {[&](EditorApp& app, window::EventLoop& loop) {
                                                  look(app, loop);
                                                  handle_app_command(app, loop, std::nullopt, CommandKind::Quit);
                                                  EXPECT_TRUE(loop.exiting()) << "Hot Exit quits without asking";
                                                  return true;
                                              }}),
                  0)
            << err.text();
    }
    static void type(EditorWindow& window, const std::string& text, Instant now) {
        apply_edit_command(window, EditCommand::InsertText{text}, true, true, now, DispatchMode::Interactive);
    }
    static std::size_t tab_total(const EditorApp& app) {
        std::size_t n = 0;
        for (const auto& [_, w] : app.windows)
            n += w.tabs.size();
        return n;
    }
    // Waits (on the real clock) until the saver has written a manifest that passes `check`.
    bool session_becomes(const std::function<bool(const SessionManifest&)>& check) {
        for (int i = 0; i < 500; ++i) {
            if (auto m = manifest(); m && check(*m))
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    Preferences preferences;
    stdfs::path home_;
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

const EditorTab* tab_with_path(const EditorApp& app, const std::string& name) {
    for (const auto& [_, w] : app.windows)
        for (const EditorTab& tab : w.tabs)
            if (tab.path() && tab.path()->filename() == name)
                return &tab;
    return nullptr;
}

const EditorTab* untitled_tab(const EditorApp& app) {
    for (const auto& [_, w] : app.windows)
        for (const EditorTab& tab : w.tabs)
            if (!tab.path())
                return &tab;
    return nullptr;
}

// A session folder that became read-only: Quit says it could not keep the session, then asks
// about the unsaved document as a Quit without Hot Exit does, and the answer decides. The folder
// is made read-only by a bind mount in a mount namespace of the test's own (skipped where the
// system does not allow one).
TEST_F(ShellSession, AReadOnlySessionFolderOnQuitAlertsThenAsksAboutEachUnsavedDocument) {
    if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
        GTEST_SKIP() << "no mount namespace here";
    bool read_only = false;
    std::size_t shown_before_quit = 0;
    const int status = run_steps({}, {[&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = app.windows.begin()->second;
        type(w, "Nobody saved this.", loop.now());
        EXPECT_TRUE(save_hot_exit_session(app, std::nullopt, true)) << "the folder works before";
        const std::string folder = session().string();
        read_only = ::mount(folder.c_str(), folder.c_str(), nullptr, MS_BIND, nullptr) == 0 &&
                    ::mount(nullptr, folder.c_str(), nullptr, MS_BIND | MS_REMOUNT | MS_RDONLY, nullptr) == 0;
        EXPECT_TRUE(read_only) << std::strerror(errno);
        // The error's OK, then "Close without Saving" (the first button) for the document.
        env.dialog_script->push(dialogs::ScriptedAnswer::button(0));
        env.dialog_script->push(dialogs::ScriptedAnswer::button(0));
        shown_before_quit = env.dialog_script->shown().size();
        handle_app_command(app, loop, std::nullopt, CommandKind::Quit);
        EXPECT_TRUE(loop.exiting()) << "the answer let the Quit go on";
        return true;
    }});
    if (read_only)
        ::umount2(session().c_str(), MNT_DETACH);
    EXPECT_EQ(status, 0) << err.text();
    const auto& shown = env.dialog_script->shown();
    ASSERT_EQ(shown.size(), shown_before_quit + 2) << err.text();
    const auto& error = std::get<dialogs::Alert>(shown[shown_before_quit].dialog);
    EXPECT_NE(error.message.find("Could not save your Hot Exit session"), std::string::npos) << error.message;
    EXPECT_NE(error.message.find("You will be asked about each unsaved document instead."), std::string::npos);
    const auto& question = std::get<dialogs::Alert>(shown[shown_before_quit + 1].dialog);
    EXPECT_EQ(question.title, UNSAVED_CHANGES_TITLE);
    EXPECT_NE(err.text().find("morv: Could not save your Hot Exit session"), std::string::npos);
}

// Quit with Hot Exit on asks nothing; the next launch brings back every kind of tab: untitled
// text still unsaved, a clean file read anew, a dirty file whose file changed in between with
// the banner, the carets and the active tab.
TEST_F(ShellSession, AQuitKeepsEveryTabAndTheNextLaunchRestoresThem) {
    const std::string clean = file("clean.md", "# Clean\n\nAs saved.\n");
    const std::string dirty = file("dirty.md", "Mine.\n");
    run_then_quit({clean}, [&](EditorApp& app, window::EventLoop& loop) {
        ASSERT_TRUE(open_path(app, loop, dirty, false, std::nullopt));
        EditorWindow& w = *app.find(app.window_order.front());
        ASSERT_EQ(w.tabs.size(), 2u);
        type(w, "More ", loop.now());  // the caret is at the start of dirty.md
        append_tab(w, EditorTab::create(Document::from_kinds(false, {}), *app.settings), loop.now());
        type(w, "Untitled words", loop.now());
        switch_tab(w, 1, loop.now());
    });
    EXPECT_TRUE(alerts().empty()) << "no question: " << alerts().front();
    ASSERT_TRUE(manifest());
    EXPECT_EQ(manifest()->windows.size(), 1u);
    EXPECT_EQ(stdfs::exists(session() / "buffers"), true);

    // Meanwhile both files change on disk.
    write_bytes_to(clean, "# Clean\n\nChanged outside.\n");
    write_bytes_to(dirty, "Theirs.\n");
    ASSERT_EQ(run_steps({}, {[&](EditorApp& app, window::EventLoop&) {
                               EXPECT_EQ(app.windows.size(), 1u);
                               EXPECT_EQ(tab_total(app), 3u);
                               const EditorTab* c = tab_with_path(app, "clean.md");
                               const EditorTab* d = tab_with_path(app, "dirty.md");
                               const EditorTab* u = untitled_tab(app);
                               if (!c || !d || !u) {
                                   ADD_FAILURE() << "a tab is missing";
                                   return true;
                               }
                               EXPECT_EQ(texts_of(c->engine().document()),
                                         (std::vector<std::string>{"Clean", "Changed outside."}))
                                   << "a clean tab is read from its file";
                               EXPECT_FALSE(c->engine().is_dirty());
                               EXPECT_EQ(texts_of(d->engine().document()), (std::vector<std::string>{"More Mine."}));
                               EXPECT_TRUE(d->engine().is_dirty());
                               EXPECT_TRUE(d->conflict() && !d->conflict()->missing()) << "the banner at once";
                               EXPECT_EQ(d->engine().selection().focus.offset, 5u) << "the caret after the typing";
                               EXPECT_EQ(texts_of(u->engine().document()), (std::vector<std::string>{"Untitled words"}));
                               EXPECT_TRUE(u->engine().is_dirty()) << "unsaved text stays unsaved";
                               const EditorWindow& w = app.windows.begin()->second;
                               EXPECT_EQ(w.tabs.active_index(), 1u);
                               EXPECT_TRUE(w.conflict_shown()) << "the active tab shows its banner";
                               return true;
                           }}),
              0)
        << err.text();
}

// A window whose every file was deleted is not made again; the other window is, and the lost
// file is named on standard error.
TEST_F(ShellSession, AWindowWhoseFilesAreAllGoneIsNotRecreated) {
    preferences.window_behavior = WindowBehavior::SeparateWindows;
    const std::string gone = file("gone.md", "Soon gone.\n");
    run_then_quit({gone}, [&](EditorApp& app, window::EventLoop& loop) {
        handle_app_command(app, loop, std::nullopt, CommandKind::NewDocument);
        ASSERT_EQ(app.windows.size(), 2u);
        type(*app.find(app.window_order.back()), "kept", loop.now());
    });
    stdfs::remove(gone);
    ASSERT_EQ(run_steps({}, {[&](EditorApp& app, window::EventLoop&) {
                               EXPECT_EQ(app.windows.size(), 1u);
                               EXPECT_EQ(tab_total(app), 1u);
                               const EditorTab* u = untitled_tab(app);
                               EXPECT_TRUE(u && texts_of(u->engine().document()) == std::vector<std::string>{"kept"});
                               return true;
                           }}),
              0);
    EXPECT_NE(err.text().find("morv: could not reopen " + gone + ": "), std::string::npos) << err.text();
}

// With separate windows a stored window of three tabs comes back as three windows: the first
// keeps the frame, the window of the stored active tab gets the focus.
TEST_F(ShellSession, SeparateWindowsSplitAStoredWindowOfThreeTabs) {
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n");
    std::optional<WindowFrame> stored;
    run_then_quit({a}, [&](EditorApp& app, window::EventLoop& loop) {
        ASSERT_TRUE(open_path(app, loop, b, false, std::nullopt));
        ASSERT_TRUE(open_path(app, loop, c, false, std::nullopt));
        EditorWindow& w = *app.find(app.window_order.front());
        ASSERT_EQ(w.tabs.size(), 3u);
        switch_tab(w, 1, loop.now());
    });
    ASSERT_TRUE(manifest() && manifest()->windows.size() == 1 && manifest()->windows[0].frame);
    const SessionFrame frame = *manifest()->windows[0].frame;
    preferences.window_behavior = WindowBehavior::SeparateWindows;
    ASSERT_EQ(run_steps({}, {[&](EditorApp& app, window::EventLoop&) {
                               EXPECT_EQ(app.windows.size(), 3u);
                               std::vector<std::string> names;
                               for (WindowId id : app.window_order)
                                   names.push_back(display_name_for_path(app.find(id)->active().path()));
                               EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "c.md"}));
                               const EditorWindow& first = *app.find(app.window_order[0]);
                               EXPECT_EQ(first.restored_frame(),
                                         (WindowFrame{frame.x, frame.y, frame.width, frame.height}));
                               EXPECT_FALSE(app.find(app.window_order[1])->restored_frame());
                               EXPECT_EQ(app.active_window(), app.window_order[1]) << "b.md's window is focused";
                               return true;
                           }}),
              0);
}

// Closing a window writes the session without it at once, so that a crash right after does not
// bring it back; closing a tab does the same.
TEST_F(ShellSession, ClosingAWindowOrATabWritesTheSessionWithoutIt) {
    preferences.window_behavior = WindowBehavior::SeparateWindows;
    const std::string a = file("a.md", "A\n"), b = file("b.md", "B\n");
    ASSERT_EQ(run_steps({a}, {[&](EditorApp& app, window::EventLoop& loop) {
                                  EXPECT_TRUE(open_path(app, loop, b, false, std::nullopt));
                                  EXPECT_TRUE(save_hot_exit_session(app, std::nullopt, true));
                                  EXPECT_EQ(manifest()->windows.size(), 2u);
                                  close_window(app, loop, app.window_order.back());
                                  EXPECT_TRUE(session_becomes([](const SessionManifest& m) {
                                      return m.windows.size() == 1 && m.windows[0].tabs.size() == 1 &&
                                             m.windows[0].tabs[0].path->filename() == "a.md";
                                  })) << read_bytes(session() / "session.conf");
                                  EditorWindow& w = *app.find(app.window_order.front());
                                  append_tab(w, EditorTab::create(parse_markdown("x\n"), *app.settings), loop.now());
                                  EXPECT_TRUE(save_hot_exit_session(app, std::nullopt, true));
                                  EXPECT_EQ(manifest()->windows[0].tabs.size(), 2u);
                                  close_tab(app, loop, w.window.id(), 1);
                                  EXPECT_TRUE(session_becomes([](const SessionManifest& m) {
                                      return m.windows.size() == 1 && m.windows[0].tabs.size() == 1;
                                  })) << read_bytes(session() / "session.conf");
                                  return true;
                              }}),
              0)
        << err.text();
}

// Typing keeps pushing the staging out; it happens 2 s after the last change, and at once when
// the window loses focus with the deadline armed.
TEST_F(ShellSession, TypingPostponesTheStagingAndLosingFocusStagesAtOnce) {
    std::optional<Instant> first_key, last_key;
    std::uint64_t saves_before = 0;
    int keys = 0;
    std::optional<Instant> staged_at;
    auto key = [&](EditorApp& app, window::EventLoop& loop) {
        loop.inject(app.window_order.front(), testing::letter('k'));
        last_key = loop.now();
        ++keys;
    };
    ASSERT_EQ(run_steps({}, {
        // The launch arms the deadline; its staging comes first.
        [&](EditorApp& app, window::EventLoop&) { return app.hot_exit.saves > 0; },
        [&](EditorApp& app, window::EventLoop& loop) {
            saves_before = app.hot_exit.saves;
            first_key = loop.now();
            key(app, loop);
            return true;
        },
        // A key every 1.5 s, five times: never 2 s of quiet.
        [&](EditorApp& app, window::EventLoop& loop) {
            EXPECT_EQ(app.hot_exit.saves, saves_before) << "staged while typing went on";
            if (loop.now() - *last_key >= 1500ms)
                key(app, loop);
            return keys == 5;
        },
        [&](EditorApp& app, window::EventLoop& loop) {
            if (app.hot_exit.saves == saves_before)
                return false;
            staged_at = loop.now();
            return true;
        },
        // Focus lost while the deadline is armed: staged in the same event.
        [&](EditorApp& app, window::EventLoop& loop) {
            key(app, loop);
            saves_before = app.hot_exit.saves;
            loop.inject(app.window_order.front(), window::Focused{false});
            return true;
        },
        [&](EditorApp& app, window::EventLoop& loop) {
            if (app.hot_exit.saves == saves_before)
                return false;
            EXPECT_EQ(loop.now(), *last_key) << "no wait for the deadline";
            return true;
        },
    }), 0) << err.text();
    ASSERT_TRUE(staged_at && last_key && first_key);
    EXPECT_GE(*staged_at - *first_key, 4 * 1500ms + 2s);
    EXPECT_TRUE(session_becomes([](const SessionManifest& m) {
        return m.windows.size() == 1 && m.windows[0].tabs[0].dirty;
    }));
}

// Switching Hot Exit off deletes the stored session; on again, it is saved within 2 s.
TEST_F(ShellSession, SwitchingOffDeletesTheSessionAndOnSavesItAgain) {
    std::optional<Instant> switched_on;
    std::uint64_t saves_at_switch = 0;
    ASSERT_EQ(run_steps({}, {
        [&](EditorApp& app, window::EventLoop& loop) {
            type(*app.find(app.window_order.front()), "draft", loop.now());
            EXPECT_TRUE(save_hot_exit_session(app, std::nullopt, true));
            EXPECT_EQ(manifest()->windows.size(), 1u);
            EXPECT_FALSE(stdfs::is_empty(session() / "buffers"));
            handle_app_command(app, loop, std::nullopt, CommandKind::ToggleHotExit);
            EXPECT_FALSE(app.preferences->hot_exit);
            EXPECT_TRUE(manifest() && manifest()->windows.empty()) << "the stored session is gone";
            EXPECT_TRUE(stdfs::is_empty(session() / "buffers"));
            EXPECT_NE(read_bytes(home_ / ".local/share/morv/preferences.conf").find("hot_exit = false"),
                      std::string::npos);
            EXPECT_FALSE(app.hot_exit.deadline);
            return true;
        },
        // Off, nothing is saved however long the quiet lasts.
        [&](EditorApp& app, window::EventLoop& loop) {
            type(*app.find(app.window_order.front()), " more", loop.now());
            loop.advance_clock(10s);
            return true;
        },
        [&](EditorApp& app, window::EventLoop& loop) {
            EXPECT_FALSE(app.hot_exit.deadline);
            EXPECT_TRUE(manifest() && manifest()->windows.empty());
            handle_app_command(app, loop, std::nullopt, CommandKind::ToggleHotExit);
            switched_on = loop.now();
            saves_at_switch = app.hot_exit.saves;
            return true;
        },
        [&](EditorApp& app, window::EventLoop& loop) {
            if (app.hot_exit.saves == saves_at_switch)
                return false;
            EXPECT_LE(loop.now() - *switched_on, 2s);
            return true;
        },
    }), 0) << err.text();
    EXPECT_TRUE(session_becomes([](const SessionManifest& m) { return m.windows.size() == 1; }));
}

// A stored session the shell cannot use is set aside with its texts, said in an alert, and the
// launch goes on with an empty window: an id of the largest value and a broken tab record.
TEST_F(ShellSession, AnUnusableSessionIsSetAsideAndTheLaunchGoesOn) {
    struct Case {
        const char* name;
        std::string manifest;
    } cases[] = {
        {"largest window id", "morv-session\t3\t1\nW\t18446744073709551615\t-\t1\t0\t1\n"
                              "T\t10\tmd\t1\t-\t-\t0\tb\t0\t0\t1:0\n"},
        {"broken tab record", "morv-session\t3\t1\nW\t1\t-\t1\t0\t1\nT\t10\tmd\t1\t-\t-\tzero\tb\t0\t0\t1:0\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        stdfs::remove_all(home_, ec);
        stdfs::create_directories(session() / "buffers");
        write_bytes_to(session() / "session.conf", c.manifest);
        write_bytes_to(session() / "buffers" / "10-0.buf", "precious words\n");
        ASSERT_EQ(run_steps({}, {[&](EditorApp& app, window::EventLoop&) {
                                   EXPECT_EQ(app.windows.size(), 1u);
                                   EXPECT_EQ(tab_total(app), 1u);
                                   EXPECT_TRUE(tab_reusable(app.windows.begin()->second.active())) << "an empty window";
                                   return true;
                               }}),
                  0)
            << err.text();
        std::optional<stdfs::path> aside;
        for (const auto& entry : stdfs::directory_iterator(session().parent_path()))
            if (entry.path().filename().string().starts_with("session.corrupt-"))
                aside = entry.path();
        ASSERT_TRUE(aside);
        EXPECT_EQ(read_bytes(*aside / "buffers" / "10-0.buf"), "precious words\n") << "the text stays on disk";
        ASSERT_EQ(alerts().size(), 1u);
        EXPECT_NE(alerts()[0].find(aside->string()), std::string::npos) << alerts()[0];
    }
}

// Frames of older sessions are converted: version 1 in pixels of the screen that holds them,
// version 2 a content size without the 28-point title bar.
TEST_F(ShellSession, FramesOfOlderSessionsAreConverted) {
    struct Case {
        const char* name;
        int version;
        double scale;
        WindowFrame expected;
    } cases[] = {
        {"version 1 on a screen of scale 2", 1, 2.0, {40, 40, 375, 266}},
        {"version 1 on a screen of scale 1", 1, 1.0, {80, 80, 750, 532}},
        {"version 2", 2, 2.0, {80, 80, 750, 560}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::error_code ec;
        stdfs::remove_all(home_, ec);
        stdfs::create_directories(session());
        write_bytes_to(session() / "session.conf", fmt::format("morv-session\t{}\t1\n5\tmd\t0\t-\t-\t0\tb\t0\t0\t"
                                                               "80:80:750:532\t1\t-\n",
                                                               c.version));
        env.headless_options.monitors = {window::Monitor{{0, 0, 1280, 800}, {0, 0, 1280, 800}, c.scale}};
        ASSERT_EQ(run_steps({}, {[&](EditorApp& app, window::EventLoop&) {
                                   EXPECT_EQ(app.windows.size(), 1u);
                                   const EditorWindow& w = app.windows.begin()->second;
                                   EXPECT_EQ(w.session_id(), 5u);
                                   EXPECT_EQ(w.restored_frame(), c.expected);
                                   return true;
                               }}),
                  0)
            << err.text();
    }
}

// A second process over the same session folder runs with Hot Exit off: it restores nothing,
// saves nothing and deletes nothing of the first one's session.
TEST_F(ShellSession, ASecondProcessLeavesTheSessionAlone) {
    const std::string kept = file("kept.md", "Kept.\n");
    run_then_quit({}, [&](EditorApp& app, window::EventLoop& loop) {
        type(*app.find(app.window_order.front()), "first process", loop.now());
    });
    const std::string manifest_before = read_bytes(session() / "session.conf");
    const std::string buffers_before = [&] {
        std::string names;
        for (const auto& entry : stdfs::directory_iterator(session() / "buffers"))
            names += entry.path().filename().string() + "\n";
        return names;
    }();
    ASSERT_FALSE(buffers_before.empty());
    std::optional<SessionClaim> first = claim_session();  // the first process, still running
    ASSERT_TRUE(first);
    ::testing::internal::CaptureStderr();
    run_then_quit({kept}, [&](EditorApp& app, window::EventLoop& loop) {
        EXPECT_FALSE(app.hot_exit.saver);
        EXPECT_EQ(tab_total(app), 1u) << "nothing restored";
        handle_app_command(app, loop, std::nullopt, CommandKind::ToggleHotExit);
        handle_app_command(app, loop, std::nullopt, CommandKind::ToggleHotExit);
    });
    const std::string claim_line = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(claim_line.find("morv: session: another Morv process holds the Hot Exit session"), std::string::npos)
        << claim_line;
    EXPECT_EQ(read_bytes(session() / "session.conf"), manifest_before);
    std::string buffers_after;
    for (const auto& entry : stdfs::directory_iterator(session() / "buffers"))
        buffers_after += entry.path().filename().string() + "\n";
    EXPECT_EQ(buffers_after, buffers_before);
}

}  // namespace
}  // namespace morv
