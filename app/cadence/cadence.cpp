// The cadence benchmark's fixtures, key schedule, keys, driver thread and per-pass records.
#include "app/cadence/cadence.hpp"

#include <algorithm>
#include <cmath>
#include <thread>

#include <fmt/format.h>

#include "bench/fixture/fixture.hpp"
#include "core/markdown/read.hpp"

namespace morv {

namespace {

// Multiplies the generator's state to give each drawn number. The product is never fed back into
// the state, which advances by xorshift alone.
constexpr std::uint64_t M = 0x2545F4914F6CDD1D;
// Four misspelled words. The trailing space keeps the line apart from the text it is inserted
// before.
constexpr std::string_view MISSPELLED_LINE = "Teh reciept and a seperate wrod. ";
// The typed text, '\b' standing for Backspace at indexes 30 and 54.
constexpr std::string_view TYPED = "and then we wrote a quick summ\bary of teh plan for thw\be team so everyone knows what happens next ";
// Both Backspaces must fall within one pass of CADENCE_KEYS keys, and an edit to the text would
// shift them unnoticed without this check.
static_assert(TYPED.size() == 98 && TYPED[30] == '\b' && TYPED[54] == '\b');

// One step of the generator. Zero maps to zero, so a state must start out nonzero.
std::uint64_t xorshift(std::uint64_t x) {
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return x;
}

// Length in bytes over all runs, not in characters; used as the offset of a caret at the end of
// the text.
std::size_t text_length(const RichText& text) {
    std::size_t n = 0;
    for (const InlineRun& run : text.runs)
        n += run.text.size();
    return n;
}

}  // namespace

const std::string_view CADENCE_SMALL_NOTE = R"(# Weekly notes

The travel reciept for the March workshop is still missing, so we seperate the shared costs from the personal ones until it turns up.

Sprint ideas: shorter stand-ups, a shared glossary, and a quiet hour after lunch, daily.

| Item | Owner | Status |
| --- | --- | --- |
| Venue deposit | Priya | Paid |
| Catering | Marco | Pending recieved quote |
| Badges | Lena | Ordered |

Open questions: who signs off the budget, and when exactly do we tell the speakers about the new room?
)";

// Stops and joins a driver still running, so its thread does not outlive the run.
CadenceRun::~CadenceRun() { stop_cadence_driver(driver); }

std::string_view cadence_scenario_name(std::size_t scenario) {
    switch (scenario) {
    case 0: return "small note (prose + table), typing in prose";
    case 1: return "small note (prose + table), typing in a table cell";
    default: return "50k words, typing in prose";
    }
}

std::string cadence_large_text() {
    std::string text(LARGE_FIXTURE);
    // The first blank line ends the heading, so the misspelled line opens the paragraph below it.
    // A fixture without a blank line is returned unchanged.
    const std::size_t blank = text.find("\n\n");
    if (blank != std::string::npos)
        text.insert(blank + 2, MISSPELLED_LINE);
    return text;
}

// Picks the caret's place from the parsed blocks: the end of the first paragraph, or for scenario
// 1 the end of a table cell. A document without such a place gives an error.
Result<CadenceFixture> build_cadence_fixture(std::size_t scenario) {
    Document document = parse_markdown(scenario == 2 ? cadence_large_text() : std::string(CADENCE_SMALL_NOTE));
    for (const Block& block : document.blocks()) {
        if (scenario == 1) {
            const auto* table = block.kind.as<BlockKind::Table>();
            if (!table)
                continue;
            if (table->data.rows.size() < 2 || table->data.rows[1].size() < 3)
                break;
            // The target names row 2 for rows[1], because the header is not in `rows` but counts
            // as row 0 in the target. This is the "Pending recieved quote" cell. The target is
            // built before the document is moved, while `block` still refers into it.
            const TextPoint target{block.id, SubTarget::TableCell{2, 2}, text_length(table->data.rows[1][2]),
                                   Affinity::Downstream};
            return CadenceFixture{std::move(document), target};
        }
        if (const auto* paragraph = block.kind.as<BlockKind::Paragraph>()) {
            const TextPoint target{block.id, SubTarget::body(), text_length(paragraph->text), Affinity::Downstream};
            return CadenceFixture{std::move(document), target};
        }
    }
    return fail("cadence fixture has no typing target");
}

// Offsets from the start of the pass, beginning at 0 and strictly rising. Keys come in bursts with
// a pause between them, and the same seed always gives the same list.
std::vector<std::chrono::milliseconds> cadence_key_times(std::uint64_t seed) {
    // First xorshift step on `seed | 1`, which cannot be zero. Seeds that differ only in bit 0
    // therefore give the same schedule.
    std::uint64_t x = (seed | 1) ^ (seed >> 12);
    x ^= x << 25;
    x ^= x >> 27;
    // `left` counts the quick keys before the next pause, here 2 to 7. With 4, keys 1 to 4 are
    // quick and key 5 comes after a pause.
    std::uint64_t left = (x * M) % 6 + 2, total = 0, words = 0;
    std::vector<std::chrono::milliseconds> offsets;
    offsets.reserve(CADENCE_KEYS);
    offsets.emplace_back(0);
    for (std::size_t key = 1; key < CADENCE_KEYS; ++key) {
        if (left != 0) {
            x = xorshift(x);
            // A gap of 50 to 120 ms inside a burst.
            total += (x * M) % 71 + 50;
        } else {
            ++words;
            std::uint64_t y = x ^ (x >> 12);
            y ^= y << 25;
            y ^= y >> 27;
            const std::uint64_t r = y * M;
            // Every fifth pause is long, 900 to 1300 ms; the others take 250 to 450 ms.
            const std::uint64_t gap = words % 5 == 0 ? r % 401 + 900 : r % 201 + 250;
            x = xorshift(y);
            // Draws 3 to 8, but the decrement below already counts the key after the pause,
            // leaving 2 to 7 quick ones.
            left = (x * M) % 6 + 3;
            total += gap;
        }
        offsets.emplace_back(total);
        --left;
    }
    return offsets;
}

// The factor 16 keeps the scenarios' seeds apart as long as there are at most 16 pairs: scenario
// 1, pair 2 gives CADENCE_SEED + 18.
std::uint64_t cadence_seed(std::size_t scenario, std::size_t pair) { return CADENCE_SEED + 16 * scenario + pair; }

bool cadence_key_is_backspace(std::size_t index) { return TYPED[index % TYPED.size()] == '\b'; }

KeyAction cadence_key_command(std::size_t index) {
    if (cadence_key_is_backspace(index))
        return KeyAction{KeyAction::Edit{EditCommand::DeleteBackward{}}};
    return KeyAction{KeyAction::Edit{EditCommand::InsertText{std::string(1, TYPED[index % TYPED.size()])}}};
}

Result<CadenceDriver> spawn_cadence_driver(AppProxy proxy, std::uint32_t pass,
                                           std::vector<std::chrono::milliseconds> offsets) {
    // Shared by the thread and the returned driver, so the flag lives as long as either needs it.
    auto stop = std::make_shared<std::atomic<bool>>(false);
    auto thread = spawn_thread("morv-cadence", [proxy = std::move(proxy), pass, offsets = std::move(offsets), stop] {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        for (std::size_t k = 0; k < offsets.size(); ++k) {
            // Due times are measured from the start and not from the previous key, so one late
            // wake-up does not delay all later keys.
            const auto due = start + offsets[k];
            for (auto now = Clock::now(); now < due; now = Clock::now()) {
                if (stop->load(std::memory_order_acquire))
                    return;
                // Sleeps in slices of at most CADENCE_SLEEP, so a stop is noticed within about one
                // slice even during a long pause.
                std::this_thread::sleep_for(std::min<Clock::duration>(due - now, CADENCE_SLEEP));
            }
            // Needed as well as the check in the loop, which is skipped when the key is already
            // due.
            if (stop->load(std::memory_order_acquire))
                return;
            if (proxy.post(AppEvent{AppEvent::CadenceTick{Clock::now(), pass, k}}))
                return;  // the loop is gone
        }
    });
    if (!thread)
        return std::unexpected(thread.error());
    return CadenceDriver{std::move(stop), std::move(*thread)};
}

void stop_cadence_driver(CadenceGuard& guard) {
    if (auto* running = std::get_if<CadenceRunning>(&guard)) {
        // The flag must be set before the join, which would otherwise wait for the rest of the
        // schedule. With no driver running the call does nothing, so stopping twice is fine.
        running->driver.stop->store(true, std::memory_order_seq_cst);
        running->driver.thread.join();
    }
    guard = std::monostate{};
}

void record_cadence_key(CadenceRun& run, window::Instant start, window::Instant posted, Nanos edit_layout,
                        window::Instant presented, Nanos acquire, Nanos render_submit) {
    CadenceSamples& live = run.live;
    // Recorded for every key, before the early return for quick ones.
    live.acquire.push_back(acquire);
    // A presentation time earlier than the post counts as zero instead of a negative duration.
    // Exactly 4 ms already counts as slow.
    const Nanos key_to_present = presented < posted ? Nanos{0} : std::chrono::duration_cast<Nanos>(presented - posted);
    if (key_to_present < std::chrono::milliseconds(4))
        return;
    auto ms = [](Nanos d) { return std::chrono::duration<double, std::milli>(d).count(); };
    const Nanos queue = start < posted ? Nanos{0} : std::chrono::duration_cast<Nanos>(start - posted);
    std::string last = "none";
    if (live.last_nonkey_frame)
        last = fmt::format("{:.1f} ms", ms(std::chrono::duration_cast<Nanos>(start - *live.last_nonkey_frame)));
    // The key's number is the count of key_to_present samples so far; this function only reads
    // that list.
    live.slow_keys.push_back(fmt::format(
        "key #{}: key\u2192present {:.3f} ms = queue {:.3f} + editLayout {:.3f} + acquire {:.3f} + submit {:.3f} ms; "
        "last non-key frame {} earlier",
        live.key_to_present.size(), ms(key_to_present), ms(queue), ms(edit_layout), ms(acquire), ms(render_submit),
        last));
}

// Files the live samples under the pass just finished, stops its driver and moves on: OFF, then
// ON, then the next pair, then the next scenario. Returns false after the last pass; `scenario` is
// then past the end of `results`, so it must not be called again.
bool reset_cadence_samples(CadenceRun& run) {
    // Has to come before the indexes change, and leaves `live` empty for the next pass.
    run.results[run.scenario][run.pair][run.spelling_on ? 1 : 0] = std::exchange(run.live, CadenceSamples{});
    stop_cadence_driver(run.driver);
    if (run.spelling_on) {
        run.spelling_on = false;
        if (++run.pair == CADENCE_PAIRS) {
            ++run.scenario;
            run.pair = 0;
        }
    } else {
        run.spelling_on = true;
    }
    return run.scenario < CADENCE_SCENARIOS;
}

CadencePercentiles cadence_percentiles(std::vector<Nanos> samples) {
    if (samples.empty())
        return {};
    std::sort(samples.begin(), samples.end());
    auto at = [&](double q) {
        // Nearest rank, counted from 1 and rounded up, so the result is always a real sample. With
        // 80 samples p95 is rank 76, and p99 is rank 79.2 rounded up to 80, the maximum.
        const auto rank = static_cast<std::size_t>(std::ceil(double(samples.size()) * q / 100.0));
        return samples[std::max<std::size_t>(rank, 1) - 1];
    };
    return {at(50), at(95), at(99), samples.back()};
}

// The middle value, so a single outlier among three pairs has no weight: -0.2, 0.04 and 3.0 give
// 0.04.
double true_median(std::array<double, 3> values) {
    std::sort(values.begin(), values.end());
    return values[1];
}

}  // namespace morv
