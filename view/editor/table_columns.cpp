// Table column resizing: the border under the pointer, drags, user widths as fractions, and the
// pins that keep a table being edited from changing its columns.
#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/tables.hpp"

namespace morv {

namespace {

constexpr float GRAB = 4;  // screen points either side of the drawn border line
// Just under half a point, the step widths snap to, so a small rounding error does not refuse a
// pair with exactly one step of room.
constexpr float SLACK = 0.4999f;

// The minimum width rounded up to the half point (12 stays 12, 12.2 becomes 12.5).
float rounded_minimum(float m) { return std::ceil(std::max(m, 0.f) * 2 - 0.0001f) / 2; }

bool same(const std::vector<float>& a, const std::vector<float>& b) { return a == b; }

}  // namespace

// Scales widths to parts of their sum: 100 and 300 become 0.25 and 0.75. The test is written as
// !(sum > 0) so that NaN is refused along with zero.
std::optional<std::vector<float>> width_fractions(std::span<const float> widths) {
    if (widths.empty())
        return std::nullopt;
    float sum = 0;
    for (float w : widths)
        sum += w;
    if (!(sum > 0) || !std::isfinite(sum))
        return std::nullopt;
    std::vector<float> out;
    out.reserve(widths.size());
    for (float w : widths)
        out.push_back(w / sum);
    return out;
}

// Moves a border by giving one neighbour what the other loses, so the table keeps its width. With
// widths 100 and 60, minimum 12 and delta 10.3, the left column comes to 110.3, snaps to 110.5,
// and the right one gets 49.5. The last column has no border on its right to move.
std::optional<std::vector<float>> tables::resize_pair(std::vector<float> widths, std::size_t border, float delta,
                                                      float minimum) {
    if (!std::isfinite(minimum) || !std::isfinite(delta) || border + 1 >= widths.size())
        return std::nullopt;
    const float pair = widths[border] + widths[border + 1];
    if (!std::isfinite(pair))
        return std::nullopt;
    const float m = rounded_minimum(minimum);
    const float hi = pair - m;
    // Besides refusing a pair with no room, this guarantees m <= hi, which std::clamp requires.
    if (hi - m < SLACK)
        return std::nullopt;
    const float left = std::clamp(std::round((widths[border] + delta) * 2) / 2, m, hi);
    widths[border] = left;
    widths[border + 1] = pair - left;
    return widths;
}

std::optional<std::pair<BlockId, std::size_t>> EditorView::table_border_at(const Document& document, float x,
                                                                            float y) const {
    if (!(x >= viewport_.x && x < viewport_.x + viewport_.width && y >= viewport_.y && y < viewport_.y + viewport_.height) ||
        document.plain())
        return std::nullopt;
    std::optional<std::pair<BlockId, std::size_t>> best;
    float best_distance = 0;
    const std::size_t flow = height_index_.len() - notes_.entries.size();
    for (const Placement& p : visible_blocks()) {
        if (p.index >= flow)
            continue;
        const BlockId id = display_id_at(p.index);
        const CachedBlockLayout* layout = layout_of(id);
        if (!layout || !layout->table || layout->table->edges.size() < 3)
            continue;
        // The pointer is brought into the table's own coordinates, then held to the part of the
        // grid this placement shows.
        const double ly = ((y - viewport_.y) - p.top) / p.scale;
        if (ly < std::max(p.y_from, 0.f) || ly > std::min(p.y_to, layout->table->grid_height))
            continue;
        const float lx = (x - p.x) / p.scale;
        const auto& edges = layout->table->edges;
        // The outer edges are left out. The result names the column left of the border: with edges
        // 0, 100 and 160, a hit at 100 gives border 0. GRAB is in screen points, so at scale 2 it
        // reaches 2 points in the table.
        for (std::size_t e = 1; e + 1 < edges.size(); ++e) {
            const float d = std::abs(lx - (edges[e] + 0.5f));
            if (d <= GRAB / p.scale && (!best || d < best_distance)) {
                best = std::pair{id, e - 1};
                best_distance = d;
            }
        }
    }
    return best;
}

std::optional<std::vector<float>> EditorView::table_column_widths(BlockId table) const {
    const CachedBlockLayout* layout = layout_of(table);
    if (!layout || !layout->table || layout->table->edges.size() < 2)
        return std::nullopt;
    return column_widths_from_edges(layout->table->edges);
}

// Records the widths at the start of a drag, from which drag_column_resize works out each new
// position. A refused start changes nothing.
bool EditorView::begin_column_resize(const Document& document, BlockId table, std::size_t border, float x) {
    const Block* block = document.block(table);
    const auto* kind = block ? block->kind.as<BlockKind::Table>() : nullptr;
    const CachedBlockLayout* layout = layout_of(table);
    if (!kind || !layout || !layout->table || layout->table->edges.size() < 2 || !std::isfinite(x))
        return false;
    std::vector<float> widths = column_widths_from_edges(layout->table->edges);
    // The widths come from the layout and the column count from the document; a drag starts only
    // if the two agree.
    if (widths.size() != kind->data.columns() || border + 1 >= widths.size())
        return false;
    const float pair = widths[border] + widths[border + 1];
    const float m = rounded_minimum(layout->table->min_column_width);
    // The same room resize_pair asks for, so a drag that could not move anything does not start:
    // two columns of 24 together with a minimum of 12 are refused.
    if (!std::isfinite(pair) || pair - 2 * m < SLACK)
        return false;
    tables_.column_resize = ColumnResize{std::move(widths), table, border, x, 1, layout->table->min_column_width};
    tables_.active_border = std::pair{table, border};
    return true;
}

// Works from the start widths and the whole distance moved, not from the previous call, so
// snapping errors do not add up. Returns true when the table has to be laid out again.
bool EditorView::drag_column_resize(const Document& document, float x) {
    if (!tables_.column_resize || !std::isfinite(x))
        return false;
    const ColumnResize& drag = *tables_.column_resize;
    const auto widths = tables::resize_pair(drag.start_widths, drag.border, (x - drag.start_x) / drag.scale, drag.min_width);
    if (!widths)
        return false;
    const auto fractions = width_fractions(*widths);
    if (!fractions)
        return false;
    // Pointer moves within one half-point step end here without a new layout: from 100, moves of
    // 10.3 and 10.4 both give 110.5.
    if (auto it = tables_.table_widths.find(drag.table); it != tables_.table_widths.end() && same(it->second, *fractions))
        return false;
    return set_table_widths(document, drag.table, *widths);
}

std::optional<std::pair<BlockId, std::vector<float>>> EditorView::end_column_resize() {
    auto drag = std::move(tables_.column_resize);
    // A moved-from optional still holds a value, so the drag has to be cleared explicitly.
    tables_.column_resize.reset();
    if (!drag)
        return std::nullopt;
    const auto it = tables_.table_widths.find(drag->table);
    if (it == tables_.table_widths.end())
        return std::nullopt;
    return std::pair{drag->table, it->second};
}

// Widths are divided by their sum, so points and fractions are both accepted; passing none clears
// the stored ones. The checks come before the pin is erased, so a refused call changes nothing.
// True means the table was invalidated.
bool EditorView::set_table_widths(const Document& document, BlockId table, std::optional<std::vector<float>> widths) {
    const Block* block = document.block(table);
    const auto* kind = block ? block->kind.as<BlockKind::Table>() : nullptr;
    if (!kind)
        return false;
    std::optional<std::vector<float>> fractions;
    if (widths) {
        if (widths->size() != kind->data.columns() ||
            std::any_of(widths->begin(), widths->end(), [](float w) { return !(w > 0) || !std::isfinite(w); }))
            return false;
        fractions = width_fractions(*widths);
        if (!fractions)
            return false;
    }
    const bool unpinned = tables_.table_pins.erase(table) > 0;
    const auto it = tables_.table_widths.find(table);
    if (!fractions) {
        const bool had = it != tables_.table_widths.end();
        if (had)
            tables_.table_widths.erase(it);
        if (!had && !unpinned)
            return false;
    } else {
        // Compared before the insert overwrites the old entry. Equal widths still need a new
        // layout if a pin was removed.
        const bool equal = it != tables_.table_widths.end() && same(it->second, *fractions);
        tables_.table_widths.insert_or_assign(table, std::move(*fractions));
        if (equal && !unpinned)
            return false;
    }
    invalidate_table(document, table);
    return true;
}

void EditorView::invalidate_table(const Document& document, BlockId table) {
    settled_ = false;
    tables_.widths_changed.insert(table);
    move_to_stale(table);
    // In Classic a table of another height moves what follows it, so pages are invalidated from
    // its row on.
    if (layout_mode_ == LayoutMode::Classic)
        if (auto at = height_index_.index_of(table.value)) {
            const std::size_t position = *at;
            invalidate_pages_from(document, std::span{&position, 1});
            prune_removed_pages(document);
        }
}

bool EditorView::release_table_pins(const Document& document, std::optional<BlockId> keep) {
    if (tables_.table_pins.empty() || tables_.column_resize)
        return false;
    // Collected first, because erasing a pin would invalidate the iterator of the loop. With no
    // `keep`, every pin is released.
    std::vector<BlockId> released;
    for (const auto& [id, pin] : tables_.table_pins)
        if (id != keep)
            released.push_back(id);
    for (BlockId id : released) {
        tables_.table_pins.erase(id);
        if (document.block(id))
            invalidate_table(document, id);
    }
    return !released.empty();
}

std::unordered_map<BlockId, std::vector<float>, IdHasher> EditorView::export_table_widths() const {
    std::unordered_map<BlockId, std::vector<float>, IdHasher> out;
    // Pins go in first so that widths set for the same table overwrite them.
    for (const auto& [id, pin] : tables_.table_pins)
        out.insert_or_assign(id, pin.fractions);
    for (const auto& [id, fractions] : tables_.table_widths)
        out.insert_or_assign(id, fractions);
    return out;
}

// Entries for a missing table or with the wrong column count are skipped by set_table_widths, so
// the returned size can be less than that of `widths`. The existing ids are copied first because
// clearing erases from the map being walked.
std::size_t EditorView::replace_table_widths(const Document& document,
                                             const std::unordered_map<BlockId, std::vector<float>, IdHasher>& widths) {
    std::vector<BlockId> existing;
    for (const auto& [id, fractions] : tables_.table_widths)
        existing.push_back(id);
    for (BlockId id : existing)
        set_table_widths(document, id, std::nullopt);
    for (const auto& [id, w] : widths)
        set_table_widths(document, id, w);
    return tables_.table_widths.size();
}

}  // namespace morv
