/*
 * Keeps one record of footnote calls and definitions for each block that holds some, and derives
 * from the records the footnote numbers, the definition that wins each key and the places that
 * call it. Block edits come in through rescan_block and field text edits through
 * update_for_text_edit; after blocks shift, refresh_positions must run, since the derived order
 * sorts records by position. The derived tables are built on the first read after invalidate drops
 * them, while an edit that merely shifts calls drops the call places alone. Calls in a record stay
 * sorted by field and offset, which the binary searches here rely on.
 */
#include "core/model/footnote_index.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/error.hpp"

namespace morv {
namespace {

const FootnoteRef* footnote_ref(const InlineRun& run) {
    return run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
}

bool holds_footnote_ref(const std::vector<InlineRun>& runs) {
    return std::any_of(runs.begin(), runs.end(), [](const InlineRun& r) { return footnote_ref(r) != nullptr; });
}

// Measured in text.size(), the same unit as call offsets, so that the result can be added to them
// directly.
std::size_t runs_length(const std::vector<InlineRun>& runs) {
    std::size_t n = 0;
    for (const InlineRun& r : runs)
        n += r.text.size();
    return n;
}

// The calls of field `sub` in a record's calls, which are sorted by field and offset.
std::pair<std::vector<FootnoteCall>::iterator, std::vector<FootnoteCall>::iterator> field_calls(
    std::vector<FootnoteCall>& calls, const SubTarget& sub) {
    // A field without calls gives an empty range at the place where its calls would go, so
    // update_for_text_edit can insert there and keep the order.
    auto first = std::lower_bound(calls.begin(), calls.end(), sub,
                                  [](const FootnoteCall& c, const SubTarget& s) { return c.sub < s; });
    auto last = std::upper_bound(first, calls.end(), sub,
                                 [](const SubTarget& s, const FootnoteCall& c) { return s < c.sub; });
    return {first, last};
}

}  // namespace

BlockId FootnoteTarget::block() const {
    return std::visit([](const auto& t) { return t.block; }, value);
}

// None means the target is a definition block of its own; a number picks a note held inside the
// block.
std::optional<std::size_t> FootnoteTarget::nested() const {
    if (const auto* n = std::get_if<Note>(&value))
        return n->note;
    return std::nullopt;
}

std::size_t FootnoteTargetHasher::operator()(const FootnoteTarget& t) const noexcept {
    std::size_t h = IdHasher{}(t.block());
    // The + 1 keeps note 0 apart from the block's own definition: without it, 0 times the factor
    // would leave the hash unchanged.
    if (auto n = t.nested())
        h ^= (*n + 1) * 0x9E3779B97F4A7C15ull;
    return h;
}

// Rebuilds the record from the block's content. The old record is taken out first and serves to
// carry call ids over; a block left with nothing to record gets no new entry.
void FootnoteIndex::rescan_block(BlockId id, const BlockKind& kind, std::size_t position) {
    BlockNotes old;
    bool had_old = false;
    if (auto it = by_block_.find(id); it != by_block_.end()) {
        old = std::move(it->second);
        by_block_.erase(it);
        had_old = true;
    }

    BlockNotes fresh;
    fresh.position = position;
    // The block's own definition goes in before its nested ones, so it wins in build_tables when
    // they share a key.
    if (const FootnoteDef* own = kind.note(std::nullopt))
        fresh.definitions.emplace_back(FootnoteTarget::Definition{id}, own->key);
    visit_note_defs(kind, [&](std::size_t n, const FootnoteDef& def) {
        fresh.definitions.emplace_back(FootnoteTarget::Note{id, n}, def.key);
        return false;
    });

    for_each_rich_field_at(kind, [&](const SubTarget& sub, const RichText& rt) {
        std::size_t offset = 0;
        for (const InlineRun& run : rt.runs) {
            const FootnoteRef* ref = run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
            if (ref) {
                // A call keeps its id only if field, offset and key all match an old call. A call
                // that moved from offset 5 to 6 gets a new id here, whereas update_for_text_edit
                // shifts it and keeps the id.
                auto at = std::lower_bound(old.calls.begin(), old.calls.end(), std::pair{sub, offset},
                                           [](const FootnoteCall& c, const std::pair<SubTarget, std::size_t>& p) {
                                               return std::tie(c.sub, c.offset) < std::tie(p.first, p.second);
                                           });
                std::uint64_t call_id = 0;
                if (at != old.calls.end() && at->sub == sub && at->offset == offset && at->key == ref->key)
                    call_id = at->id;
                else
                    call_id = next_call_id_++;
                fresh.calls.push_back(FootnoteCall{sub, offset, ref->key, call_id});
            }
            offset += run.text.size();
        }
    });

    // A block with no notes before or after leaves the derived tables standing.
    if (had_old || !fresh.empty())
        invalidate();
    if (!fresh.empty())
        by_block_.emplace(id, std::move(fresh));
}

void FootnoteIndex::remove_block(BlockId id) {
    if (by_block_.erase(id) > 0)
        invalidate();
}

// Every recorded block must still be in `index`, so records of removed blocks have to be dropped
// first. The derived tables are kept: they depend on the order of the records, not on the position
// numbers themselves.
void FootnoteIndex::refresh_positions(const BlockIndex& index) {
    for (auto& [id, notes] : by_block_) {
        std::optional<std::size_t> at = index.position(id);
        check(at.has_value(), "no entry found for key");
        notes.position = *at;
    }
}

void FootnoteIndex::update_for_text_edit(BlockId block, const SubTarget& sub, std::size_t start,
                                         const std::vector<InlineRun>& removed,
                                         const std::vector<InlineRun>& inserted, const BlockIndex& index) {
    if (by_block_.empty() && !holds_footnote_ref(inserted))
        return;
    const std::size_t removed_len = runs_length(removed);
    const std::size_t inserted_len = runs_length(inserted);
    const std::size_t end = start + removed_len;
    // Offsets wrap like the unsigned sums they stand for; the shift is exact either way.
    const std::size_t shift = inserted_len - removed_len;

    // No call comes or goes, so numbers and ids stand and only offsets behind the edit may need
    // moving.
    if (same_footnote_refs(removed, inserted)) {
        if (inserted_len == removed_len)
            return;
        auto it = by_block_.find(block);
        if (it == by_block_.end())
            return;
        auto [first, last] = field_calls(it->second.calls, sub);
        // Calls at exactly `end` lie behind the replaced text and move too. Removing 5 and
        // inserting 2 makes the shift wrap to 3 below zero, and a call at 10 lands on 7.
        auto moved = std::lower_bound(first, last, end,
                                      [](const FootnoteCall& c, std::size_t at) { return c.offset < at; });
        if (moved == last)
            return;
        for (; moved != last; ++moved)
            moved->offset += shift;
        // Only this table holds offsets; tables_ and generation_ stay as they are, because the
        // order of the calls has not changed.
        calls_by_key_.reset();
        return;
    }

    // Inserted calls take new ids, even where the removed text held a call with the same key.
    std::vector<FootnoteCall> fresh;
    std::size_t at = start;
    for (const InlineRun& run : inserted) {
        if (const FootnoteRef* ref = footnote_ref(run))
            fresh.push_back(FootnoteCall{sub, at, ref->key, next_call_id_++});
        at += run.text.size();
    }

    auto it = by_block_.find(block);
    if (it == by_block_.end()) {
        std::optional<std::size_t> pos = index.position(block);
        check(pos.has_value(), "no entry found for key");
        BlockNotes notes;
        notes.position = *pos;
        it = by_block_.emplace(block, std::move(notes)).first;
    }
    std::vector<FootnoteCall>& calls = it->second.calls;
    auto [first, last] = field_calls(calls, sub);
    auto cut_from = std::lower_bound(first, last, start,
                                     [](const FootnoteCall& c, std::size_t o) { return c.offset < o; });
    auto cut_to = std::lower_bound(cut_from, last, end,
                                   [](const FootnoteCall& c, std::size_t o) { return c.offset < o; });
    // The shift comes before the erase, which invalidates `cut_to` and `last`. Shifted calls end
    // up at or past start + inserted_len, so the fresh ones fit in front of them in order.
    for (auto moved = cut_to; moved != last; ++moved)
        moved->offset += shift;
    auto hole = calls.erase(cut_from, cut_to);
    calls.insert(hole, std::make_move_iterator(fresh.begin()), std::make_move_iterator(fresh.end()));
    if (it->second.empty())
        by_block_.erase(it);
    invalidate();
}

// For changes to which calls or definitions exist; the next reader rebuilds what it needs.
void FootnoteIndex::invalidate() {
    tables_.reset();
    calls_by_key_.reset();
    ++generation_;
}

// Numbers start at 1 and follow the first call of each key outside notes, then calls inside the
// notes already numbered. If the body calls b, then a, and note b calls c, then b is 1, a is 2 and
// c is 3. The first definition of a key in document order wins.
FootnoteTables FootnoteIndex::build_tables() const {
    FootnoteTables t;
    const auto records = ordered();
    for (const auto& [id, notes] : records)
        for (const auto& [target, key] : notes->definitions)
            t.winners.try_emplace(key, target);

    std::size_t next_number = 1;
    auto number_call = [&](const FootnoteCall& call) {
        // Keys without a definition get no number. Skipping keys already numbered also ends the
        // walk below when notes call each other.
        auto win = t.winners.find(call.key);
        if (win == t.winners.end() || t.numbers.contains(call.key))
            return;
        t.numbers.emplace(call.key, next_number++);
        t.display_order.push_back(win->second);
    };
    for (const auto& [id, notes] : records)
        for (const FootnoteCall& call : notes->calls)
            if (!call.sub.in_note())
                number_call(call);

    // Calls inside the numbered notes, breadth first; display_order grows while it is walked.
    for (std::size_t i = 0; i < t.display_order.size(); ++i) {
        // A copy, not a reference: number_call appends to display_order and may reallocate it.
        const FootnoteTarget target = t.display_order[i];
        const BlockNotes* notes = record(target.block());
        if (!notes)
            continue;
        const std::optional<std::size_t> nested = target.nested();
        for (const FootnoteCall& call : notes->calls) {
            bool inside = nested ? (call.sub.is<SubTarget::NestedFootnote>() &&
                                    call.sub.as<SubTarget::NestedFootnote>()->note == *nested)
                                 : call.sub.is<SubTarget::FootnoteChild>();
            if (inside)
                number_call(call);
        }
    }

    for (const auto& [id, notes] : records)
        for (const auto& [target, key] : notes->definitions) {
            // Uncalled definitions and duplicates that lost their key go last, in document order.
            // The find always succeeds, since the first loop entered every defined key.
            bool listed = t.numbers.contains(key) && t.winners.find(key)->second == target;
            if (!listed)
                t.display_order.push_back(target);
        }
    return t;
}

FootnoteIndex::CallsByKey FootnoteIndex::build_calls_by_key() const {
    CallsByKey out;
    for (const auto& [id, notes] : ordered())
        for (const FootnoteCall& call : notes->calls) {
            auto it = out.find(call.key);
            if (it == out.end())
                it = out.emplace(call.key, std::vector<TextPoint>{}).first;
            it->second.push_back(call.point(id));
        }
    return out;
}

// The reference holds until the next invalidate.
const FootnoteTables& FootnoteIndex::tables() const {
    if (!tables_)
        tables_.emplace(build_tables());
    return *tables_;
}

// An unknown key gives the shared empty list. Any other reference also ends with an edit that
// merely shifts calls.
const std::vector<TextPoint>& FootnoteIndex::calls(std::string_view key) const {
    static const std::vector<TextPoint> none;
    if (!calls_by_key_)
        calls_by_key_.emplace(build_calls_by_key());
    auto it = calls_by_key_->find(key);
    return it == calls_by_key_->end() ? none : it->second;
}

// None for a key that is undefined, or called only from notes that are themselves never reached
// from the body.
std::optional<std::size_t> FootnoteIndex::number(std::string_view key) const {
    const auto& numbers = tables().numbers;
    auto it = numbers.find(key);
    if (it == numbers.end())
        return std::nullopt;
    return it->second;
}

std::optional<FootnoteTarget> FootnoteIndex::winner(std::string_view key) const {
    const auto& winners = tables().winners;
    auto it = winners.find(key);
    if (it == winners.end())
        return std::nullopt;
    return it->second;
}

std::set<std::string> FootnoteIndex::defined_keys() const {
    std::set<std::string> keys;
    for (const auto& entry : tables().winners)
        keys.insert(entry.first);
    return keys;
}

// The point must sit exactly on the call's offset; one unit beside it gives none.
std::optional<std::uint64_t> FootnoteIndex::call_id(const TextPoint& point) const {
    const BlockNotes* notes = record(point.block);
    if (!notes)
        return std::nullopt;
    auto at = std::lower_bound(notes->calls.begin(), notes->calls.end(), std::tie(point.sub, point.offset),
                               [](const FootnoteCall& c, const std::tuple<const SubTarget&, const std::size_t&>& p) {
                                   return std::tie(c.sub, c.offset) < p;
                               });
    if (at == notes->calls.end() || at->sub != point.sub || at->offset != point.offset)
        return std::nullopt;
    return at->id;
}

// The reverse of call_id, found by walking all records, as nothing is indexed by call id.
std::optional<TextPoint> FootnoteIndex::call_point(std::uint64_t id) const {
    for (const auto& [block, notes] : by_block_)
        for (const FootnoteCall& call : notes.calls)
            if (call.id == id)
                return call.point(block);
    return std::nullopt;
}

const BlockNotes* FootnoteIndex::record(BlockId id) const {
    auto it = by_block_.find(id);
    return it == by_block_.end() ? nullptr : &it->second;
}

// The pointers lead into by_block_ and must not be kept once a record is erased.
std::vector<std::pair<BlockId, const BlockNotes*>> FootnoteIndex::ordered() const {
    std::vector<std::pair<BlockId, const BlockNotes*>> out;
    out.reserve(by_block_.size());
    for (const auto& [id, notes] : by_block_)
        out.emplace_back(id, &notes);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second->position < b.second->position; });
    return out;
}

// Unlike defined_keys, this includes keys that are called but have no definition.
std::set<std::string> FootnoteIndex::keys_in_use() const {
    std::set<std::string> keys;
    for (const auto& [id, notes] : by_block_) {
        for (const auto& def : notes.definitions)
            keys.insert(def.second);
        for (const FootnoteCall& call : notes.calls)
            keys.insert(call.key);
    }
    return keys;
}

}  // namespace morv
