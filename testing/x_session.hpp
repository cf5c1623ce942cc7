// For tests that run the built program under X: an Xvfb of the test's own (1280 × 800 × 24, on a
// display the server picks itself), lavapipe as the only Vulkan driver with the validation
// layer logging to a file that must stay empty, the X tools the tests drive it with (xdotool,
// xwininfo, ImageMagick), and screenshots as RGB bytes. Everything a test starts is stopped by
// its process id; every step has a time limit.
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
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
        posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        if (extra_fd >= 0)
            posix_spawn_file_actions_adddup2(&actions, extra_fd, 3);
        std::vector<char*> args, envs;
        for (auto& a : argv)
            args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        for (auto& e : env)
            envs.push_back(const_cast<char*>(e.c_str()));
        envs.push_back(nullptr);
        int rc = posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envs.data());
        posix_spawn_file_actions_destroy(&actions);
        if (rc != 0)
            pid_ = -1;
        return rc == 0;
    }

    pid_t pid() const { return pid_; }

    // The wait status once the child has ended within `limit`; none (and the child killed) when not.
    std::optional<int> wait(Clock::duration limit) {
        if (pid_ <= 0)
            return status_;
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            int status = 0;
            pid_t r = waitpid(pid_, &status, WNOHANG);
            if (r == pid_) {
                pid_ = -1;
                status_ = status;
                return status_;
            }
            std::this_thread::sleep_for(10ms);
        }
        stop();
        return std::nullopt;
    }

    void signal(int signum) {
        if (pid_ > 0)
            kill(pid_, signum);
    }

    void stop() {
        if (pid_ <= 0)
            return;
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

// A screenshot: RGB bytes, row by row.
struct Shot {
    int width = 0, height = 0;
    std::string rgb;
};

class XSession : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / fmt::format("morv-window-{}", random());
        stdfs::create_directories(dir_ / "home");
        stdfs::create_directories(dir_ / "runtime");
        stdfs::permissions(dir_ / "runtime", stdfs::perms::owner_all);
        stdfs::create_directories(dir_ / "vk");
        std::ofstream(dir_ / "vk" / "vk_layer_settings.txt")
            << "khronos_validation.debug_action = VK_DBG_LAYER_ACTION_LOG_MSG\n"
            << "khronos_validation.log_filename = " << (dir_ / "validation.log").string() << "\n"
            << "khronos_validation.report_flags = error,warn,perf\n";
        stdfs::copy_file(stdfs::path(MORV_TESTDATA) / "sample.md", dir_ / "sample.md");
        start_xvfb();
    }

    void TearDown() override {
        app_.stop();
        xvfb_.stop();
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
                                   {"PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin")},
                                   dir_ / "xvfb.out", dir_ / "xvfb.err", fds[1]);
        close(fds[1]);
        ASSERT_TRUE(started) << "cannot start Xvfb";
        std::string number;
        pollfd p{fds[0], POLLIN, 0};
        auto deadline = Clock::now() + 15s;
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
        display_ = ":" + number.substr(0, number.find('\n'));
    }

    std::vector<std::string> environment(bool with_display = true) const {
        std::string home = (dir_ / "home").string();
        std::string icd = lavapipe_manifest();
        std::vector<std::string> env = {
            "PATH=" + std::string(std::getenv("PATH") ? std::getenv("PATH") : "/usr/bin"),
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
            "VK_INSTANCE_LAYERS=VK_LAYER_KHRONOS_validation",
            "VK_LAYER_SETTINGS_PATH=" + (dir_ / "vk").string(),
            "MORV_REPORT_STARTUP=1",
        };
        if (with_display)
            env.push_back("DISPLAY=" + display_);
        return env;
    }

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

    // Polls `step` every 100 ms until it answers true or `limit` has passed.
    bool eventually(Clock::duration limit, const std::function<bool()>& step) {
        auto deadline = Clock::now() + limit;
        while (Clock::now() < deadline) {
            if (step())
                return true;
            std::this_thread::sleep_for(100ms);
        }
        return false;
    }

    // Starts morv-app with `args` and waits for its first presented frame (the start-up report
    // line) and for a window titled `title`, whose id becomes window_.
    void start_app(const std::vector<std::string>& args, const std::string& title,
                   std::vector<std::string> extra_env = {}) {
        std::vector<std::string> argv = {MORV_APP_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        auto env = environment();
        env.insert(env.end(), extra_env.begin(), extra_env.end());
        ASSERT_TRUE(app_.start(argv, env, dir_ / "app.out", dir_ / "app.err"));
        ASSERT_TRUE(eventually(30s, [&] { return read_text(dir_ / "app.out").find('\n') != std::string::npos; }))
            << "no frame was presented: " << read_text(dir_ / "app.err");
        auto line = read_text(dir_ / "app.out");
        EXPECT_EQ(line.rfind("Launch to first present: ", 0), 0u) << line;
        report_line_ = line;
        ASSERT_TRUE(eventually(10s, [&] {
            auto found = tool({"xdotool", "search", "--name", title});
            if (!found || found->empty())
                return false;
            window_ = found->substr(0, found->find('\n'));
            return true;
        })) << "no window titled \"" << title << "\"";
    }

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

    // Pixels of the text column that are ink: the document is drawn.
    static std::size_t ink(const Shot& shot) {
        std::size_t dark = 0;
        for (std::size_t i = 0; i + 2 < shot.rgb.size(); i += 3)
            dark += static_cast<unsigned char>(shot.rgb[i]) < 0x80;
        return dark;
    }

    void expect_clean_exit_on_sigterm() {
        app_.signal(SIGTERM);
        auto status = app_.wait(15s);
        ASSERT_TRUE(status) << "morv-app did not end after SIGTERM";
        ASSERT_TRUE(WIFEXITED(*status)) << "ended by signal " << WTERMSIG(*status);
        EXPECT_EQ(WEXITSTATUS(*status), 0) << read_text(dir_ / "app.err");
        EXPECT_EQ(read_text(dir_ / "validation.log"), "");
    }

    stdfs::path dir_;
    std::string display_;
    std::string window_;
    std::string last_tool_error_;
    std::string report_line_;
    Child xvfb_, app_;
};

}  // namespace morv::testing
