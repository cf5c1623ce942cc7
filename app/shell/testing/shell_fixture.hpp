// run_app on the headless window layer and off-screen surfaces, with standard output and error
// captured and a scratch folder, for the shell's tests.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <random>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "app/shell/entry.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::testing {

namespace stdfs = std::filesystem;

class Capture {
public:
    Capture() : file_(open_memstream(&data_, &size_)) {}
    ~Capture() {
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string text() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

private:
    char* data_ = nullptr;
    std::size_t size_ = 0;
    std::FILE* file_;
};

class ShellTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::random_device random;
        dir_ = stdfs::temp_directory_path() / fmt::format("morv-shell-{}", random());
        stdfs::create_directories(dir_);
        env.out = out.file();
        env.err = err.file();
        env.headless = true;
        env.gpu_options = gpu::validated_options();
        unsetenv("MORV_REPORT_STARTUP");
        unsetenv("MORV_TRACE_LAUNCH");
    }
    void TearDown() override {
        gpu::expect_no_validation_messages();
        std::error_code ec;
        stdfs::remove_all(dir_, ec);
    }

    std::string file(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    std::string path(const std::string& name) const { return (dir_ / name).string(); }

    int run(std::vector<std::string> args) { return app_main(args, env); }

    // Runs with a hook on the first presented frame, which sees the application and ends the run.
    int run_until_first_frame(std::vector<std::string> args,
                              std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> look) {
        env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            if (look)
                look(app, loop, *app.find(id));
            loop.exit();
        };
        return run(std::move(args));
    }

    // Runs on a.md ("# A", "First.") to its first frame and hands the first window to `look`
    // once (frames drawn while looking come back through the same hook).
    void with_first_window(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> look) {
        const std::string a = file("a.md", "# A\n\nFirst.\n");
        bool looked = false;
        auto once = [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            if (!std::exchange(looked, true))
                look(app, loop, w);
        };
        ASSERT_EQ(run_until_first_frame({a}, once), 0) << err.text();
    }

    // Runs on s.md holding `markdown` with its window active and no redraw outstanding, hands the
    // window to `body` once, and ends.
    void with_active_window(const std::string& markdown,
                            std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        auto p = file("s.md", markdown);
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            ran = true;
            EditorWindow& w = app.windows.begin()->second;
            app.set_active_window(w.window.id());
            w.redraw_answered();
            body(app, loop, w);
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0);
        EXPECT_TRUE(ran);
    }

    AppEnvironment env;
    Capture out, err;
    stdfs::path dir_;
};

// A scratch HOME whose support folder the run writes, as the application does; HOME and
// XDG_DATA_HOME come back afterwards.
class HomeShellTest : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        keep("HOME");
        keep("XDG_DATA_HOME");
        home_ = dir_ / "home";
        stdfs::create_directories(home_);
        setenv("HOME", home_.c_str(), 1);
        unsetenv("XDG_DATA_HOME");
        env.headless_support_folder = true;
    }
    void TearDown() override {
        for (auto& [name, value] : saved_)
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        ShellTest::TearDown();
    }
    void keep(const std::string& name) {
        const char* value = std::getenv(name.c_str());
        saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
    }

    stdfs::path support() const { return home_ / ".local" / "share" / "morv"; }
    stdfs::path preferences_file() const { return support() / "preferences.conf"; }
    stdfs::path themes() const { return support() / "themes"; }
    // Every tab of every window.
    template <class F>
    static void every_tab(EditorApp& app, F&& look) {
        for (auto& [_, window] : app.windows)
            for (EditorTab& tab : window.tabs)
                look(tab);
    }

    stdfs::path home_;

private:
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

}  // namespace morv::testing
