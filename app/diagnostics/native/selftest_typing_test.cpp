// The Classic Page typing stage (m13a) on the headless back end through the program's entry,
// and its report and gates.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/stage_m13a.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

class ClassicTyping : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // Set after the base fixture's own set-up and overwriting an inherited value. Under the
        // report profile slow timings do not fail the stage, so a busy machine cannot turn the
        // exit status; drops, missing samples and failed checks still do.
        setenv("MORV_GATE_PROFILE", "report", 1);
    }
};

TEST_F(ClassicTyping, TheStageWalksTypesAndSettlesToTheFullPagination) {
    std::vector<std::string> args = {"--self-test", "--only", "no-headless,m13a"};
    EXPECT_EQ(app_main(args, env, diagnostics::developer_modes()), 0) << out.text() << err.text();
    const std::string text = out.text();
    // Matched only up to the slash: the page count is left open here, and the stage's own check
    // holds it to at least 150.
    EXPECT_TRUE(contains(text, "M13A Classic Page (A4), 50058 words / ")) << text;
    EXPECT_TRUE(contains(text, ", 96 keys on page 1 (")) << text;
    EXPECT_TRUE(contains(text, "drops 0,")) << text;
    EXPECT_TRUE(contains(text, "plan == paginate_all")) << text;
    // Thirteen is seven byte checks, one per switch, then three before typing starts (cold plan,
    // A4 with page numbers, caret on page 1) and three after settling (exact, enough pages, equal
    // to a full pagination). A check added to the stage changes this number.
    EXPECT_TRUE(contains(text, "M13A self-test: 13/13 checks, typing within budget \u2014 PASS")) << text;
    // The colon matters: it marks the line of a single failed check, while the closing verdict
    // prints FAIL without one.
    EXPECT_FALSE(contains(text, "FAIL:")) << text;
}

TEST(ClassicTypingParts, KeysWalkAndPageCounts) {
    // The text has 20 characters, so key 19 is its closing space, key 20 starts again at "p" and
    // key 25 is character 5, the "o" of "one".
    EXPECT_EQ(diagnostics::classic_key_text(0), "p");
    EXPECT_EQ(diagnostics::classic_key_text(19), " ");
    EXPECT_EQ(diagnostics::classic_key_text(20), "p");
    EXPECT_EQ(diagnostics::classic_key_text(25), "o");
    const std::vector<std::string_view> walk = {"Layout(Classic)", "Layout(Responsive)", "Layout(Classic)",
                                                "Paper(Letter)",   "PageNumbers",        "PageNumbers",
                                                "Paper(A4)"};
    for (std::size_t i = 0; i < walk.size(); ++i)
        EXPECT_EQ(diagnostics::classic_switch_name(i), walk[i]);
    EXPECT_EQ(diagnostics::classic_phase_name({diagnostics::ClassicSwitch{3}}), "Switch(3)");
    EXPECT_EQ(diagnostics::classic_phase_name({diagnostics::ClassicSettle{}}), "Settle");
    // 150 exact pages pass; 149, or a count the exact part does not reach, fail.
    EXPECT_TRUE(diagnostics::classic_pages_enough(150, 150));
    EXPECT_FALSE(diagnostics::classic_pages_enough(149, 149));
    EXPECT_FALSE(diagnostics::classic_pages_enough(169, 168));
}

TEST(ClassicTypingParts, TheReportNamesFailuresAndBudgets) {
    const Document document = parse_markdown("# A\n\nSome words here.\n");
    auto run = diagnostics::new_classic_run(document, window::Clock::now());
    // The heading counts too: "A", "Some", "words" and "here." make four.
    EXPECT_EQ(run.words, 4u);
    EXPECT_EQ(run.source_markdown, "# A\n\nSome words here.\n");
    // The report wants exactly this many samples of both kinds, so a shorter list would fail
    // whatever its times. 0.5 ms and 1.5 ms lie below the limits of 2 ms and 4 ms.
    for (std::size_t k = 0; k < diagnostics::CLASSIC_KEYS; ++k) {
        run.edit_times.push_back(500us);
        run.present_latencies.push_back(1500us);
    }
    run.tally.record_check_str(true, "fine");
    // Only printed; the report does not judge the page count, which the stage checks before it.
    run.pages = 169;
    const Gates strict{GateProfile::Strict, false};
    {
        testing::Capture out;
        EXPECT_TRUE(diagnostics::report_classic_run(run, "Fifo, latency=2", strict, out.file()));
        EXPECT_TRUE(contains(out.text(), "M13A self-test: 1/1 checks, typing within budget \u2014 PASS\n")) << out.text();
    }
    // Slow edits fail the strict profile and pass under report; a drop fails both.
    auto slow = run;
    // Ten slow samples are enough to move the p95: of 96 sorted samples the nearest rank is the
    // 92nd (0.95 × 96 = 91.2, rounded up), and places 87 to 96 now hold 3 ms. With four slow ones
    // it would still read 0.5 ms.
    for (int i = 0; i < 10; ++i)
        slow.edit_times[std::size_t(i)] = 3ms;
    {
        testing::Capture out;
        EXPECT_FALSE(diagnostics::report_classic_run(slow, "Fifo, latency=2", strict, out.file()));
        EXPECT_TRUE(contains(out.text(), "typing OVER BUDGET \u2014 FAIL")) << out.text();
        testing::Capture report;
        EXPECT_TRUE(diagnostics::report_classic_run(slow, "Fifo, latency=2", {GateProfile::Report, false}, report.file()));
    }
    auto dropped = run;
    dropped.drops = 1;
    dropped.drop_reason = "occluded window";
    // A dropped frame leaves no latency, so 95 samples remain, as in a real run. The times that
    // are left are fast, so the "OVER BUDGET" below comes from the counts, which no profile
    // relaxes.
    dropped.present_latencies.pop_back();
    dropped.tally.record_check(false, "Paper(A4) changed the document bytes");
    testing::Capture out;
    EXPECT_FALSE(diagnostics::report_classic_run(dropped, "Fifo, latency=2", {GateProfile::Report, true}, out.file()));
    EXPECT_TRUE(contains(out.text(), "drops 1 (occluded window)")) << out.text();
    EXPECT_TRUE(contains(out.text(), "  FAIL: Paper(A4) changed the document bytes\n")) << out.text();
    EXPECT_TRUE(contains(out.text(), "M13A self-test: 1/2 checks, typing OVER BUDGET \u2014 FAIL\n")) << out.text();
}

}  // namespace
}  // namespace morv
