/*
 * Turns a table into WordprocessingML with fixed column widths. write_table gets pixel widths from
 * column_pixels, converts them to a twip grid, derives the cell margin from that grid, and passes
 * both to write_row for the header and then for the body rows. The grid, not the row's own length,
 * decides how many cells a row gets. All markup is appended to `body` in document order, and the
 * shared context holds the current cell's inner width only while that cell's paragraph is written.
 */
#include "app/docx_export/table.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <numeric>

#include "app/docx_export/body.hpp"
#include "view/layout/table_cells.hpp"
#include "view/tables.hpp"

namespace morv::docx {
namespace {

// The text width in view pixels: 649.7008 (A4) or 672 (Letter).
float text_width_pixels(PaperSize paper) { return paper == PaperSize::Letter ? 672.0f : 649.7008f; }

// Remembered widths that don't fit the table are ignored as a whole, never used in part.
std::vector<double> column_pixels(const DocxContext& c, const TableData& table,
                                  std::optional<std::span<const double>> remembered) {
    std::vector<float> user;
    if (remembered && remembered_widths_fit(*remembered, table.columns()))
        user.assign(remembered->begin(), remembered->end());
    // Stays unset unless the remembered widths fit. It points into `user`, which therefore has to
    // outlive the layout call.
    std::optional<std::span<const float>> user_span;
    if (!user.empty())
        user_span = std::span<const float>(user);
    std::vector<float> widths = layout::table_column_widths(TableDataCells(table), user_span,
                                                            text_width_pixels(c.paper), float(c.scale));
    // Gives one entry per column whatever the layout returned. A column padded with 0 still gets
    // at least one twip in docx_grid_widths.
    widths.resize(table.columns(), 0.0f);
    return {widths.begin(), widths.end()};
}

// Writes exactly one cell per grid column: a short row is filled up with empty cells and surplus
// cells are dropped, so rows always match the table's grid.
void write_row(DocxContext& c, std::string& body, RelationshipList& rels, const TableData& table,
               std::span<const RichText> cells, std::span<const long> grid, long margin, bool header) {
    body += header ? "<w:tr><w:trPr><w:cantSplit/><w:tblHeader/></w:trPr>" : "<w:tr><w:trPr><w:cantSplit/></w:trPr>";
    static const RichText empty;
    RunStyle style;
    style.size = half_points(c.scale, 14);
    style.bold = header;
    for (std::size_t j = 0; j < grid.size(); ++j) {
        body += fmt::format(R"(<w:tc><w:tcPr><w:tcW w:w="{}" w:type="dxa"/>{}</w:tcPr>)", grid[j],
                            header ? fmt::format(R"(<w:shd w:val="clear" w:color="auto" w:fill="{}"/>)", docx_color(c.palette.shade))
                                   : std::string());
        std::string_view align;
        ColumnAlign a = j < table.alignments.size() ? table.alignments[j] : ColumnAlign::None;
        if (a == ColumnAlign::Center)
            align = R"(<w:jc w:val="center"/>)";
        else if (a == ColumnAlign::Right)
            align = R"(<w:jc w:val="right"/>)";
        // The cell's inner width in EMU, at 635 per twip; 1270 takes off the margin on both sides.
        // A 3000-twip column with margin 150 gives 1905000 - 190500 = 1714500, which is 2700
        // twips.
        c.in_table_cell = std::int64_t(grid[j]) * 635 - std::int64_t(margin) * 1270;
        open_paragraph(c, body, fmt::format(R"(<w:spacing w:before="0" w:after="0" w:line="{}" w:lineRule="atLeast"/>{})",
                                            scaled_twips(c.scale, 20), align));
        write_runs(c, body, rels, j < cells.size() ? cells[j] : empty, style);
        // Cleared for each cell so that later content, such as the spacer after the table, isn't
        // measured against this cell.
        c.in_table_cell.reset();
        body += "</w:p></w:tc>";
    }
    body += "</w:tr>";
}

}  // namespace

// One twip per column is set aside first and the rest shared in proportion. For widths {1, 1, 1}
// and 100 twips, 97 are shared as 32.33 each; rounding down and adding the reserved twip gives 33
// each, 99 in all, and the last twip goes to the first column: 34, 33, 33.
std::vector<long> docx_grid_widths(std::span<const double> widths, long text_width) {
    std::size_t n = widths.size();
    if (n == 0)
        return {};
    // There is nothing left to share here, so the result may add up to more than the text width.
    if (long(n) >= text_width)
        return std::vector<long>(n, 1);
    double sum = 0;
    for (double w : widths)
        sum += w;
    long available = text_width - long(n);
    std::vector<double> exact(n);
    // A zero or non-finite sum can't give proportions, so the columns then share equally.
    for (std::size_t i = 0; i < n; ++i)
        exact[i] = sum > 0 && std::isfinite(sum) ? widths[i] * double(available) / sum : double(available) / double(n);
    std::vector<long> grid(n);
    long total = 0;
    for (std::size_t i = 0; i < n; ++i) {
        grid[i] = long(std::floor(exact[i])) + 1;
        total += grid[i];
    }
    long remaining = text_width - total;
    if (remaining > 0) {
        std::vector<std::size_t> order(n);
        std::iota(order.begin(), order.end(), 0);
        // Stable sorting of an ascending index list is what gives equal fractions to the lower
        // column first.
        std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
            return exact[a] - std::floor(exact[a]) > exact[b] - std::floor(exact[b]);
        });
        for (std::size_t k = 0; k < std::size_t(remaining) && k < n; ++k)
            ++grid[order[k]];
    }
    return grid;
}

// Subtracting 1 before halving leaves at least one twip between the two margins: a narrowest
// column of 101 gives 50 on each side. Wide columns stop at 150.
long docx_cell_margin(std::span<const long> grid) {
    long narrowest = grid.empty() ? 0 : *std::ranges::min_element(grid);
    return std::clamp((narrowest - 1) / 2, 0L, 150L);
}

bool remembered_widths_fit(std::span<const double> widths, std::size_t columns) {
    if (columns == 0 || columns > MAX_REMEMBERED_COLUMNS || widths.size() != columns)
        return false;
    return std::ranges::all_of(widths, [](double w) { return std::isfinite(w) && w > 0; });
}

void write_table(DocxContext& c, std::string& body, RelationshipList& rels, const TableData& table,
                 std::optional<std::span<const double>> remembered) {
    std::vector<double> pixels = column_pixels(c, table, remembered);
    std::vector<long> grid = docx_grid_widths(pixels, c.text_width);
    long margin = docx_cell_margin(grid);
    long width = std::accumulate(grid.begin(), grid.end(), 0L);
    std::string border = docx_color(c.palette.border);
    std::string borders;
    // The sides stand in the order the schema prescribes for w:tblBorders, as do the properties
    // inside w:tblPr below.
    for (std::string_view side : {"top", "left", "bottom", "right", "insideH", "insideV"})
        borders += fmt::format(R"(<w:{} w:val="single" w:sz="4" w:space="0" w:color="{}"/>)", side, border);
    body += fmt::format(
        R"(<w:tbl><w:tblPr><w:tblW w:w="{0}" w:type="dxa"/><w:tblBorders>{1}</w:tblBorders><w:tblLayout w:type="fixed"/><w:tblCellMar><w:top w:w="90" w:type="dxa"/><w:left w:w="{2}" w:type="dxa"/><w:bottom w:w="90" w:type="dxa"/><w:right w:w="{2}" w:type="dxa"/></w:tblCellMar><w:tblLook w:val="0020" w:firstRow="1" w:lastRow="0" w:firstColumn="0" w:lastColumn="0" w:noHBand="1" w:noVBand="1"/></w:tblPr><w:tblGrid>)",
        width, borders, margin);
    for (long w : grid)
        body += fmt::format(R"(<w:gridCol w:w="{}"/>)", w);
    body += "</w:tblGrid>";
    write_row(c, body, rels, table, table.header, grid, margin, true);
    for (const std::vector<RichText>& row : table.rows)
        write_row(c, body, rels, table, row, grid, margin, false);
    body += "</w:tbl>";
    // Word joins tables that directly follow one another, so this thin paragraph keeps the table
    // apart from a next one.
    open_paragraph(c, body, R"(<w:spacing w:before="0" w:after="120" w:line="120" w:lineRule="exact"/>)");
    body += "</w:p>";
}

}  // namespace morv::docx
