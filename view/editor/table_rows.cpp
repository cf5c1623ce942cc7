// Long tables laid out by rows: a table block shapes the rows of the band around the viewport,
// the rows the caret needs and the rows it shaped before; the others keep the estimated height
// of their text until they come near, so a pasted table costs what its visible rows cost.
#include <algorithm>

#include "base/check.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/table_cells.hpp"
#include "view/tables.hpp"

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
// The widths between `edges`, if they give the same edges back when summed again (they do for
// the half points of laid-out tables).
std::optional<std::vector<float>> widths_of_edges(const std::vector<float>& edges) {
    if (edges.size() < 2 || edges[0] != 0)
        return std::nullopt;
    std::vector<float> widths = column_widths_from_edges(edges);
    if (column_edges(widths) != std::vector<float>(edges.begin() + 1, edges.end()))
        return std::nullopt;
    return widths;
}

// Moves the fields of the shaped rows of `layout` out, by row; rows with inline chips stay,
// since their chips follow more than the cell's text.
std::vector<std::vector<Field>> take_shaped_rows(CachedBlockLayout& layout) {
    std::vector<std::vector<Field>> rows;
    if (!layout.table || layout.table->row_tops.size() < 2)
        return rows;
    rows.resize(layout.table->row_tops.size() - 1);
    std::vector<bool> chips(rows.size(), false);
    std::vector<std::size_t> cells(rows.size(), 0);
    for (const Field& field : layout.fields) {
        const auto* cell = std::get_if<SubTarget::TableCell>(&field.sub.value);
        if (cell && cell->row < rows.size()) {
            ++cells[cell->row];
            chips[cell->row] = chips[cell->row] || !field.chips.empty();
        }
    }
    for (std::size_t r = 0; r < rows.size(); ++r)
        if (!chips[r])
            rows[r].reserve(cells[r]);
    std::vector<Field> rest;
    for (Field& field : layout.fields) {
        const auto* cell = std::get_if<SubTarget::TableCell>(&field.sub.value);
        if (cell && cell->row < rows.size() && !chips[cell->row])
            rows[cell->row].push_back(std::move(field));
        else
            rest.push_back(std::move(field));
    }
    layout.fields = std::move(rest);
    return rows;
}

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
                                          std::span<const std::size_t> rows, bool rows_only) {
    const TableData& table = kind.as<BlockKind::Table>()->data;
    // The widths are worked out once for all the passes below; a table that only gains rows
    // keeps the widths it has, and one just inserted takes those its height estimate measured.
    auto estimated = tables_.estimated.extract(block.id);
    std::optional<KnownColumnWidths> known;
    if (rows_only && previous && previous->table)
        if (std::optional<std::vector<float>> kept = widths_of_edges(previous->table->edges))
            known = KnownColumnWidths{std::move(*kept), previous->table->width, previous->table->scale};
    std::optional<std::vector<float>> widths;
    if (!known) {
        std::optional<std::vector<float>> automatic;
        widths = choose_column_widths(block, previous, &automatic);
        if (!widths) {
            if (!automatic && estimated && estimated.mapped().layout_width == layout_width_ &&
                estimated.mapped().zoom == zoom_ && estimated.mapped().widths.size() == std::max<std::size_t>(table.columns(), 1))
                automatic = std::move(estimated.mapped().widths);
            if (!automatic)
                automatic = layout::table_column_widths(TableDataCells(table), std::nullopt, layout_width_, zoom_);
            known = KnownColumnWidths{std::move(*automatic), layout_width_, zoom_};
        }
    }
    const auto shape = [&](CachedBlockLayout* prev, std::optional<TableRowRequest> wanted, bool carry = false) {
        if (carry && prev && wanted)
            wanted->carried = take_shaped_rows(*prev);
        layout_.column_widths = widths;
        layout_.known_column_widths = known;
        layout_.table_rows = std::move(wanted);
        return layout_.shape(kind, font_, prev, context, layout_width_, zoom_);
    };
    if (!lays_out_by_rows(table))
        return shape(previous, std::nullopt);
    const auto request = [&](const std::vector<bool>& rows) {
        const double top = scroll_ - TOP_PADDING - BAND - height_index_.top_at(display_index);
        return TableRowRequest{rows, float(top), float(top + viewport_.height + 2 * BAND), {}};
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
    // The fields of a current layout are placed again, not shaped; a layout made for other
    // content or chips only offers its fields for reuse.
    CachedBlockLayout shaped = shape(previous, request(wanted), rows_only);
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
        shaped = shape(&pass, request(wanted), true);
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
