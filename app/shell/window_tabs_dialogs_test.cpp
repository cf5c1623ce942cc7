// The shell's native dialogs on GTK under X11: each test starts its own Xvfb (on a display the
// server picks) and a probe program that shows one dialog transient for its window, then
// answers it with xdotool as a user would. Everything started is stopped by its process id;
// every wait polls with a time limit.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A file that is missing or can't be opened yields an empty string rather than an error. The
// polling helpers rely on this, because they may read an output file before the program has
// written anything to it.
std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// A child process with its output in files.
class Child {
public:
    Child() = default;
    // The destructor stops whatever process `pid_` names, so a copy would signal and reap the same
    // process a second time. Deleting the copy operations also leaves the class without a move.
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // `extra_fd`: a descriptor the child gets as its descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const stdfs::path& out,
               const stdfs::path& err, int extra_fd = -1) {
        // These actions run in the child, in the order they are added, before the program starts.
        // O_TRUNC makes each start replace the output of an earlier run that used the same file
        // names.
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        // The arrays only borrow the characters of `argv` and `env`, which outlive the spawn call.
        // Both must end with a null pointer, since posix_spawnp gets no lengths.
        std::vector<char*> args, envs;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        // `envs` is the child's whole environment, nothing is added from the test's own. A bare
        // name such as "Xvfb" is looked up in the PATH of the calling process, and failure is
        // reported by the return value, not by errno.
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
        posix_spawn_file_actions_destroy(&actions);
        // The pid is not meaningful after a failed spawn, and -1 keeps `signal` and `stop` from
        // acting on it.
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    // The wait status once the child has ended within `limit`; none (and the child killed) when not.
    std::optional<int> wait(Clock::duration limit) {
        // With no running child this returns at once with the status saved by an earlier `wait`,
        // or none if there is no saved status.
        if (pid_ <= 0)
            return status_;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            // With WNOHANG, waitpid returns 0 while the child runs. Once it returns the pid, the
            // child is reaped and the system may reuse the number, so `pid_` is cleared before
            // anything could signal a stranger.
            if (waitpid(pid_, &status, WNOHANG) == pid_) {
                pid_ = -1;
                status_ = status;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        stop();
        return std::nullopt;
    }

    // This neither waits nor reaps. A `wait` afterwards collects the status, as
    // `expect_window_stays_and_clean_exit` does.
    void signal(int signum) {
        if (pid_ > 0)
            kill(pid_, signum);
    }

    // Ends the child without recording its status, so it may be called repeatedly and from the
    // destructor.
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGTERM);
        // 200 rounds of 10 ms give the child about 2 s to react to SIGTERM. After that comes
        // SIGKILL, which can't be caught, so the blocking waitpid that follows just reaps it.
        for (int i = 0; i < 200; ++i) {
            if (waitpid(pid_, nullptr, WNOHANG) == pid_) {
                pid_ = -1;
                return;
            }
            std::this_thread::sleep_for(10ms);
        }
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
        pid_ = -1;
    }

private:
    // Above zero only while there is a child that has not been reaped; -1 otherwise.
    pid_t pid_ = -1;
    std::optional<int> status_;
};

// Each test runs in the same order: `SetUp` makes a private directory and a display, `start_probe`
// shows one dialog, `focus_dialog` waits for it and gives it the keyboard, `xdotool` sends keys,
// and `answered` waits for the line the probe writes to its standard output. The random directory
// name keeps parallel runs apart.
class WindowDialogs : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / fmt::format("morv-window-dialogs-{}", random());
        stdfs::create_directories(dir_ / "home");
        stdfs::create_directories(dir_ / "runtime");
        // The XDG base directory specification requires the runtime directory to be accessible to
        // its owner alone, mode 0700.
        stdfs::permissions(dir_ / "runtime", stdfs::perms::owner_all);
        stdfs::create_directories(dir_ / "docs");
        start_xvfb();
    }

    void TearDown() override {
        // The probe goes first because it is a client of this X server; with the server gone it
        // would lose its display before it could end in its own way.
        probe_.stop();
        xvfb_.stop();
        // The directory holds the output and error files of the server, the probe and the last
        // tool, so it is kept when a test fails. The error_code overload keeps a failed removal
        // from throwing.
        if (!HasFailure()) {
            std::error_code ec;
            stdfs::remove_all(dir_, ec);
        } else {
            std::cerr << "kept " << dir_ << " for a look\n";
        }
    }

    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The server picks a free display and writes its number to descriptor 3 when it is ready.
        bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp"},
                                   {"PATH=" + path_variable()}, dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        // The parent must drop its copy of the write end. Otherwise the pipe would never report
        // end of file if Xvfb died early, and the loop below would run for its full 15 s.
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + 15s;
        // The number may arrive in pieces, so only the newline counts as the end. The 100 ms poll
        // lets the deadline be checked regularly, and a read of 0 or less leaves the loop early
        // for the assertion below to report.
        while (Clock::now() < deadline && number.find('\n') == std::string::npos) {
            if (poll(&p, 1, 100) > 0) {
                char buf[16];
                auto n = read(fds[0], buf, sizeof buf);
                if (n <= 0)
                    break;
                number.append(buf, static_cast<std::size_t>(n));
            }
        }
        close(fds[0]);
        ASSERT_NE(number.find('\n'), std::string::npos) << "Xvfb did not start: " << read_text(dir_ / "xvfb.err");
        // For example, "99\n" becomes ":99", the form that DISPLAY takes.
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    static std::string path_variable() { return std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"; }

    // Built from scratch so that the user's settings and session can't influence a test; PATH
    // alone is carried over. In-memory GSettings, local GIO and GTK's simple input method avoid
    // depending on desktop services. It needs `display_`, so `start_xvfb` must have succeeded
    // first.
    std::vector<std::string> environment() const {
        std::string home = (dir_ / "home").string();
        return {"PATH=" + path_variable(),
                "HOME=" + home,
                "XDG_RUNTIME_DIR=" + (dir_ / "runtime").string(),
                "XDG_CONFIG_HOME=" + home + "/.config",
                "XDG_DATA_HOME=" + home + "/.local/share",
                "XDG_CACHE_HOME=" + home + "/.cache",
                "LANG=C.UTF-8",
                "GSETTINGS_BACKEND=memory",
                "GIO_USE_VFS=local",
                "NO_AT_BRIDGE=1",
                "GTK_IM_MODULE=gtk-im-context-simple",
                "DISPLAY=" + display_};
    }

    // Runs a tool to its end within 15 s; its standard output, or none when it failed.
    std::optional<std::string> tool(const std::vector<std::string>& argv) {
        Child child;
        // Every call reuses these two files, so tools run one after another and the output is read
        // before the next call truncates it.
        auto out = dir_ / "tool.out", err = dir_ / "tool.err";
        if (!child.start(argv, environment(), out, err))
            return std::nullopt;
        auto status = child.wait(15s);
        if (!status || !WIFEXITED(*status) || WEXITSTATUS(*status) != 0) {
            last_tool_error_ = fmt::format("{}: {}", argv[0], read_text(err));
            return std::nullopt;
        }
        return read_text(out);
    }

    bool xdotool(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        return tool(args).has_value();
    }

    // Polls `step` every 50 ms until it answers true or `limit` has passed.
    static bool eventually(Clock::duration limit, const std::function<bool()>& step) {
        // The limit is checked between steps and doesn't interrupt one: a step that runs a tool
        // can take up to that tool's own 15 s and overrun it. With a limit of zero or less, `step`
        // is not run at all.
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (step())
                return true;
            std::this_thread::sleep_for(50ms);
        }
        return false;
    }

    // The first window whose name matches the pattern (visible ones only when asked).
    std::optional<std::string> find_window(const std::string& pattern, bool visible = false) {
        std::vector<std::string> argv = {"xdotool", "search"};
        if (visible)
            argv.push_back("--onlyvisible");
        // xdotool treats the name as a regular expression, which is why callers anchor it:
        // "^Open$" can't match a longer title.
        argv.insert(argv.end(), {"--name", pattern});
        auto found = tool(argv);
        if (!found || found->empty())
            return std::nullopt;
        // xdotool prints one window id per line; the first line is kept without its newline.
        return found->substr(0, found->find('\n'));
    }

    // Waits for the dialog and gives it the keyboard: without a window manager nobody else does.
    std::string focus_dialog(const std::string& pattern) {
        std::optional<std::string> id;
        // EXPECT is used because gtest's ASSERT macros can't be used in a function that returns a
        // value. A test therefore goes on after a failure here, with an empty id.
        EXPECT_TRUE(eventually(20s, [&] { return (id = find_window(pattern, true)).has_value(); }))
            << "no window named " << pattern << "; the probe said: " << read_text(dir_ / "probe.err");
        if (id) {
            EXPECT_TRUE(xdotool({"windowfocus", "--sync", *id})) << last_tool_error_;
        }
        return id.value_or("");
    }

    std::size_t visible_probe_windows() {
        auto found = tool({"xdotool", "search", "--onlyvisible", "--class", "morv-dialog-probe"});
        if (!found)
            return 0;
        // One id per line, so the newlines are the count. A failed search counts as 0, the same as
        // no windows.
        std::size_t n = 0;
        for (char c : *found)
            n += c == '\n';
        return n;
    }

    void start_probe(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {MORV_DIALOG_PROBE};
        argv.insert(argv.end(), args.begin(), args.end());
        ASSERT_TRUE(probe_.start(argv, environment(), dir_ / "probe.out", dir_ / "probe.err"));
    }

    std::string answer() { return read_text(dir_ / "probe.out"); }

    bool answered(Clock::duration limit) {
        // Waiting for the newline, not just for some text, keeps a half-written answer from being
        // compared.
        return eventually(limit, [&] { return answer().find('\n') != std::string::npos; });
    }

    // The probe's window outlives its dialog, and the probe ends cleanly on SIGTERM.
    void expect_window_stays_and_clean_exit() {
        EXPECT_TRUE(find_window("^Morv — probe\\.md$", true)) << "the probe's window went";
        probe_.signal(SIGTERM);
        auto status = probe_.wait(15s);
        ASSERT_TRUE(status) << "the probe did not end after SIGTERM";
        // A process killed by an unhandled SIGTERM would not count as exited, so this shows that
        // the probe caught the signal and ended by itself.
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << read_text(dir_ / "probe.err");
    }

    stdfs::path dir_;
    std::string display_;
    std::string last_tool_error_;
    // Members are destroyed in reverse order, so the probe is stopped before the server here too,
    // as in `TearDown`.
    Child xvfb_, probe_;
};

TEST_F(WindowDialogs, TheOpenPanelAnswersWithAPathTypedIntoItsLocation) {
    auto file = dir_ / "docs" / "picked.md";
    std::ofstream(file) << "# picked\n";
    start_probe({"open"});
    focus_dialog("^Open$");
    ASSERT_TRUE(xdotool({"key", "ctrl+l"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", file.string()})) << last_tool_error_;
    // The location's completion may take the first Return while it is still loading the folder.
    bool done = false;
    // Up to eight tries of 1.5 s each, about 12 s in all. The loop stops at the first answer, so
    // no further Return is sent once the panel has replied.
    for (int i = 0; i < 8 && !done; ++i) {
        ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
        done = answered(1500ms);
    }
    ASSERT_TRUE(done) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "open: " + file.string() + "\n");
    EXPECT_FALSE(find_window("^Open$", true)) << "the panel is still shown";
    expect_window_stays_and_clean_exit();
}

TEST_F(WindowDialogs, EscapeAnswersTheUnsavedChangesQuestionWithCancelAndTheWindowStays) {
    start_probe({"unsaved", "notes.md"});
    focus_dialog("^Unsaved changes$");
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "unsaved: Cancel\n");
    EXPECT_FALSE(find_window("^Unsaved changes$", true)) << "the question is still shown";
    expect_window_stays_and_clean_exit();
}

TEST_F(WindowDialogs, ReturnPressesSaveTheDefaultButton) {
    start_probe({"unsaved", "notes.md"});
    focus_dialog("^Unsaved changes$");
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "unsaved: Save\n");
    expect_window_stays_and_clean_exit();
}

TEST_F(WindowDialogs, TheErrorAlertsTextIsOnStandardErrorBeforeTheAlertShows) {
    // The text reaches the probe as a single argument despite its spaces, since no shell is
    // involved. The path in it is never opened by the test.
    const std::string text = "Could not open /nowhere/a.md: No such file or directory";
    start_probe({"error", text});
    focus_dialog("^Morv$");
    // Written before the alert was shown, whatever GTK adds to standard error meanwhile.
    EXPECT_NE(read_text(dir_ / "probe.err").find("morv: " + text + "\n"), std::string::npos)
        << read_text(dir_ / "probe.err");
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "error: shown\n");
    expect_window_stays_and_clean_exit();
}

// "notes" passes the panel's own check; the "notes.md" that Save As makes of it exists.
TEST_F(WindowDialogs, SaveAsAsksBeforeTheAddedExtensionReplacesAFile) {
    std::ofstream(dir_ / "docs" / "notes.md") << "keep me\n";
    start_probe({"save", "Untitled.md", (dir_ / "docs").string()});
    focus_dialog("^Save As$");
    // Selects the whole suggested name, so that the typing replaces "Untitled.md" instead of being
    // inserted into it.
    ASSERT_TRUE(xdotool({"key", "ctrl+a"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "notes"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    focus_dialog("^“notes\\.md” already exists$");
    // No answer yet: the question is open and the probe has not been given a path.
    EXPECT_EQ(answer(), "");
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "save: (cancelled)\n");
    EXPECT_EQ(read_text(dir_ / "docs" / "notes.md"), "keep me\n");
    expect_window_stays_and_clean_exit();
}

// A typed name that exists as it is gets GTK's own confirmation, a third window of the probe.
TEST_F(WindowDialogs, SaveAsConfirmsATypedNameThatExists) {
    std::ofstream(dir_ / "docs" / "notes.md") << "keep me\n";
    start_probe({"save", "Untitled.md", (dir_ / "docs").string()});
    std::string panel = focus_dialog("^Save As$");
    // The probe's own window and the panel. This baseline gives the counts below their meaning: 3
    // with the confirmation, 2 again once it is dismissed.
    ASSERT_EQ(visible_probe_windows(), 2u);
    ASSERT_TRUE(xdotool({"key", "ctrl+a"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "notes.md"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    EXPECT_TRUE(eventually(10s, [&] { return visible_probe_windows() == 3; })) << "no confirmation came";
    EXPECT_EQ(answer(), "");
    // Its Cancel (Escape) leads back to the panel, whose Cancel gives no path.
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    EXPECT_TRUE(eventually(10s, [&] { return visible_probe_windows() == 2; }));
    // No window manager is there to return the focus when the confirmation closes, so the panel
    // gets it back by the id saved earlier.
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", panel})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "save: (cancelled)\n");
    EXPECT_EQ(read_text(dir_ / "docs" / "notes.md"), "keep me\n");
    expect_window_stays_and_clean_exit();
}

}  // namespace
}  // namespace morv
