// Spelling passes over one tab: when a pass is due (700 ms after the last change of what the tab
// shows), the requests it queues for the spelling service (the visible lines of the prose fields
// near the viewport, cut into bounded chunks, skipping what the tab's cache holds as checked), the
// installation of an answer into the tab's view, the word under a point for the spelling menu,
// and the two edits of a correction. Main thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/spell/service.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"
#include "view/editor/editor_view.hpp"
#include "view/rect.hpp"

namespace morv {

// What the debounce says: nothing to do, wait until `at`, or run the pass now.
struct SpellDebounce {
    enum class Kind : std::uint8_t { Idle, Wait, Due };
    Kind kind = Kind::Idle;
    SpellInstant at{};
};

// A change of the snapshot (re)arms the pass and drops the tab's queued requests; the pass is due
// once the tab has been quiet for 700 ms, the first deadline counting from the first change.
SpellDebounce spell_debounce_deadline(TabSpellState& state, TabId tab, SpellService& service,
                                      const SpellSnapshot& snapshot, SpellInstant now);

// One build step: how many requests it queued, how many fields of the pass are left, how many
// bytes of field text it covered and whether the view's spelling changed.
struct SpellPassStep {
    std::size_t queued = 0;
    std::size_t remaining = 0;
    std::size_t bytes = 0;
    bool changed = false;
};

// Queues the next requests of the tab's pass (at most 32 field ranges and 16384 bytes a step,
// each request at most 2048 UTF-16 units). When every field is done and nothing was queued the
// pass ends (the tab is idle until the next change).
// The fields come from EditorView::spell_fields with a margin of SPELL_MARGIN points; cached
// misspellings are brought up to date on the way, which may change the view.
inline constexpr float SPELL_MARGIN = 200;
SpellPassStep build_spell_request(TabId tab, TabSpellState& state, SpellService& service, EditorView& view,
                                  const Document& document);

// A field of a block under the stamp its results belong to.
struct SpellFieldKey {
    BlockId block;
    SubTarget sub;
    std::uint64_t stamp = 0;
};
// Records [start, end) of the field as checked with `ranges` misspelled in it (replacing the
// cached ones that overlap it), evicts the least recently used blocks beyond 512 blocks or
// 1 MiB (removing them from the view), and shows the field's cached misspellings in the view.
// True when the view's spelling changed.
bool map_misspellings_to_blocks(SpellCache& cache, EditorView& view, const Document& document, const SpellFieldKey& key,
                                std::uint64_t start, std::uint64_t end, std::vector<SpellRange> ranges);

// The view's spelling stamp of a block: it moves on when the block changes under its results.
std::uint64_t spell_block_stamp(const EditorView& view, BlockId block);

enum class SpellAccept : std::uint8_t { Stale, Unchanged, Changed };
// Installs an answer when the tab's generation, the document revision, the block's stamp and the
// field still match the request and spell checking is on; records its range as checked.
SpellAccept accept_spell_result(const SpellOutcome& outcome, const SpellService& service, TabSpellState& state,
                                EditorView& view, const Document& document);

// The word under a viewport point for the spelling menu: the misspelling the view stores there
// (EditorView::misspelled_at), else the prose word there (EditorView::word_at) when the filter
// would check it and the checker calls it wrong now; with its field range, where it is drawn and
// its guesses (always present: none when the checker cannot give them).
struct SpellContext {
    std::string word;
    BlockId block;
    SubTarget sub;
    std::size_t start = 0, end = 0;
    Rect anchor;
    bool misspelled = false;
    bool can_learn = false;
    Guesses guesses;
};
std::optional<SpellContext> spell_context_at(SpellService& service, const EditorView& view, const Document& document,
                                             const TabSpellState& state, float x, float y);

// The two edits of a correction (select the misspelled range, type the guess), only while the
// field still holds the word at that range on character boundaries, and the guess is not blank,
// not the word itself and a single line without control characters.
std::optional<std::pair<EditCommand, EditCommand>> spell_correction_command(const Document& document, BlockId block,
                                                                           const SubTarget& sub, std::size_t start,
                                                                           std::size_t end, std::string_view word,
                                                                           std::string_view guess);

// Drops a learned or ignored word from the tab's cache and the view's misspellings; true when
// the view showed it.
void forget_cached_word(TabSpellState& state, std::string_view word);
bool forget_misspelled_word(TabSpellState& state, EditorView& view, std::string_view word);

// Empties what the tab's pass knows and the view shows (the tag and the generation stay).
void clear_spell_pass(TabSpellState& state, EditorView& view);

}  // namespace morv
