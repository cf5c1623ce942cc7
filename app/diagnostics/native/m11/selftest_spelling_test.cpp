// The m11 stage without a display: its reports' gates and lines, and the stage through the
// program's entry on the headless back end: with the Enchant checker the smoke's checks pass, a
// checker that cannot open ends in "spelling backend unavailable" at once, one that never
// answers in the 8 s time-out of the virtual clock; the fixture file is left as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>
#include <string>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/m11/preview_m11.hpp"
#include "app/diagnostics/native/m11/spelling_report.hpp"
#include "app/diagnostics/native/m11/spelling_run.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "bench/fixture/fixture.hpp"
#include "bench/fixture/spelling_fixtures.hpp"
#include "core/markdown/read.hpp"
#include "platform/spell/testing/config_home.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;
using diagnostics::SpellingMeasures;
using diagnostics::SpellingTypingStats;

// The environment is registered while the program's statics are initialised, so it is in place
// before the test runner starts. GoogleTest takes ownership of the object, which is why nothing
// here deletes it.
const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Under this profile a missed timing limit fails its gate, which the over-the-limit cases below
// rely on.
const Gates STRICT{GateProfile::Strict, false};

// Gives n samples of step, 2 × step, up to n × step, so the value at rank k is simply k × step and
// the expected percentiles can be worked out by hand: ramp(200, 500ns) has its p95 at rank 190,
// 95.0 µs, and its p99 at rank 198, 99.0 µs.
std::vector<nanoseconds> ramp(std::size_t n, nanoseconds step) {
    std::vector<nanoseconds> samples;
    // The index is unsigned, so the loop stops at 1 and never counts below zero; n = 0 gives an
    // empty list.
    for (std::size_t i = n; i >= 1; --i)  // descending: the report sorts
        samples.push_back(step * i);
    return samples;
}

// The two members of a timing differ on purpose (5 and 9 µs for the first, 10 and 20 µs later):
// the raw line prints the smaller and the full line the larger, so mixing them up would show in
// the report. The first submission is kept apart and does not count among the later ones.
SpellSubmitStats fast_bridge(std::size_t later) {
    SpellSubmitStats stats;
    stats.first = SpellSubmitTiming{5us, 9us};
    for (std::size_t i = 0; i < later; ++i)
        stats.samples.push_back(SpellSubmitTiming{10us, 20us});
    return stats;
}

// All 96 samples are equal, so the p95 is the value passed in. 96 is also the number of keys a
// pass must have presented; one sample more or less would fail it.
SpellingTypingStats pass(nanoseconds edit, nanoseconds present, std::size_t underlined) {
    SpellingTypingStats stats;
    stats.edit_layout.assign(96, edit);
    stats.key_to_present.assign(96, present);
    stats.underlined_keys = underlined;
    return stats;
}

// Every gate met: three pairs whose ON passes cost 10, 30 and 20 µs more editLayout.
SpellingMeasures passing_measures() {
    SpellingMeasures m;
    // One passed check makes the summary read 1/1; the tests of failing gates add a second.
    m.tally.record_check(true, "x");
    // The largest extra cost sits in the middle pair, so a median taken without sorting would give
    // 30 µs and not 20.
    const nanoseconds extra[] = {10us, 30us, 20us};
    for (std::size_t k = 0; k < 3; ++k) {
        // A pair k fills slot 2k with its OFF pass and slot 2k + 1 with its ON pass, the layout
        // the report reads. Only ON passes need keys typed under underlines, hence 0 and 40.
        m.passes[2 * k] = pass(500us, 2ms, 0);
        m.passes[2 * k + 1] = pass(500us + extra[k], 2ms, 40);
    }
    // The report wants exactly 24 samples in both lists of the probe, but judges the time of
    // key_to_present alone.
    m.idle_probe.edit_layout.assign(24, 100us);
    m.idle_probe.key_to_present.assign(24, 1ms);
    return m;
}

// Runs the whole typing report under the strict profile and hands back what it printed. The
// verdict is stored only when the caller passes a place for it.
std::string report(const SpellingMeasures& m, const SpellSubmitStats& bridge, bool* passed = nullptr) {
    testing::Capture out;
    const bool result = diagnostics::report_m11_typing(m, bridge, "Fifo, latency=2", STRICT, out.file());
    if (passed)
        *passed = result;
    return out.text();
}

// The rank is n × 95 / 100 rounded up: 96 samples give 91.2, so the 92nd smallest, and 24 give
// 22.8, so the 23rd. A single sample is its own p95, and an empty list has none rather than zero.
TEST(SpellingReport, P95IsTheNearestRank) {
    EXPECT_EQ(diagnostics::p95_duration(ramp(96, 1ns)), 92ns) << "index 91 of 96";
    EXPECT_EQ(diagnostics::p95_duration(ramp(24, 1ns)), 23ns) << "index 22 of 24";
    EXPECT_EQ(diagnostics::p95_duration(ramp(1, 7ns)), 7ns);
    EXPECT_EQ(diagnostics::p95_duration({}), std::nullopt);
}

// The line is printed whether or not the gate is met, so each case checks both the return value
// and the exact text.
TEST(SpellingReport, BridgeTimingLinesAndTheirGate) {
    // limits says whether the 150 and 250 µs limits are handed over at all; passes is the expected
    // result and line the entire output.
    struct Case {
        const char* name;
        std::optional<nanoseconds> cold;
        std::vector<nanoseconds> steady;
        bool limits, passes;
        const char* line;
    };
    // The last two rows use the same slow samples, so the presence of limits alone decides between
    // failing and passing. Their figures are ranks 190 and 198 of a 1.3 µs ramp: 247.0 and 257.4
    // µs.
    const std::vector<Case> cases = {
        {"199 fast samples fail", 9us, std::vector<nanoseconds>(199, 1us), true, false,
         "  full: cold 9.0 \u00b5s; steady p95 1.0 \u00b5s / p99 1.0 \u00b5s over 199 requests\n"},
        {"no cold time prints a dash and fails", std::nullopt, std::vector<nanoseconds>(200, 1us), false, false,
         "  full: cold \u2014 \u00b5s; steady p95 1.0 \u00b5s / p99 1.0 \u00b5s over 200 requests\n"},
        {"no samples at all", std::nullopt, {}, true, false,
         "  full: cold \u2014 \u00b5s; steady p95 \u2014 \u00b5s / p99 \u2014 \u00b5s over 0 requests\n"},
        {"200 within the limits", 9us, ramp(200, 500ns), true, true,
         "  full: cold 9.0 \u00b5s; steady p95 95.0 \u00b5s / p99 99.0 \u00b5s over 200 requests\n"},
        {"a p99 over its limit", 9us, ramp(200, 1300ns), true, false,
         "  full: cold 9.0 \u00b5s; steady p95 247.0 \u00b5s / p99 257.4 \u00b5s over 200 requests\n"},
        {"no limits, slow is fine", 9us, ramp(200, 1300ns), false, true,
         "  full: cold 9.0 \u00b5s; steady p95 247.0 \u00b5s / p99 257.4 \u00b5s over 200 requests\n"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, since the text is compared whole and must hold that case's
        // line only.
        testing::Capture out;
        const auto limits = c.limits ? std::optional(diagnostics::BridgeLimits{150us, 250us}) : std::nullopt;
        EXPECT_EQ(diagnostics::report_bridge_timing("full", c.cold, c.steady, limits, STRICT, out.file()), c.passes)
            << c.name;
        EXPECT_EQ(out.text(), c.line) << c.name;
    }
    // Over the limits, the report profile lets the timing pass, never the count.
    testing::Capture out;
    // With 200 samples in steps of 2 µs the p95 is 380 µs and the p99 396 µs, both far over the
    // limits.
    const Gates report{GateProfile::Report, false};
    EXPECT_TRUE(diagnostics::report_bridge_timing("full", 9us, ramp(200, 2us), diagnostics::BridgeLimits{150us, 250us},
                                                  report, out.file()));
    // These 199 samples are at most 199 ns and fail all the same: the count is tested before the
    // profile is asked anything.
    EXPECT_FALSE(diagnostics::report_bridge_timing("full", 9us, ramp(199, 1ns),
                                                   diagnostics::BridgeLimits{150us, 250us}, report, out.file()));
}

// Every gate is met with exactly 200 later submissions, the smallest number accepted. All of them
// are equal, so p95 and p99 print the same figure.
TEST(SpellingReport, AFullPassingReport) {
    bool passed = false;
    const std::string text = report(passing_measures(), fast_bridge(200), &passed);
    EXPECT_TRUE(passed) << text;
    const char* lines[] = {
        "M11 native submission (Enchant async request):\n",
        "  full bridge entry: cold 9.0 \u00b5s; steady p95 20.0 \u00b5s / p99 20.0 \u00b5s over 200 requests\n",
        "  raw selector: cold 5.0 \u00b5s; steady p95 10.0 \u00b5s / p99 10.0 \u00b5s over 200 requests\n",
        "  bridge timing (200 minimum steady samples, full steady entry targets \u2264 150 / \u2264 250 \u00b5s) \u2014 "
        "PASS\n",
        "M11 key at idle-deadline submission: key\u2192present p95 1.000 ms (< 4 ms), 24/24 presented, 0 drops \u2014 "
        "PASS\n",
        "M11 A/B typing, 3 OFF\u2192ON pairs, 50k words, 96 keys in bursts of 12 with 760 ms idle pauses (Fifo, "
        "latency=2):\n",
        "  pair 1 OFF: editLayout p95 0.500 ms, key\u2192present p95 2.000 ms, 96/96 presented, 0 drops, 0 keys typed "
        "with live underlines \u2014 PASS\n",
        "  pair 1 ON: editLayout p95 0.510 ms, key\u2192present p95 2.000 ms, 96/96 presented, 0 drops, 40 keys typed "
        "with live underlines \u2014 PASS\n",
        "  pair 1 delta ON\u2212OFF: editLayout +0.010000 ms raw / +0.01 ms rounded, key\u2192present +0.000000 ms raw / "
        "+0.00 ms rounded\n",
        // The median of 10, 30 and 20 µs is the middle one.
        "  median delta ON\u2212OFF: editLayout +0.020000 ms raw / +0.02 ms rounded, key\u2192present +0.000000 ms raw "
        "/ +0.00 ms rounded\n",
        "  paired gate (0 drops, every ON < 2 / < 4 ms with live underlines, raw median editLayout delta \u2264 +0.05 "
        "ms) \u2014 PASS\n",
        "M11 spelling smoke: 1/1 checks (async completion, skipped code/URL/identifiers/fence, caret suppression, "
        "right-click and control-click on flagged, selected and just-typed words, cache restore, Zero-Git-Diff after "
        "OFF/ON) \u2014 PASS\n",
    };
    // Each line is looked for on its own, so this test fixes the wording of the lines but not
    // their order.
    for (const char* line : lines)
        EXPECT_TRUE(contains(text, line)) << line << "\n---\n" << text;
}

// Each case starts from measures that pass and spoils one gate, so a failed verdict can be traced
// to that gate alone.
TEST(SpellingReport, EachFailedGateFailsTheStageWithItsFullTally) {
    struct Case {
        const char* name;
        // Changes the passing measures or submissions in place; fail_line is the text the report
        // must then contain.
        std::function<void(SpellingMeasures&, SpellSubmitStats&)> spoil;
        const char* fail_line;
    };
    const std::vector<Case> cases = {
        {"199 later submissions", [](SpellingMeasures&, SpellSubmitStats& b) { b.samples.pop_back(); },
         "bridge timing (200 minimum steady samples, full steady entry targets \u2264 150 / \u2264 250 \u00b5s) "
         "\u2014 FAIL"},
        {"no first submission", [](SpellingMeasures&, SpellSubmitStats& b) { b.first.reset(); },
         "full bridge entry: cold \u2014 \u00b5s;"},
        {"an ON pass without keys under underlines",
         [](SpellingMeasures& m, SpellSubmitStats&) { m.passes[3].underlined_keys = 0; },
         "pair 2 ON: editLayout p95 0.530 ms, key\u2192present p95 2.000 ms, 96/96 presented, 0 drops, 0 keys typed "
         "with live underlines \u2014 FAIL"},
        {"a drop in an OFF pass",
         [](SpellingMeasures& m, SpellSubmitStats&) {
             // The 96 samples stay, so the line still reads 96/96 presented and the drop alone
             // fails the pass. OFF passes are not judged on time, but a drop counts against them
             // too.
             m.passes[0].drops = 1;
             m.passes[0].last_error = "occluded window";
         },
         "0 drops... never"},
        {"a median delta over +0.05 ms",
         [](SpellingMeasures& m, SpellSubmitStats&) {
             // Every ON pass now costs 551 µs against 500 µs OFF, a median of 51 µs. Each pass is
             // still well under 2 ms, so only the paired gate can fail.
             for (std::size_t k = 0; k < 3; ++k)
                 m.passes[2 * k + 1].edit_layout.assign(96, 551us);
         },
         "  median delta ON\u2212OFF: editLayout +0.051000 ms raw"},
        {"idle keys short of 24",
         [](SpellingMeasures& m, SpellSubmitStats&) {
             // One sample is taken from each list, as for a key that was never presented. The p95
             // of the remaining 23 is still 1 ms, so it is the count that fails.
             m.idle_probe.edit_layout.pop_back();
             m.idle_probe.key_to_present.pop_back();
         },
         "23/24 presented, 0 drops \u2014 FAIL"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, because spoil alters both objects and a leftover change would
        // fail the next case for the wrong reason.
        SpellingMeasures m = passing_measures();
        // With two passed checks the summary must read 2/2 and still end in FAIL, which shows that
        // the verdict includes the gates and not just the checks.
        m.tally.record_check(true, "y");
        SpellSubmitStats bridge = fast_bridge(200);
        c.spoil(m, bridge);
        // Starts as true, so a report that never stored its verdict would be caught.
        bool passed = true;
        const std::string text = report(m, bridge, &passed);
        EXPECT_FALSE(passed) << c.name;
        // This case is compared with its full line here, because the error text has to appear in
        // parentheses right after the number of drops; its fail_line is not read.
        if (std::string_view(c.name) == "a drop in an OFF pass") {
            EXPECT_TRUE(contains(text, "  pair 1 OFF: editLayout p95 0.500 ms, key\u2192present p95 2.000 ms, 96/96 "
                                       "presented, 1 drops (occluded window), 0 keys typed with live underlines "
                                       "\u2014 FAIL\n"))
                << text;
        } else {
            EXPECT_TRUE(contains(text, c.fail_line)) << c.name << "\n" << text;
        }
        EXPECT_TRUE(contains(text, "M11 spelling smoke: 2/2 checks (")) << c.name;
        // The report can end with the summary line only because no check failed; failed checks
        // would be listed after it.
        EXPECT_TRUE(text.ends_with("OFF/ON) \u2014 FAIL\n")) << c.name << "\n" << text;
    }
}

// Nothing was measured here, so the percentiles and medians print n/a instead of a zero that would
// look like a very fast run. The failed check is named after the summary, while the passed one is
// only counted.
TEST(SpellingReport, MissingPassesPrintNotAvailableAndFailedChecksFollowTheSummary) {
    SpellingMeasures m;
    m.tally.record_check(false, "fixture word");
    m.tally.record_check(true, "kept");
    const std::string text = report(m, SpellSubmitStats{});
    EXPECT_TRUE(contains(text, "  pair 3 ON: editLayout p95 n/a ms, key\u2192present p95 n/a ms, 0/96 presented, "))
        << text;
    EXPECT_TRUE(contains(text, "  median delta ON\u2212OFF: editLayout n/a, key\u2192present n/a\n")) << text;
    EXPECT_TRUE(contains(text, "key\u2192present p95 n/a ms (< 4 ms), 0/24 presented")) << text;
    EXPECT_TRUE(text.ends_with("\u2014 FAIL\n  FAIL: fixture word\n")) << text;
    EXPECT_TRUE(contains(text, "M11 spelling smoke: 1/2 checks")) << text;
}

// ---- the fixture ----

TEST(SpellingFixture, FiveBlocksAndItsTwoWords) {
    auto made = diagnostics::new_spelling_smoke_run(window::Clock::now());
    ASSERT_TRUE(made) << made.error().text;
    // Held in an optional so that the run can be destroyed in the middle of the test and the
    // removal of its folder observed.
    std::optional<diagnostics::SpellingSmokeRun> run(std::move(*made));
    ASSERT_EQ(run->document.blocks().size(), 5u);
    const RichText* prose = run->document.blocks()[1].kind.rich(SubTarget::body());
    ASSERT_TRUE(prose);
    // Both offsets are fixed: a change to the fixture's text that moves either word must be
    // followed here.
    EXPECT_EQ(diagnostics::find_reciept_offset(prose->text()), 4u);
    EXPECT_EQ(prose->text().find("seperate"), 35u);
    EXPECT_TRUE(run->document.blocks()[4].kind.is<BlockKind::CodeBlock>());
    // The file on disk must equal the fixture text byte for byte, as the later comparison after
    // the saves starts from it.
    auto written = diagnostics::read_text(run->temp_folder.path() / "spelling.md");
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, fixture::SPELLING_SMOKE);
    // Copied before the reset, since the run that holds the folder is gone afterwards.
    const std::filesystem::path folder = run->temp_folder.path();
    EXPECT_TRUE(folder.filename().string().starts_with(".tmp"));
    run.reset();
    EXPECT_FALSE(std::filesystem::exists(folder)) << "the folder goes with the run";
    EXPECT_EQ(diagnostics::find_reciept_offset("no such word"), std::nullopt);
}

// The typing passes need two paragraphs to type in. A document with none gives an empty list, not
// an error, so the caller has to look at the size.
TEST(SpellingFixture, TheLargeFixtureHasTwoParagraphsToType) {
    auto document = check_large_fixture(LARGE_FIXTURE);
    ASSERT_TRUE(document);
    EXPECT_EQ(diagnostics::first_two_paragraphs(*document).size(), 2u);
    EXPECT_TRUE(diagnostics::first_two_paragraphs(parse_markdown("# Only a heading\n")).empty());
}

// ---- the stage through the program ----

class SpellingStage : public testing::ShellTest {
protected:
    // The base class sets up first. The report profile then keeps slow timings on the test machine
    // from failing the stage, while counts and checks still can; an existing value of the variable
    // is overwritten.
    void SetUp() override {
        ShellTest::SetUp();
        setenv("MORV_GATE_PROFILE", "report", 1);
    }
    // Goes through the program's own entry with the arguments a user would give, and returns its
    // exit status: 0 for a pass, 1 for a failed run.
    int self_test(const std::string& list) {
        std::vector<std::string> args = {"--self-test", "--only", list};
        return app_main(args, env, diagnostics::developer_modes());
    }
};

TEST_F(SpellingStage, ACheckerThatCannotOpenEndsInTheReportAtOnce) {
    auto script = std::make_shared<testing::FakeCheckerScript>();
    // The text set here has to come out unchanged at the end of the report's "spelling backend
    // unavailable" line.
    script->open_failure = "No spelling dictionary for en_US";
    // The lambda holds its own share of the script, so the checker made inside the run and the
    // test look at the same object.
    env.spell_checker = [script] { return std::make_unique<testing::FakeChecker>(script); };
    std::optional<Instant> launched, ended;
    env.on_launched = [&](EditorApp&, window::EventLoop& loop) { launched = loop.now(); };
    // Overwritten at every wait, so after the run it holds the time of the last one.
    env.on_about_to_wait = [&](EditorApp&, window::EventLoop& loop) { ended = loop.now(); };
    EXPECT_EQ(self_test("no-headless,m11"), 1);
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "  FAIL: spelling backend unavailable: No spelling dictionary for en_US\n")) << text;
    EXPECT_TRUE(contains(text, "M11 spelling smoke: 0/1 checks")) << text;
    EXPECT_TRUE(contains(text, "Self-test (only no-headless,m11) FAIL")) << text;
    // Both times are read through the optionals below, so the test has to stop here if either hook
    // never ran.
    ASSERT_TRUE(launched && ended);
    EXPECT_LT(*ended - *launched, 8s) << "the answers' deadline was not waited for";
    EXPECT_EQ(err.text(), "");
}

TEST_F(SpellingStage, ACheckerThatNeverAnswersTimesOutAfterEightSeconds) {
    auto script = std::make_shared<testing::FakeCheckerScript>();
    // The script is left as constructed, with no failure and no answer set: the checker opens,
    // takes requests and stays silent.
    env.spell_checker = [script] { return std::make_unique<testing::FakeChecker>(script); };
    std::optional<Instant> launched, reported;
    env.on_launched = [&](EditorApp&, window::EventLoop& loop) { launched = loop.now(); };
    env.on_about_to_wait = [&](EditorApp&, window::EventLoop& loop) {
        // Keeps the time of the first wait at which the summary is already in the output; later
        // waits must not move it.
        if (!reported && contains(out.text(), "M11 spelling smoke"))
            reported = loop.now();
    };
    EXPECT_EQ(self_test("no-headless,m11"), 1);
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, "  FAIL: timed out waiting for the asynchronous completion\n")) << text;
    EXPECT_FALSE(script->requests.empty()) << "a request went out and was never answered";
    ASSERT_TRUE(launched && reported);
    // The two bounds tell the time-outs apart: at least 8 s shows that the stage did wait, and
    // less than 10 s that its own limit ended the wait.
    EXPECT_GE(*reported - *launched, 8s);
    EXPECT_LT(*reported - *launched, 10s) << "before the service's own 10 s time-out";
}

// Here the run ends with an error on the error stream and status 1, not with a failed report: no
// summary is printed.
TEST_F(SpellingStage, AWindowClosedUnderTheStageEndsTheRun) {
    auto script = std::make_shared<testing::FakeCheckerScript>();
    env.spell_checker = [script] { return std::make_unique<testing::FakeChecker>(script); };
    // Closed once the stage has sent its first request: the answer never comes.
    bool closed = false;
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        // The hook runs at every wait, so the flag limits it to one close request. Waiting for a
        // recorded request makes sure the stage is already expecting an answer when its window
        // goes.
        if (!closed && !script->requests.empty() && app.active_window()) {
            closed = true;
            loop.inject(*app.active_window(), window::CloseRequested{});
        }
    };
    EXPECT_EQ(self_test("no-headless,m11"), 1);
    EXPECT_TRUE(closed);
    EXPECT_EQ(err.text(), "morv: first smoke window\n");
    EXPECT_FALSE(contains(out.text(), "M11 spelling smoke")) << out.text();
}

TEST_F(SpellingStage, TheFastRunEndsAfterTheTwoSaves) {
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    // Enchant does real work that takes real time, so this run uses the real clock.
    env.headless_options.virtual_clock = false;
    // Without a list of stages the program does its fast run, in which m11 prints its checks but
    // none of the typing measurements.
    std::vector<std::string> args = {"--self-test"};
    EXPECT_EQ(app_main(args, env, diagnostics::developer_modes()), 0) << out.text() << err.text();
    const std::string text = out.text();
    // The back-reference demands the same number on both sides of the slash, so 29/29 matches and
    // 28/29 does not, without fixing how many checks there are. The dot does not cross a line end,
    // so PASS must stand on the same line.
    EXPECT_TRUE(std::regex_search(text, std::regex("M11 spelling smoke: ([0-9]+)/\\1 checks \\(.*\u2014 PASS\n")))
        << text;
    EXPECT_FALSE(contains(text, "M11 native submission")) << "no stress loop, no typing passes";
    EXPECT_FALSE(contains(text, "M11 A/B typing")) << text;
    EXPECT_TRUE(contains(text, "Self-test (fast) PASS")) << text;
}

TEST_F(SpellingStage, TheSmokePassesWithTheRealChecker) {
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    env.headless_options.virtual_clock = false;
    EXPECT_EQ(self_test("no-headless,m11"), 0) << out.text() << err.text();
    const std::string text = out.text();
    // The misspelled and the correctly spelled word are separate scenarios, and each must have
    // printed its own line.
    EXPECT_TRUE(contains(text, "M11 right-click on just-typed writting: ")) << text;
    EXPECT_TRUE(contains(text, "M11 right-click on just-typed writing: ")) << text;
    EXPECT_TRUE(contains(text, "checks (async completion")) << text;
    EXPECT_TRUE(contains(text, "Self-test (only no-headless,m11) PASS")) << text;
}

// ---- the m11 preview's window ----

class SpellingPreview : public testing::ShellTest {};

TEST_F(SpellingPreview, EachSceneSetsUpTheSpellingFixture) {
    // number is what the setup is called with; the other members are the state expected
    // afterwards.
    struct Scene {
        std::uint8_t number;
        Theme theme;
        bool focus_mode;
        std::string_view caret_after;  // the caret follows this text of its block
        bool settings;
    };
    const std::vector<Scene> scenes = {
        {0, Theme::PaperLight, false, "", false},   {1, Theme::WarmSepia, false, "", false},
        {2, Theme::QuietDark, false, "", false},    {3, Theme::PaperLight, true, "one sent", false},
        {4, Theme::PaperLight, false, "", true},
    };
    // The program is started anew for each scene, so no theme, focus mode or open settings carry
    // over from the one before.
    for (const Scene& scene : scenes) {
        const auto p = file("preview.md", std::string(fixture::SPELLING_PREVIEW));
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            // Set before the assertions, because a failed ASSERT leaves the lambda early; the test
            // can then still tell that the hook was reached.
            ran = true;
            const WindowId id = app.windows.begin()->first;
            // Spell checking is switched on before the scene is set up, and must still be on in
            // the view afterwards.
            set_spellcheck_everywhere(app, true);
            EditorWindow& w = app.windows.begin()->second;
            ASSERT_TRUE(diagnostics::setup_preview_m11(app, id, scene.number)) << int(scene.number);
            EXPECT_EQ(w.window.title(), "Morv — Spelling.md");
            EXPECT_EQ(w.chrome->title(), "Spelling.md");
            EXPECT_EQ(w.active().view().theme(), scene.theme) << int(scene.number);
            EXPECT_EQ(w.active().view().focus_mode(), scene.focus_mode) << int(scene.number);
            EXPECT_TRUE(w.active().view().spelling().enabled);
            EXPECT_TRUE(w.redraw_requested());
            const Document& doc = w.active().engine().document();
            const Selection& sel = w.active().engine().selection();
            EXPECT_TRUE(sel.is_collapsed());
            const Block* block = doc.block(sel.focus.block);
            ASSERT_TRUE(block);
            const std::string text = block->kind.rich(sel.focus.sub)->text();
            // The text before the caret has to end with the scene's words. An empty caret_after
            // would match at any position, so such scenes are checked for the exact place below.
            EXPECT_EQ(text.substr(0, sel.focus.offset).ends_with(scene.caret_after), true) << int(scene.number);
            if (scene.caret_after.empty()) {
                EXPECT_EQ(sel.focus.block, doc.blocks().front().id);
                EXPECT_EQ(sel.focus.offset, 0u);
            }
            EXPECT_EQ(w.chrome->settings.has_value(), scene.settings);
            if (scene.settings) {
                EXPECT_EQ(w.chrome->settings->page, ui::SettingsPage::EditorCanvas);
            }
            // Ends the event loop so that run returns and the next scene can start.
            loop.exit();
        };
        EXPECT_EQ(run({p}), 0) << err.text();
        EXPECT_TRUE(ran);
    }
}

// Scene 3 looks for a word to put the caret by. In a document without it the setup must return an
// error naming what was missing, not leave the caret somewhere else.
TEST_F(SpellingPreview, TheCaretSceneWithoutItsWordFails) {
    const auto p = file("plain.md", "# Nothing misspelled\n\nAll good here.\n");
    bool ran = false;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        ran = true;
        auto result = diagnostics::setup_preview_m11(app, app.windows.begin()->first, 3);
        ASSERT_FALSE(result);
        EXPECT_EQ(result.error().text, "caret scene word");
        loop.exit();
    };
    // The setup's error stays with its caller: the program itself still ends normally.
    EXPECT_EQ(run({p}), 0);
    EXPECT_TRUE(ran);
}

}  // namespace
}  // namespace morv
