// Tables: a grid of cell fields over the column widths of the table-width estimate (or the
// view's override), with a shaded header row and one-point rules between rows and columns.
#include <algorithm>
#include <cmath>
#include <utility>

#include "view/layout/block_builders.hpp"
#include "view/layout/height_estimate.hpp"
#include "view/layout/table_cells.hpp"

namespace morv {

const std::vector<RichText>& TableDataCells::cells(std::size_t row) const {
    static const std::vector<RichText> none;
    if (row == 0)
        return table_.header;
    return row - 1 < table_.rows.size() ? table_.rows[row - 1] : none;
}

void TableDataCells::cell_runs(std::size_t row, std::size_t column, std::vector<layout::CellRun>& out) const {
    const std::vector<RichText>& row_cells = cells(row);
    if (column >= row_cells.size())
        return;
    for (const InlineRun& run : row_cells[column].runs)
        out.push_back(layout::CellRun{run.text, run.marks.contains(MarkSet::BOLD),
                                      run.marks.intersects(MarkSet::CODE | MarkSet::VERBATIM), run.atom.has_value()});
}

namespace block_layout {
namespace {

constexpr TextStyle HEADER_CELL{14, 20, 590};
constexpr TextStyle BODY_CELL{14, 20, 400};

text::Alignment cell_alignment(const TableData& table, std::size_t column) {
    if (column >= table.alignments.size())
        return text::Alignment::Left;
    switch (table.alignments[column]) {
    case ColumnAlign::Center: return text::Alignment::Centre;
    case ColumnAlign::Right: return text::Alignment::Right;
    case ColumnAlign::None:
    case ColumnAlign::Left: break;
    }
    return text::Alignment::Left;
}

Decoration rule(float x, float y, float w, float h) {
    Decoration d;
    d.x = x;
    d.y = y;
    d.w = w;
    d.h = h;
    d.above_text = true;
    d.color = color_role::BORDER;
    return d;
}

Decoration header_fill(float y, float w, float h) {
    Decoration fill = rule(0, y, w, h);
    fill.above_text = false;
    fill.color = color_role::SHADE;
    return fill;
}


// The widths the caller knew for this width and scale, else those of the override or the cells.
std::vector<float> column_widths(TextLayout& layout, const TableDataCells& cells, float width) {
    const float s = layout.metrics.scale;
    const std::size_t n = std::max<std::size_t>(cells.alignment_count(), 1);
    if (std::optional<KnownColumnWidths> known = std::exchange(layout.known_column_widths, std::nullopt);
        known && known->widths.size() == n && known->width == width && known->scale == s)
        return std::move(known->widths);
    std::optional<std::span<const float>> user;
    if (layout.column_widths)
        user = std::span<const float>(*layout.column_widths);
    return layout::table_column_widths(cells, user, width, s);
}

float field_width(float width) { return std::isfinite(width) ? std::max(width, 1.f) : 1.f; }

// The carried fields of `row` if they are its cells in order, shaped at the columns' widths.
std::vector<Field>* carried_row(TableRowRequest& request, std::size_t row, std::span<const float> content) {
    if (row >= request.carried.size() || content.empty() || request.carried[row].size() != content.size())
        return nullptr;
    std::vector<Field>& fields = request.carried[row];
    for (std::size_t k = 0; k < content.size(); ++k)
        if (fields[k].sub != SubTarget::table_cell(row, k) || !fields[k].reuse_key ||
            fields[k].reuse_key->width != field_width(content[k]))
            return nullptr;
    return &fields;
}

// Puts a field laid out before where shaping its cell at (x, y) would put it.
Field&& place_again(Field& field, float x, float y, float width, float line) {
    field.box = FieldBox{x, y, field_width(width), std::max(field.layout.height(), line)};
    field.origin_x = x;
    field.origin_y = y;
    return std::move(field);
}

}  // namespace

std::size_t table_field_count(const TableData& table, const std::vector<bool>& shaped) {
    const TableDataCells cells(table);
    const std::size_t n = std::max<std::size_t>(table.alignments.size(), 1);
    std::size_t count = 0;
    for (std::size_t row = 0; row < std::min(shaped.size(), table.rows.size() + 1); ++row)
        if (shaped[row])
            count += std::min(n, cells.cells(row).size());
    return count;
}

float table(TextLayout& layout, const TableData& data, CachedBlockLayout& out, const ShapeContext& context,
            float width) {
    const LayoutMetrics& m = layout.metrics;
    const float s = m.scale;
    const TableDataCells cells(data);
    const std::vector<float> widths = column_widths(layout, cells, width);
    const std::size_t n = widths.size();
    std::vector<float> edges(n + 1, 0.f);
    for (std::size_t k = 0; k < n; ++k)
        edges[k + 1] = edges[k] + widths[k];
    const std::vector<float> pads = cell_padding(widths, m.cell_pad_x);
    const float grid_width = edges[n] + 1;
    const float line = std::round(20 * s);
    // Only the top-level table of a block takes the row request.
    std::optional<TableRowRequest> request = std::exchange(layout.table_rows, std::nullopt);
    std::vector<float> content;
    if (request) {
        content.resize(n);
        for (std::size_t k = 0; k < n; ++k)
            content[k] = widths[k] - 1 - 2 * pads[k];
    }

    float y = 0;
    const std::size_t rows = data.rows.size() + 1;
    if (request) {
        // Room for every field at once: the asked rows and as many as the band can hold, each at
        // least a line tall. Grown by doubling, a large grid's fields would be written twice
        // over and fill fresh pages each time.
        const float least = 1 + line + 2 * m.cell_pad_y;
        const double shortest = std::isfinite(least) && least > 1 ? least : 1.0;
        const double span = double(request->bottom) - double(request->top);
        const double band = span > 0 ? std::min(span, double(rows) * shortest) : 0.0;  // NaN: none
        const auto asked = std::size_t(std::count(request->rows.begin(), request->rows.end(), true));
        const std::size_t bound = std::min(rows, asked + std::size_t(std::ceil(band / shortest)) + 2);
        out.fields.reserve(out.fields.size() + bound * n);
    }
    std::vector<float> row_tops;
    row_tops.reserve(rows + 1);
    std::vector<bool> shaped_rows;
    for (std::size_t row = 0; row < rows; ++row) {
        const std::vector<RichText>& row_cells = cells.cells(row);
        row_tops.push_back(y);
        // Rows asked for by index need no estimate: they are shaped whatever it says.
        const bool asked = !request || (row < request->rows.size() && request->rows[row]);
        const float estimate = asked ? 0 : estimate_table_row(row_cells, content, m);
        const bool wanted = asked || (y < request->bottom && y + estimate > request->top);
        if (!wanted) {
            // Not shaped yet: the estimate's height and the row's rules, no fields.
            shaped_rows.resize(rows, true);
            shaped_rows[row] = false;
            const float row_height = estimate;
            if (row == 0)
                out.decorations.push_back(header_fill(y, grid_width, row_height));
            out.decorations.push_back(rule(0, y, grid_width, 1));
            y += row_height;
            continue;
        }
        const std::size_t count = std::min(n, row_cells.size());
        const std::size_t first = out.fields.size();
        const TextStyle& style = row == 0 ? HEADER_CELL : BODY_CELL;
        std::vector<Field>* carried =
            request ? carried_row(*request, row, std::span<const float>(content).first(count)) : nullptr;
        float tallest = line;
        for (std::size_t k = 0; k < count; ++k) {
            FieldContext fc = field_context(context, widths[k] - 1 - 2 * pads[k]);
            fc.alignment = cell_alignment(data, k);
            const float x = edges[k] + 1 + pads[k], top = y + 1 + m.cell_pad_y;
            if (carried)
                out.fields.push_back(place_again((*carried)[k], x, top, fc.width, std::round(s * style.line_height)));
            else
                out.fields.push_back(layout.shape_field(SubTarget::table_cell(row, k), row_cells[k], style, fc, x, top));
            tallest = std::max(tallest, out.fields.back().box.h);
        }
        const float row_height = 1 + tallest + 2 * m.cell_pad_y;
        for (std::size_t k = 0; k < count; ++k)
            out.fields[first + k].box = FieldBox{edges[k], y, widths[k], row_height};
        if (row == 0)
            out.decorations.push_back(header_fill(y, grid_width, row_height));
        out.decorations.push_back(rule(0, y, grid_width, 1));
        y += row_height;
    }
    row_tops.push_back(y);
    out.decorations.push_back(rule(0, y, grid_width, 1));
    for (std::size_t k = 0; k <= n; ++k)
        out.decorations.push_back(rule(edges[k], 0, 1, y + 1));

    TableGrid grid;
    grid.edges = std::move(edges);
    grid.row_tops = std::move(row_tops);
    grid.shaped_rows = std::move(shaped_rows);
    grid.grid_height = y + 1;
    grid.min_column_width = std::max(std::min(56 * s, std::max(width - 1, 0.f) / float(std::max<std::size_t>(n, 1))), 0.f);
    grid.width = width;
    grid.scale = s;
    out.table = std::move(grid);
    return y + 1 + m.block_gap;
}

}  // namespace block_layout
}  // namespace morv
