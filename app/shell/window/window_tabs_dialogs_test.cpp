// The shell's native dialogs on GTK under X11: each test starts its own Xvfb (on a display the
// server picks) and a probe program that shows one dialog transient for its window, then
// answers it with xdotool as a user would. Everything started is stopped by its process id;
// every wait polls with a time limit.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using testing::Clock;
using testing::read_text;

class WindowDialogs : public testing::XSession {
protected:
    WindowDialogs() {
        checked_app_ = false;
        poll_every_ = 50ms;
    }

    void SetUp() override {
        XSession::SetUp();
        stdfs::create_directories(dir_ / "docs");
    }

    // Waits for the dialog and gives it the keyboard: without a window manager nobody else does.
    std::string focus_dialog(const std::string& pattern) {
        std::optional<std::string> id;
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
        std::size_t n = 0;
        for (char c : *found)
            n += c == '\n';
        return n;
    }

    void start_probe(const std::vector<std::string>& args) {
        std::vector<std::string> argv = {MORV_DIALOG_PROBE};
        argv.insert(argv.end(), args.begin(), args.end());
        probe_ = &start("probe", argv);
        ASSERT_GT(probe_->pid(), 0);
    }

    std::string answer() { return read_text(dir_ / "probe.out"); }

    bool answered(Clock::duration limit) {
        return eventually(limit, [&] { return answer().find('\n') != std::string::npos; });
    }

    // The probe's window outlives its dialog, and the probe ends cleanly on SIGTERM.
    void expect_window_stays_and_clean_exit() {
        EXPECT_TRUE(find_window("^Morv — probe\\.md$", true)) << "the probe's window went";
        expect_clean_exit_on_sigterm(*probe_, "the probe", dir_ / "probe.err");
    }

    testing::Child* probe_ = nullptr;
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
    for (int i = 0; i < 8 && !done; ++i) {
        ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
        done = answered(1500ms);
    }
    ASSERT_TRUE(done) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "open: " + file.string() + "\n");
    EXPECT_FALSE(find_window("^Open$", true)) << "the panel is still shown";
    expect_window_stays_and_clean_exit();
}

TEST_F(WindowDialogs, TheAssetsFolderPanelAnswersWithTheFolderTypedIntoItsLocation) {
    auto folder = dir_ / "docs" / "pictures";
    stdfs::create_directories(folder);
    start_probe({"folder", (dir_ / "docs").string()});
    focus_dialog("^Choose an assets folder$");
    ASSERT_TRUE(xdotool({"key", "ctrl+l"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", folder.string()})) << last_tool_error_;
    // The location's completion may take the first Return while it is still loading the folder.
    bool done = false;
    for (int i = 0; i < 8 && !done; ++i) {
        ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
        done = answered(1500ms);
    }
    ASSERT_TRUE(done) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "folder: " + folder.string() + "\n");
    expect_window_stays_and_clean_exit();
}

TEST_F(WindowDialogs, EscapeAnswersTheAssetsFolderPanelWithNothing) {
    start_probe({"folder", (dir_ / "docs").string()});
    focus_dialog("^Choose an assets folder$");
    bool done = false;
    for (int i = 0; i < 4 && !done; ++i) {
        ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
        done = answered(1500ms);
    }
    ASSERT_TRUE(done) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "folder: (cancelled)\n");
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
    ASSERT_TRUE(xdotool({"key", "ctrl+a"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "notes"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    focus_dialog("^“notes\\.md” already exists$");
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
    ASSERT_EQ(visible_probe_windows(), 2u);
    ASSERT_TRUE(xdotool({"key", "ctrl+a"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"type", "--delay", "15", "notes.md"})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
    EXPECT_TRUE(eventually(10s, [&] { return visible_probe_windows() == 3; })) << "no confirmation came";
    EXPECT_EQ(answer(), "");
    // Its Cancel (Escape) leads back to the panel, whose Cancel gives no path.
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    EXPECT_TRUE(eventually(10s, [&] { return visible_probe_windows() == 2; }));
    ASSERT_TRUE(xdotool({"windowfocus", "--sync", panel})) << last_tool_error_;
    ASSERT_TRUE(xdotool({"key", "Escape"})) << last_tool_error_;
    ASSERT_TRUE(answered(10s)) << read_text(dir_ / "probe.err");
    EXPECT_EQ(answer(), "save: (cancelled)\n");
    EXPECT_EQ(read_text(dir_ / "docs" / "notes.md"), "keep me\n");
    expect_window_stays_and_clean_exit();
}

}  // namespace
}  // namespace morv
