// The native self-test driver through the program's entry on the headless back end with its
// virtual clock: the first-frame and window-trial deadlines, a trial window presented late,
// fatal failures that leave stages queued, a failed report that lets later stages run, windows
// closed under the stages, an image that moves the layout; then the m9 and m20 checks' edges.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/native_driver.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/diagnostics/native/stage_m9.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

// Stage lines carry measured times that differ from run to run, so the tests look for fixed pieces
// of the text instead of comparing whole lines.
bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Each test installs its hooks in `env`, then `self_test` runs the whole program in process and
// returns its exit code. The hooks are the only way into the run once it has started, so they must
// be set before that call. `out` and `err` are read afterwards, or from inside a hook to follow
// the run's progress.
class NativeDriver : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The CPU-side timing gates of the stages must not depend on this machine's load.
        setenv("MORV_GATE_PROFILE", "report", 1);
    }
    // `list` is the comma-separated value of `--only`. The closing summary repeats it word for
    // word, so a test that changes its list must change the expected "Self-test (only …)" text
    // too. The result is 0 for a passed run and 1 for a failed one.
    int self_test(const std::string& list) {
        std::vector<std::string> args = {"--self-test", "--only", list};
        return app_main(args, env, diagnostics::developer_modes());
    }
};

TEST_F(NativeDriver, NoFirstFrameEndsTheRunBeforeAnyStage) {
    env.on_launched = [](EditorApp& app, window::EventLoop& loop) {
        loop.inject(*app.active_window(), window::Occluded{true});  // the window never shows
    };
    EXPECT_EQ(self_test("no-headless,m7"), 1);
    EXPECT_EQ(err.text(), "morv: Native self-test timed out waiting for its first frame\n");
    // m7 was in the list, so the absence of its trial line shows that the deadline ended the run
    // ahead of the stage. The summary is still printed after a fatal error.
    EXPECT_FALSE(contains(out.text(), "M7 second window trial")) << out.text();
    EXPECT_TRUE(contains(out.text(), "Self-test (only no-headless,m7) FAIL")) << out.text();
}

TEST_F(NativeDriver, ATrialWindowThatNeverPresentsTimesOut) {
    // Counts every window of the run. The first window is number 1, so trial n is window n + 1,
    // and 3 means the second trial.
    std::size_t windows = 0;
    env.on_window_created = [&](EditorApp& app, WindowId id) {
        if (++windows == 3)  // the second trial's window stays hidden
            app.find(id)->set_occluded(true);
    };
    EXPECT_EQ(self_test("no-headless,m7"), 1);
    EXPECT_EQ(err.text(), "morv: Native self-test timed out waiting for a window to present\n");
    // Trial 1 presented and left its line. The timeout struck while trial 2 was waiting, before
    // its line could be printed.
    EXPECT_TRUE(contains(out.text(), "M7 second window trial 1/5")) << out.text();
    EXPECT_FALSE(contains(out.text(), "M7 second window trial 2/5")) << out.text();
}

TEST_F(NativeDriver, ATrialPresentedLateKeepsItsWindowAndTheStageEndsAfterFive) {
    std::size_t windows = 0;
    std::optional<WindowId> late;
    std::size_t open_at_end = 0;
    // By the same count as above, window 4 is the third trial's.
    env.on_window_created = [&](EditorApp& app, WindowId id) {
        if (++windows == 4) {  // the third trial's window shows only after its own redraw
            late = id;
            app.find(id)->set_occluded(true);
        }
    };
    // Shows the late window again once the loop is about to wait. The lookup is repeated on each
    // call because the window may not exist any more, and the occluded test stops the injection
    // once the window is visible.
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (late && app.find(*late) && app.find(*late)->occluded())
            loop.inject(*late, window::Occluded{false});
        // Overwritten before each wait, so after the run it holds the number of windows open when
        // the loop last went to wait.
        open_at_end = app.windows.size();
    };
    EXPECT_EQ(self_test("no-headless,m7"), 0) << err.text();
    const std::string text = out.text();
    for (int i = 1; i <= 5; ++i)
        EXPECT_TRUE(contains(text, fmt::format("M7 second window trial {}/5: create ", i))) << text;
    EXPECT_TRUE(contains(text, "M7 second window: create median ")) << text;
    // Six windows were created, the first and five trials. Two remaining means that four trial
    // windows were closed and the late one was kept.
    EXPECT_EQ(open_at_end, 2u) << "the first window and the late trial's";
}

TEST_F(NativeDriver, WindowsClosedUnderAStageEndTheRunWithItsMessage) {
    // The first window closes right after its first frame; m7's trial windows come and go
    // without it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"no-headless,m9,m17", "first smoke window"},
        {"no-headless,m7,m17", "smoke window"},
        {"no-headless,m7,m20", "M20 native smoke: no active window"},
    };
    // The message tells which stage stopped. In the last two cases m7 itself gets through, and the
    // stage after it is the one that finds no window. Output is captured afresh for each case, so
    // one case's text cannot satisfy another's checks.
    for (const auto& [list, message] : cases) {
        testing::Capture o, e;
        env.out = o.file();
        env.err = e.file();
        bool closed = false;
        env.on_presented = [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
            // `std::exchange` returns the old value, so only the first presentation of a case
            // closes its window. Trial windows presented later are left alone.
            if (!std::exchange(closed, true))
                loop.inject(id, window::CloseRequested{});
            (void)app;
        };
        EXPECT_EQ(self_test(list), 1) << list;
        EXPECT_EQ(e.text(), "morv: " + message + "\n") << list;
        // The later stages never ran, though nothing they printed failed.
        EXPECT_FALSE(contains(o.text(), "M17 native")) << list;
        EXPECT_TRUE(contains(o.text(), "FAIL (")) << o.text();
    }
}

TEST_F(NativeDriver, AFailedReportLetsTheLaterStagesRunAndFailsTheRun) {
    // The window is hidden through the m9 stage: every key's frame is dropped.
    bool hidden = false, shown_again = false;
    // The text printed so far serves as the progress marker: "Gate profile" comes before the m9
    // stage works, and "M9 " appears with its report. The two flags make each injection happen
    // once, hiding first and showing second.
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        const std::string text = out.text();
        // Both injections below dereference the active window.
        if (!app.active_window())
            return;
        if (!hidden && contains(text, "Gate profile")) {
            hidden = true;
            loop.inject(*app.active_window(), window::Occluded{true});
        } else if (hidden && !shown_again && contains(text, "M9 ")) {
            shown_again = true;
            // m17 has to present an image, so the window must be visible again before that stage
            // can pass.
            loop.inject(*app.active_window(), window::Occluded{false});
        }
    };
    EXPECT_EQ(self_test("no-headless,m9,m17"), 1);
    const std::string text = out.text();
    EXPECT_TRUE(contains(text, " drops (")) << text;
    EXPECT_TRUE(contains(text, "\u2014 FAIL\n")) << text;
    EXPECT_TRUE(contains(text, "M17 native: presented loopback fixture image \u2014 PASS\n")) << text;
    EXPECT_TRUE(contains(text, "Self-test (only no-headless,m9,m17) FAIL")) << text;
    // A failed report changes the exit code but writes no error text. That is what separates it
    // from the fatal failures above, which leave a "morv: " message here.
    EXPECT_EQ(err.text(), "");
}

TEST_F(NativeDriver, APixelArrivalThatMovesTheLayoutIsFatal) {
    // The decoder's size answers are held back, so the pixels are the first the view hears of
    // an image's size.
    AppProxy proxy;
    // The proxy exists only once the application does, so the reply hook below uses a variable
    // that is filled at launch.
    env.on_launched = [&](EditorApp& app, window::EventLoop&) { proxy = app.proxy; };
    env.image_replies = [&](AppEvent event) -> std::optional<AppEvent> {
        // Returning none without posting drops the size answer. Other replies are posted on
        // unchanged, the decoded pixels among them.
        if (std::holds_alternative<AppEvent::ImageDimensions>(event.value))
            return std::nullopt;
        return proxy.post(std::move(event));
    };
    EXPECT_EQ(self_test("no-headless,m9"), 1);
    // The image's number is left open: decoding happens on worker threads, so which image arrives
    // first is not fixed.
    EXPECT_TRUE(err.text().starts_with("morv: M9: pixel arrival changed geometry for mixed-")) << err.text();
}

TEST_F(NativeDriver, TheStagesPassOnTheHeadlessBackEnd) {
    // The images decode on worker threads: a virtual clock would run past M9's wait for the last
    // of them while a loaded machine still decodes.
    env.headless_options.virtual_clock = false;
    EXPECT_EQ(self_test("no-headless,m9,m17,m20"), 0) << err.text();
    const std::string text = out.text();
    // 40 of 40 shows that the full fixture ran, not the fast one with its five figures.
    EXPECT_TRUE(contains(text, "M9 50k words + 40 mixed images: 40/40 decoded")) << text;
    EXPECT_TRUE(contains(text, "M17 native: presented loopback fixture image \u2014 PASS\n")) << text;
    EXPECT_TRUE(contains(text, "M20 native: 5 tabs in 1 window (0 extra surfaces), switch median ")) << text;
    EXPECT_TRUE(contains(text, "Self-test (only no-headless,m9,m17,m20) PASS")) << text;
}

TEST_F(NativeDriver, AListWithoutNativeStagesStartsNoLoop) {
    int launched = 0;
    env.on_launched = [&](EditorApp&, window::EventLoop&) { ++launched; };
    // m12 needs no event loop, so the launch hook never fires and the run still passes.
    EXPECT_EQ(self_test("no-headless,m12"), 0) << err.text();
    EXPECT_EQ(launched, 0);
}

// ---- the m9 fixture and report ----

TEST(NativeMixedFixture, FiguresParagraphsAndTargetsOfBothRuns) {
    for (bool fast : {true, false}) {
        auto fixture = diagnostics::build_mixed_fixture(fast, window::Clock::now());
        ASSERT_TRUE(fixture) << fixture.error().text;
        const std::size_t figures = fast ? 5 : 40, paragraphs = fast ? 4 : 25;
        const Document& document = fixture->document;
        // Each figure is one image block followed by its paragraphs: 5 × (4 + 1) = 25 blocks in
        // the fast run, 40 × (25 + 1) = 1040 in the full one.
        ASSERT_EQ(document.blocks().size(), figures * (paragraphs + 1));
        ASSERT_EQ(fixture->run.targets.size(), figures);
        std::size_t words = 0;
        for (const Block& block : document.blocks())
            if (block.kind.is<BlockKind::Paragraph>())
                words += 50;
        // At 50 words a paragraph, 5 × 4 × 50 = 1,000 and 40 × 25 × 50 = 50,000.
        EXPECT_EQ(words, fast ? 1000u : 50000u);
        for (std::size_t i = 0; i < figures; ++i) {
            EXPECT_TRUE(document.blocks()[i * (paragraphs + 1)].kind.is<BlockKind::Image>());
            // The typing target is the paragraph right after the image. In the full run figure 2
            // is block 2 × 26 = 52 and its target is block 53.
            EXPECT_EQ(fixture->run.targets[i].block, document.blocks()[i * (paragraphs + 1) + 1].id);
            EXPECT_EQ(fixture->run.targets[i].offset, 4u);
        }
        // Every format, figure i a copy of sample i mod 5.
        const stdfs::path folder = fixture->run.temp_folder.path();
        for (std::string_view name : {"mixed-0.png", "mixed-1.jpg", "mixed-2.webp", "mixed-3.gif", "mixed-4.jxl"})
            EXPECT_TRUE(stdfs::exists(folder / name)) << name;
    }
}

TEST(NativeMixedFixture, BadSamplesFailWithTheirText) {
    auto samples_without = [](std::size_t count, bool extension) {
        // Captures by copy, because the returned function is called after `count` and `extension`
        // have gone out of scope.
        return [=](const stdfs::path& folder) -> Result<std::vector<stdfs::path>> {
            std::vector<stdfs::path> files;
            for (std::size_t i = 0; i < count; ++i) {
                files.push_back(folder / (fmt::format("sample{}", i) + (extension ? ".png" : "")));
                // The temporary stream closes at the end of the statement, so the file is written
                // before the builder gets the list.
                std::ofstream(files.back()) << "x";
            }
            return files;
        };
    };
    auto four = diagnostics::build_mixed_fixture(true, window::Clock::now(), samples_without(4, true));
    ASSERT_FALSE(four);
    EXPECT_EQ(four.error().text, "mixed fixture needs five codecs");
    // Five files get past the count check, so this case reaches the extension check, where
    // "sample0" has none.
    auto bare = diagnostics::build_mixed_fixture(true, window::Clock::now(), samples_without(5, false));
    ASSERT_FALSE(bare);
    EXPECT_EQ(bare.error().text, "fixture extension");
}

TEST(NativeMixedReport, GatesAndCounts) {
    const Gates strict{GateProfile::Strict, false};
    struct Case {
        const char* name;
        std::vector<std::chrono::nanoseconds> samples;
        std::size_t drops, decoded;
        bool fast, passes;
        const char* counts;
    };
    // Each failing case breaks one condition and keeps the others. With three samples the
    // nearest-rank p95 is the largest, as 0.95 × 3 rounds up to 3, so 2499 µs passes and 2500 µs
    // does not. The fast run waives only the time bound: drops, missing images and an empty sample
    // list still fail it.
    const std::vector<Case> cases = {
        {"below the gate", {1ms, 2ms, 2499us}, 0, 3, false, true, "3/3 decoded"},
        {"exactly 2.5 ms", {1ms, 2ms, 2500us}, 0, 3, false, false, "3/3 decoded"},
        {"the fast run only reports it", {1ms, 2ms, 2500us}, 0, 3, true, true, "3/3 decoded"},
        {"a drop", {1ms, 2ms}, 1, 3, true, false, "3/3 decoded"},
        {"an image missing", {1ms, 1ms, 1ms}, 0, 2, true, false, "2/3 decoded"},
        {"no samples", {}, 0, 3, true, false, "3/3 decoded"},
    };
    for (const Case& c : cases) {
        auto fixture = diagnostics::build_mixed_fixture(true, window::Clock::now());
        ASSERT_TRUE(fixture);
        diagnostics::MixedDocumentRun& run = fixture->run;
        // The number of targets is the total in "3/3 decoded", so it is cut from the fast
        // fixture's five to match the cases.
        run.targets.resize(3);
        run.latencies = c.samples;
        run.drops = c.drops;
        run.decoded = c.decoded;
        testing::Capture out;
        EXPECT_EQ(diagnostics::report_mixed_run(run, "Fifo, latency=2", c.fast, strict, out.file()), c.passes)
            << c.name;
        EXPECT_TRUE(contains(out.text(), c.counts)) << c.name << ": " << out.text();
        EXPECT_TRUE(contains(out.text(), c.passes ? "(Fifo, latency=2) \u2014 PASS\n" : "\u2014 FAIL\n")) << c.name;
    }
    // The full run's label and its p95 by nearest rank: 20 samples, index 18.
    auto fixture = diagnostics::build_mixed_fixture(true, window::Clock::now());
    ASSERT_TRUE(fixture);
    // Samples of 0.1 to 2.0 ms. Rank 0.95 × 20 = 19 is the sample of 19 × 100 µs, printed as 1.900
    // ms.
    for (int i = 1; i <= 20; ++i)
        fixture->run.latencies.push_back(std::chrono::microseconds(100 * i));
    fixture->run.targets.resize(20);
    fixture->run.decoded = 20;
    testing::Capture line;
    EXPECT_TRUE(diagnostics::report_mixed_run(fixture->run, "Immediate, latency=2", false, strict, line.file()));
    // The label follows the `fast` argument, false here, while 20/20 comes from the run's own
    // numbers. That is why a small fixture is reported under the full run's title.
    EXPECT_EQ(line.text(), "M9 50k words + 40 mixed images: 20/20 decoded, header\u2192ready zero height shift, "
                           "key\u2192present p95 1.900 ms, 0 drops (Immediate, latency=2) \u2014 PASS\n");
}

TEST(NativeMultiTab, SwitchGate) {
    const Gates strict{GateProfile::Strict, true}, report{GateProfile::Report, true};
    EXPECT_TRUE(diagnostics::check_tab_switches(0.999, 0, strict));
    // The bound is exclusive. The message gives both figures whichever one failed, hence "drops=0"
    // in a timing failure.
    auto exactly = diagnostics::check_tab_switches(1.0, 0, strict);
    ASSERT_FALSE(exactly);
    EXPECT_EQ(exactly.error().text, "M20 native smoke: tab switch median 1.000 ms (budget < 1.0 ms) or drops=0");
    EXPECT_TRUE(diagnostics::check_tab_switches(5.0, 0, report)) << "a timing gate reports only under `report`";
    auto undrawn = diagnostics::check_tab_switches(0.1, 1, report);
    ASSERT_FALSE(undrawn) << "one undrawn frame among the 25 fails everywhere";
    EXPECT_EQ(undrawn.error().text, "M20 native smoke: tab switch median 0.100 ms (budget < 1.0 ms) or drops=1");
}

TEST(NativeDriverParts, MedianIsTheUpperMiddle) {
    using std::chrono::nanoseconds;
    // Sorted, the values are 1, 2, 3, 4, and index 4 / 2 = 2 holds 3; the two middle values are
    // not averaged. The input is out of order on purpose, since the function has to do the
    // ordering.
    EXPECT_EQ(diagnostics::median_duration({nanoseconds(3), nanoseconds(1), nanoseconds(2), nanoseconds(4)}),
              nanoseconds(3));
    EXPECT_EQ(diagnostics::median_duration({nanoseconds(5), nanoseconds(1), nanoseconds(9)}), nanoseconds(5));
}

}  // namespace
}  // namespace morv
