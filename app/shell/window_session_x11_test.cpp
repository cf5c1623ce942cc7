// Hot Exit in real windows: morv-app under the test's own Xvfb with its own HOME; Ctrl+Q quits
// without a question and the next launch brings the tabs and the unsaved text back, and a kill
// after the staging deadline loses nothing.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "app/session/session.hpp"
#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::Child;
using testing::read_text;
using testing::XSession;

class WindowSession : public XSession {
protected:
    stdfs::path support() const { return dir_ / "home" / ".local" / "share" / "morv"; }
    stdfs::path session() const { return support() / "session"; }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    void focus() { ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_; }
    // Ctrl+Q: the editor ends by itself with status 0, asking nothing (a question would hold it).
    void quit() {
        xdo({"key", "ctrl+q"});
        auto status = app_.wait(15s);
        ASSERT_TRUE(status) << "morv-app still runs: a question? " << read_text(dir_ / "app.err");
        ASSERT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_text(dir_ / "app.err");
    }
    // The texts of every buffer file of the session.
    std::vector<std::string> buffers() const {
        std::vector<std::string> texts;
        std::error_code ec;
        for (const auto& entry : stdfs::directory_iterator(session() / "buffers", ec))
            texts.push_back(read_text(entry.path()));
        return texts;
    }
    bool some_buffer_is(const std::string& text) const {
        for (const std::string& held : buffers())
            if (held == text)
                return true;
        return false;
    }
    std::string describe() const {
        std::string out = read_text(session() / "session.conf") + "buffers:\n";
        for (const std::string& text : buffers())
            out += "[" + text + "]\n";
        return out + "the editor said: " + read_text(dir_ / "app.err");
    }
};

// Three documents in tabs and an untitled one with typed text: Ctrl+Q, then the next launch has
// the same window and tabs and the text where the caret was left; a clean tab whose file was
// deleted in between is named on standard error and left out.
TEST_F(WindowSession, CtrlQKeepsTheTabsAndTheNextLaunchRestoresThem) {
    stdfs::create_directories(support());
    std::ofstream(support() / "preferences.conf") << "window_behavior = tabs_in_one_window\n";
    const stdfs::path a = dir_ / "a.md", b = dir_ / "b.md", c = dir_ / "c.md";
    std::ofstream(a) << "Alpha\n";
    std::ofstream(b) << "Beta\n";
    std::ofstream(c) << "Gamma\n";
    start_session_bus();
    start_app({a.string()}, "Morv — a.md");
    for (const stdfs::path& more : {b, c}) {
        Child& handover = start("handover", {MORV_APP_BINARY, more.string()});
        auto status = handover.wait(15s);
        ASSERT_TRUE(status && WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << read_text(dir_ / "handover.err");
        const std::string title = "Morv — " + more.filename().string();
        ASSERT_TRUE(eventually(10s, [&] { return find_window(title).has_value(); })) << read_text(dir_ / "app.err");
    }
    focus();
    xdo({"key", "ctrl+t"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled").has_value(); }));
    xdo({"type", "--delay", "60", "unsaved words"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled ●").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(stdfs::is_regular_file(session() / "session.conf"));
    EXPECT_TRUE(some_buffer_is("unsaved words\n")) << describe();

    stdfs::remove(c);
    start_app({}, "Morv — Untitled ●");
    EXPECT_NE(read_text(dir_ / "app.err").find("morv: could not reopen " + c.string() + ": "), std::string::npos)
        << read_text(dir_ / "app.err");
    focus();
    // The caret is back at the end of the restored text.
    xdo({"type", "--delay", "60", " more"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled ●").has_value(); }));
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(some_buffer_is("unsaved words more\n")) << describe();
    auto manifest = parse_session_manifest(read_text(session() / "session.conf"));
    ASSERT_TRUE(manifest) << describe();
    ASSERT_EQ(manifest->windows.size(), 1u);
    std::vector<std::string> names;
    for (const SessionTab& tab : manifest->windows[0].tabs)
        names.push_back(tab.path ? tab.path->filename().string() : "untitled");
    EXPECT_EQ(names, (std::vector<std::string>{"a.md", "b.md", "untitled"})) << "c.md was left out";
}

// Killed 3 s after the typing stopped, past the 2 s staging deadline: the next launch has it all.
TEST_F(WindowSession, AKillThreeSecondsAfterTypingLosesNothing) {
    start_app({}, "Morv — Untitled");
    focus();
    xdo({"type", "--delay", "60", "survives a kill"});
    ASSERT_TRUE(eventually(10s, [&] { return find_window("Morv — Untitled ●").has_value(); }));
    std::this_thread::sleep_for(3s);
    // The staging needs no quit; on a loaded machine the last keys may reach the editor late, so
    // the kill waits until it is on disk.
    EXPECT_TRUE(eventually(10s, [&] { return some_buffer_is("survives a kill\n"); })) << describe();
    app_.signal(SIGKILL);
    auto status = app_.wait(15s);
    ASSERT_TRUE(status && WIFSIGNALED(*status));

    start_app({}, "Morv — Untitled ●");
    focus();
    xdo({"type", "--delay", "60", "!"});
    ASSERT_NO_FATAL_FAILURE(quit());
    EXPECT_TRUE(some_buffer_is("survives a kill!\n")) << describe();
}

// The first launch in a HOME without a support folder makes it while the window system starts:
// the session is claimed in it before the first window and stages what is typed.
TEST_F(WindowSession, TheFirstLaunchMakesTheSupportFolderAndClaimsTheSessionInIt) {
    ASSERT_FALSE(stdfs::exists(support()));
    start_app({}, "Morv — Untitled");
    EXPECT_TRUE(stdfs::is_directory(support()));
    EXPECT_TRUE(stdfs::is_regular_file(support() / "session.lock"));
    EXPECT_EQ(read_text(dir_ / "app.err").find("Hot Exit is off"), std::string::npos) << read_text(dir_ / "app.err");
    focus();
    xdo({"type", "--delay", "60", "first words"});
    EXPECT_TRUE(eventually(15s, [&] { return some_buffer_is("first words\n"); })) << describe();
    ASSERT_NO_FATAL_FAILURE(quit());
}

}  // namespace
}  // namespace morv
