/*
 * Turns the fields a view offers into small spell checking requests, and puts the answers back as
 * underlines. spell_debounce_deadline says when a pass is due; build_spell_request is then called
 * step by step, each call resuming at the field and offset kept in TabSpellState. Text with
 * nothing to check is settled on the spot, while the rest is queued on the service and comes back
 * through accept_spell_result. Both routes end in map_misspellings_to_blocks, which records in the
 * tab's cache what is checked and misspelled and keeps the view in line with it. The remaining
 * functions serve the context menu, corrections, forgetting a word and starting over.
 */
#include "app/spell/passes.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "core/spell_check/spell_digest.hpp"
#include "core/spell_check/spell_refresh.hpp"
#include "core/spell_check/text_checks.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

// Limits for one build_spell_request call: 32 cuts and 16384 bytes of field text, counted before
// filtering, so masked text uses up the budget too.
constexpr std::size_t STEP_RANGES = 32;
constexpr std::size_t STEP_BYTES = 16384;
// In UTF-16 code units, unlike the byte limits above. A single word longer than this gets no chunk
// and is recorded as checked without being sent.
constexpr std::size_t CHUNK_UNITS = 2048;

constexpr std::size_t CACHE_BLOCKS = 512;
constexpr std::uint64_t CACHE_BYTES = 1'048'576;
// Flat charges, so that even empty entries count toward CACHE_BYTES: a block with one field costs
// 64 + 112 = 176 plus the field's own counted_bytes().
constexpr std::uint64_t BLOCK_ENTRY_BYTES = 64;
constexpr std::uint64_t FIELD_ENTRY_BYTES = 112;

// The pointer reaches into the cache, so it must not be used after a call that adds fields or
// evicts blocks, such as map_misspellings_to_blocks.
const SpellCacheField* cached_field(const SpellCache& cache, BlockId block, const SubTarget& sub) {
    const auto it = cache.blocks.find(block);
    if (it == cache.blocks.end())
        return nullptr;
    for (const SpellCacheField& f : it->second.fields)
        if (f.target == sub)
            return &f;
    return nullptr;
}

std::uint64_t block_bytes(const SpellCacheBlock& block) {
    std::uint64_t n = BLOCK_ENTRY_BYTES;
    for (const SpellCacheField& f : block.fields)
        n += FIELD_ENTRY_BYTES + f.counted_bytes();
    return n;
}

// Keeps `checked` sorted, with no two ranges overlapping or touching, which the walks in
// build_spell_request depend on. An empty addition is ignored.
void merge_checked(std::vector<SpellRange>& checked, std::uint64_t start, std::uint64_t end) {
    if (start >= end)
        return;
    SpellRange added{start, end};
    std::vector<SpellRange> merged;
    for (const SpellRange& r : checked) {
        // The comparisons are strict, so touching ranges merge as well: adding [10, 20) to [0, 10)
        // and [20, 30) grows to [0, 20), then to [0, 30).
        if (r.end < added.start || added.end < r.start)
            merged.push_back(r);
        else
            added = {std::min(added.start, r.start), std::max(added.end, r.end)};
    }
    merged.push_back(added);
    std::sort(merged.begin(), merged.end());
    checked = std::move(merged);
}

// The chunk [start, end) of a filtered text, with its own words and masks; none without words.
std::optional<FilteredText> block_text(const FilteredText& filtered, std::uint64_t start, std::uint64_t end) {
    if (start >= end || end > filtered.text.size() || !utf8::is_boundary(filtered.text, start) ||
        !utf8::is_boundary(filtered.text, end))
        return std::nullopt;
    FilteredText out;
    const auto clip = [&](const std::vector<SpellRange>& from, std::vector<SpellRange>& to) {
        // Clips to the chunk and makes offsets relative to it. With a base of 100 and a chunk [20,
        // 50), the word [25, 30) becomes [5, 10) and the new base is 120, so base plus offset
        // still gives field offset 125.
        for (const SpellRange& r : from)
            if (r.start < end && start < r.end)
                to.push_back({std::max(r.start, start) - start, std::min(r.end, end) - start});
    };
    clip(filtered.words, out.words);
    if (out.words.empty())
        return std::nullopt;
    clip(filtered.masked, out.masked);
    out.text = filtered.text.substr(start, end - start);
    out.base = filtered.base + start;
    return out;
}

// `resume` is an offset within the current field, so it has to go back to zero whenever `next`
// moves on.
void finish_field(TabSpellState& state) {
    ++state.next;
    state.resume = 0;
}

}  // namespace

// Due is returned on each call until build_spell_request clears the deadline; after that an
// unchanged snapshot gives Idle.
SpellDebounce spell_debounce_deadline(TabSpellState& state, TabId tab, SpellService& service,
                                      const SpellSnapshot& snapshot, SpellInstant now) {
    if (state.snapshot && *state.snapshot == snapshot) {
        if (!state.deadline)
            return {SpellDebounce::Kind::Idle, {}};
    } else {
        state.snapshot = snapshot;
        state.changed_at = now;
        state.armed = true;
        // A pending deadline is not pushed back here. When it is reached, it is moved to the last
        // change plus the quiet period: with a period of 10, changes at 0 and 6 wait until 10,
        // then until 16.
        if (!state.deadline)
            state.deadline = now + SPELL_QUIET_PERIOD;
        // The field list and the queued requests belong to the old snapshot, so the next step has
        // to gather fields afresh.
        state.fields.reset();
        spell_queue_drop(service, SpellQueueScope::Tab, tab);
    }
    if (now < *state.deadline)
        return {SpellDebounce::Kind::Wait, *state.deadline};
    const SpellInstant quiet = state.changed_at ? *state.changed_at + SPELL_QUIET_PERIOD : now;
    if (now >= quiet)
        return {SpellDebounce::Kind::Due, now};
    state.deadline = quiet;
    return {SpellDebounce::Kind::Wait, quiet};
}

std::uint64_t spell_block_stamp(const EditorView& view, BlockId block) { return view.spell_stamp(block); }

// Replaces what is known about [start, end) of one field: old misspellings overlapping it go,
// `ranges` come in, and the whole stretch counts as checked. Empty `ranges` therefore means
// "checked, nothing wrong". Offsets are field offsets. Returns whether the view changed.
bool map_misspellings_to_blocks(SpellCache& cache, EditorView& view, const Document& document, const SpellFieldKey& key,
                                std::uint64_t start, std::uint64_t end, std::vector<SpellRange> ranges) {
    const Block* block = document.block(key.block);
    const RichText* rich = block ? block->kind.rich(key.sub) : nullptr;
    SpellCacheBlock& entry = cache.blocks[key.block];
    // A block just created by the lookup above has not been counted in cache.bytes yet, so it
    // starts from 0. The clock is incremented before use, so last_use is nonzero once a block has
    // been through here.
    const std::uint64_t before = entry.fields.empty() && entry.last_use == 0 ? 0 : block_bytes(entry);
    entry.last_use = ++cache.clock;
    auto field = std::find_if(entry.fields.begin(), entry.fields.end(),
                              [&](const SpellCacheField& f) { return f.target == key.sub; });
    if (field == entry.fields.end()) {
        SpellCacheField fresh;
        fresh.target = key.sub;
        fresh.generation = key.stamp;
        fresh.digest = rich ? field_spell_digest(rich->runs) : 0;
        entry.fields.push_back(std::move(fresh));
        field = entry.fields.end() - 1;
    }
    std::erase_if(field->misspelled, [&](const SpellRange& r) { return r.start < end && start < r.end; });
    field->misspelled.insert(field->misspelled.end(), ranges.begin(), ranges.end());
    std::sort(field->misspelled.begin(), field->misspelled.end());
    // The text is only needed to compare misspelled ranges with a word in forget_cached_word.
    // Without such ranges it is dropped, and the swap releases its storage, which clear() need not
    // do.
    if (field->misspelled.empty())
        std::string().swap(field->text);
    else if (rich)
        field->text = rich->text();
    merge_checked(field->checked, start, end);
    // Takes off the block's old cost and adds the new one; the subtraction stops at zero because
    // the counter is unsigned.
    cache.bytes = (cache.bytes > before ? cache.bytes - before : 0) + block_bytes(entry);

    bool changed = false;
    // Evicts the least recently used blocks together with their underlines. The block being
    // written is exempt, so the loop ends once it is the only one left, even if it alone exceeds
    // CACHE_BYTES.
    while (cache.blocks.size() > CACHE_BLOCKS || cache.bytes > CACHE_BYTES) {
        auto oldest = cache.blocks.end();
        for (auto it = cache.blocks.begin(); it != cache.blocks.end(); ++it)
            if (it->first != key.block && (oldest == cache.blocks.end() || it->second.last_use < oldest->second.last_use))
                oldest = it;
        if (oldest == cache.blocks.end())
            break;
        const std::uint64_t gone = block_bytes(oldest->second);
        cache.bytes = cache.bytes > gone ? cache.bytes - gone : 0;
        changed |= view.remove_spell_block(oldest->first);
        cache.blocks.erase(oldest);
    }
    const SpellCacheField* kept = cached_field(cache, key.block, key.sub);
    // Compares first, so a result that confirms what the view already shows does not report a
    // change.
    if (kept && !view.spelling_matches(key.block, key.sub, kept->misspelled))
        changed |= view.set_spelling(document, key.block, key.sub, key.stamp, kept->misspelled);
    return changed;
}

// Does one bounded step of a pass. A field may take several turns of the loop: each turn cuts one
// piece and moves `resume` past it, and the field is finished when no unchecked text is left.
SpellPassStep build_spell_request(TabId tab, TabSpellState& state, SpellService& service, EditorView& view,
                                  const Document& document) {
    ++state.build_steps;
    // Gathered once per pass; later steps walk the same list until it is reset.
    if (!state.fields) {
        std::vector<SpellField> fields;
        view.spell_fields(document, fields, SPELL_MARGIN);
        state.fields = std::move(fields);
        state.next = 0;
        state.resume = 0;
    }
    SpellPassStep step;
    std::size_t ranges = 0, bytes = 0;
    const std::vector<SpellField>& fields = *state.fields;
    while (state.next < fields.size()) {
        const SpellField& offered = fields[state.next];
        const Block* block = document.block(offered.block);
        const RichText* rich = block ? block->kind.rich(offered.sub) : nullptr;
        if (!rich) {
            finish_field(state);
            continue;
        }
        const std::uint64_t stamp = view.spell_stamp(offered.block);
        step.changed |= refresh_field_spelling(state.cache, view, document, offered.block, offered.sub, stamp, *rich,
                                               service.accepted_words());
        std::size_t length = 0;
        for (const InlineRun& run : rich->runs)
            length += run.text.size();
        std::uint64_t from = std::max<std::uint64_t>(offered.start, state.resume);
        std::uint64_t to = std::min<std::uint64_t>(offered.end, length);
        const SpellCacheField* entry = cached_field(state.cache, offered.block, offered.sub);
        // Checked ranges count only if they were recorded under the block's current stamp.
        if (entry && entry->generation == stamp) {
            // One walk is enough as the ranges are sorted. For an offered [0, 1000) with [0, 200)
            // and [500, 600) checked, this turn takes [200, 500); the next starts from `resume` at
            // 500, skips to 600 and takes the rest up to 1000.
            for (const SpellRange& r : entry->checked)
                if (r.start <= from && from < r.end)
                    from = r.end;
            for (const SpellRange& r : entry->checked)
                if (r.start > from) {
                    to = std::min<std::uint64_t>(to, r.start);
                    break;
                }
        }
        if (from >= to) {
            finish_field(state);
            continue;
        }
        // Tested only after the field proved to have work left, so fields with nothing to do are
        // still passed over when the budget is spent.
        if (ranges == STEP_RANGES || bytes >= STEP_BYTES)
            break;
        // Forced only while the step has taken nothing. Otherwise a first word of 20000 bytes
        // would never fit the 16384 budget and the pass would stand still; forced, it is cut at a
        // character boundary and continued from there.
        const SpellRange cut = spell_word_ranges(rich->runs, from, to, STEP_BYTES - bytes, bytes == 0);
        if (cut.start >= cut.end) {
            // The next word does not fit in what is left of this step, so it waits for the next
            // step and its full budget.
            if (bytes > 0)
                break;
            finish_field(state);  // nothing can be cut here, even forced
            continue;
        }
        bytes += cut.end - cut.start;
        state.resume = cut.end;
        ++ranges;
        const SpellFieldKey key{offered.block, offered.sub, stamp};
        const std::optional<FilteredText> filtered = spell_mask_ranges(rich->runs, cut.start, cut.end);
        if (!filtered) {
            // With no word to check, the cut is recorded right away so later passes skip it.
            step.changed |= map_misspellings_to_blocks(state.cache, view, document, key, cut.start, cut.end, {});
            continue;
        }
        // End of the part of the cut already settled or queued. What lies between chunks is
        // recorded as checked here, while the chunks wait for accept_spell_result. For a cut [100,
        // 400) with chunks [110, 200) and [205, 390), the gaps are [100, 110), [200, 205) and
        // [390, 400).
        std::uint64_t gap = cut.start;
        for (const SpellRange& chunk : spell_chunk_ranges(filtered->text, CHUNK_UNITS)) {
            std::optional<FilteredText> piece = block_text(*filtered, chunk.start, chunk.end);
            if (!piece)
                continue;
            if (gap < piece->base)
                step.changed |= map_misspellings_to_blocks(state.cache, view, document, key, gap, piece->base, {});
            gap = piece->base + piece->text.size();
            SpellRequest request;
            request.chunk = std::move(*piece);
            request.sub = offered.sub;
            request.id = service.take_request_id();
            request.tab = tab;
            // Generation, revision and stamp travel with the request so that accept_spell_result
            // can tell whether the answer still fits the document.
            request.generation = state.generation;
            request.revision = document.revision();
            request.block = offered.block;
            request.stamp = stamp;
            service.enqueue(std::move(request));
            ++step.queued;
        }
        if (gap < cut.end)
            step.changed |= map_misspellings_to_blocks(state.cache, view, document, key, gap, cut.end, {});
    }
    step.bytes = bytes;
    step.remaining = fields.size() - std::min(state.next, fields.size());
    // A step that queued something keeps the deadline even if it reached the last field; the
    // following call finds no fields left, queues nothing and ends the pass. `fields` refers into
    // state.fields, so the reset has to come after its last use.
    if (step.remaining == 0 && step.queued == 0) {
        state.fields.reset();
        state.deadline.reset();
    }
    return step;
}

// Stale outcomes leave cache and view untouched. An accepted one marks its range as checked even
// when it holds no misspellings.
SpellAccept accept_spell_result(const SpellOutcome& outcome, const SpellService& service, TabSpellState& state,
                                EditorView& view, const Document& document) {
    if (outcome.generation != state.generation || outcome.revision != document.revision())
        return SpellAccept::Stale;
    if (!view.spelling().enabled || view.spell_stamp(outcome.block) != outcome.stamp)
        return SpellAccept::Stale;
    const Block* block = document.block(outcome.block);
    const RichText* rich = block ? block->kind.rich(outcome.sub) : nullptr;
    if (!rich)
        return SpellAccept::Stale;
    std::size_t length = 0;
    for (const InlineRun& run : rich->runs)
        length += run.text.size();
    if (outcome.field_range.start > outcome.field_range.end || outcome.field_range.end > length)
        return SpellAccept::Stale;
    // Has to come before the new ranges are merged in, since map_misspellings_to_blocks sets the
    // generation and digest only on a field it creates.
    bool changed = refresh_field_spelling(state.cache, view, document, outcome.block, outcome.sub, outcome.stamp,
                                          *rich, service.accepted_words());
    std::vector<SpellRange> ranges;
    // Only ranges wholly inside the answered stretch are kept, because only that stretch has its
    // old misspellings replaced.
    for (const SpellRange& r : outcome.ranges)
        if (r.start < r.end && outcome.field_range.start <= r.start && r.end <= outcome.field_range.end)
            ranges.push_back(r);
    changed |= map_misspellings_to_blocks(state.cache, view, document, {outcome.block, outcome.sub, outcome.stamp},
                                          outcome.field_range.start, outcome.field_range.end, std::move(ranges));
    return changed ? SpellAccept::Changed : SpellAccept::Unchanged;
}

// Removes the exact, case-sensitive word from the cached misspellings. The checked ranges stay, so
// the text is not queued again for it.
void forget_cached_word(TabSpellState& state, std::string_view word) {
    if (word.empty())
        return;
    for (auto& [id, block] : state.cache.blocks)
        for (SpellCacheField& f : block.fields) {
            const std::string_view text = f.text;
            // The bounds test comes before substr, which throws when its start is past the end.
            std::erase_if(f.misspelled, [&](const SpellRange& r) {
                return r.start < r.end && r.end <= text.size() && text.substr(r.start, r.end - r.start) == word;
            });
        }
}

// Returns nothing when no menu should open. A word the view already marks as misspelled skips the
// tests that an unmarked word has to pass.
std::optional<SpellContext> spell_context_at(SpellService& service, const EditorView& view, const Document& document,
                                             const TabSpellState& state, float x, float y) {
    SpellContext context;
    std::optional<SpellHit> hit = view.misspelled_at(document, x, y);
    context.misspelled = hit.has_value();
    if (!hit) {
        // A word no pass has judged (or one typed since) gets a menu only when a pass would have
        // underlined it: prose, not code, an address or an identifier, that the checker finds
        // wrong now.
        hit = view.word_at(document, x, y);
        if (!hit)
            return std::nullopt;
        const Block* block = document.block(hit->block);
        const RichText* rich = block ? block->kind.rich(hit->sub) : nullptr;
        if (!rich || !spell_range_checkable(rich->runs, SpellRange{hit->start, hit->end}) ||
            !check_word_spelling(service, hit->word, state.tag))
            return std::nullopt;
    }
    context.can_learn = word_char_info(hit->word);
    // An underlined word that is not a plain word (too long, no letter) has nothing to ask for;
    // a menu whose guesses cannot be had does not open.
    context.guesses = context.can_learn ? spell_guesses(service, hit->word, state.tag)
                                        : Guesses{std::vector<std::string>{}};
    // An empty list still opens the menu; only guesses that are absent altogether prevent it.
    if (!context.guesses)
        return std::nullopt;
    context.word = std::move(hit->word);
    context.block = hit->block;
    context.sub = hit->sub;
    context.start = hit->start;
    context.end = hit->end;
    context.anchor = hit->rect;
    return context;
}

// The two commands must run in order: InsertText carries no position and relies on the selection
// set by the first to replace the word.
std::optional<std::pair<EditCommand, EditCommand>> spell_correction_command(const Document& document, BlockId block,
                                                                           const SubTarget& sub, std::size_t start,
                                                                           std::size_t end, std::string_view word,
                                                                           std::string_view guess) {
    const Block* b = document.block(block);
    const RichText* rich = b ? b->kind.rich(sub) : nullptr;
    if (!rich || unicode::trim_white_space(guess).empty() || guess == word || start >= end)
        return std::nullopt;
    const std::string text = rich->text();
    // The document may have changed since the word was picked, so the range must still hold
    // exactly that word. Checking `end` first keeps the later offsets within the text.
    if (end > text.size() || !utf8::is_boundary(text, start) || !utf8::is_boundary(text, end) ||
        std::string_view(text).substr(start, end - start) != word)
        return std::nullopt;
    if (strip_control_chars(guess) != guess || guess.find_first_of("\t\n") != std::string_view::npos ||
        !utf8::is_valid(guess))
        return std::nullopt;
    const TextPoint from{block, sub, start, Affinity::Downstream};
    const TextPoint to{block, sub, end, Affinity::Downstream};
    return std::pair<EditCommand, EditCommand>{EditCommand{EditCommand::SetSelection{Selection{from, to, std::nullopt, std::nullopt}}},
                                               EditCommand{EditCommand::InsertText{std::string(guess)}}};
}

// Both places have to forget the word: if the cache kept it, the next map_misspellings_to_blocks
// for that field would put the underline back. The result tells only whether the view reported a
// change.
bool forget_misspelled_word(TabSpellState& state, EditorView& view, std::string_view word) {
    forget_cached_word(state, word);
    return view.forget_misspelled_word(word);
}

// Drops results and progress together, since progress without the cache would skip text whose
// results are gone. The snapshot and deadline stay as they are, so spell_debounce_deadline still
// decides when a pass runs.
void clear_spell_pass(TabSpellState& state, EditorView& view) {
    state.cache = {};
    state.fields.reset();
    state.next = 0;
    state.resume = 0;
    view.clear_spelling();
}

}  // namespace morv
