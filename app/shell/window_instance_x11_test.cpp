// The single running instance under X11: each test starts its own Xvfb and, where it needs
// one, its own session bus (the daemon dbus-run-session runs) and openbox, then runs morv-app
// twice. A second launch hands its document, or a plain reopen, to the first and ends.
#include "testing/x_session.hpp"

namespace morv {
namespace {

using testing::Child;
using namespace std::chrono_literals;

// Tests take their steps in order: the session bus first, if wanted, then the first process with
// its window up, then the later launch. A second process started earlier could race the first for
// the role of primary.
class WindowInstance : public testing::XSession {
protected:
    WindowInstance() { checked_app_ = false; }

    std::string doc(const std::string& name, const std::string& text) {
        auto path = dir_ / name;
        // The stream is closed before the path is returned, so a process given this path finds the
        // whole text.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }

    // The first morv-app, on a document, with its window up.
    Child& start_first(const std::string& name) {
        Child& first = start("first", {MORV_APP_BINARY, doc(name, "# First\n")});
        auto window = wait_for_window("Morv — " + name);
        // A function that returns a value cannot use ASSERT_, so a missing window is recorded here
        // and first_window_ is left empty for the caller to check.
        EXPECT_TRUE(window) << "no window for " << name << ": " << err_of("first");
        first_window_ = window.value_or("");
        return first;
    }

    // A later launch that must hand over and end with status 0 within 15 s.
    void second_hands_over(const std::vector<std::string>& args) {
        // Waits for the second process to end before returning. A window that a test finds
        // afterwards therefore belongs to a process that is still running.
        std::vector<std::string> argv{MORV_APP_BINARY};
        argv.insert(argv.end(), args.begin(), args.end());
        Child& second = start("second", argv);
        auto status = second.wait(15s);
        ASSERT_TRUE(status) << "the second morv-app did not end: " << err_of("second");
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 0) << err_of("second");
    }

    // The window manager sets this state on a minimised window, so the test needs one running. If
    // xprop gives no result, the window counts as not hidden.
    bool hidden(const std::string& window) {
        auto state = tool({"xprop", "-id", window, "_NET_WM_STATE"});
        return state && state->find("_NET_WM_STATE_HIDDEN") != std::string::npos;
    }

    std::string first_window_;
};

TEST_F(WindowInstance, ASecondLaunchHandsItsDocumentToTheFirst) {
    start_session_bus();
    Child& first = start_first("a.md");
    second_hands_over({doc("b.md", "# B\n")});
    EXPECT_TRUE(wait_for_window("Morv — b.md")) << "the first process opened b.md: " << err_of("first");
    // The new window has to come from the first process, so the second is expected to print
    // nothing on standard output.
    EXPECT_EQ(out_of("second"), "") << "the second process opened no window";
    EXPECT_TRUE(first.running());
    EXPECT_EQ(err_of("first").find("runs alone"), std::string::npos) << err_of("first");
}

TEST_F(WindowInstance, ALaunchNamingSeveralFilesHandsOverTheFirstAndSaysHowManyWereLeft) {
    start_session_bus();
    start_first("a.md");
    const std::string c = doc("c.md", "# C\n"), d = doc("d.md", "# D\n"), e = doc("e.md", "# E\n");
    // Three names are given: c.md is handed over and the message counts the other two, hence "2
    // more ignored".
    second_hands_over({c, d, e});
    EXPECT_EQ(err_of("second"),
              fmt::format("morv: opening {}; Morv edits one document per window (2 more ignored)\n", c));
    EXPECT_TRUE(wait_for_window("Morv — c.md"));
    // The absence of a window cannot be waited for, so a wrongly opened one gets a second to show
    // up before the checks.
    std::this_thread::sleep_for(1s);
    EXPECT_TRUE(windows_named("Morv — d.md").empty());
    EXPECT_TRUE(windows_named("Morv — e.md").empty());
}

TEST_F(WindowInstance, ALaunchWithoutADocumentRestoresTheMinimisedWindow) {
    start_session_bus();
    start_window_manager();
    start_first("a.md");
    ASSERT_FALSE(first_window_.empty());
    ASSERT_TRUE(tool({"xdotool", "windowminimize", first_window_})) << last_tool_error_;
    // The hidden state has to be seen before the second launch. Without this wait the later
    // `!hidden` check could succeed before the window was minimised at all, and would prove
    // nothing.
    ASSERT_TRUE(eventually(10s, [&] { return hidden(first_window_); })) << "the window manager did not iconify it";
    second_hands_over({});
    EXPECT_TRUE(eventually(10s, [&] { return !hidden(first_window_); })) << "the window is still hidden";
    EXPECT_EQ(windows_named("Morv — Untitled").size(), 0u) << "a window existed: no new document";
}

TEST_F(WindowInstance, ALaunchWithoutADocumentAndNoWindowMinimisedDoesNothingVisible) {
    start_session_bus();
    start_first("a.md");
    second_hands_over({});
    // Leaves time for an unwanted second window to appear; the count of exactly one also shows
    // that a.md was neither closed nor opened twice.
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(windows_named("Morv — a.md").size(), 1u);
    EXPECT_TRUE(windows_named("Morv — Untitled").empty());
}

TEST_F(WindowInstance, WithoutASessionBusEachProcessRunsAloneAndSaysSoOnce) {
    // No bus address and none in the runtime folder: there is no session bus to find.
    Child& first = start_first("a.md");
    // Uses start() and not second_hands_over(), because without a bus this process has to keep
    // running with a window of its own.
    Child& second = start("second", {MORV_APP_BINARY, doc("b.md", "# B\n")});
    EXPECT_TRUE(wait_for_window("Morv — b.md")) << err_of("second");
    EXPECT_TRUE(first.running());
    EXPECT_TRUE(second.running()) << "the second process runs on its own";
    for (const char* name : {"first", "second"}) {
        const std::string err = err_of(name);
        auto at = err.find("morv: no single running instance (");
        EXPECT_NE(at, std::string::npos) << name << ": " << err;
        // The search resumes one character after the first match, so a hit here would be a
        // repeated message.
        EXPECT_EQ(err.find("morv: no single running instance (", at + 1), std::string::npos) << "said once";
        EXPECT_NE(err.find("); this process runs alone\n"), std::string::npos) << err;
    }
}

TEST_F(WindowInstance, ABusThatGoesAwayLeavesThePrimaryRunningAlone) {
    start_session_bus();
    Child& first = start_first("a.md");
    stop_session_bus();
    // The message shows that the first process has noticed the loss of the bus. Only then does a
    // further second of survival say something about how it copes.
    ASSERT_TRUE(eventually(10s, [&] { return err_of("first").find("session bus went away") != std::string::npos; }))
        << err_of("first");
    std::this_thread::sleep_for(1s);
    ASSERT_TRUE(first.running()) << "the process went with the bus: " << err_of("first");
    EXPECT_EQ(windows_named("Morv — a.md").size(), 1u);
    // The output is read after the process has ended, so a message repeated during shutdown would
    // be counted too.
    ASSERT_NO_FATAL_FAILURE(expect_clean_exit_on_sigterm(first, "the first morv-app", dir_ / "first.err"));
    const std::string err = err_of("first");
    // The first and the last occurrence are at the same position only if there is just one; the
    // wait above has already shown that there is at least one.
    EXPECT_EQ(err.find("session bus went away"), err.rfind("session bus went away")) << "said once";
}

}  // namespace
}  // namespace morv
