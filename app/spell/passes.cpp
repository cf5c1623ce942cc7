#include "app/spell/passes.hpp"

#include <algorithm>

#include "base/utf8.hpp"
#include "core/spell_check/text_checks.hpp"
#include "platform/unicode/words.hpp"

namespace morv {
namespace {

constexpr std::size_t STEP_RANGES = 32;
constexpr std::size_t STEP_BYTES = 16384;
constexpr std::size_t CHUNK_UNITS = 2048;

// The rich-text fields of the blocks the view shows, in display order, each once.
std::vector<SpellFieldKey> visible_fields(const EditorView& view, const Document& document) {
    std::vector<SpellFieldKey> out;
    std::vector<BlockId> seen;
    for (const Placement& placement : view.visible_blocks()) {
        if (placement.index >= view.height_index().len())
            continue;
        const BlockId id = view.source_block_at(placement.index);
        if (std::find(seen.begin(), seen.end(), id) != seen.end())
            continue;
        seen.push_back(id);
        const Block* block = document.block(id);
        if (!block)
            continue;
        for (const auto& [sub, field] : block->kind.fields()) {
            (void)field;
            if (const RichText* rich = block->kind.rich(sub); rich && !rich->runs.empty())
                out.push_back({id, sub});
        }
    }
    return out;
}

// The field's record, started over when its text changed since.
CheckedField& checked_entry(TabSpellState& state, const SpellFieldKey& key, const std::string& text) {
    auto it = std::find_if(state.checked.begin(), state.checked.end(),
                           [&](const CheckedField& f) { return f.key == key; });
    if (it == state.checked.end()) {
        state.checked.push_back({key, text, {}});
        return state.checked.back();
    }
    if (it->text != text) {
        it->text = text;
        it->checked.clear();
    }
    return *it;
}

void mark_checked(CheckedField& entry, std::uint64_t start, std::uint64_t end) {
    if (start >= end)
        return;
    SpellRange added{start, end};
    std::vector<SpellRange> merged;
    for (const SpellRange& r : entry.checked) {
        if (r.end < added.start || added.end < r.start)
            merged.push_back(r);
        else
            added = {std::min(added.start, r.start), std::max(added.end, r.end)};
    }
    merged.push_back(added);
    std::sort(merged.begin(), merged.end());
    entry.checked = std::move(merged);
}

// The chunk [start, end) of a filtered text, with its own words and masks; none without words.
std::optional<FilteredText> block_text(const FilteredText& filtered, std::uint64_t start, std::uint64_t end) {
    if (start >= end || end > filtered.text.size() || !utf8::is_boundary(filtered.text, start) ||
        !utf8::is_boundary(filtered.text, end))
        return std::nullopt;
    FilteredText out;
    const auto clip = [&](const std::vector<SpellRange>& from, std::vector<SpellRange>& to) {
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

void finish_field(TabSpellState& state) {
    ++state.next;
    state.resume = 0;
}

}  // namespace

SpellDebounce spell_debounce_deadline(TabSpellState& state, TabId tab, SpellService& service,
                                      const SpellSnapshot& snapshot, SpellInstant now) {
    if (state.snapshot && *state.snapshot == snapshot) {
        if (!state.deadline)
            return {SpellDebounce::Kind::Idle, {}};
    } else {
        state.snapshot = snapshot;
        state.changed_at = now;
        state.armed = true;
        if (!state.deadline)
            state.deadline = now + SPELL_QUIET_PERIOD;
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

std::uint64_t spell_block_stamp(const EditorView& view, BlockId block) {
    const SpellingState& s = view.spelling();
    const auto it = s.block_revisions.find(block);
    return it == s.block_revisions.end() ? s.revision : it->second;
}

SpellPassStep build_spell_request(TabId tab, TabSpellState& state, SpellService& service, const EditorView& view,
                                  const Document& document) {
    ++state.build_steps;
    if (!state.fields) {
        state.fields = visible_fields(view, document);
        state.next = 0;
        state.resume = 0;
    }
    SpellPassStep step;
    std::size_t ranges = 0, bytes = 0;
    const std::vector<SpellFieldKey>& fields = *state.fields;
    while (state.next < fields.size()) {
        const SpellFieldKey key = fields[state.next];
        const Block* block = document.block(key.block);
        const RichText* rich = block ? block->kind.rich(key.sub) : nullptr;
        if (!rich) {
            finish_field(state);
            continue;
        }
        const std::string text = rich->text();
        CheckedField& entry = checked_entry(state, key, text);
        std::uint64_t from = std::min<std::uint64_t>(state.resume, text.size()), to = text.size();
        for (const SpellRange& r : entry.checked)
            if (r.start <= from && from < r.end)
                from = r.end;
        for (const SpellRange& r : entry.checked)
            if (r.start > from) {
                to = std::min<std::uint64_t>(to, r.start);
                break;
            }
        if (from >= to) {
            finish_field(state);
            continue;
        }
        if (ranges == STEP_RANGES || bytes >= STEP_BYTES)
            break;
        const SpellRange cut = spell_word_ranges(rich->runs, from, to, STEP_BYTES - bytes, bytes == 0);
        if (cut.start >= cut.end) {
            if (bytes > 0)
                break;
            finish_field(state);  // nothing can be cut here, even forced
            continue;
        }
        bytes += cut.end - cut.start;
        state.resume = cut.end;
        ++ranges;
        const std::optional<FilteredText> filtered = spell_mask_ranges(rich->runs, cut.start, cut.end);
        if (!filtered) {
            mark_checked(entry, cut.start, cut.end);
            continue;
        }
        std::uint64_t gap = cut.start;
        const std::uint64_t stamp = spell_block_stamp(view, key.block);
        for (const SpellRange& chunk : spell_chunk_ranges(filtered->text, CHUNK_UNITS)) {
            std::optional<FilteredText> piece = block_text(*filtered, chunk.start, chunk.end);
            if (!piece)
                continue;
            mark_checked(entry, gap, piece->base);
            gap = piece->base + piece->text.size();
            SpellRequest request;
            request.chunk = std::move(*piece);
            request.sub = key.sub;
            request.id = service.take_request_id();
            request.tab = tab;
            request.generation = state.generation;
            request.revision = document.revision();
            request.block = key.block;
            request.stamp = stamp;
            service.enqueue(std::move(request));
            ++step.queued;
        }
        mark_checked(entry, gap, cut.end);
    }
    step.bytes = bytes;
    step.remaining = fields.size() - std::min(state.next, fields.size());
    if (step.remaining == 0 && step.queued == 0) {
        state.fields.reset();
        state.deadline.reset();
    }
    return step;
}

SpellAccept accept_spell_result(const SpellOutcome& outcome, TabSpellState& state, EditorView& view,
                                const Document& document) {
    if (outcome.generation != state.generation || outcome.revision != document.revision())
        return SpellAccept::Stale;
    if (!view.spelling().enabled || spell_block_stamp(view, outcome.block) != outcome.stamp)
        return SpellAccept::Stale;
    const Block* block = document.block(outcome.block);
    const RichText* rich = block ? block->kind.rich(outcome.sub) : nullptr;
    if (!rich)
        return SpellAccept::Stale;
    const std::string text = rich->text();
    if (outcome.field_range.start > outcome.field_range.end || outcome.field_range.end > text.size())
        return SpellAccept::Stale;
    mark_checked(checked_entry(state, {outcome.block, outcome.sub}, text), outcome.field_range.start,
                 outcome.field_range.end);

    // The field's misspellings outside the answered range stay; the answer's replace the rest.
    BlockSpell results;
    const auto& all = view.spelling().results;
    if (const auto it = all.find(outcome.block); it != all.end())
        results = it->second;
    auto field = std::find_if(results.fields.begin(), results.fields.end(),
                              [&](const FieldSpell& f) { return f.sub == outcome.sub; });
    if (field == results.fields.end()) {
        results.fields.push_back(FieldSpell{outcome.sub, text, {}, 0});
        field = results.fields.end() - 1;
    } else if (field->text != text) {
        field->text = text;
        field->ranges.clear();
    }
    std::vector<std::pair<std::size_t, std::size_t>> ranges;
    for (const auto& r : field->ranges)
        if (r.second <= outcome.field_range.start || r.first >= outcome.field_range.end)
            ranges.push_back(r);
    for (const SpellRange& r : outcome.ranges)
        if (r.start < r.end && r.end <= text.size())
            ranges.emplace_back(r.start, r.end);
    std::sort(ranges.begin(), ranges.end());
    const bool changed = ranges != field->ranges;
    if (!changed)
        return SpellAccept::Unchanged;
    field->ranges = std::move(ranges);
    std::erase_if(results.fields, [](const FieldSpell& f) { return f.ranges.empty(); });
    view.record_spelling(outcome.block, std::move(results));
    return SpellAccept::Changed;
}

std::optional<SpellContext> spell_context_at(SpellService& service, EditorView& view, const Document& document,
                                             const TabSpellState& state, float x, float y) {
    const std::optional<HitTarget> hit = view.hit_test(document, false, x, y);
    const HitTarget::Text* at = hit ? hit->as<HitTarget::Text>() : nullptr;
    if (!at)
        return std::nullopt;
    const TextPoint point = view.layout_to_document(at->point);
    const Block* block = document.block(point.block);
    const RichText* rich = block ? block->kind.rich(point.sub) : nullptr;
    if (!rich)
        return std::nullopt;
    const std::string text = rich->text();
    const std::size_t offset = std::min(point.offset, text.size());

    std::optional<std::pair<std::size_t, std::size_t>> range;
    bool misspelled = false;
    const auto& all = view.spelling().results;
    if (const auto it = all.find(point.block); it != all.end())
        for (const FieldSpell& f : it->second.fields)
            if (f.sub == point.sub && f.text == text)
                for (const auto& r : f.ranges)
                    if (r.first <= offset && offset <= r.second && r.second <= text.size()) {
                        range = r;
                        misspelled = true;
                    }
    if (!range)
        for (const unicode::WordSegment& s : unicode::word_segments(text))
            if (s.word && s.start <= offset && offset <= s.end && s.start < s.end) {
                range = std::pair{s.start, s.end};
                break;
            }
    if (!range)
        return std::nullopt;
    const std::string_view found = std::string_view(text).substr(range->first, range->second - range->first);
    // A word no pass has judged gets a menu only when a pass would have underlined it: prose
    // (not code, an address or an identifier) that the checker finds wrong now.
    if (!misspelled && (!spell_range_checkable(rich->runs, SpellRange{range->first, range->second}) ||
                        !check_word_spelling(service, found, state.tag)))
        return std::nullopt;

    SpellContext context;
    context.word = text.substr(range->first, range->second - range->first);
    context.block = point.block;
    context.sub = point.sub;
    context.start = range->first;
    context.end = range->second;
    context.misspelled = misspelled;
    context.can_learn = word_char_info(context.word);
    const TextPoint from{point.block, point.sub, range->first, Affinity::Downstream};
    const TextPoint to{point.block, point.sub, range->second, Affinity::Downstream};
    const Selection word{from, to, std::nullopt, std::nullopt};
    context.anchor = view.selection_viewport_rect(document, word).value_or(Rect{x, y, 1, 1});
    // An underlined word that is not a plain word (too long, no letter) has nothing to ask for.
    context.guesses = context.can_learn ? spell_guesses(service, context.word, state.tag)
                                        : Guesses{std::vector<std::string>{}};
    return context;
}

std::optional<std::pair<EditCommand, EditCommand>> spell_correction_command(const Document& document, BlockId block,
                                                                           const SubTarget& sub, std::size_t start,
                                                                           std::size_t end, std::string_view word,
                                                                           std::string_view guess) {
    const Block* b = document.block(block);
    const RichText* rich = b ? b->kind.rich(sub) : nullptr;
    if (!rich || guess.empty() || start >= end)
        return std::nullopt;
    const std::string text = rich->text();
    if (end > text.size() || std::string_view(text).substr(start, end - start) != word)
        return std::nullopt;
    if (strip_control_chars(guess) != guess || guess.find_first_of("\t\n") != std::string_view::npos ||
        !utf8::is_valid(guess))
        return std::nullopt;
    const TextPoint from{block, sub, start, Affinity::Downstream};
    const TextPoint to{block, sub, end, Affinity::Downstream};
    return std::pair<EditCommand, EditCommand>{EditCommand{EditCommand::SetSelection{Selection{from, to, std::nullopt, std::nullopt}}},
                                               EditCommand{EditCommand::InsertText{std::string(guess)}}};
}

bool forget_misspelled_word(EditorView& view, const Document& document, std::string_view word) {
    bool changed = false;
    std::vector<std::pair<BlockId, BlockSpell>> updates;
    for (const auto& [id, results] : view.spelling().results) {
        BlockSpell kept = results;
        bool dropped = false;
        for (FieldSpell& f : kept.fields)
            dropped |= std::erase_if(f.ranges, [&](const auto& r) {
                           return r.second <= f.text.size() &&
                                  std::string_view(f.text).substr(r.first, r.second - r.first) == word;
                       }) > 0;
        if (!dropped)
            continue;
        std::erase_if(kept.fields, [](const FieldSpell& f) { return f.ranges.empty(); });
        updates.emplace_back(id, std::move(kept));
    }
    for (auto& [id, kept] : updates) {
        if (document.block(id))
            view.record_spelling(id, std::move(kept));
        changed = true;
    }
    return changed;
}

void clear_spell_pass(TabSpellState& state, EditorView& view) {
    state.checked.clear();
    state.fields.reset();
    state.next = 0;
    state.resume = 0;
    view.clear_spelling();
}

}  // namespace morv
