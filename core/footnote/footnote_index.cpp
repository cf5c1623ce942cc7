/*
 * Keeps per-block records of footnote definitions and calls and hands out call ids. Rescanning a
 * block takes its old record out of the map, builds a new one from the block's content and carries
 * ids over from the old one, so the old calls must stay at hand until the scan ends. Adding,
 * replacing or removing a record raises the generation, which tells readers that tables built from
 * earlier records are stale.
 */
#include "core/footnote/footnote_index.hpp"

#include <algorithm>

#include "core/base/error.hpp"

namespace morv {

BlockId FootnoteTarget::block() const {
    return std::visit([](const auto& t) { return t.block; }, value);
}

std::optional<std::size_t> FootnoteTarget::nested() const {
    if (const auto* n = std::get_if<Note>(&value))
        return n->note;
    return std::nullopt;
}

std::size_t FootnoteTargetHasher::operator()(const FootnoteTarget& t) const noexcept {
    std::size_t h = IdHasher{}(t.block());
    // Adding 1 keeps nested note 0 apart from the block's own definition: with plain n, note 0
    // would XOR in zero and the two would hash alike.
    if (auto n = t.nested())
        h ^= (*n + 1) * 0x9E3779B97F4A7C15ull;
    return h;
}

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
    if (const FootnoteDef* own = kind.note(std::nullopt))
        fresh.definitions.emplace_back(FootnoteTarget::Definition{id}, own->key);
    visit_note_defs(kind, [&](std::size_t n, const FootnoteDef& def) {
        fresh.definitions.emplace_back(FootnoteTarget::Note{id, n}, def.key);
        return false;
    });

    std::size_t count = kind.field_count();
    for (std::size_t i = 0; i < count; ++i) {
        SubTarget sub = kind.sub_at(i);
        const RichText* rt = kind.rich(sub);
        if (!rt)
            continue;
        std::size_t offset = 0;
        for (const InlineRun& run : rt->runs) {
            const FootnoteRef* ref = run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
            if (ref) {
                // The binary search needs the old calls sorted; they were appended in sub_at order
                // with growing offsets, so that order must agree with SubTarget's comparison. A
                // call that moves from offset 4 to 5 finds no exact match and gets a fresh id.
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
    }

    // Losing the last footnote is a change too, hence had_old; a block without notes before and
    // after leaves the generation alone.
    if (had_old || !fresh.empty())
        invalidate();
    if (!fresh.empty())
        by_block_.emplace(id, std::move(fresh));
}

void FootnoteIndex::remove_block(BlockId id) {
    if (by_block_.erase(id) > 0)
        invalidate();
}

void FootnoteIndex::refresh_positions(const BlockIndex& index) {
    for (auto& [id, notes] : by_block_) {
        auto it = index.find(id);
        // A record whose block has left the index must be removed before this runs, or the check
        // fails.
        check(it != index.end(), "no entry found for key");
        notes.position = it->second;
    }
}

void FootnoteIndex::invalidate() { ++generation_; }

const BlockNotes* FootnoteIndex::record(BlockId id) const {
    auto it = by_block_.find(id);
    return it == by_block_.end() ? nullptr : &it->second;
}

std::vector<std::pair<BlockId, const BlockNotes*>> FootnoteIndex::ordered() const {
    std::vector<std::pair<BlockId, const BlockNotes*>> out;
    out.reserve(by_block_.size());
    // The pointers lead into the map and survive rehashing, but rescanning or removing a block
    // ends the life of its record.
    for (const auto& [id, notes] : by_block_)
        out.emplace_back(id, &notes);
    std::sort(out.begin(), out.end(),
              [](const auto& a, const auto& b) { return a.second->position < b.second->position; });
    return out;
}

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
