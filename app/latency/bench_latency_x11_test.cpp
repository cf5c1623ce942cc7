// `morv-app --bench` in a real window under Xvfb: about a minute of bursts, the 15 rows, the gate
// lines, exit 0 with no dropped key, and nothing written to the home folder.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <regex>
#include <sstream>

#include "testing/x_session.hpp"

namespace morv::testing {
namespace {

class BenchLatencyX11 : public XSession {
protected:
    BenchLatencyX11() {
        screen_ = "1920x1200x24";
        checked_app_ = false;  // the validation layer would be measured with the frames
    }
};

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

TEST_F(BenchLatencyX11, ReportsFifteenCasesWithoutDrops) {
    start_session_bus();
    ASSERT_FALSE(HasFatalFailure());
    auto env = environment();
    env.push_back("MORV_GATE_PROFILE=report");
    env.push_back("LP_NUM_THREADS=2");
    // Mesa keeps its shader cache under HOME; the driver's files are not the benchmark's.
    env.push_back("MESA_SHADER_CACHE_DISABLE=true");
    Child app;
    ASSERT_TRUE(app.start({MORV_APP_BINARY, "--bench"}, env, dir_ / "bench.out", dir_ / "bench.err"));
    auto status = app.wait(std::chrono::minutes(5));
    const std::string out = read_text(dir_ / "bench.out"), err = read_text(dir_ / "bench.err");
    ASSERT_TRUE(status) << "the benchmark did not end: " << out << err;
    EXPECT_TRUE(WIFEXITED(*status) && WEXITSTATUS(*status) == 0) << out << err;

    const std::vector<std::string> lines = lines_of(out);
    ASSERT_GE(lines.size(), 21u) << out;
    EXPECT_TRUE(std::regex_match(lines[0], std::regex("Fixture: 50058 words, 1160 blocks, canonical SHA-256 [0-9a-f]{64}")))
        << lines[0];
    EXPECT_TRUE(lines[1].starts_with("Gate profile: report (timing gates report only)")) << lines[1];
    EXPECT_TRUE(std::regex_match(lines[2], std::regex("(Fifo|Immediate|Mailbox|FifoRelaxed), latency=[0-9]+; "
                                                      "milliseconds; key\u2192present ends at present\\(\\) return "
                                                      "\\(not scanout\\)")))
        << lines[2];
    EXPECT_TRUE(lines[3].starts_with("Fixture / position Burst")) << lines[3];
    std::size_t rows = 0;
    for (std::size_t i = 4; i < lines.size() && !lines[i].starts_with("Gates: "); ++i) {
        EXPECT_FALSE(lines[i].starts_with("  ")) << "a drops line: " << lines[i];
        EXPECT_TRUE(lines[i].ends_with("  PASS")) << lines[i];
        ++rows;
    }
    EXPECT_EQ(rows, 15u) << out;
    EXPECT_TRUE(lines[lines.size() - 2].starts_with("Gates: editLayout p95")) << out;
    EXPECT_EQ(lines.back(), "GPU latency gate: PASS");
    EXPECT_TRUE(stdfs::is_empty(dir_ / "home")) << "the benchmark wrote into HOME";
}

}  // namespace
}  // namespace morv::testing
