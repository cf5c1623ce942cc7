// The typing-cadence benchmark: keys typed at a human rhythm from a thread of their own, through
// the real input path of a window, in pairs of passes with spelling off and on.
//
// A pass types 80 keys of a fixed text on a reproducible schedule (`cadence_key_times`): letters
// 50–120 ms apart, word boundaries 250–450 ms, every fifth 900–1,300 ms. The driver thread
// "morv-cadence" posts each key to the loop when it is due and touches nothing else; the main
// thread handles the key (the edit, then a frame at once) and records what it cost. Three
// scenarios of three OFF/ON pairs make 18 passes; the report reads the cost of live spelling as
// the ON−OFF difference of each pair, and their true median.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/shell/app_event.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/threads/threads.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"
#include "platform/window/window.hpp"

namespace morv {

inline constexpr std::size_t CADENCE_KEYS = 80;
inline constexpr std::size_t CADENCE_SCENARIOS = 3;
inline constexpr std::size_t CADENCE_PAIRS = 3;
inline constexpr std::uint64_t CADENCE_SEED = 0x5EED0000;
// The driver sleeps at most this long at a time, so that stopping it waits about as long.
inline constexpr auto CADENCE_SLEEP = std::chrono::milliseconds(20);

using Nanos = std::chrono::nanoseconds;

// What one pass recorded.
struct CadenceSamples {
    std::vector<Nanos> queue, key_to_present, edit_layout, spell_ticks, spell_replies, nonkey_frames;
    std::vector<std::string> slow_keys;
    std::vector<Nanos> acquire;
    std::optional<window::Instant> last_spell_deadline;
    std::optional<window::Instant> last_nonkey_frame;
    std::uint64_t drops = 0, underlined_keys = 0, underlines_erased = 0, scheduler_calls = 0, reply_redraws = 0,
                  submissions = 0, timer_rearms = 0;
};

// A running driver thread: its stop flag and the thread, joined when it goes.
struct CadenceDriver {
    std::shared_ptr<std::atomic<bool>> stop;
    NamedThread thread;
};

// The guard of the next or current pass: nothing, armed (its start and latest start), or
// running (its end and its driver). Replacing or dropping a running guard stops its driver.
struct CadenceArmed {
    window::Instant start{}, latest{};
};
struct CadenceRunning {
    window::Instant end{};
    CadenceDriver driver;
};
using CadenceGuard = std::variant<std::monostate, CadenceArmed, CadenceRunning>;

struct CadenceRun {
    CadenceSamples live;
    // [scenario][pair][0 OFF, 1 ON]
    std::array<std::array<std::array<CadenceSamples, 2>, CADENCE_PAIRS>, CADENCE_SCENARIOS> results{};
    CadenceGuard driver;
    std::size_t scenario = 0, pair = 0;
    bool spelling_on = false;
    std::uint64_t submission_mark = 0;
    std::size_t asserted_passes = 0;
    std::uint32_t pass_id = 0;

    CadenceRun() = default;
    CadenceRun(CadenceRun&&) = default;
    CadenceRun& operator=(CadenceRun&&) = default;
    ~CadenceRun();
};

// The scenarios' display names.
std::string_view cadence_scenario_name(std::size_t scenario);

// The document of a scenario and where its keys go: the end of the first paragraph (0 and 2),
// or of the table cell at row 2, column 2 (1).
struct CadenceFixture {
    Document document;
    TextPoint target;
};
Result<CadenceFixture> build_cadence_fixture(std::size_t scenario);
// The 498-byte note of scenarios 0 and 1.
extern const std::string_view CADENCE_SMALL_NOTE;
// The large fixture with "Teh reciept and a seperate wrod. " after its first blank line.
std::string cadence_large_text();

// The 80 key offsets from the pass start (the first 0) for a seed; seeds that differ only in
// bit 0 give one schedule.
std::vector<std::chrono::milliseconds> cadence_key_times(std::uint64_t seed);
// The seed of a pair: both passes of a pair share it.
std::uint64_t cadence_seed(std::size_t scenario, std::size_t pair);
// Key i: one character of the typed text, or Backspace at indexes 30 and 54 (mod 98).
KeyAction cadence_key_command(std::size_t index);
bool cadence_key_is_backspace(std::size_t index);

// Starts "morv-cadence", posting `AppEvent::CadenceTick` for pass `pass` through `proxy` when each
// key is due; the spawn's error.
Result<CadenceDriver> spawn_cadence_driver(AppProxy proxy, std::uint32_t pass,
                                           std::vector<std::chrono::milliseconds> offsets);
// Stops a running driver of the guard (flag, then join); anything else does nothing.
void stop_cadence_driver(CadenceGuard& guard);

// A presented key: its acquire sample and, at 4 ms or more from posting to presenting, a slow-key
// line.
void record_cadence_key(CadenceRun& run, window::Instant start, window::Instant posted, Nanos edit_layout,
                        window::Instant presented, Nanos acquire, Nanos render_submit);
// Files the live samples in their slot, stops the driver, advances to the next pass (ON after
// OFF, the next pair after ON, the next scenario after three pairs); whether a pass remains.
bool reset_cadence_samples(CadenceRun& run);

struct CadencePercentiles {
    Nanos p50{0}, p95{0}, p99{0}, max{0};
};
// Nearest rank, index ceil(n q / 100) − 1; all zero without samples.
CadencePercentiles cadence_percentiles(std::vector<Nanos> samples);
// The middle of three values once sorted.
double true_median(std::array<double, 3> values);
// Whether a pass line passes: no drops, 80 presented, edit p95 below 2 ms (a timing gate),
// key→present p95 below 4 ms (GPU-bound), and for an ON pass some key typed under an underline.
struct CadenceGates {
    bool timing_report_only = false;  // the `report` profile
    bool gpu_report_only = false;     // also on a CPU device
};
bool cadence_pass_ok(const CadenceSamples& samples, bool on, const CadenceGates& gates);
// Prints the report; whether the stage passed.
bool report_cadence_run(const CadenceRun& run, std::string_view label, const CadenceGates& gates, std::FILE* out);

}  // namespace morv
