// The tool runner against fake tools: one that hangs, one that complains on standard error, one
// that is missing and one that floods its output.
#include "app/diagnostics/exports/export_testing.hpp"
#include "app/diagnostics/exports/tool_run.hpp"

#include <signal.h>
#include <sys/stat.h>

#include <cerrno>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/diagnostics/stage_support.hpp"

namespace morv::diagnostics {
namespace {

namespace stdfs = std::filesystem;
using testing::fake_tool;



// Gone or a zombie: an orphan killed with its group waits for whoever adopted it to reap it.
bool running(pid_t pid) {
    for (int tries = 0; tries < 200; ++tries) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        if (!std::getline(stat, line))
            return false;
        const auto close = line.rfind(')');
        if (close == std::string::npos || close + 2 >= line.size() || line[close + 2] == 'Z')
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
}

TEST(Runner, HangingToolIsKilledAtTheTimeOutWithNothingLeftBehind) {
    auto folder = TempFolder::create();
    ASSERT_TRUE(folder);
    const stdfs::path pids = folder->path() / "pids";
    // A grandchild in the background as well: the whole group must go.
    const auto tool = fake_tool(folder->path(), "hang",
                                "/bin/sleep 30 &\necho $! > " + pids.string() + "\necho $$ >> " + pids.string() +
                                    "\nexec /bin/sleep 30");
    const auto started = std::chrono::steady_clock::now();
    auto run = run_tool(tool, {}, ToolLimits{std::chrono::milliseconds(400)});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text, tool.string() + " did not finish within 0.4 s and was stopped");
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
    std::ifstream in(pids);
    pid_t pid = 0;
    int seen = 0;
    while (in >> pid) {
        ++seen;
        EXPECT_FALSE(running(pid)) << pid;
    }
    EXPECT_EQ(seen, 2);
}

TEST(Runner, AnythingOnStandardErrorMakesARunUnclean) {
    auto folder = TempFolder::create();
    ASSERT_TRUE(folder);
    const auto tool = fake_tool(folder->path(), "noisy", "echo result\necho 'warning: odd input' >&2\nexit 0");
    auto run = run_tool(tool, {});
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->out, "result\n");
    EXPECT_EQ(run->err, "warning: odd input\n");
    EXPECT_FALSE(tool_clean(*run));

    const auto quiet = fake_tool(folder->path(), "quiet", "echo \"$1|$2\"");
    // Arguments arrive as they are, never through a shell of ours.
    const std::vector<std::string> arguments = {"a b; rm -rf /", "$(x)"};
    auto clean = run_tool(quiet, arguments);
    ASSERT_TRUE(clean) << clean.error().text;
    EXPECT_TRUE(tool_clean(*clean));
    EXPECT_EQ(clean->out, "a b; rm -rf /|$(x)\n");

    const auto failing = fake_tool(folder->path(), "failing", "exit 3");
    auto failed = run_tool(failing, {});
    ASSERT_TRUE(failed);
    EXPECT_EQ(failed->status, 3);
    EXPECT_FALSE(tool_clean(*failed));
}

TEST(Runner, MissingToolGivesTheSystemsText) {
    auto run = run_tool("/nonexistent/morv-tool", {});
    ASSERT_FALSE(run);
    EXPECT_EQ(run.error().text, "/nonexistent/morv-tool: No such file or directory");
    auto relative = run_tool("unzip", {});
    ASSERT_FALSE(relative);
    EXPECT_NE(relative.error().text.find("not absolute"), std::string::npos) << relative.error().text;
}

TEST(Runner, FloodingToolIsCutAtTheCap) {
    auto folder = TempFolder::create();
    ASSERT_TRUE(folder);
    const auto tool = fake_tool(folder->path(), "flood",
                                "/usr/bin/head -c 3000000 /dev/zero\n/usr/bin/head -c 3000000 /dev/zero >&2");
    ToolLimits limits;
    limits.output_cap = 1u << 20;
    auto run = run_tool(tool, {}, limits);
    ASSERT_TRUE(run) << run.error().text;
    EXPECT_EQ(run->status, 0);
    EXPECT_EQ(run->out.size(), limits.output_cap);
    EXPECT_TRUE(run->out_cut);
    EXPECT_EQ(run->err.size(), limits.output_cap);
    EXPECT_TRUE(run->err_cut);
}

TEST(Runner, ToolPathsAreAbsolute) {
    const ToolPaths& paths = tool_paths();
    for (const stdfs::path& p : {paths.unzip, paths.xmllint, paths.pandoc, paths.pngcheck, paths.qpdf, paths.pdfinfo,
                                 paths.pdffonts, paths.pdftotext, paths.pdfimages, paths.mutool})
        EXPECT_TRUE(p.is_absolute()) << p;
}

}  // namespace
}  // namespace morv::diagnostics
