// The view's spelling store: installing, reading and pruning the misspelled ranges, and the
// fields offered for checking.
#include <algorithm>
#include <cmath>

#include "base/utf8.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {

namespace {

// Fields go out through spell_fields with a stamp, and the ranges found in them come back through
// set_spelling, which takes them only if the block's stamp is still the same. The first accepted
// answer pins that stamp in block_revisions; until then a block uses the store's revision. Each
// change to a field's ranges here gives its record a new serial from record_counter. When a block
// loses its last field, its entry in results and its cached projections are erased together, so a
// stored block has at least one field.
constexpr double TOP_PADDING = 72;

// The pointer leads into the fields vector and holds only until that vector changes. A missing
// block and a missing field both give null.
const FieldSpell* find_field_spell(const SpellingState& state, BlockId block, const SubTarget& sub) {
    const auto it = state.results.find(block);
    if (it == state.results.end())
        return nullptr;
    for (const FieldSpell& f : it->second.fields)
        if (f.sub == sub)
            return &f;
    return nullptr;
}

// The first line whose bottom lies below `y` (field text coordinates), capped at the last.
std::size_t line_below(std::span<const text::Line> lines, float y) {
    const auto it = std::upper_bound(lines.begin(), lines.end(), y,
                                     [](float v, const text::Line& l) { return v < l.bottom; });
    return std::min<std::size_t>(static_cast<std::size_t>(it - lines.begin()), lines.size() - 1);
}

}  // namespace

// Used both when fields are offered and when answers are installed, so the two sides agree on what
// can be checked. Callers pass the kind of the field, not of the block around it.
bool spell_checkable_kind(const BlockKind& kind) {
    return kind.is<BlockKind::Paragraph>() || kind.is<BlockKind::Heading>() || kind.is<BlockKind::BulletList>() ||
           kind.is<BlockKind::OrderedList>() || kind.is<BlockKind::TaskList>() || kind.is<BlockKind::BlockQuote>() ||
           kind.is<BlockKind::Callout>() || kind.is<BlockKind::Table>();
}

void EditorView::set_spellcheck(bool on) {
    if (on && spelling_.enabled)
        return;
    spelling_.block_revisions.clear();
    spelling_.results.clear();
    // Serials start again from 1 after this reset, so projections made under the old ones are
    // dropped in the same step.
    spelling_.waves = {};
    spelling_.revision = 0;
    spelling_.record_counter = 0;
    spelling_.enabled = on;
}

std::uint64_t EditorView::spell_stamp(BlockId block) const {
    const auto it = spelling_.block_revisions.find(block);
    return it == spelling_.block_revisions.end() ? spelling_.revision : it->second;
}

std::vector<SpellRange> EditorView::spelling_ranges(BlockId block, const SubTarget& field) const {
    std::vector<SpellRange> out;
    if (const FieldSpell* f = find_field_spell(spelling_, block, field))
        for (const auto& [start, end] : f->ranges)
            out.push_back({start, end});
    return out;
}

// The given ranges must be sorted as the stored ones are, since they are compared pair by pair.
// The lengths must agree too, so a matching prefix is not enough.
bool EditorView::spelling_matches(BlockId block, const SubTarget& field, std::span<const SpellRange> ranges) const {
    const FieldSpell* f = find_field_spell(spelling_, block, field);
    if (!f)
        return ranges.empty();
    return std::equal(f->ranges.begin(), f->ranges.end(), ranges.begin(), ranges.end(),
                      [](const auto& a, const SpellRange& b) { return a.first == b.start && a.second == b.end; });
}

// Returns true only if the store changed, so false covers a refused answer as well as one equal to
// what is stored.
bool EditorView::set_spelling(const Document& document, BlockId block, const SubTarget& field, std::uint64_t stamp,
                              std::vector<SpellRange> ranges) {
    if (!spelling_.enabled || spell_stamp(block) != stamp)
        return false;
    const Block* b = document.block(block);
    if (!b || !spell_checkable_kind(b->kind.field_kind(field)))
        return false;
    const RichText* rich = b->kind.rich(field);
    if (!rich)
        return false;
    std::size_t length = 0;
    for (const InlineRun& run : rich->runs)
        length += run.text.size();
    // Ranges are half-open byte offsets. One ending exactly at the field's length stays; one that
    // passes it is dropped whole, not shortened.
    std::erase_if(ranges, [&](const SpellRange& r) { return r.start >= r.end || r.end > length; });
    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<std::size_t, std::size_t>> kept;
    // Needs the sorted order: comparing with the last kept range is then enough to rule out any
    // overlap. Ranges that only touch, such as 5-7 and 7-9, are both kept.
    for (const SpellRange& r : ranges)
        if (kept.empty() || r.start >= kept.back().second)
            kept.emplace_back(r.start, r.end);
    // Done for an empty answer too, so a block without misspellings is pinned as well. An existing
    // pin is left alone; it equals the stamp, which was checked above.
    spelling_.block_revisions.try_emplace(block, stamp);

    auto results = spelling_.results.find(block);
    bool changed = false;
    if (!kept.empty()) {
        if (results == spelling_.results.end())
            results = spelling_.results.emplace(block, BlockSpell{}).first;
        auto& fields = results->second.fields;
        auto it = std::find_if(fields.begin(), fields.end(), [&](const FieldSpell& f) { return f.sub == field; });
        // Leaves before a serial is taken, so an equal answer does not disturb the record. A block
        // entry added just above has no fields, so this return cannot leave an empty one behind.
        if (it != fields.end() && it->ranges == kept)
            return false;
        const std::uint64_t serial = ++spelling_.record_counter;
        if (it != fields.end()) {
            it->ranges = std::move(kept);
            // The text is stored with the ranges because forget_misspelled_word cuts the words out
            // of it without access to the document.
            it->text = rich->text();
            it->revision = serial;
        } else {
            fields.push_back(FieldSpell{field, rich->text(), std::move(kept), serial});
        }
        changed = true;
    } else {
        if (results == spelling_.results.end())
            return false;
        auto& fields = results->second.fields;
        const auto removed = std::erase_if(fields, [&](const FieldSpell& f) { return f.sub == field; });
        if (removed == 0)
            return false;
        changed = true;
    }
    // Only the removing branch can get here with no fields left. The iterator is valid in both
    // cases, as the paths without an entry have returned. The block's pinned stamp stays.
    if (results->second.fields.empty()) {
        spelling_.results.erase(results);
        spelling_.waves.projections.erase(block);
    }
    return changed;
}

// Unlike an empty answer this also drops the pin, so the block's stamp falls back to the store's
// revision. The result speaks only of stored ranges, not of the pin.
bool EditorView::remove_spell_block(BlockId block) {
    spelling_.block_revisions.erase(block);
    spelling_.waves.projections.erase(block);
    return spelling_.results.erase(block) > 0;
}

bool EditorView::forget_misspelled_word(std::string_view word) {
    if (word.empty() || spelling_.results.empty())
        return false;
    bool changed = false;
    std::vector<BlockId> emptied;
    for (auto& [id, block] : spelling_.results) {
        for (FieldSpell& f : block.fields) {
            const std::string_view text = f.text;
            const auto removed = std::erase_if(f.ranges, [&](const auto& r) {
                // The bounds are tested first because substr throws when its start lies past the
                // end. The comparison is by bytes, so "teh" does not match "Teh".
                return r.first < r.second && r.second <= text.size() && utf8::is_boundary(text, r.first) &&
                       utf8::is_boundary(text, r.second) && text.substr(r.first, r.second - r.first) == word;
            });
            if (removed > 0) {
                f.revision = ++spelling_.record_counter;
                changed = true;
            }
        }
        std::erase_if(block.fields, [](const FieldSpell& f) { return f.ranges.empty(); });
        if (block.fields.empty())
            emptied.push_back(id);
    }
    // Erased after the loop, since removing an entry while the loop stands on it would invalidate
    // its iterator.
    for (BlockId id : emptied) {
        spelling_.results.erase(id);
        spelling_.waves.projections.erase(id);
    }
    return changed;
}

std::size_t EditorView::spelling_count() const {
    std::size_t n = 0;
    for (const auto& [id, block] : spelling_.results)
        for (const FieldSpell& f : block.fields)
            n += f.ranges.size();
    return n;
}

// Appends to `out` without clearing it. Each entry covers whole lines of one field, from the first
// to the last line that the window touches.
void EditorView::spell_fields(const Document& document, std::vector<SpellField>& out, float margin) const {
    if (!spelling_.enabled)
        return;
    // Written as a negation so that NaN, which fails every comparison, becomes 0 along with
    // negative values.
    if (!(margin >= 0))
        margin = 0;
    // The candidates: display index and the window in block coordinates.
    struct Candidate {
        std::size_t index;
        double lo, hi;
    };
    std::vector<Candidate> candidates;
    const bool classic = layout_mode_ == LayoutMode::Classic;
    if (!classic) {
        if (height_index_.len() == 0)
            return;
        const double total = height_index_.total_height();
        // The window in height index coordinates, where the first block starts at 0 and the
        // padding lies above it. With scroll 0, height 400 and margin 200 it runs from -272 to
        // 528; the margin counts twice in b because t has already subtracted it once.
        const double t = scroll_ - TOP_PADDING - margin;
        const double b = t + viewport_.height + 2.0 * margin;
        if (b <= 0 || !(t < total))
            return;
        const std::size_t first = height_index_.block_at(std::max(t, 0.0)).position;
        // The small step back keeps the lookup inside the last block when the window reaches past
        // the end of the document.
        const std::size_t last = height_index_.block_at(std::min(b, total - 0.01)).position;
        for (std::size_t i = first; i <= last; ++i) {
            const double top = height_index_.top_at(i);
            candidates.push_back({i, t - top, b - top});
        }
    } else {
        for (const Placement& p : visible_blocks()) {
            if (p.repeated_header)
                continue;
            const double s = p.scale > 0 ? p.scale : 1;
            // Maps the viewport's edges back through the piece's placement. With top 100, scale
            // 0.5 and height 800, the window is -200 to 1400 in the block's own units.
            double lo = -p.top / s, hi = (viewport_.height - p.top) / s;
            const double c0 = p.clipped ? p.y_from : -1e30, c1 = p.clipped ? p.y_to : 1e30;
            if (p.clipped) {
                lo = std::max(lo, c0);
                hi = std::min(hi, c1 - 0.01);
            }
            // The margin is in view units and is divided by the scale like the edges. Clamping
            // again keeps it from widening the window past the slice of the block that this piece
            // shows.
            lo = std::max(lo - margin / s, c0);
            hi = std::min(hi + margin / s, c1);
            if (lo < hi)
                candidates.push_back({static_cast<std::size_t>(p.index), lo, hi});
        }
    }
    const std::optional<SubTarget> composing =
        preedit_ ? std::optional<SubTarget>(preedit_->sub) : std::nullopt;
    for (const Candidate& c : candidates) {
        if (c.index >= height_index_.len())
            continue;
        const BlockId id = block_id_at(document, c.index);
        const Block* block = document.block(id);
        // The layout is found by the display id, while the offered field and its stamp carry the
        // document's id.
        const CachedBlockLayout* layout = layout_of(display_id_at(c.index));
        if (!block || !layout)
            continue;
        const auto& fields = layout->fields;
        // Relies on fields being ordered from top to bottom: it skips those that end above the
        // window, and the loop stops at the first that starts below it.
        const auto first = std::find_if(fields.begin(), fields.end(),
                                        [&](const Field& f) { return f.box.y + f.box.h > c.lo; });
        for (auto it = first; it != fields.end() && it->box.y < c.hi; ++it) {
            const Field& field = *it;
            if (!spell_checkable_kind(block->kind.field_kind(field.sub)) || field.layout.text().empty())
                continue;
            if (composing && preedit_->block == id && *composing == field.sub)
                continue;
            const auto lines = field.layout.lines();
            // line_below must not be called without lines.
            if (lines.empty())
                continue;
            const std::size_t l0 = line_below(lines, static_cast<float>(c.lo - field.origin_y));
            const std::size_t l1 = line_below(lines, static_cast<float>(c.hi - field.origin_y));
            const std::size_t start = lines[l0].start, end = lines[std::max(l0, l1)].end;
            if (start >= end)
                continue;
            const std::uint64_t stamp = spell_stamp(id);
            // The pieces of a paragraph split between pages come one after the other, so the
            // second extends the entry of the first: 0-2000 and 2000-3100 become 0-3100. Only the
            // last entry is compared.
            if (classic && !out.empty() && out.back().block == id && out.back().sub == field.sub) {
                out.back().start = std::min(out.back().start, start);
                out.back().end = std::max(out.back().end, end);
                continue;
            }
            out.push_back(SpellField{field.sub, id, stamp, start, end, field.layout.text().size()});
        }
    }
}

}  // namespace morv
