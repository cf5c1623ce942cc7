// The cadence benchmark's schedule, fixtures, pass order, records, report and driver thread.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <thread>

#include "app/cadence/cadence.hpp"
#include "app/shell/testing/shell_fixture.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using std::chrono::milliseconds;

bool contains(const std::string& text, std::string_view part) { return text.find(part) != std::string::npos; }

// Reads the kernel's count for the whole process, so threads started by a library are counted too.
// "Threads:" is 8 characters long, and std::stoi skips the blank space that follows it. The result
// is -1 when no such line can be read.
int thread_count() {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind("Threads:", 0) == 0)
            return std::stoi(line.substr(8));
    return -1;
}

// Pins the exact start and end of the schedule, so a change to the generator's arithmetic or to
// the order of its draws shows up here. The gaps between the first offsets are 119, 60, 91, 101
// and 314 ms: four quick keys, then the first pause.
TEST(Cadence, TheScheduleIsReproducibleAndHuman) {
    const auto times = cadence_key_times(CADENCE_SEED);
    ASSERT_EQ(times.size(), 80u);
    const std::vector<milliseconds> first = {0ms, 119ms, 179ms, 270ms, 371ms, 685ms, 801ms, 907ms};
    EXPECT_EQ(std::vector<milliseconds>(times.begin(), times.begin() + 8), first);
    EXPECT_EQ(times.back(), 13236ms);
    for (std::size_t i = 1; i < times.size(); ++i) {
        EXPECT_GT(times[i], times[i - 1]) << i;
        // The bounds are those of the generator: 50 ms is its shortest gap inside a burst and 1300
        // ms its longest pause.
        EXPECT_GE(times[i] - times[i - 1], 50ms);
        EXPECT_LE(times[i] - times[i - 1], 1300ms);
    }
    // Pairs 0 and 1 differ only in bit 0 of their seed and share their timing; pair 2 does not.
    EXPECT_EQ(cadence_key_times(cadence_seed(1, 0)), cadence_key_times(cadence_seed(1, 1)));
    EXPECT_NE(cadence_key_times(cadence_seed(1, 0)), cadence_key_times(cadence_seed(1, 2)));
}

// Replays the commands on a plain string, where pop_back stands for DeleteBackward. std::get
// throws if a key yields anything but an edit, which fails the test.
TEST(Cadence, KeysAndFixtures) {
    std::string typed;
    std::size_t backspaces = 0;
    for (std::size_t i = 0; i < CADENCE_KEYS; ++i) {
        const auto& edit = std::get<KeyAction::Edit>(cadence_key_command(i).value).command;
        if (std::holds_alternative<EditCommand::DeleteBackward>(edit.value)) {
            ++backspaces;
            typed.pop_back();
        } else {
            typed += std::get<EditCommand::InsertText>(edit.value).text;
        }
    }
    EXPECT_EQ(backspaces, 2u);
    // The backspaces turn "summ" into "sum" and "thw" into "th", so the text ends up with "sumary"
    // and "the". The misspellings "sumary" and "teh" stay in on purpose: no later key corrects
    // them.
    EXPECT_EQ(typed, "and then we wrote a quick sumary of teh plan for the team so everyone knows ");
    EXPECT_EQ(CADENCE_SMALL_NOTE.size(), 498u);
    EXPECT_EQ(cadence_large_text().size(), 380389u);
    for (std::size_t s = 0; s < CADENCE_SCENARIOS; ++s) {
        auto fixture = build_cadence_fixture(s);
        ASSERT_TRUE(fixture) << s;
        // Compares the position of the alternative held in the variant: 3 for the table cell, 0
        // for body text. Reordering the alternatives of SubTarget would break this check.
        EXPECT_EQ(fixture->target.sub.value.index(), s == 1 ? std::size_t(3) : std::size_t(0)) << s;
    }
    auto cell = build_cadence_fixture(1);
    // The caret sits at the end of the cell, counted in bytes: 22 for this text.
    EXPECT_EQ(cell->target.offset, std::string_view("Pending recieved quote").size());
    auto large = build_cadence_fixture(2);
    EXPECT_EQ(large->target.block, large->document.blocks()[1].id) << "the paragraph after the heading";
}

TEST(Cadence, EighteenPassesInOrder) {
    CadenceRun run;
    std::vector<std::string> order;
    bool more = true;
    while (more) {
        // The label has to be taken before the reset, which moves the run on to the next pass.
        order.push_back(fmt::format("{}{}{}", run.scenario, run.pair, run.spelling_on ? "ON" : "OFF"));
        // The pass number is stored as the drop count, a marker that shows later which slot each
        // pass was filed in. The second pass is 00ON, so results[0][0][1] must hold 2.
        run.live.drops = order.size();
        more = reset_cadence_samples(run);
    }
    ASSERT_EQ(order.size(), 18u);
    EXPECT_EQ(order[0], "00OFF");
    EXPECT_EQ(order[1], "00ON");
    EXPECT_EQ(order[2], "01OFF");
    EXPECT_EQ(order[6], "10OFF");
    EXPECT_EQ(order[17], "22ON");
    EXPECT_EQ(run.results[0][0][1].drops, 2u) << "each pass filed in its slot";
    EXPECT_EQ(run.results[2][2][1].drops, 18u);
}

TEST(Cadence, MediansPercentilesAndSlowKeys) {
    EXPECT_DOUBLE_EQ(true_median({-0.2, 0.04, 3.0}), 0.04);
    std::vector<Nanos> samples;
    for (int i = 1; i <= 100; ++i)
        samples.push_back(milliseconds(i));
    // With samples of 1 to 100 ms the nearest rank equals the percentile itself, so p95 is the
    // 95th sample, 95 ms.
    const CadencePercentiles p = cadence_percentiles(samples);
    EXPECT_EQ(p.p50, 50ms);
    EXPECT_EQ(p.p95, 95ms);
    EXPECT_EQ(p.p99, 99ms);
    EXPECT_EQ(p.max, 100ms);
    EXPECT_EQ(cadence_percentiles({}).max, Nanos{0});

    CadenceRun run;
    const auto posted = window::Clock::now();
    // Started 1 ms after posting and presented 5 ms after it, so the parts add up: 1 queue + 2
    // layout + 1 acquire + 1 submit.
    record_cadence_key(run, posted + 1ms, posted, 2ms, posted + 5ms, 1ms, 1ms);
    ASSERT_EQ(run.live.slow_keys.size(), 1u);
    EXPECT_TRUE(contains(run.live.slow_keys[0], "last non-key frame none earlier")) << run.live.slow_keys[0];
    EXPECT_TRUE(contains(run.live.slow_keys[0], "key\u2192present 5.000 ms = queue 1.000 + editLayout 2.000"));
    record_cadence_key(run, posted, posted, 1ms, posted + 3ms, 1ms, 1ms);
    EXPECT_EQ(run.live.slow_keys.size(), 1u) << "a key under 4 ms is not slow";
    // The quick key left no slow-key line, yet its acquire time was still recorded.
    EXPECT_EQ(run.live.acquire.size(), 2u);
}

// A pass of 80 quick keys, `presented` of them presented.
CadenceSamples quick_pass(std::size_t presented, std::uint64_t underlined) {
    CadenceSamples s;
    for (std::size_t i = 0; i < presented; ++i) {
        s.key_to_present.push_back(1ms);
        s.queue.push_back(100us);
        s.edit_layout.push_back(500us);
    }
    // Presented and dropped keys together make up the whole pass, so 79 presented gives 1 drop.
    s.drops = CADENCE_KEYS - presented;
    s.underlined_keys = underlined;
    return s;
}

TEST(Cadence, TheReportFailsADroppedKeyAndAnOnPassWithoutUnderlines) {
    CadenceRun run;
    for (auto& scenario : run.results)
        for (auto& pair : scenario) {
            // Slot 0 is the OFF pass and slot 1 the ON pass. Their timings are identical, which is
            // why the report's median delta is exactly +0.000 ms; only the ON pass has underlined
            // keys.
            pair[0] = quick_pass(80, 0);
            pair[1] = quick_pass(80, 40);
        }
    run.asserted_passes = 18;
    const CadenceGates gates;
    {
        testing::Capture out;
        EXPECT_TRUE(report_cadence_run(run, "Fifo, latency=2", gates, out.file())) << out.text();
        EXPECT_TRUE(contains(out.text(), "true median (middle of 3) ON\u2212OFF p50 delta: editLayout +0.000 ms"));
        EXPECT_TRUE(contains(out.text(), "key\u2192present \u2264 +0.10 ms): PASS\n"));
    }
    // Pair index 2 is printed as "pair 3", since the report counts pairs from 1.
    run.results[1][2][0] = quick_pass(79, 0);
    {
        testing::Capture out;
        EXPECT_FALSE(report_cadence_run(run, "Fifo, latency=2", gates, out.file()));
        EXPECT_TRUE(contains(out.text(), "pair 3 OFF: ") && contains(out.text(), "79/80 presented, 1 drops")) << out.text();
    }
    EXPECT_FALSE(cadence_pass_ok(quick_pass(80, 0), true, gates)) << "ON without live underlines";
    EXPECT_TRUE(cadence_pass_ok(quick_pass(80, 0), false, gates));
}

TEST(Cadence, StoppingAPassJoinsItsThreadAtOnce) {
    auto loop = window::EventLoop::open_headless();
    ASSERT_TRUE(loop);
    // Taken after the loop is opened, so that a thread the loop might own is already part of the
    // baseline.
    const int before = thread_count();
    CadenceGuard guard;
    {
        auto driver = spawn_cadence_driver(AppProxy(loop->proxy()), 7, cadence_key_times(CADENCE_SEED));
        ASSERT_TRUE(driver) << driver.error().text;
        guard = CadenceRunning{window::Clock::now() + 20s, std::move(*driver)};
    }
    EXPECT_EQ(thread_count(), before + 1);
    std::this_thread::sleep_for(150ms);  // a few keys posted, the thread asleep
    const auto started = std::chrono::steady_clock::now();
    // The keys at 0 and 119 ms are due by now and the schedule runs to 13236 ms, so a stop that
    // waited for the remaining keys would far exceed the 50 ms limit. The thread count then shows
    // that the thread has ended, not merely been told to.
    stop_cadence_driver(guard);
    EXPECT_LT(std::chrono::steady_clock::now() - started, 50ms);
    EXPECT_EQ(thread_count(), before);
    EXPECT_TRUE(std::holds_alternative<std::monostate>(guard));
}

}  // namespace
}  // namespace morv
