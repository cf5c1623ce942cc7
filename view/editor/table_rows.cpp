// Long tables laid out by rows: a table block shapes the rows of the band around the viewport,
// the rows the caret needs and the rows it shaped before; the others keep the estimated height
// of their text until they come near, so a pasted table costs what its visible rows cost.
#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"

namespace morv {
namespace {

constexpr double TOP_PADDING = 72;
// Rows are shaped this far above and below the viewport: less than the band of whole blocks,
// since a row costs little to shape when a scroll brings it near, and a pasted table should
// cost only what it shows.
constexpr double BAND = 100;
// Tables of at most this many cells are shaped whole: they cost little, and a whole grid keeps
// their heights exact from the start.
constexpr std::size_t WHOLE_TABLE_CELLS = 512;

// The rows [first, end) of the grid that meet the block-local band [top, bottom).
std::pair<std::size_t, std::size_t> rows_meeting(const TableGrid& grid, double top, double bottom) {
    const std::vector<float>& tops = grid.row_tops;
    if (tops.size() < 2 || !(bottom > top))
        return {0, 0};
    const std::size_t rows = tops.size() - 1;
    // Row r spans [tops[r], tops[r + 1]).
    const auto first = std::partition_point(tops.begin() + 1, tops.end(), [&](float t) { return t <= top; });
    const auto end = std::partition_point(tops.begin(), tops.end() - 1, [&](float t) { return t < bottom; });
    const auto a = static_cast<std::size_t>(first - (tops.begin() + 1));
    const auto b = static_cast<std::size_t>(end - tops.begin());
    return {std::min(a, rows), std::min(std::max(a, b), rows)};
}

}  // namespace

std::size_t table_row_at(const TableGrid& grid, double y) {
    const std::vector<float>& tops = grid.row_tops;
    if (tops.size() < 2)
        return 0;
    const auto it = std::partition_point(tops.begin() + 1, tops.end() - 1, [&](float t) { return t <= y; });
    return static_cast<std::size_t>(it - (tops.begin() + 1));
}

bool EditorView::lays_out_by_rows(const TableData& table) const {
    const std::size_t cells = std::max<std::size_t>(table.columns(), 1) * (table.rows.size() + 1);
    return layout_mode_ != LayoutMode::Classic && cells > WHOLE_TABLE_CELLS;
}

bool EditorView::want_table_rows(std::size_t display_index, const TableGrid& grid, std::span<const std::size_t> rows,
                                 std::vector<bool>& wanted) const {
    bool added = false;
    const auto want = [&](std::size_t r) {
        if (r < wanted.size() && !wanted[r]) {
            wanted[r] = true;
            added = true;
        }
    };
    for (std::size_t r : rows)
        want(r);
    if (grid.row_tops.size() == wanted.size() + 1) {
        const double top = scroll_ - TOP_PADDING - BAND - height_index_.top_at(display_index);
        const auto [first, end] = rows_meeting(grid, top, top + viewport_.height + 2 * BAND);
        for (std::size_t r = first; r < end; ++r)
            want(r);
    }
    return added;
}

bool EditorView::table_rows_missing(std::size_t display_index, const CachedBlockLayout& layout,
                                    std::span<const std::size_t> rows) const {
    if (!layout.table || layout.table->whole())
        return false;
    if (layout_mode_ == LayoutMode::Classic)
        return true;
    std::vector<bool> wanted = layout.table->shaped_rows;
    return want_table_rows(display_index, *layout.table, rows, wanted);
}

CachedBlockLayout EditorView::shape_table(const Block& block, const BlockKind& kind, std::size_t display_index,
                                          CachedBlockLayout* previous, const ShapeContext& context,
                                          std::span<const std::size_t> rows) {
    const TableData& table = kind.as<BlockKind::Table>()->data;
    const std::optional<std::vector<float>> widths = choose_column_widths(block, previous);
    const auto shape = [&](CachedBlockLayout* prev, std::optional<TableRowRequest> wanted) {
        layout_.column_widths = widths;
        layout_.table_rows = std::move(wanted);
        return layout_.shape(kind, font_, prev, context, layout_width_, zoom_);
    };
    if (!lays_out_by_rows(table))
        return shape(previous, std::nullopt);
    const auto request = [&](const std::vector<bool>& rows) {
        const double top = scroll_ - TOP_PADDING - BAND - height_index_.top_at(display_index);
        return TableRowRequest{rows, float(top), float(top + viewport_.height + 2 * BAND)};
    };

    const std::size_t count = table.rows.size() + 1;
    std::vector<bool> wanted(count, false);
    const TableGrid* before = previous && previous->table ? &*previous->table : nullptr;
    if (before) {
        // Rows shaped before stay shaped (their fields are reused), row for row.
        for (std::size_t r = 0; r < count; ++r)
            wanted[r] = before->row_shaped(r) && (!before->whole() || r + 1 < before->row_tops.size());
        want_table_rows(display_index, *before, rows, wanted);
    } else {
        for (std::size_t r : rows)
            if (r < count)
                wanted[r] = true;
    }

    // The row under the viewport top keeps its place on screen while rows above it get their
    // measured heights.
    std::optional<std::pair<std::size_t, float>> anchor;
    const double local_top = scroll_ - TOP_PADDING - height_index_.top_at(display_index);
    if (before && before->row_tops.size() == count + 1 && local_top >= 0 && local_top < before->row_tops.back()) {
        const std::size_t r = table_row_at(*before, local_top);
        anchor = {r, before->row_tops[r]};
    }

    const double scroll = scroll_;
    CachedBlockLayout shaped = shape(previous, request(wanted));
    for (;;) {
        const TableGrid* grid = shaped.table ? &*shaped.table : nullptr;
        if (!grid || grid->row_tops.size() != count + 1)
            break;
        if (anchor)
            scroll_ = scroll + grid->row_tops[anchor->first] - anchor->second;
        // A row whose measured height differs from its estimate can bring another into the
        // band: shape until the band meets none. Every pass shapes a row more and reuses the
        // fields of the pass before.
        for (std::size_t r = 0; r < count; ++r)
            wanted[r] = grid->row_shaped(r);
        if (grid->whole() || !want_table_rows(display_index, *grid, rows, wanted))
            break;
        CachedBlockLayout pass = std::move(shaped);
        shaped = shape(&pass, request(wanted));
    }
    return shaped;
}

void EditorView::settle_around_focus(const Document& document, std::size_t display_index, const TextPoint& focus) {
    settle_around_caret(document, display_index);
    reach_field(document, display_index, focus);
    const auto* cell = std::get_if<SubTarget::TableCell>(&focus.sub.value);
    const CachedBlockLayout* layout = layout_of(display_id_at(display_index));
    if (!cell || !layout || !layout->table || layout->table->whole())
        return;
    const std::size_t r = cell->row;
    const std::size_t rows[] = {r > 0 ? r - 1 : r, r, r + 1};
    if (!table_rows_missing(display_index, *layout, rows))
        return;
    const auto anchor = scroll_anchor(document);
    shape_block_rows(document, display_index, rows);
    restore_anchor(anchor);
    scroll_to(scroll_);
}

}  // namespace morv
