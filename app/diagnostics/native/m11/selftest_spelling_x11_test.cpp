// The m11 stage in a real window: morv-app under the test's own Xvfb with openbox, a session bus,
// lavapipe with the validation layer, Debian's en_US Hunspell dictionary and a temporary HOME
// and XDG_CONFIG_HOME (so the personal word list is the test's own) runs the full stage: every
// smoke check passes (the prose underlines exactly reciept and seperate, none in the other
// blocks, one underline with the caret on or at either edge of reciept, none submitted when the
// caret moves away, the right-click and Control-click scenarios, both saves byte for byte),
// the typing report prints its lines, the run exits 0 and HOME is left as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;

class SpellingStageX11 : public testing::XSession {
protected:
    // Every file left under HOME but the window manager's log and Enchant's personal lists,
    // which must hold nothing: the stage learns no word.
    std::vector<std::string> files_in_home() const {
        std::vector<std::string> files;
        for (const auto& entry : stdfs::recursive_directory_iterator(dir_ / "home")) {
            const stdfs::path folder = entry.path().parent_path().filename();
            if (entry.is_directory() || folder == "openbox")
                continue;
            if (folder == "enchant" && stdfs::file_size(entry.path()) == 0)
                continue;
            files.push_back(entry.path().string());
        }
        return files;
    }
    static bool has(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }
};

TEST_F(SpellingStageX11, TheFullStagePassesInARealWindow) {
    start_session_bus();
    start_window_manager();
    testing::Child& app = start("selftest", {"env", "LP_NUM_THREADS=4", "MORV_GATE_PROFILE=report", MORV_APP_BINARY,
                                             "--self-test", "--only", "no-headless,m11"});
    auto status = app.wait(400s);
    ASSERT_TRUE(status) << "the self-test did not end";
    const std::string out = out_of("selftest"), err = err_of("selftest");
    ASSERT_TRUE(WIFEXITED(*status));
    EXPECT_EQ(WEXITSTATUS(*status), 0) << out << err;

    // Every check of the smoke passed, and the report ends with their summary.
    std::smatch summary;
    ASSERT_TRUE(std::regex_search(out, summary, std::regex("M11 spelling smoke: ([0-9]+)/([0-9]+) checks \\(")))
        << out;
    EXPECT_EQ(summary[1], summary[2]) << out;
    EXPECT_GE(std::stoi(summary[2]), 29) << "every check of the smoke ran";
    EXPECT_TRUE(has(out, "Zero-Git-Diff after OFF/ON) \u2014 PASS\n")) << out;
    EXPECT_FALSE(has(out, "  FAIL: ")) << out;

    // The words typed just before a right-click: the misspelled one offers "writing", the
    // correct one opens nothing.
    EXPECT_TRUE(std::regex_search(out, std::regex("M11 right-click on just-typed writting: [0-9.]+ ms \\(\\[[^\\n]*"
                                                  "\"writing\"[^\\n]*\\]\\), single-word check [0-9.]+ ms\n")))
        << out;
    EXPECT_TRUE(std::regex_search(
        out, std::regex("M11 right-click on just-typed writing: [0-9.]+ ms \\(no popover\\), single-word check")))
        << out;

    // The typing report of the full run, in its order.
    const std::vector<std::string> lines = {
        "M11 native submission (Enchant async request):\n  full bridge entry: cold ",
        "  raw selector: cold ",
        "  bridge timing (200 minimum steady samples, full steady entry targets \u2264 150 / \u2264 250 \u00b5s) \u2014 ",
        "M11 key at idle-deadline submission: key\u2192present p95 ",
        "M11 A/B typing, 3 OFF\u2192ON pairs, 50k words, 96 keys in bursts of 12 with 760 ms idle pauses (",
        "  pair 1 OFF: ", "  pair 1 ON: ", "  pair 1 delta ON\u2212OFF: ", "  pair 3 ON: ",
        "  median delta ON\u2212OFF: editLayout ",
        "  paired gate (0 drops, every ON < 2 / < 4 ms with live underlines, raw median editLayout delta \u2264 +0.05 "
        "ms) \u2014 ",
    };
    std::size_t at = 0;
    for (const std::string& line : lines) {
        const std::size_t found = out.find(line, at);
        EXPECT_NE(found, std::string::npos) << line << "\n---\n" << out;
        if (found != std::string::npos)
            at = found;
    }
    // 200 forced submissions and more: the bridge line counts them.
    std::smatch bridge;
    ASSERT_TRUE(std::regex_search(out, bridge, std::regex("full bridge entry: cold [0-9.]+ \u00b5s; steady p95 [0-9.]+ "
                                                          "\u00b5s / p99 [0-9.]+ \u00b5s over ([0-9]+) requests")))
        << out;
    EXPECT_GE(std::stoi(bridge[1]), 200);
    // ON passes typed over live underlines; every pass presented all of its keys.
    EXPECT_FALSE(has(out, "0 keys typed with live underlines \u2014 FAIL")) << out;
    const std::regex presented("([0-9]+)/96 presented");
    std::size_t passes = 0;
    for (auto it = std::sregex_iterator(out.begin(), out.end(), presented); it != std::sregex_iterator(); ++it, ++passes)
        EXPECT_EQ((*it)[1], "96") << it->str();
    EXPECT_EQ(passes, 6u);
    EXPECT_TRUE(has(out, "Self-test (only no-headless,m11) PASS (")) << out;
    EXPECT_EQ(err, "");
    EXPECT_EQ(files_in_home(), std::vector<std::string>{});
    EXPECT_EQ(read_text(dir_ / "validation.log"), "");
}

}  // namespace
}  // namespace morv
