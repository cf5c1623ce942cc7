// Tables: matrices, arrays, cases and the alignment environments, centred on the math axis.
#include <algorithm>

#include "view/math/box.hpp"

namespace morv {

namespace {

// Lays out a grid of cells in two passes and puts a brace beside it for cases. The first pass lays
// out the cells and collects column widths, row heights and row depths; the second moves the cells
// to their places, rows running downwards from a top edge chosen so that the grid is centred on
// the math axis. Mode groups the table kinds that share spacing and alignment rules.
enum class Mode { Cases, Matrix, Align, Array, Gather };

Mode mode_of(TableKind kind) {
    switch (kind) {
    case TableKind::CasesLeft:
    case TableKind::CasesRight: return Mode::Cases;
    case TableKind::Align: return Mode::Align;
    case TableKind::Array: return Mode::Array;
    case TableKind::Gather: return Mode::Gather;
    case TableKind::Matrix: break;
    }
    return Mode::Matrix;
}

float column_gap(Mode mode, std::size_t column, float v) {
    switch (mode) {
    case Mode::Cases: return 0.9f * v;
    // Columns come in pairs: the gap after an even column joins a pair, the one after an odd
    // column separates pairs. At size 10 four columns get gaps of 1.2, 11 and 1.2.
    case Mode::Align: return column % 2 == 0 ? 0.12f * v : 1.1f * v;
    default: return 0.85f * v;
    }
}

// 0 left, 0.5 centred, 1 right: the share of the column's spare width before the cell.
float cell_alignment(Mode mode, const std::vector<ColumnAlignment>& alignments, std::size_t column) {
    if (mode == Mode::Cases)
        return 0;
    if (mode == Mode::Align)
        return column % 2 == 0 ? 1 : 0;
    if (alignments.empty())
        return 0.5f;
    // Columns beyond the list take the first entry, so a single alignment covers the whole table.
    switch (column < alignments.size() ? alignments[column] : alignments[0]) {
    case ColumnAlignment::Left: return 0;
    case ColumnAlignment::Right: return 1;
    case ColumnAlignment::Centre: break;
    }
    return 0.5f;
}

}  // namespace

MathBox layout_table(const MathNode::Table& node, const LayoutContext& context) {
    const bool any_cell =
        std::any_of(node.rows.begin(), node.rows.end(), [](const std::vector<MathNode>& r) { return !r.empty(); });
    if (!any_cell)
        return {};
    const Mode mode = mode_of(node.kind);
    const float v = context.size();
    const MathStyle cell_style = mode == Mode::Align || mode == Mode::Gather ? MathStyle::Display : MathStyle::Text;
    const LayoutContext cell_context = context.with(cell_style, false);

    std::size_t columns = 0;
    // Rows may differ in length; a short row leaves its last columns blank.
    for (const auto& row : node.rows)
        columns = std::max(columns, row.size());
    std::vector<std::vector<MathBox>> cells(node.rows.size());
    std::vector<float> widths(columns, 0);
    // These minimums give empty or low rows a normal line's space.
    std::vector<float> heights(node.rows.size(), 0.72f * v);
    std::vector<float> depths(node.rows.size(), 0.24f * v);
    for (std::size_t r = 0; r < node.rows.size(); ++r) {
        for (std::size_t c = 0; c < node.rows[r].size(); ++c) {
            MathBox cell = layout_math(node.rows[r][c], cell_context);
            widths[c] = std::max(widths[c], cell.width);
            heights[r] = std::max(heights[r], cell.height);
            depths[r] = std::max(depths[r], cell.depth);
            cells[r].push_back(std::move(cell));
        }
    }
    float total = 0;
    for (std::size_t r = 0; r < node.rows.size(); ++r)
        total += heights[r] + depths[r] + (r > 0 ? 0.36f * v : 0);
    std::vector<float> starts(columns, 0);
    float x = 0;
    for (std::size_t c = 0; c < columns; ++c) {
        starts[c] = x;
        x += widths[c] + (c + 1 < columns ? column_gap(mode, c, v) : 0);
    }
    const float table_width = x;

    const float a = v * context.font.constants().axis_height;
    MathBox table;
    float baseline = a + total / 2;
    for (std::size_t r = 0; r < node.rows.size(); ++r) {
        // Steps from the previous baseline past that row's depth and the gap, then down by this
        // row's height. Two minimum rows at size 10 total 22.8; with the axis at 2.5 the top is
        // 13.9 and the baselines are 6.7 and -6.5.
        baseline -= (r > 0 ? depths[r - 1] + 0.36f * v : 0) + heights[r];
        for (std::size_t c = 0; c < cells[r].size(); ++c) {
            const float spare = widths[c] - cells[r][c].width;
            table.append(std::move(cells[r][c]), starts[c] + spare * cell_alignment(mode, node.alignments, c), baseline);
        }
    }
    table.width = table_width;
    // Set from the row totals, so row minimums count even where no cell reaches them: 13.9 and 8.9
    // in that example.
    table.height = std::max(a + total / 2, 0.0f);
    table.depth = std::max(total / 2 - a, 0.0f);
    if (mode != Mode::Cases)
        return table;

    // Slightly taller than the rows, and at least 1.4 times the size for a single low row.
    const float brace_height = std::max(1.06f * total, 1.4f * v);
    MathBox box;
    if (node.kind == TableKind::CasesLeft) {
        MathBox brace = delimiter_box(U'{', context, brace_height);
        // Read before the brace is moved into the box.
        const float bw = brace.width;
        box.append(std::move(brace), 0, 0);
        box.append(std::move(table), bw + 0.14f * v, 0);
    } else {
        box.append(std::move(table), 0, 0);
        box.append(delimiter_box(U'}', context, brace_height), table_width + 0.14f * v, 0);
    }
    return box;
}

}  // namespace morv
