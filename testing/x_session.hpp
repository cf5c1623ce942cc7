// For tests that run programs under X: an Xvfb of the test's own (1280 × 800 × 24 unless the
// fixture asks for another screen, on a display the server picks itself), a home and runtime
// folder of its own, lavapipe as the only Vulkan driver (with the validation layer logging to a
// file that must stay empty, for tests of morv-app that check it), optionally a session bus and a
// window manager, the X tools the tests drive it with (xdotool, xwininfo, xprop, ImageMagick),
// and screenshots as RGB bytes. Everything a test starts is stopped by its process id; every
// step has a time limit.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <memory>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

extern char** environ;

namespace morv::testing {

namespace stdfs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

inline std::string read_text(const stdfs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Reads what a child writes to the descriptor until a newline, within `limit`; the line without it.
inline std::optional<std::string> read_line_from(int fd, Clock::duration limit) {
    std::string text;
    pollfd p{fd, POLLIN, 0};
    auto deadline = Clock::now() + limit;
    while (Clock::now() < deadline && text.find('\n') == std::string::npos) {
        if (::poll(&p, 1, 100) > 0) {
            char buf[256];
            auto n = read(fd, buf, sizeof buf);
            if (n <= 0)
                break;
            text.append(buf, static_cast<std::size_t>(n));
        }
    }
    if (text.find('\n') == std::string::npos)
        return std::nullopt;
    return text.substr(0, text.find('\n'));
}

// A child process with its output in files.
class Child {
public:
    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() { stop(); }

    // `extra_fd`: a descriptor the child gets as its descriptor 3.
    bool start(const std::vector<std::string>& argv, const std::vector<std::string>& env, const stdfs::path& out,
               const stdfs::path& err, int extra_fd = -1) {
        std::vector<char*> envs;
        for (auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        return spawn(argv, envs.data(), out, err, extra_fd);
    }
    // With this process's environment.
    bool start(const std::vector<std::string>& argv, const stdfs::path& out, const stdfs::path& err,
               int extra_fd = -1) {
        return spawn(argv, environ, out, err, extra_fd);
    }

    pid_t pid() const { return pid_; }

    bool running() {
        if (pid_ <= 0)
            return false;
        return !poll();
    }

    // The wait status once the child has ended; none while it runs.
    std::optional<int> poll() {
        if (pid_ <= 0)
            return status_;
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            status_ = status;
        }
        return status_;
    }

    // The wait status once the child has ended within `limit`; none (and the child killed) when not.
    std::optional<int> wait(Clock::duration limit) {
        if (pid_ <= 0)
            return status_;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (auto status = poll())
                return status;
            std::this_thread::sleep_for(10ms);
        }
        stop();
        return std::nullopt;
    }

    void signal(int signum) {
        if (pid_ > 0)
            kill(pid_, signum);
    }

    // A stopped child is woken first, so that it can end on SIGTERM.
    void stop() {
        if (pid_ <= 0)
            return;
        kill(pid_, SIGCONT);
        kill(pid_, SIGTERM);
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
    bool spawn(const std::vector<std::string>& argv, char* const* env, const stdfs::path& out, const stdfs::path& err,
               int extra_fd) {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        std::vector<char*> args;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        status_.reset();
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), env);
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    pid_t pid_ = -1;
    std::optional<int> status_;
};

inline std::string lavapipe_manifest() {
    for (auto& entry : stdfs::directory_iterator("/usr/share/vulkan/icd.d"))
        if (entry.path().filename().string().rfind("lvp_icd", 0) == 0)
            return entry.path().string();
    return {};
}

// A window's place and size on the screen.
struct Geometry {
    int x = 0, y = 0, width = 0, height = 0;
};

// A word Tesseract read, with its box in the coordinates of the window it was read from.
struct Word {
    std::string text;
    int left = 0, top = 0, width = 0, height = 0;
};

// A screenshot: RGB bytes, row by row.
struct Shot {
    int width = 0, height = 0;
    std::string rgb;
};

// A scratch folder (with sample.md in it), an Xvfb, and the environment of the programs run on
// it. A fixture chooses in its constructor what differs: the screen, whether morv-app runs
// checked, how often `eventually` asks.
class XSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() /
               fmt::format("morv-{}-{}", ::testing::UnitTest::GetInstance()->current_test_info()->test_suite_name(),
                           random());
        stdfs::create_directories(dir_ / "home");
        stdfs::create_directories(dir_ / "runtime");
        stdfs::permissions(dir_ / "runtime", stdfs::perms::owner_all);
        stdfs::create_directories(dir_ / "vk");
        std::ofstream(dir_ / "vk" / "vk_layer_settings.txt")
            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            << "khronos_validation.log_filename = " << (dir_ / "validation.log").string() << "\n"
            << "khronos_validation.report_flags = error,warn,perf\n"
            // The layer's own cache would land in the app's home, which tests keep empty.
            << "khronos_validation.disables = VK_VALIDATION_FEATURE_DISABLE_SHADER_VALIDATION_CACHE_EXT\n";
        stdfs::copy_file(stdfs::path(MORV_TESTDATA) / "sample.md", dir_ / "sample.md");
        start_xvfb();
    }

    void TearDown() override {
        for (auto& child : children_)
            child->stop();
        app_.stop();
        wm_.stop();
        bus_.stop();
        xvfb_.stop();
        if (!HasFailure()) {
            std::error_code ec;
            stdfs::remove_all(dir_, ec);
        } else if (!dir_.empty()) {
            std::cerr << "kept " << dir_ << " for a look\n";
        }
    }

    void start_xvfb() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        // The server picks a free display and writes its number to descriptor 3 when it is ready.
        bool started = xvfb_.start({"Xvfb", "-displayfd", "3", "-screen", "0", screen_, "-nolisten", "tcp"},
                                   {"PATH=" + path_variable()}, dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        auto number = read_line_from(fds[0], 15s);
        close(fds[0]);
        ASSERT_TRUE(number) << "Xvfb did not start: " << read_text(dir_ / "xvfb.err");
        display_ = ":" + *number;
    }

    // A session bus of the test's own; its address goes into the environment of later programs.
    void start_session_bus() {
        int fds[2];
        ASSERT_EQ(pipe(fds), 0);
        bool started = bus_.start({"dbus-daemon", "--session", "--nofork", "--nopidfile", "--print-address=3"},
                                  {"PATH=" + path_variable(), "HOME=" + (dir_ / "home").string()}, dir_ / "bus.out",
                                  dir_ / "bus.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start dbus-daemon";
        auto address = read_line_from(fds[0], 15s);
        close(fds[0]);
        ASSERT_TRUE(address) << "the session bus did not start: " << read_text(dir_ / "bus.err");
        bus_address_ = *address;
    }
    void stop_session_bus() { bus_.stop(); }

    // A window manager, so that windows can be iconified and restored.
    // On a loaded machine openbox sometimes fails to open the display and ends at once, though
    // the server is up and later clients reach it: it is started again, a few times at most.
    void start_window_manager() {
        auto start = [&] {
            return wm_.start({"openbox", "--sm-disable"}, environment(), dir_ / "wm.out", dir_ / "wm.err");
        };
        ASSERT_TRUE(start());
        int starts = 1;
        ASSERT_TRUE(eventually(30s, [&] {
            if (!wm_.running() && starts < 5 && start())
                ++starts;
            auto props = tool({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"});
            return props && props->find("window id") != std::string::npos;
        })) << "openbox did not start (" << starts << " starts): " << read_text(dir_ / "wm.out")
            << read_text(dir_ / "wm.err");
    }

    // For GTK in this process: the test's display, and none of the desktop's services.
    void use_display_here() const {
        setenv("DISPLAY", display_.c_str(), 1);
        setenv("GDK_BACKEND", "x11", 1);
        setenv("NO_AT_BRIDGE", "1", 1);
        setenv("GSETTINGS_BACKEND", "memory", 1);
    }

    static std::string path_variable() { return std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"; }

    std::vector<std::string> environment() const {
        std::string home = (dir_ / "home").string();
        std::string icd = lavapipe_manifest();
        std::vector<std::string> env = {
            "PATH=" + path_variable(),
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
            "VK_ICD_FILENAMES=" + icd,
            "VK_DRIVER_FILES=" + icd,
            "DISPLAY=" + display_,
        };
        if (checked_app_) {
            env.push_back("VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation");
            env.push_back("VK_LAYER_SETTINGS_PATH=" + (dir_ / "vk").string());
            env.push_back("MORV_REPORT_STARTUP=1");
        }
        if (!bus_address_.empty())
            env.push_back("DBUS_SESSION_BUS_ADDRESS=" + bus_address_);
        return env;
    }

    // Starts a program on the display; its output goes to NAME.out and NAME.err.
    Child& start(const std::string& name, const std::vector<std::string>& argv) {
        children_.push_back(std::make_unique<Child>());
        EXPECT_TRUE(children_.back()->start(argv, environment(), dir_ / (name + ".out"), dir_ / (name + ".err")))
            << "cannot start " << argv[0];
        return *children_.back();
    }
    std::string out_of(const std::string& name) const { return read_text(dir_ / (name + ".out")); }
    std::string err_of(const std::string& name) const { return read_text(dir_ / (name + ".err")); }

    // Runs a tool to its end within the limit; its standard output, or none when it failed.
    // OCR runs one thread: the suite runs many tests at once.
    std::optional<std::string> tool(const std::vector<std::string>& argv, Clock::duration limit = 15s) {
        Child child;
        auto out = dir_ / "tool.out", err = dir_ / "tool.err";
        auto env = environment();
        env.push_back("OMP_THREAD_LIMIT=1");
        if (!child.start(argv, env, out, err))
            return std::nullopt;
        auto status = child.wait(limit);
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

    // Polls `step` every poll_every_ until it answers true or `limit` has passed.
    bool eventually(Clock::duration limit, const std::function<bool()>& step) const {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (step())
                return true;
            std::this_thread::sleep_for(poll_every_);
        }
        return false;
    }

    // The first window whose name matches the pattern (visible ones only when asked).
    std::optional<std::string> find_window(const std::string& pattern, bool visible = false) {
        std::vector<std::string> argv = {"xdotool", "search"};
        if (visible)
            argv.push_back("--onlyvisible");
        argv.insert(argv.end(), {"--name", pattern});
        auto found = tool(argv);
        if (!found || found->empty())
            return std::nullopt;
        return found->substr(0, found->find('\n'));
    }

    // The ids of the windows with exactly this title (xdotool matches a pattern; the title is
    // checked whole).
    std::vector<std::string> windows_named(const std::string& title) {
        std::vector<std::string> ids;
        auto found = tool({"xdotool", "search", "--name", title});
        if (!found)
            return ids;
        std::istringstream lines(*found);
        for (std::string id; std::getline(lines, id);) {
            auto name = tool({"xdotool", "getwindowname", id});
            if (name && *name == title + "\n")
                ids.push_back(id);
        }
        return ids;
    }
    std::optional<std::string> wait_for_window(const std::string& title, Clock::duration limit = 30s) {
        std::optional<std::string> id;
        eventually(limit, [&] {
            auto ids = windows_named(title);
            if (!ids.empty())
                id = ids.front();
            return id.has_value();
        });
        return id;
    }

#ifdef MORV_APP_BINARY
    // Starts morv-app with `args` and waits for its first presented frame (the start-up report
    // line) and for a window titled `title`, whose id becomes window_.
    void start_app(const std::vector<std::string>& args, const std::string& title,
                   std::vector<std::string> extra_env = {}) {
        std::vector<std::string> argv = {MORV_APP_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        auto env = environment();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        ASSERT_TRUE(app_.start(argv, env, dir_ / "app.out", dir_ / "app.err"));
        // A first frame takes a second or two; the limit is wide because a machine running the
        // whole suite at once has been seen to take over 30 s.
        ASSERT_TRUE(eventually(90s, [&] {
            return read_text(dir_ / "app.out").find('\n') != std::string::npos || app_.poll().has_value();
        })) << "no frame was presented: " << read_text(dir_ / "app.err");
        if (auto ended = app_.poll(); ended && read_text(dir_ / "app.out").find('\n') == std::string::npos)
            FAIL() << "the editor ended before its first frame ("
                   << (WIFSIGNALED(*ended) ? "signal " + std::to_string(WTERMSIG(*ended))
                                           : "exit status " + std::to_string(WEXITSTATUS(*ended)))
                   << "): " << read_text(dir_ / "app.err");
        auto line = read_text(dir_ / "app.out");
        EXPECT_EQ(line.rfind("Launch to first present: ", 0), 0u) << line;
        report_line_ = line;
        ASSERT_TRUE(eventually(10s, [&] {
            auto found = find_window(title);
            if (!found)
                return false;
            window_ = *found;
            return true;
        })) << "no window titled \"" << title << "\"";
    }
#endif

    std::optional<Geometry> geometry() {
        auto info = tool({"xwininfo", "-id", window_});
        if (!info)
            return std::nullopt;
        Geometry g;
        auto field = [&](const std::string& name) {
            auto at = info->find(name);
            return at == std::string::npos ? -1 : std::atoi(info->c_str() + at + name.size());
        };
        g.x = field("Absolute upper-left X:");
        g.y = field("Absolute upper-left Y:");
        g.width = field("Width:");
        g.height = field("Height:");
        return g;
    }

    // The drawing area: the window's largest child X window (below the menu bar), with its
    // absolute place on the screen.
    struct Area {
        std::string id;
        Geometry g;
    };
    std::optional<Area> area() {
        auto tree = tool({"xwininfo", "-tree", "-id", window_});
        if (!tree)
            return std::nullopt;
        std::optional<Area> best;
        std::istringstream lines(*tree);
        for (std::string line; std::getline(lines, line);) {
            auto at = line.find("0x");
            auto close = line.rfind(')');  // after the name and the class
            if (at == std::string::npos || close == std::string::npos || line.find("children") != std::string::npos)
                continue;
            Area a;
            a.id = line.substr(at, line.find(' ', at) - at);
            int rx = 0, ry = 0;
            if (std::sscanf(line.c_str() + close + 1, " %dx%d+%d+%d +%d+%d", &a.g.width, &a.g.height, &rx, &ry, &a.g.x,
                            &a.g.y) != 6)
                continue;
            if (!best || a.g.width * a.g.height > best->g.width * best->g.height)
                best = a;
        }
        return best;
    }

    // The pixels of a screenshot of the root window or of a window, cropped when asked.
    std::optional<Shot> screenshot(const std::string& window, std::optional<Geometry> crop = std::nullopt) {
        auto png = (dir_ / "shot.png").string(), raw = (dir_ / "shot.rgb").string();
        if (!tool({"import", "-window", window, png}))
            return std::nullopt;
        std::vector<std::string> convert = {"convert", png};
        if (crop)
            convert.insert(convert.end(),
                           {"-crop", fmt::format("{}x{}+{}+{}", crop->width, crop->height, crop->x, crop->y), "+repage"});
        auto size = tool({"identify", "-format", "%w %h", png});
        convert.insert(convert.end(), {"-depth", "8", "rgb:" + raw});
        if (!size || !tool(convert))
            return std::nullopt;
        Shot shot;
        shot.rgb = read_text(raw);
        if (crop) {
            shot.width = crop->width;
            shot.height = crop->height;
        } else {
            std::sscanf(size->c_str(), "%d %d", &shot.width, &shot.height);
        }
        return shot;
    }

    // The words Tesseract reads in a screenshot of a window (the tool's "tsv" word boxes).
    std::vector<Word> words(const std::string& window) {
        auto png = (dir_ / "words.png").string();
        std::vector<Word> out;
        if (!tool({"import", "-window", window, png}))
            return out;
        auto tsv = tool({"tesseract", png, "-", "tsv"}, 60s);
        if (!tsv)
            return out;
        std::istringstream lines(*tsv);
        std::string line;
        std::getline(lines, line);  // the header
        while (std::getline(lines, line)) {
            std::vector<std::string> f;
            std::istringstream cells(line);
            for (std::string cell; std::getline(cells, cell, '\t');)
                f.push_back(cell);
            if (f.size() < 12 || f[11].empty())
                continue;
            out.push_back({f[11], std::stoi(f[6]), std::stoi(f[7]), std::stoi(f[8]), std::stoi(f[9])});
        }
        return out;
    }

    // Pixels of the text column that are ink: the document is drawn.
    static std::size_t ink(const Shot& shot) {
        std::size_t dark = 0;
        for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            dark += static_cast<unsigned char>(shot.rgb[i]) < 0x80;
        return dark;
    }

    // Sends SIGTERM and expects `child` (called `what`, its standard error in `err`) to end
    // with status 0 within 15 s.
    static void expect_clean_exit_on_sigterm(Child& child, const std::string& what, const stdfs::path& err) {
        child.signal(SIGTERM);
        auto status = child.wait(15s);
        ASSERT_TRUE(status) << what << " did not end after SIGTERM";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << read_text(err);
    }
    // morv-app, and the validation layer had nothing to say.
    void expect_clean_exit_on_sigterm() {
        ASSERT_NO_FATAL_FAILURE(expect_clean_exit_on_sigterm(app_, "morv-app", dir_ / "app.err"));
        EXPECT_EQ(read_text(dir_ / "validation.log"), "");
    }

    // Chosen by a fixture's constructor.
    std::string screen_ = "1280x800x24";
    // morv-app with the validation layer (logging to validation.log) and its start-up report line.
    bool checked_app_ = true;
    std::chrono::milliseconds poll_every_ = 100ms;

    stdfs::path dir_;
    std::string display_;
    std::string bus_address_;
    std::string window_;
    std::string last_tool_error_;
    std::string report_line_;
    Child xvfb_, bus_, wm_, app_;
    std::vector<std::unique_ptr<Child>> children_;
};

}  // namespace morv::testing
