// The m11 stage's state and the routines it calls in a real window: the spelling smoke's
// fixture and run, the right-click checks, and the document and the typing step of the typing
// comparison (spell checking off against on).
//
// Everything runs on the main thread and works on the active tab of the window it is given.
// Checks go into the run's tally; a routine that cannot go on returns an error, which the stage
// records as a failed check before it reports (only `new_spelling_smoke_run`'s error ends the
// whole self-test run).
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/diagnostics/native/m11/spelling_report.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/shell/editor_app.hpp"
#include "core/model/document.hpp"

namespace morv::diagnostics {

// The first answers must be complete this long after the run starts.
inline constexpr auto M11_RESULTS_TIMEOUT = std::chrono::seconds(8);
// After the caret moves away: a quiet cycle (700 ms, then no pass armed) within 3 s.
inline constexpr auto M11_CARET_AWAY_TIMEOUT = std::chrono::seconds(3);
// The stress loop and the colliding keys each.
inline constexpr auto M11_STRESS_TIMEOUT = std::chrono::seconds(20);
inline constexpr std::size_t M11_STRESS_SUBMISSIONS = 200;
// A typing pass starts this long after it is armed; an ON pass waits at most 5 s for underlines.
inline constexpr auto M11_PASS_START = std::chrono::milliseconds(300);
inline constexpr auto M11_PASS_TIMEOUT = std::chrono::seconds(5);
// The text typed at the start of the large fixture before a pass: four misspellings.
inline constexpr std::string_view M11_AB_SEED = "Teh reciept and a seperate wrod. ";
// What a pass types, key i being character i mod 14.
inline constexpr std::string_view M11_AB_KEYS = "teh wrod blok ";

enum class SpellingPhase : std::uint8_t { AwaitingResults, CaretAway, StressLoop, CollidingKeys, TypingPasses };

// The stage's state between driver calls; its folder goes with it.
struct SpellingSmokeRun {
    SpellingSmokeRun(TempFolder folder, Document parsed) : temp_folder(std::move(folder)), document(std::move(parsed)) {}

    TempFolder temp_folder;  // "spelling.md", later "saved.md"
    Document document;       // the fixture as parsed
    SpellingMeasures measures;
    Instant start{};
    Instant deadline{};     // the current phase must make progress by then
    Instant next_key_at{};  // of a typing pass
    SpellingPhase phase = SpellingPhase::AwaitingResults;
    std::size_t away_mark = 0;  // CaretAway: the submission count at the move, and when
    Instant away_since{};
    bool spelling_on = false;  // TypingPasses
    std::size_t keys = 0;      // typed in the current pass, or at submissions
    std::size_t pair = 0;
    std::size_t stress_mark = 0;

    SpellingTypingStats& current_pass() { return measures.passes[2 * pair + (spelling_on ? 1 : 0)]; }
};

// The folder with "spelling.md" holding the fixture, and the fixture parsed: a write error as it
// is, "spelling fixture must parse into five blocks".
Result<SpellingSmokeRun> new_spelling_smoke_run(Instant now);

// The byte offset of "reciept" in the text, if there.
std::optional<std::size_t> find_reciept_offset(std::string_view text);
// The joined text of block `block`'s body field in the window's active tab, or none.
std::optional<std::string> smoke_block_text(const EditorWindow& window, std::size_t block);
// The misspelled ranges the active view stores for block `block`'s body field, with their texts.
std::vector<std::pair<SpellRange, std::string>> smoke_spelling_ranges(const EditorWindow& window, std::size_t block);
// Just the texts.
std::vector<std::string> smoke_spelling_words(const EditorWindow& window, std::size_t block);
// The underline rectangles the active view draws now.
std::size_t smoke_visible_underlines(EditorWindow& window);
// A collapsed caret at byte `offset` of block `block`'s body field, then one frame.
Result<void> smoke_caret_and_render(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t block,
                                    std::size_t offset);

// The right-click checks on the fixture paragraph `block`, "reciept" at byte `w` of it: four
// selections each right-clicked on the word (menu, selection kept, pill), a right-click on
// another word with the menu open, a Control-click, and the words typed just before a
// right-click ("writting", then "writing"), undone after. "fixture word", "fixture block" and
// "smoke word is off screen" are errors.
Result<void> smoke_spelling_right_click(EditorApp& app, window::EventLoop& loop, WindowId id, CheckTally& tally,
                                        std::size_t block, std::size_t w);

// The large fixture in the active window's active tab with the seed typed at the start of its
// first paragraph and the caret at the end of the second; spell checking switched as asked
// everywhere, and the pass armed. "no smoke window", "50k fixture has no two paragraphs", or the
// fixture's error.
Result<void> open_spelling_ab_document(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, bool on,
                                       Instant now);
// Types key `index` of a pass into the active tab at `key_at` and measures it into `stats`.
void type_spelling_ab_key(EditorApp& app, window::EventLoop& loop, EditorWindow& window, SpellingTypingStats& stats,
                          std::size_t index, Instant key_at);

// The first two paragraphs of a document with the byte lengths of their texts.
std::vector<std::pair<BlockId, std::size_t>> first_two_paragraphs(const Document& document);

}  // namespace morv::diagnostics
