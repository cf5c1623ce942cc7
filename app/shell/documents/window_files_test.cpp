// Opening the command-line document under X11: each test starts its own Xvfb and runs the built
// morv-app on files in its own folder, with lavapipe as the only Vulkan driver. A document that
// cannot be opened ends the program with the reason; a FIFO is refused without waiting for a
// writer; a missing file opens as a window bound to its name.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "testing/x_session.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;
using testing::read_text;

class WindowFiles : public testing::XSession {
protected:
    WindowFiles() { checked_app_ = false; }

    // Runs morv-app on `document` and expects it to end within 10 s with status 1 and `message`.
    void expect_refused(const stdfs::path& document, const std::string& reason) {
        ASSERT_TRUE(app_.start({MORV_APP_BINARY, document.string()}, environment(), dir_ / "app.out", dir_ / "app.err"));
        auto status = app_.wait(10s);
        ASSERT_TRUE(status) << "morv-app did not end: " << read_text(dir_ / "app.err");
        ASSERT_TRUE(WIFEXITED(*status));
        EXPECT_EQ(WEXITSTATUS(*status), 1);
        // Without a session bus the process also says once that it runs alone.
        std::string err = read_text(dir_ / "app.err");
        const std::string alone = "morv: no single running instance (";
        if (err.rfind(alone, 0) == 0)
            err.erase(0, err.find('\n') + 1);
        EXPECT_EQ(err, fmt::format("morv: Could not open {}: {}\n", document.string(), reason));
    }
};

TEST_F(WindowFiles, TheCommandLineDocumentNamesItsWindow) {
    std::ofstream(dir_ / "a.md") << "# A\n\nText.\n";
    ASSERT_TRUE(app_.start({MORV_APP_BINARY, (dir_ / "a.md").string()}, environment(), dir_ / "app.out",
                           dir_ / "app.err"));
    EXPECT_TRUE(wait_for_window("Morv — a.md", 30s)) << read_text(dir_ / "app.err");
}

TEST_F(WindowFiles, TheCommandLineDocumentJoinsTheRecentListOnceItsFirstFrameIsShown) {
    // The list's durable write waits for the disk, so it comes after the first frame, not never.
    std::ofstream(dir_ / "a.md") << "# A\n\nText.\n";
    ASSERT_TRUE(app_.start({MORV_APP_BINARY, (dir_ / "a.md").string()}, environment(), dir_ / "app.out",
                           dir_ / "app.err"));
    ASSERT_TRUE(wait_for_window("Morv — a.md", 30s)) << read_text(dir_ / "app.err");
    const stdfs::path recent = dir_ / "home" / ".local" / "share" / "morv" / "recent.conf";
    // The list keeps each path's bytes in hexadecimal.
    const std::string document = stdfs::canonical(dir_ / "a.md").native();
    std::string entry;
    for (unsigned char c : document)
        entry += fmt::format("{:02x}", c);
    entry += "\n";
    const auto deadline = std::chrono::steady_clock::now() + 20s;
    while (read_text(recent).find(entry) == std::string::npos && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_NE(read_text(recent).find(entry), std::string::npos) << read_text(recent);
}

TEST_F(WindowFiles, AFolderIsNotARegularFile) {
    stdfs::create_directories(dir_ / "dir");
    expect_refused(dir_ / "dir", "not a regular file");
}

TEST_F(WindowFiles, InvalidUtf8IsRefused) {
    std::ofstream(dir_ / "bad.md", std::ios::binary) << "abc\xff\n";
    expect_refused(dir_ / "bad.md", "file is not valid UTF-8");
    EXPECT_EQ(read_text(dir_ / "bad.md"), "abc\xff\n");
}

TEST_F(WindowFiles, AFifoIsRefusedWithoutWaitingForAWriter) {
    ASSERT_EQ(mkfifo((dir_ / "pipe.md").c_str(), 0644), 0);
    expect_refused(dir_ / "pipe.md", "not a regular file");
}

TEST_F(WindowFiles, AMissingDocumentOpensAWindowBoundToItsName) {
    ASSERT_TRUE(app_.start({MORV_APP_BINARY, (dir_ / "missing.md").string()}, environment(), dir_ / "app.out",
                           dir_ / "app.err"));
    EXPECT_TRUE(wait_for_window("Morv — missing.md", 30s)) << read_text(dir_ / "app.err");
    EXPECT_FALSE(stdfs::exists(dir_ / "missing.md"));
}

}  // namespace
}  // namespace morv
