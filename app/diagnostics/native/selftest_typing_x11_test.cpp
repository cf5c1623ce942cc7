// The Classic Page typing stage in a real window: morv-app under the test's own Xvfb (1920 ×
// 1200) with openbox, a session bus, lavapipe with the validation layer and a temporary HOME.
#include <gtest/gtest.h>

#include <string>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::read_text;

class ClassicTypingX11 : public testing::XSession {
protected:
    ClassicTypingX11() { screen_ = "1920x1200x24"; }
};

TEST_F(ClassicTypingX11, TheStagePassesEveryFunctionalCheck) {
    start_session_bus();
    start_window_manager();
    testing::Child& app = start("selftest", {"env", "LP_NUM_THREADS=4", "MORV_GATE_PROFILE=report", MORV_APP_BINARY,
                                             "--self-test", "--only", "no-headless,m13a"});
    auto status = app.wait(120s);
    ASSERT_TRUE(status) << "the self-test did not end";
    const std::string out = out_of("selftest"), err = err_of("selftest");
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << out << err;
    EXPECT_NE(out.find("M13A Classic Page (A4), 50058 words / "), std::string::npos) << out;
    EXPECT_NE(out.find("plan == paginate_all"), std::string::npos) << out;
    EXPECT_NE(out.find("380356 bytes identical, document clean"), std::string::npos) << out;
    EXPECT_NE(out.find("M13A self-test: 13/13 checks"), std::string::npos) << out;
    EXPECT_EQ(out.find("FAIL:"), std::string::npos) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(read_text(dir_ / "validation.log"), "");
}

}  // namespace
}  // namespace morv
