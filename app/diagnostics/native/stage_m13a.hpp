// The m13a stage: the large fixture in Classic Page mode. A walk of layout, paper and
// page-number switches must leave the document's bytes alone; 96 keys are typed in bursts of
// twelve (32 ms apart, 760 ms pauses) while pages settle in the pauses; then the plan settles to
// the end and must equal a full pagination, with at least 150 exact A4 pages.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "app/diagnostics/check_tally.hpp"
#include "app/diagnostics/gates.hpp"
#include "core/model/document.hpp"
#include "platform/window/window.hpp"

namespace morv::diagnostics {

inline constexpr std::size_t CLASSIC_KEYS = 96;
inline constexpr std::size_t CLASSIC_BURST = 12;
inline constexpr auto CLASSIC_KEY_GAP = std::chrono::milliseconds(32);
inline constexpr auto CLASSIC_PAUSE = std::chrono::milliseconds(760);
inline constexpr auto CLASSIC_SWITCH_GAP = std::chrono::milliseconds(16);
inline constexpr auto CLASSIC_DEADLINE = std::chrono::seconds(20);
// Blocks one page-settling step lays out at most.
inline constexpr std::size_t CLASSIC_SETTLE_BUDGET = 8;

// The walk: Layout(Classic), Layout(Responsive), Layout(Classic), Paper(Letter), PageNumbers,
// PageNumbers, Paper(A4).
inline constexpr std::size_t CLASSIC_SWITCH_STEPS = 7;
// The step's debug form, as the checks name it.
std::string_view classic_switch_name(std::size_t step);

struct ClassicSwitch {
    std::size_t step = 0;
};
struct ClassicTyping {};
struct ClassicSettle {};
struct ClassicPhase {
    std::variant<ClassicSwitch, ClassicTyping, ClassicSettle> value;
};
// "Switch(3)", "Typing", "Settle".
std::string classic_phase_name(const ClassicPhase& phase);

struct ClassicTypingRun {
    ClassicPhase phase;
    CheckTally tally;
    std::string source_markdown;
    std::size_t words = 0;
    window::Instant next_step_at{};
    window::Instant deadline{};
    std::vector<std::chrono::nanoseconds> edit_times, present_latencies;
    std::size_t drops = 0;
    std::string drop_reason;
    std::vector<std::chrono::nanoseconds> pause_steps, settle_steps;
    std::size_t keys = 0;
    std::uint64_t max_shaped = 0;
    std::uint64_t exact_pages_at_start = 0, exact_pages_at_end = 0, pages = 0;
};

// The run over the document at `now`: its Markdown and words, Switch(0) in 100 ms, the deadline
// in 20 s.
ClassicTypingRun new_classic_run(const Document& document, window::Instant now);
// Key k types the character k mod 20 of "page one keeps pace ".
std::string classic_key_text(std::size_t k);
// Whether a settled page count passes: above 149 and all of it exact.
bool classic_pages_enough(std::uint64_t pages, std::uint64_t exact);
// Prints the M13A lines and says whether the stage passed: every check, and the typing within
// budget: no drops and 96 samples of each, the edit p95 below 2 ms (a timing gate) and the
// key→present p95 below 4 ms (GPU-bound), read by `gates`.
bool report_classic_run(const ClassicTypingRun& run, std::string_view surface, const Gates& gates, std::FILE* out);

}  // namespace morv::diagnostics
