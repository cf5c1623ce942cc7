// The native stages in real windows: morv-app under the test's own Xvfb (1920 × 1200) with
// openbox, a session bus, lavapipe with the validation layer and a temporary HOME runs m7, m9,
// m17 and m20, prints their lines, exits 0 and leaves HOME empty. A screenshot of the m9 window
// is kept for a person to look at.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;

class NativeSelfTestX11 : public testing::XSession {
protected:
    NativeSelfTestX11() { screen_ = "1920x1200x24"; }

    // Every file left under HOME, if any, but the window manager's log.
    std::vector<std::string> files_in_home() const {
        std::vector<std::string> files;
        for (const auto& entry : stdfs::recursive_directory_iterator(dir_ / "home"))
            if (!entry.is_directory() && entry.path().parent_path().filename() != "openbox")
                files.push_back(entry.path().string());
        return files;
    }
};

TEST_F(NativeSelfTestX11, TheNativeStagesPassInRealWindows) {
    start_session_bus();
    start_window_manager();
    // A fixed lavapipe thread count, so that runs compare.
    testing::Child& app = start("selftest", {"env", "LP_NUM_THREADS=4", "MORV_GATE_PROFILE=report", MORV_APP_BINARY,
                                             "--self-test", "--only", "no-headless,m7,m9,m17,m20"});
    // m9 runs for a few seconds after m7's median line: its window is photographed meanwhile.
    if (eventually(60s, [&] { return out_of("selftest").find("M7 second window: ") != std::string::npos; })) {
        std::this_thread::sleep_for(1500ms);
        (void)tool({"import", "-window", "root", (dir_ / "m9.png").string()}, 20s);
        const stdfs::path kept = stdfs::path(MORV_APP_BINARY).parent_path() / "native_captures";
        std::error_code ec;
        stdfs::create_directories(kept, ec);
        stdfs::copy_file(dir_ / "m9.png", kept / "m9.png", stdfs::copy_options::overwrite_existing, ec);
    }
    auto status = app.wait(120s);
    ASSERT_TRUE(status) << "the self-test did not end";
    const std::string out = out_of("selftest"), err = err_of("selftest");
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << out << err;
    for (int i = 1; i <= 5; ++i)
        EXPECT_NE(out.find(fmt::format("M7 second window trial {}/5: create ", i)), std::string::npos) << out;
    EXPECT_NE(out.find("M7 second window: create median "), std::string::npos) << out;
    EXPECT_NE(out.find("M9 50k words + 40 mixed images: 40/40 decoded, header\u2192ready zero height shift, "),
              std::string::npos)
        << out;
    EXPECT_NE(out.find(", 0 drops ("), std::string::npos) << out;
    EXPECT_NE(out.find("M17 native: presented loopback fixture image \u2014 PASS\n"), std::string::npos) << out;
    EXPECT_NE(out.find("M20 native: 5 tabs in 1 window"), std::string::npos) << out;
    EXPECT_NE(out.find("SeparateWindows restore/re-save, 0 drops \u2014 PASS\n"), std::string::npos) << out;
    EXPECT_NE(out.find("Self-test (only no-headless,m7,m9,m17,m20) PASS ("), std::string::npos) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(files_in_home(), std::vector<std::string>{});
    EXPECT_EQ(read_text(dir_ / "validation.log"), "");
}

}  // namespace
}  // namespace morv
