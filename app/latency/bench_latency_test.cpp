// The latency benchmark: percentiles, the key rhythm, the case spots over the large fixture, the
// report's layout and verdicts, and short runs of real cases on the headless back end.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "app/latency/latency_run.hpp"
#include "app/latency/latency_cases.hpp"
#include "app/latency/latency_report.hpp"
#include "app/shell/entry.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "base/utf8.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv::latency {
namespace {

using namespace std::chrono_literals;

// Gives n − 1 down to 0 nanoseconds, so after sorting each sample equals its own index. Testing
// before the decrement keeps the unsigned counter from wrapping, and n = 0 gives an empty list.
std::vector<nanoseconds> ramp(std::size_t n) {
    std::vector<nanoseconds> v;
    for (std::size_t i = n; i-- > 0;)  // descending, so the sort matters
        v.push_back(nanoseconds{static_cast<std::int64_t>(i)});
    return v;
}

TEST(LatencyPercentiles, NearestRankIndexes) {
    struct Row {
        std::size_t n;
        std::size_t p50, p95;
    };
    // The expected indexes follow the nearest-rank rule, the percentage of n rounded up, less one.
    // For n = 150, 95 % is 142.5, so rank 143 and index 142; for n = 1 both percentiles fall on
    // index 0.
    for (const Row& r : {Row{150, 74, 142}, Row{60, 29, 56}, Row{100, 49, 94}, Row{96, 47, 91}, Row{1, 0, 0}}) {
        EXPECT_EQ(nearest_rank(r.n, 50), r.p50) << r.n;
        EXPECT_EQ(nearest_rank(r.n, 95), r.p95) << r.n;
        // The samples are their own ranks, so the figures are the indexes.
        const Percentiles p = duration_percentiles(ramp(r.n));
        EXPECT_EQ(p.p50, nanoseconds(std::int64_t(r.p50))) << r.n;
        EXPECT_EQ(p.p95, nanoseconds(std::int64_t(r.p95))) << r.n;
        EXPECT_EQ(p.max, nanoseconds(std::int64_t(r.n - 1))) << r.n;
    }
    // An empty list yields empty figures instead of zeros, so a missing measurement cannot pass
    // for a very fast one.
    const Percentiles none = duration_percentiles({});
    EXPECT_FALSE(none.p50 || none.p95 || none.max);
}

TEST(LatencyPercentiles, FormattingAndBackwardClocks) {
    EXPECT_EQ(format_percentiles_ms({}, true), "\u2014");
    // The fields are p50, p95 and max in that order. Milliseconds are rounded to three decimals,
    // so 1.234567 prints as 1.235, and the flag decides whether max is appended.
    const Percentiles p{1'234'567ns, 2'000'000ns, 15'000'500ns};
    EXPECT_EQ(format_percentiles_ms(p, true), "1.235/2.000/15.001");
    EXPECT_EQ(format_percentiles_ms(p, false), "1.235/2.000");
    const Instant t{1s};
    // A clock reading before the start counts as zero time, never as a negative sample.
    EXPECT_EQ(elapsed(t, t - 1ms), 0ns);
    EXPECT_EQ(elapsed(t, t + 1ms), nanoseconds(1ms));
}

TEST(LatencyRhythm, JitterTableStaysWithinOneFrame) {
    EXPECT_EQ(jitter(0), 130ns);
    EXPECT_EQ(jitter(9), 15578214ns);
    nanoseconds sum{0};
    std::vector<nanoseconds> spread;
    for (std::size_t k = 0; k < JITTER_KEYS; ++k) {
        EXPECT_GE(jitter(k), 0ns) << k;
        EXPECT_LE(jitter(k), nanoseconds(16'700'000)) << k;
        sum += jitter(k);
        // The first ten offsets count towards the bounds and the mean but are left out of the
        // uniqueness check.
        if (k >= 10)
            spread.push_back(jitter(k));
    }
    const double mean_ms = static_cast<double>(sum.count()) / JITTER_KEYS / 1e6;
    // Half of the 16.7 ms range is 8.35 ms, so a mean near 8.4 shows that the offsets lean to
    // neither end of the frame.
    EXPECT_NEAR(mean_ms, 8.4, 0.2);
    // Sorting puts equal offsets side by side, which is what lets adjacent_find prove that none
    // repeats.
    std::sort(spread.begin(), spread.end());
    EXPECT_EQ(std::adjacent_find(spread.begin(), spread.end()), spread.end()) << "every offset of the grid once";
}

TEST(LatencyRhythm, InteractiveBurstsPauseAndProbe) {
    for (LatencyBurst burst : {LatencyBurst::Interactive, LatencyBurst::DrawerFmt, LatencyBurst::DrawerDoc}) {
        std::vector<std::size_t> pauses;
        const Instant start{10s};
        Instant next = start;
        // The last key has no successor to schedule, so the loop stops one short. That is why the
        // 96-key drawer burst shows its last pause after key 84 and none after 96.
        for (std::size_t k = 0; k + 1 < burst_spec(burst).keys; ++k) {
            // Each key is played as running exactly on time and finishing 1 ms later, so the
            // late-key rule stays out of these figures.
            const Instant t0 = next;
            const KeySchedule s = schedule_after_key(burst, k, t0, next, t0 + 1ms);
            if (s.probe_at) {
                pauses.push_back(k + 1);
                // The probe falls inside the pause: even with the largest jitter difference the
                // next key is at least 300 − 16.7 = 283.3 ms away.
                EXPECT_EQ(*s.probe_at - t0, 200ms);
                EXPECT_EQ(s.next_key_at - t0, 300ms + jitter(k + 1) - jitter(k));
            } else {
                // Jitter shifts a key against an even 30 ms grid and does not add up from key to
                // key, hence the difference of two offsets. The gap cannot fall below 30 − 16.7 =
                // 13.3 ms, so keys keep their order.
                EXPECT_EQ(s.next_key_at - t0, 30ms + jitter(k + 1) - jitter(k));
            }
            next = s.next_key_at;
        }
        EXPECT_EQ(pauses, (std::vector<std::size_t>{12, 24, 36, 48, 60, 72, 84}));
        // Every eighth key is Return, the rest the typing text.
        EXPECT_EQ(latency_key(burst, 7).action, KeyAction::Return);
        EXPECT_EQ(latency_key(burst, 8).text, "k");
    }
    // Index 11 is the twelfth key, where the interactive bursts pause; the fast burst has no probe
    // there.
    const KeySchedule fast = schedule_after_key(LatencyBurst::Fast, 11, Instant{1s}, Instant{1s}, Instant{1s});
    EXPECT_FALSE(fast.probe_at);
    // A key that ran late moves the grid to now.
    const KeySchedule late = schedule_after_key(LatencyBurst::Fast, 3, Instant{1s}, Instant{1s}, Instant{2s});
    // The next key is due at exactly 2 s, with no jitter on top and no attempt to catch up on the
    // missed time.
    EXPECT_EQ(late.next_key_at, Instant{2s});
}

TEST(LatencyRhythm, KeysOfEachBurst) {
    EXPECT_EQ(latency_key(LatencyBurst::Fast, 0).text, "t");
    // Indexes 77 and 78 sit on either side of the point where the typing text starts over: a
    // space, then the first letter again.
    EXPECT_EQ(latency_key(LatencyBurst::Fast, 78).text, "t");
    EXPECT_EQ(latency_key(LatencyBurst::FastBurst, 77).text, " ");
    EXPECT_EQ(latency_key(LatencyBurst::Newline, 0).text, "tempo ");
    EXPECT_EQ(latency_key(LatencyBurst::Newline, 1).action, KeyAction::Return);
    // With a word on every even index, "river" at 10 is the sixth word and "tempo" at 12 comes
    // round again.
    EXPECT_EQ(latency_key(LatencyBurst::Newline, 12).text, "tempo ");
    EXPECT_EQ(latency_key(LatencyBurst::Newline, 10).text, "river ");
    std::size_t downs = 0, undos = 0;
    for (std::size_t k = 0; k < burst_spec(LatencyBurst::DownUndo).keys; ++k)
        ++(latency_key(LatencyBurst::DownUndo, k).action == KeyAction::Down ? downs : undos);
    EXPECT_EQ(downs, 30u);
    EXPECT_EQ(undos, 30u);
}

TEST(LatencyCases, SpotsOverTheLargeFixture) {
    const Document fixture = parse_markdown(LARGE_FIXTURE);
    const BlockList& blocks = fixture.blocks();
    // Dereferences the lookup directly, so the point has to belong to the large fixture; points in
    // the trailing or empty document need their own document.
    auto index = [&](const TextPoint& p) { return *fixture.index_of(p.block); };
    auto expect_middle = [&](const TextPoint& p) {
        const FieldRef field = *fixture.field(p.block, p.sub);
        // The caret is rounded down to a grapheme boundary, so it never lands inside a character.
        // The length check below matters because in an empty field the middle would be 0 and prove
        // nothing.
        EXPECT_EQ(p.offset, field.floor_grapheme(field.length() / 2));
        EXPECT_GT(field.length(), 0u);
    };
    const TextPoint top = case_caret(LatencyPosition::LargeTop, fixture);
    const TextPoint middle = case_caret(LatencyPosition::LargeMiddle, fixture);
    const TextPoint bottom = case_caret(LatencyPosition::LargeBottom, fixture);
    for (const TextPoint& p : {top, middle, bottom}) {
        EXPECT_TRUE(blocks[index(p)].kind.is<BlockKind::Paragraph>());
        EXPECT_EQ(p.sub, SubTarget::body());
        expect_middle(p);
    }
    EXPECT_LT(index(top), index(middle));
    // The middle caret is in the first half's successor: its block index is at least half the
    // block count.
    EXPECT_GE(index(middle), blocks.size() / 2);
    EXPECT_LT(index(middle), index(bottom));
    for (std::size_t i = index(bottom) + 1; i < blocks.size(); ++i)
        EXPECT_FALSE(blocks[i].kind.is<BlockKind::Paragraph>()) << "the last paragraph";

    const TextPoint cell = case_caret(LatencyPosition::LargeTableCell, fixture);
    const auto* table = blocks[index(cell)].kind.as<BlockKind::Table>();
    ASSERT_NE(table, nullptr);
    // Cell (1, 0) needs a second row to exist.
    EXPECT_GT(table->data.rows.size(), 1u);
    EXPECT_EQ(cell.sub, SubTarget::table_cell(1, 0));
    expect_middle(cell);

    const TextPoint item = case_caret(LatencyPosition::LargeListItem, fixture);
    const auto* list = blocks[index(item)].kind.as<BlockKind::BulletList>();
    ASSERT_NE(list, nullptr);
    // With three items or more, size / 2 is neither the first nor the last index: for three items
    // it is 1 out of 0 to 2.
    EXPECT_GT(list->items.size(), 2u);
    EXPECT_EQ(item.sub, SubTarget::list_item(list->items.size() / 2));
    expect_middle(item);

    // This case types into a document of its own, so the caret and the field are looked up in
    // `trailing`, not in the fixture.
    const Document trailing = case_document(LatencyPosition::TrailingTable, fixture);
    const TextPoint last = case_caret(LatencyPosition::TrailingTable, trailing);
    EXPECT_EQ(last.sub, SubTarget::table_cell(2, 2));
    EXPECT_EQ(*trailing.field(last.block, last.sub)->text().data(), 'i');
    const Document empty = case_document(LatencyPosition::Empty, fixture);
    EXPECT_EQ(case_caret(LatencyPosition::Empty, empty), TextPoint::doc_start(empty));
}

// EXPECT_DEATH runs its statement in a child process and matches the text against that child's
// stderr, so one test can check several aborts. A lone heading offers no paragraph, table or list
// to any of the four lookups.
TEST(LatencyCasesDeathTest, AFixtureWithoutTheBlockStops) {
    const Document plain = parse_markdown("# Only a heading\n");
    EXPECT_DEATH(case_caret(LatencyPosition::LargeTop, plain), "fixture has paragraphs in all three regions");
    EXPECT_DEATH(case_caret(LatencyPosition::LargeTableCell, plain), "fixture has a GFM table near the top");
    EXPECT_DEATH(case_caret(LatencyPosition::LargeListItem, plain), "fixture has a multi-item bullet list");
    EXPECT_DEATH(case_caret(LatencyPosition::TrailingTable, plain), "trailing table");
}

// A case whose every key was drawn in `d`.
LatencyCase full_case(LatencyCaseSpec spec, nanoseconds d = 1ms) {
    LatencyCase c = LatencyCase::make(spec);
    // One sample per key in each list is what makes the case complete; a shorter list reads as a
    // dropped key or a missing measurement.
    for (std::size_t k = 0; k < burst_spec(spec.burst).keys; ++k)
        for (auto* list : {&c.edit_layout, &c.acquire, &c.render_submit, &c.key_to_present})
            list->push_back(d);
    // 20 µs lies below the 100 µs interface bound, and one background frame per key lies below the
    // limit of two, so with the default 1 ms the case passes the strict gates.
    c.chrome.assign(c.edit_layout.size(), 20us);
    c.bg_frames = burst_spec(spec.burst).keys;
    return c;
}

std::string report_text(const std::vector<LatencyCase>& results, LatencyGates gates, bool* passed = nullptr) {
    char* data = nullptr;
    std::size_t size = 0;
    std::FILE* out = open_memstream(&data, &size);
    const bool ok = print_latency_report(out, "Fifo, latency=2", results, gates);
    // Closing the stream is what brings `data` and `size` up to date, so the text is copied after
    // it. The buffer comes from malloc and belongs to the caller, hence the free.
    std::fclose(out);
    std::string text(data, size);
    std::free(data);
    if (passed)
        *passed = ok;
    return text;
}

// getline adds no empty entry for a final newline, so the number of entries is the number of
// printed lines.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Steps by the bytes each decoded character took: "→" counts once here, while size() would count
// its three bytes.
std::size_t chars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); i += utf8::decode(s, i).size)
        ++n;
    return n;
}

// Keeps the order of LATENCY_CASES, so in a report without drop lines case i is printed at lines[i
// + 2], after the title and the header.
std::vector<LatencyCase> all_cases() {
    std::vector<LatencyCase> results;
    for (const LatencyCaseSpec& spec : LATENCY_CASES)
        results.push_back(full_case(spec));
    return results;
}

TEST(LatencyReport, FifteenRowsInFixedColumns) {
    bool passed = false;
    const std::vector<std::string> lines = lines_of(report_text(all_cases(), {}, &passed));
    EXPECT_TRUE(passed);
    // Title, header, fifteen rows, then the gates line and the verdict. A case with noted drops
    // would add a line and shift the rows after it.
    ASSERT_EQ(lines.size(), 1u + 1 + 15 + 2);
    EXPECT_EQ(lines[0], "Fifo, latency=2; milliseconds; key\u2192present ends at present() return (not scanout)");
    // Widths count characters: "—", "→" and "µ" are one each, so every row lines up with the header.
    EXPECT_EQ(lines[1], "Fixture / position Burst         n Drops editLayout p50/p95   acquire p50/p95/max "
                        "renderSubmit p50/p95 key\u2192present p50/p95/max chrome \u00b5s rebuilds   bg  Gate");
    EXPECT_EQ(lines[2], "Empty              Fast        150     0       1.000/1.000     1.000/1.000/1.000       "
                        "1.000/1.000       1.000/1.000/1.000      20.0        0  150  PASS");
    // Two titles are longer than their columns and are not cut: the header overhangs by 1 + 3.
    for (std::size_t i = 2; i < 17; ++i)
        EXPECT_EQ(chars(lines[i]) + 4, chars(lines[1])) << lines[i];
    // The fifteenth row is case index 14, the one the short runs below select.
    EXPECT_TRUE(lines[16].starts_with("Trailing Table     Down / Undo  60     0")) << lines[16];
    EXPECT_EQ(lines[17], "Gates: editLayout p95 \u2264 2.0 ms, acquire p95 \u2264 1.5 ms, key\u2192present p95 \u2264 4.0 ms, "
                         "chrome p95 \u2264 100 \u00b5s, 0 drops (key and background); bg = frames drawn between keys "
                         "\u2264 2 per key");
    EXPECT_EQ(lines[18], "GPU latency gate: PASS");
}

TEST(LatencyReport, OneDroppedKeyFailsItsCaseAndTheGate) {
    std::vector<LatencyCase> results = all_cases();
    LatencyCase& first = results[0];
    // edit_layout keeps its 150 samples, since a key is still edited and laid out when its frame
    // is not shown. The other lists fall to 149, which gives the row n = 149 and one drop.
    for (auto* list : {&first.acquire, &first.render_submit, &first.key_to_present, &first.chrome})
        list->pop_back();
    // Noting the same reason twice checks two things: the drop count stays at 1, as the samples
    // say, and the reason is printed once.
    first.note_drop("timeout");
    first.note_drop("timeout");
    bool passed = true;
    const std::vector<std::string> lines = lines_of(report_text(results, {}, &passed));
    EXPECT_FALSE(passed);
    EXPECT_TRUE(lines[2].starts_with("Empty              Fast        149     1")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("  FAIL")) << lines[2];
    EXPECT_EQ(lines[3], "  Empty drops: timeout");
    // The reason line takes index 3, so the second case moves to index 4. It still passes, because
    // a drop fails its own case and the overall gate but not its neighbours.
    EXPECT_TRUE(lines[4].ends_with("  PASS")) << lines[4];
    EXPECT_EQ(lines.back(), "GPU latency gate: FAIL");
}

TEST(LatencyReport, VerdictsOfEachGate) {
    const LatencyCaseSpec fast = LATENCY_CASES[0];
    struct Row {
        const char* what;
        std::function<void(LatencyCase&)> change;
        bool strict, report, cpu;  // the verdict: strict gates, the report profile, a CPU device
    };
    // Each change spoils one thing in a case that otherwise passes. The lists are refilled with
    // 150 values, the key count of the fast burst, so the value is at fault and not the count. The
    // report profile lifts the time bounds, a CPU device lifts those on acquire and key to
    // present, and neither excuses drops or missing samples. 301 background frames is the first
    // count past 2 × 150.
    const std::vector<Row> rows = {
        {"as measured", [](LatencyCase&) {}, true, true, true},
        {"edit at its bound", [](LatencyCase& c) { c.edit_layout.assign(150, 2ms); }, true, true, true},
        {"edit past it", [](LatencyCase& c) { c.edit_layout.assign(150, 2001us); }, false, true, false},
        {"acquire past 1.5 ms", [](LatencyCase& c) { c.acquire.assign(150, 1501us); }, false, true, true},
        {"key to present past 4 ms", [](LatencyCase& c) { c.key_to_present.assign(150, 4001us); }, false, true, true},
        {"interface past 100 µs", [](LatencyCase& c) { c.chrome.assign(150, 101us); }, false, true, false},
        {"a dropped background frame", [](LatencyCase& c) { c.bg_dropped = 1; }, false, false, false},
        {"three frames per key", [](LatencyCase& c) { c.bg_frames = 301; }, false, false, false},
        {"no acquire at all", [](LatencyCase& c) { c.acquire.clear(); }, false, false, false},
        {"an edit sample missing", [](LatencyCase& c) { c.edit_layout.pop_back(); }, false, false, false},
    };
    for (const Row& r : rows) {
        // A fresh case per row keeps one change from leaking into the next verdict.
        LatencyCase c = full_case(fast);
        r.change(c);
        EXPECT_EQ(case_passes(c, {}), r.strict) << r.what;
        EXPECT_EQ(case_passes(c, {true, false}), r.report) << r.what;
        EXPECT_EQ(case_passes(c, {false, true}), r.cpu) << r.what;
    }
    // Without acquire samples the column reads "—".
    std::vector<LatencyCase> results = all_cases();
    results[0].acquire.clear();
    const std::vector<std::string> lines = lines_of(report_text(results, {}));
    EXPECT_NE(lines[2].find(" \u2014 "), std::string::npos) << lines[2];
    // lines[3] is the second case's row here: the first case fails, but no drop reason was noted,
    // so no extra line comes between them.
    EXPECT_EQ(chars(lines[2]), chars(lines[3])) << "\u2014 pads as one character";
    EXPECT_TRUE(lines[2].ends_with("  FAIL")) << lines[2];
    // Fewer than 15 cases never pass.
    results = all_cases();
    // The fourteen cases left would pass one by one; the overall verdict also demands the full
    // set, so a partial run cannot pass for a complete one.
    results.pop_back();
    bool passed = true;
    report_text(results, {}, &passed);
    EXPECT_FALSE(passed);
}

// Short runs of real cases through run_app on the headless back end.
class LatencyRun : public testing::ShellTest {
protected:
    std::string run_cases(std::vector<std::size_t> cases) {
        LatencyBenchOptions options;
        // With the time bounds lifted, the rows depend on frames and drops and not on how fast the
        // machine running the test is.
        options.report_profile = true;
        // The numbers are indexes into LATENCY_CASES.
        options.cases = std::move(cases);
        auto launch = LaunchMode{LaunchMode::Bench{make_latency_bench(parse_markdown(LARGE_FIXTURE), options)}};
        auto outcome = run_app(std::move(launch), window::Clock::now(), env);
        EXPECT_TRUE(outcome) << (outcome ? "" : outcome.error().text);
        // The value is the overall verdict, which stays false for a partial run even when the row
        // itself says PASS. Testing `outcome` first avoids reading the value of a failed run.
        EXPECT_FALSE(outcome && *outcome) << "a run of fewer cases than 15 does not pass";
        // Text still held in the stream's buffer would be missing from what out.text() returns.
        std::fflush(env.out);
        return out.text();
    }
};

TEST_F(LatencyRun, DownUndoGivesSixtyKeyFrames) {
    const std::vector<std::string> lines = lines_of(run_cases({14}));
    // Stops the test before lines[2] is read from a report that is too short.
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[2].starts_with("Trailing Table     Down / Undo  60     0")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("  PASS")) << lines[2];
    EXPECT_EQ(lines.back(), "GPU latency gate: FAIL");
}

TEST_F(LatencyRun, AFrameNotPresentedIsADropWithItsReason) {
    // One wake-up with a suspended surface: the key due then is drawn into nothing.
    int wakes = 0;
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop&) {
        EditorWindow& window = app.windows.begin()->second;
        // The comparison is made before the assignment, so the surface is unconfigured from the
        // twentieth wake-up and restored at the next one. A single key is lost: 59 samples and one
        // drop out of 60.
        window.surface.unconfigured = ++wakes == 20;
    };
    const std::vector<std::string> lines = lines_of(run_cases({14}));
    ASSERT_GE(lines.size(), 5u);
    EXPECT_TRUE(lines[2].starts_with("Trailing Table     Down / Undo  59     1")) << lines[2];
    // The run uses the report profile, so the drop alone causes this failure and not a time bound.
    EXPECT_TRUE(lines[2].ends_with("  FAIL")) << lines[2];
    EXPECT_EQ(lines[3], "  Trailing Table drops: suspended");
}

TEST_F(LatencyRun, InteractiveBurstWithTheDrawerOpen) {
    // Index 12 is the Large / Middle case with the Drawer:Fmt burst; all 96 keys, pauses included,
    // have to give a frame for the row to show 96 and 0.
    const std::vector<std::string> lines = lines_of(run_cases({12}));
    ASSERT_GE(lines.size(), 4u);
    EXPECT_TRUE(lines[2].starts_with("Large / Middle     Drawer:Fmt   96     0")) << lines[2];
    EXPECT_TRUE(lines[2].ends_with("  PASS")) << lines[2];
}

}  // namespace
}  // namespace morv::latency
