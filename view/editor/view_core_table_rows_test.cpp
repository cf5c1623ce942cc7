// Long tables laid out by rows: the rows near the viewport are shaped, the rest keep estimated
// heights. Once shaped, a row must be what a whole layout of the table makes of it, and nothing
// drawn, hit or reached by the caret may lie in a row that is not shaped.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

constexpr std::size_t COLUMNS = 4;
constexpr std::size_t BODY_ROWS = 400;

// Column 0 is always one line; every seventh row's last cell wraps over several lines, so that
// the estimate of that row is off and the rows below it move once it is shaped.
std::string cell_text(std::size_t row, std::size_t column) {
    std::string text = "r" + std::to_string(row) + " c" + std::to_string(column);
    if (column + 1 == COLUMNS && row % 7 == 3)
        for (int i = 0; i < 12; ++i)
            text += " wrapping words";
    return text;
}

Document long_table_document() {
    TableData table = TableData::empty(BODY_ROWS + 1, COLUMNS);
    for (std::size_t c = 0; c < COLUMNS; ++c)
        table.header[c] = RichText::plain(cell_text(0, c));
    for (std::size_t r = 0; r < BODY_ROWS; ++r)
        for (std::size_t c = 0; c < COLUMNS; ++c)
            table.rows[r][c] = RichText::plain(cell_text(r + 1, c));
    std::vector<BlockKind> kinds;
    kinds.push_back(BlockKind::Paragraph{RichText::plain("Before the table.")});
    kinds.push_back(BlockKind::Table{std::move(table)});
    kinds.push_back(BlockKind::Paragraph{RichText::plain("After the table.")});
    return Document::from_kinds(false, std::move(kinds));
}

struct LongTable : ::testing::Test {
    Document doc = long_table_document();
    EditorView view = view_of(doc);
    BlockId table = doc.blocks()[1].id;

    LongTable() { view.set_geometry(doc, Rect{0, 0, 900, 600}, 1); }

    const CachedBlockLayout& partial() const { return view.layouts().at(table); }
    // The same table laid out whole, at the view's width and zoom.
    CachedBlockLayout whole() const {
        TextLayout layout = TextLayout::from_fonts(builtin_fonts());
        ShapeContext context;
        context.notes = &doc.notes();
        return layout.shape(doc.blocks()[1].kind, view.font(), nullptr, context, view.layout_width(), view.zoom());
    }
    double table_top() const { return 72 + *view.height_index().top_of(table.value) - view.scroll(); }
};

std::size_t row_of(const Field& field) { return std::get<SubTarget::TableCell>(field.sub.value).row; }

// Every shaped row of `part` has the height, the cells and the text of the same row of `full`,
// relative to the row's top.
void expect_shaped_rows_match(const CachedBlockLayout& part, const CachedBlockLayout& full) {
    ASSERT_TRUE(part.table && full.table);
    const TableGrid& p = *part.table;
    const TableGrid& w = *full.table;
    ASSERT_EQ(p.row_tops.size(), w.row_tops.size());
    EXPECT_EQ(p.edges, w.edges);
    std::size_t shaped = 0;
    for (std::size_t r = 0; r + 1 < p.row_tops.size(); ++r) {
        if (!p.row_shaped(r))
            continue;
        ++shaped;
        EXPECT_EQ(p.row_tops[r + 1] - p.row_tops[r], w.row_tops[r + 1] - w.row_tops[r]) << "row " << r;
    }
    EXPECT_GT(shaped, 0u);
    std::size_t compared = 0;
    for (const Field& f : part.fields) {
        const std::size_t r = row_of(f);
        ASSERT_TRUE(p.row_shaped(r));
        const auto it = std::find_if(full.fields.begin(), full.fields.end(), [&](const Field& g) { return g.sub == f.sub; });
        ASSERT_NE(it, full.fields.end());
        const float dp = p.row_tops[r], dw = w.row_tops[r];
        EXPECT_EQ(f.box.x, it->box.x);
        EXPECT_EQ(f.box.w, it->box.w);
        EXPECT_EQ(f.box.h, it->box.h);
        EXPECT_EQ(f.box.y - dp, it->box.y - dw);
        EXPECT_EQ(f.origin_x, it->origin_x);
        EXPECT_EQ(f.origin_y - dp, it->origin_y - dw);
        EXPECT_EQ(f.layout.lines().size(), it->layout.lines().size());
        EXPECT_EQ(f.content_width, it->content_width);
        ++compared;
    }
    EXPECT_EQ(compared, shaped * COLUMNS);
}

// The table's rows that the viewport shows, by the partial layout's row tops.
std::pair<std::size_t, std::size_t> visible_rows(const LongTable& t) {
    const TableGrid& grid = *t.partial().table;
    const double top = -t.table_top(), bottom = top + 600;
    std::size_t first = grid.row_tops.size(), end = 0;
    for (std::size_t r = 0; r + 1 < grid.row_tops.size(); ++r)
        if (grid.row_tops[r] < bottom && grid.row_tops[r + 1] > top) {
            first = std::min(first, r);
            end = r + 1;
        }
    return {first, end};
}

TEST_F(LongTable, APastedTableShapesOnlyTheRowsNearTheViewport) {
    view.settle(doc);
    ASSERT_TRUE(view.layouts().contains(table));
    const TableGrid& grid = *partial().table;
    ASSERT_FALSE(grid.whole());
    ASSERT_EQ(grid.row_tops.size(), BODY_ROWS + 2);
    // The viewport and a little below it: a few dozen rows, not 401.
    EXPECT_LT(partial().fields.size(), 60 * COLUMNS);
    EXPECT_TRUE(grid.row_shaped(0));
    EXPECT_FALSE(grid.row_shaped(BODY_ROWS));
    // The block's height is the shaped rows' plus the others' estimates, and the index knows it.
    EXPECT_DOUBLE_EQ(view.height_index().top_at(2) - view.height_index().top_at(1), partial().height);
    expect_shaped_rows_match(partial(), whole());
}

TEST_F(LongTable, RowsScrolledToMatchAWholeLayoutInHeightCellsAndHits) {
    view.settle(doc);
    const CachedBlockLayout full = whole();
    for (double fraction : {0.5, 0.2, 0.9, 0.75}) {
        view.scroll_to(view.max_scroll() * fraction);
        view.settle(doc);
        SCOPED_TRACE(fraction);
        expect_shaped_rows_match(partial(), full);
        // A click in the middle of every visible cell lands where it lands in the whole layout.
        const auto [first, end] = visible_rows(*this);
        ASSERT_LT(first, end);
        const Placement* placed = nullptr;
        const std::vector<Placement> placements = view.visible_blocks();
        for (const Placement& p : placements)
            if (p.index == 1)
                placed = &p;
        ASSERT_NE(placed, nullptr);
        const TableGrid& grid = *partial().table;
        for (std::size_t r = first; r < end; ++r) {
            for (std::size_t c = 0; c < COLUMNS; ++c) {
                const float local_x = (grid.edges[c] + grid.edges[c + 1]) / 2;
                const float local_y = grid.row_tops[r] + 12;
                const double y = placed->top + local_y;
                if (y < 1 || y >= 599)
                    continue;
                const auto hit = view.hit_test(doc, false, placed->x + local_x, float(y));
                ASSERT_TRUE(hit);
                const auto* text = hit->as<HitTarget::Text>();
                ASSERT_NE(text, nullptr);
                const SubTarget sub = SubTarget::table_cell(r, c);
                EXPECT_EQ(text->point.sub, sub) << r << "," << c;
                const auto it =
                    std::find_if(full.fields.begin(), full.fields.end(), [&](const Field& g) { return g.sub == sub; });
                ASSERT_NE(it, full.fields.end());
                const float whole_y = local_y - grid.row_tops[r] + full.table->row_tops[r];
                const text::Cursor expected = it->layout.cursor_at_point(local_x - it->origin_x, whole_y - it->origin_y);
                EXPECT_EQ(text->point.offset, expected.offset) << r << "," << c;
            }
        }
    }
}

TEST_F(LongTable, ScrollingThroughTheWholeTableLeavesNoDrawnRowUnshaped) {
    view.settle(doc);
    const double start = *view.height_index().top_of(table.value);
    for (double y = start; y < view.max_scroll() + 600; y += 420) {
        view.scroll_to(y);
        view.settle(doc);
        const TableGrid& grid = *partial().table;
        const auto [first, end] = visible_rows(*this);
        for (std::size_t r = first; r < end; ++r)
            ASSERT_TRUE(grid.row_shaped(r)) << "row " << r << " drawn at scroll " << y;
        // What is drawn is what settling left: the scene draws the layout as it is.
        ASSERT_TRUE(view.settled());
    }
    // Every row came into view once: the table is now laid out whole, exactly as in one go.
    const CachedBlockLayout full = whole();
    ASSERT_TRUE(partial().table->whole());
    EXPECT_EQ(partial().height, full.height);
    EXPECT_EQ(partial().table->row_tops, full.table->row_tops);
    EXPECT_EQ(partial().fields.size(), full.fields.size());
    expect_shaped_rows_match(partial(), full);
}

TEST_F(LongTable, TheCaretWalksEveryRowByKeysBothWays) {
    view.settle(doc);
    Selection selection = Selection::caret(TextPoint{table, SubTarget::table_cell(0, 0), 0, Affinity::Downstream});
    view.ensure_caret_visible(doc, selection);
    for (std::size_t r = 1; r <= BODY_ROWS; ++r) {
        selection = view.move_vertical(doc, selection, true, false);
        ASSERT_EQ(selection.focus.sub, SubTarget::table_cell(r, 0)) << "down to row " << r;
        view.ensure_caret_visible(doc, selection);
        const auto caret = view.caret_viewport_rect(doc, selection);
        ASSERT_TRUE(caret) << "row " << r;
        ASSERT_TRUE(partial().table->row_shaped(r));
    }
    // From the paragraph after the table, up into its last row.
    selection = Selection::caret(TextPoint{doc.blocks()[2].id, SubTarget::body(), 0, Affinity::Downstream});
    view.scroll_to(0);
    view.settle(doc);
    selection = view.move_vertical(doc, selection, false, false);
    ASSERT_EQ(selection.focus.sub, SubTarget::table_cell(BODY_ROWS, 0));
    for (std::size_t r = BODY_ROWS; r-- > 0;) {
        selection = view.move_vertical(doc, selection, false, false);
        ASSERT_EQ(selection.focus.sub, SubTarget::table_cell(r, 0)) << "up to row " << r;
        view.ensure_caret_visible(doc, selection);
    }
}

TEST_F(LongTable, AFarCellGetsItsRowShapedWhenTheCaretIsPutThere) {
    view.settle(doc);
    // A search hit or a jump puts the caret in a row nowhere near the viewport.
    const TextPoint far{table, SubTarget::table_cell(333, 2), 2, Affinity::Downstream};
    const Selection selection = Selection::caret(far);
    ASSERT_FALSE(partial().table->row_shaped(333));
    view.ensure_caret_visible(doc, selection);
    ASSERT_TRUE(partial().table->row_shaped(333));
    const Field* field = view.field_of(doc, far);
    ASSERT_NE(field, nullptr);
    EXPECT_EQ(field->sub, far.sub);
    const auto caret = view.caret_viewport_rect(doc, selection);
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->y, 0);
    EXPECT_LE(caret->y + caret->height, 600);
    expect_shaped_rows_match(partial(), whole());
}

TEST_F(LongTable, ClassicPagesLayTheTableOutWhole) {
    view.settle(doc);
    ASSERT_FALSE(partial().table->whole());
    view.set_layout_mode(doc, LayoutMode::Classic);
    view.settle(doc);
    if (const auto it = view.layouts().find(table); it != view.layouts().end()) {
        EXPECT_TRUE(it->second.table->whole());
    }
    view.scroll_to(view.max_scroll() / 2);
    view.settle(doc);
    ASSERT_TRUE(view.layouts().contains(table));
    EXPECT_TRUE(partial().table->whole());
}

TEST(TableRows, ShortTablesAreAlwaysLaidOutWhole) {
    TableData small = TableData::empty(101, 5);  // 505 cells, the header row with them
    for (auto& row : small.rows)
        for (auto& cell : row)
            cell = RichText::plain("x");
    const Document doc = Document::from_kinds(false, {BlockKind::Table{std::move(small)}});
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 900, 300}, 1);
    view.settle(doc);
    const CachedBlockLayout& layout = view.layouts().at(doc.blocks()[0].id);
    EXPECT_TRUE(layout.table->whole());
    EXPECT_EQ(layout.fields.size(), 505u);
}

TEST(TableRows, RepeatedCellsShareOneShapingAndLookTheSame) {
    // The hostile paste's shape: many columns of empty cells, here with one text repeated too.
    TableData data = TableData::empty(30, 40);
    for (std::size_t r = 0; r < data.rows.size(); ++r)
        for (std::size_t c = 0; c < data.rows[r].size(); ++c)
            data.rows[r][c] = RichText::plain(r % 2 ? "" : "same text");
    const BlockKind kind = BlockKind::Table{std::move(data)};
    TextLayout layout = TextLayout::from_fonts(builtin_fonts());
    const std::uint64_t before = layout.shaping_count();
    const CachedBlockLayout shaped = layout.shape(kind, FontChoice::HelveticaNeue, nullptr, ShapeContext{}, 740, 1);
    // One shaping per distinct text, style and column width, not one per cell.
    EXPECT_LT(layout.shaping_count() - before, 200u);
    ASSERT_EQ(shaped.fields.size(), 30u * 40u);
    // Each repeated cell is laid out as if shaped on its own.
    TextLayout alone = TextLayout::from_fonts(builtin_fonts());
    alone.field_reuse = false;
    for (const std::size_t i : {std::size_t{40 + 7}, std::size_t{80 + 39}, std::size_t{120 + 3}}) {
        const Field& f = shaped.fields[i];
        const auto& cell = std::get<SubTarget::TableCell>(f.sub.value);
        const RichText text = RichText::plain((cell.row - 1) % 2 ? "" : "same text");  // row 0 is the header
        FieldContext context;
        context.width = f.box.w - 1 - 2 * std::min(10.f, std::max((f.box.w - 2) / 2, 0.f));
        context.alignment = text::Alignment::Left;
        alone.metrics = LayoutMetrics::for_scale(1);
        const Field single = alone.shape_field(f.sub, text, TextStyle{14, 20, 400}, context, f.origin_x, f.origin_y);
        EXPECT_EQ(f.layout.text(), single.layout.text());
        EXPECT_EQ(f.layout.lines().size(), single.layout.lines().size());
        EXPECT_EQ(f.layout.width(), single.layout.width());
        EXPECT_EQ(f.layout.height(), single.layout.height());
        EXPECT_EQ(f.sub, single.sub);
    }
}

// Two layouts of one table are the same to the last bit: every field where it stands, its text
// and shape, and the grid and rules around them.
void expect_identical(const CachedBlockLayout& a, const CachedBlockLayout& b) {
    ASSERT_TRUE(a.table && b.table);
    EXPECT_EQ(a.table->edges, b.table->edges);
    EXPECT_EQ(a.table->row_tops, b.table->row_tops);
    EXPECT_EQ(a.table->whole(), b.table->whole());
    EXPECT_EQ(a.height, b.height);
    EXPECT_EQ(a.decorations, b.decorations);
    ASSERT_EQ(a.fields.size(), b.fields.size());
    for (std::size_t i = 0; i < a.fields.size(); ++i) {
        const Field& f = a.fields[i];
        const Field& g = b.fields[i];
        SCOPED_TRACE(i);
        ASSERT_EQ(f.sub, g.sub);
        EXPECT_EQ(f.box.x, g.box.x);
        EXPECT_EQ(f.box.y, g.box.y);
        EXPECT_EQ(f.box.w, g.box.w);
        EXPECT_EQ(f.box.h, g.box.h);
        EXPECT_EQ(f.origin_x, g.origin_x);
        EXPECT_EQ(f.origin_y, g.origin_y);
        EXPECT_EQ(f.content_width, g.content_width);
        EXPECT_EQ(f.key_hash, g.key_hash);
        EXPECT_EQ(f.layout.text(), g.layout.text());
        EXPECT_EQ(f.layout.lines().size(), g.layout.lines().size());
        EXPECT_EQ(f.layout.width(), g.layout.width());
        EXPECT_EQ(f.layout.height(), g.layout.height());
    }
}

// The hostile paste's shape: 256 narrow columns, most cells empty, a few with text of their own.
Document wide_grid_document() {
    TableData table = TableData::empty(40, 256);
    for (std::size_t r = 0; r < table.rows.size(); ++r)
        for (std::size_t c = 0; c < 256; c += 37)
            table.rows[r][c] = RichText::plain(r % 3 ? "w" + std::to_string(r) : "");
    table.header[5] = RichText::plain("head");
    std::vector<BlockKind> kinds;
    kinds.push_back(BlockKind::Paragraph{RichText::plain("Before the table.")});
    kinds.push_back(BlockKind::Table{std::move(table)});
    kinds.push_back(BlockKind::Paragraph{RichText::plain("After the table.")});
    return Document::from_kinds(false, std::move(kinds));
}

TEST(TableRows, AWideGridLaidOutPassByPassEqualsAWholeLayoutBitForBit) {
    const Document doc = wide_grid_document();
    const BlockId table = doc.blocks()[1].id;
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 900, 400}, 1);
    view.settle(doc);
    ASSERT_FALSE(view.layouts().at(table).table->whole());
    TextLayout layout = TextLayout::from_fonts(builtin_fonts());
    ShapeContext context;
    context.notes = &doc.notes();
    const CachedBlockLayout full =
        layout.shape(doc.blocks()[1].kind, view.font(), nullptr, context, view.layout_width(), view.zoom());
    // Rows come in from the far end, then the caret asks for rows in between, then the rest.
    view.scroll_to(view.max_scroll());
    view.settle(doc);
    view.ensure_caret_visible(doc, Selection::caret(TextPoint{table, SubTarget::table_cell(14, 200), 0, Affinity::Downstream}));
    for (double y = 0; y <= view.max_scroll(); y += 150) {
        view.scroll_to(y);
        view.settle(doc);
    }
    const CachedBlockLayout& partial = view.layouts().at(table);
    ASSERT_TRUE(partial.table->whole());
    expect_identical(partial, full);
    // Every cell answers a click as the whole layout's cell does.
    const std::vector<Placement> placements = view.visible_blocks();
    const auto placed = std::ranges::find_if(placements, [](const Placement& p) { return p.index == 1; });
    ASSERT_NE(placed, placements.end());
    for (const Field& f : full.fields) {
        const double y = placed->top + f.box.y + f.box.h / 2;
        if (y < 1 || y >= 399 || row_of(f) % 5 != 0)
            continue;
        const auto hit = view.hit_test(doc, false, placed->x + f.box.x + f.box.w / 2, float(y));
        ASSERT_TRUE(hit);
        const auto* text = hit->as<HitTarget::Text>();
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->point.sub, f.sub);
    }
}

TEST_F(LongTable, DraggedWidthsHoldWhileRowsAreAdded) {
    view.settle(doc);
    ASSERT_TRUE(view.set_table_widths(doc, table, std::vector<float>{1, 3, 1, 5}));
    view.settle(doc);
    const std::vector<float> fractions = view.export_table_widths().at(table);
    TextLayout layout = TextLayout::from_fonts(builtin_fonts());
    layout.column_widths = fractions;
    ShapeContext context;
    context.notes = &doc.notes();
    const CachedBlockLayout full =
        layout.shape(doc.blocks()[1].kind, view.font(), nullptr, context, view.layout_width(), view.zoom());
    for (double fraction : {0.3, 0.6, 1.0}) {
        view.scroll_to(view.max_scroll() * fraction);
        view.settle(doc);
        SCOPED_TRACE(fraction);
        EXPECT_EQ(partial().table->edges, full.table->edges);
        expect_shaped_rows_match(partial(), full);
    }
}

// Lays `kind` out with field reuse and without: each body cell shows text_at(row, column), and
// both layouts agree field for field. Returns the shapings the reusing layout made.
template <class TextAt>
std::uint64_t expect_cells_show_their_text(const BlockKind& kind, const TextAt& text_at) {
    TextLayout shared = TextLayout::from_fonts(builtin_fonts());
    const std::uint64_t before = shared.shaping_count();
    const CachedBlockLayout shaped = shared.shape(kind, FontChoice::HelveticaNeue, nullptr, ShapeContext{}, 740, 1);
    TextLayout alone = TextLayout::from_fonts(builtin_fonts());
    alone.field_reuse = false;
    const CachedBlockLayout single = alone.shape(kind, FontChoice::HelveticaNeue, nullptr, ShapeContext{}, 740, 1);
    EXPECT_EQ(shaped.fields.size(), single.fields.size());
    for (std::size_t i = 0; i < std::min(shaped.fields.size(), single.fields.size()); ++i) {
        const Field& f = shaped.fields[i];
        const auto& cell = std::get<SubTarget::TableCell>(f.sub.value);
        if (cell.row > 0) {
            EXPECT_EQ(f.layout.text(), text_at(cell.row, cell.col)) << cell.row << "," << cell.col;
        }
        EXPECT_EQ(f.sub, single.fields[i].sub);
        EXPECT_EQ(f.layout.lines().size(), single.fields[i].layout.lines().size());
        EXPECT_EQ(f.layout.width(), single.fields[i].layout.width());
        EXPECT_EQ(f.box.h, single.fields[i].box.h);
        EXPECT_EQ(f.box.y, single.fields[i].box.y);
    }
    return shared.shaping_count() - before;
}

TEST(TableRows, DistinctCellsAmongRepeatsKeepTheirOwnText) {
    // Six texts in turn along every row, more than the cells compared before hashing, and a
    // column of one repeated text: each cell must still show its own.
    TableData data = TableData::empty(40, 14);
    const std::string texts[] = {"alpha", "", "beta gamma", "delta", "alpha ", "epsilon zeta eta theta"};
    const auto text_at = [&](std::size_t r, std::size_t c) { return c == 13 ? std::string("same") : texts[(r + c) % 6]; };
    for (std::size_t r = 0; r < data.rows.size(); ++r)
        for (std::size_t c = 0; c < 14; ++c)
            data.rows[r][c] = RichText::plain(text_at(r + 1, c));
    expect_cells_show_their_text(BlockKind::Table{std::move(data)}, text_at);
}

// A run of distinct cells longer than the run of misses after which the cells met last are no
// longer compared: the repeats that follow still share their shaping, each showing its own text.
TEST(TableRows, RepeatsAfterALongRunOfDistinctCellsStillShareTheirShaping) {
    TableData data = TableData::empty(40, 14);
    const auto text_at = [](std::size_t r, std::size_t c) {
        return r <= 5 ? "d" + std::to_string(r) + "." + std::to_string(c) : std::string(r % 2 ? "" : "same");
    };
    for (std::size_t r = 0; r < data.rows.size(); ++r)
        for (std::size_t c = 0; c < 14; ++c)
            data.rows[r][c] = RichText::plain(text_at(r + 1, c));
    const std::uint64_t shapings = expect_cells_show_their_text(BlockKind::Table{std::move(data)}, text_at);
    // 70 distinct cells, and per column the empty header, "" and "same": far below 574 cells.
    EXPECT_LE(shapings, 70u + 3 * 14);
}

// A settled view of two paragraphs, then the long table inserted between them as a paste
// inserts it: the view has only estimated it so far.
struct Inserted {
    Document doc = Document::from_kinds(false, {BlockKind::Paragraph{RichText::plain("Before the table.")},
                                                BlockKind::Paragraph{RichText::plain("After the table.")}});
    EditorView view = view_of(doc);
    BlockId table;

    Inserted() {
        view.set_geometry(doc, Rect{0, 0, 900, 600}, 1);
        view.settle(doc);
        table = doc.allocate_id();
        std::vector<Block> blocks;
        blocks.push_back(Block{long_table_document().blocks()[1].kind, std::nullopt, {}, table});
        doc.insert_blocks(1, std::move(blocks));
        DispatchOutcome change;
        change.inserted = {table};
        view.sync_dirty(doc, change);
    }
};

// A long table inserted with the caret in a far row (a paste puts it in the last cell): the view
// shapes the rows around the caret only, not the rows at the place it showed before.
TEST(TableRows, AnInsertedTableIsShapedOnlyAroundTheCaret) {
    for (std::size_t row : {BODY_ROWS, std::size_t{200}}) {
        SCOPED_TRACE(row);
        Inserted t;
        Document& doc = t.doc;
        EditorView& view = t.view;
        const BlockId table = t.table;
        const TextPoint focus{table, SubTarget::table_cell(row, 1), 0, Affinity::Downstream};
        const Selection selection = Selection::caret(focus);
        view.ensure_caret_visible(doc, selection);
        ASSERT_TRUE(view.layouts().contains(table));
        const CachedBlockLayout& layout = view.layouts().at(table);
        const TableGrid& grid = *layout.table;
        EXPECT_TRUE(grid.row_shaped(row));
        EXPECT_FALSE(grid.row_shaped(0)) << "the rows at the old scroll position stay estimated";
        EXPECT_LT(layout.fields.size(), 60 * COLUMNS);
        const auto caret = view.caret_viewport_rect(doc, selection);
        ASSERT_TRUE(caret);
        EXPECT_GE(caret->y, 0);
        EXPECT_LE(caret->y + caret->height, 600);
        TextLayout whole = TextLayout::from_fonts(builtin_fonts());
        ShapeContext context;
        context.notes = &doc.notes();
        expect_shaped_rows_match(layout, whole.shape(doc.blocks()[1].kind, view.font(), nullptr, context,
                                                     view.layout_width(), view.zoom()));
    }
}

// The first shaping of an inserted table takes the column widths its height estimate measured,
// unless an edit came between: then the widths are those of the table's new content.
TEST(TableRows, AnInsertedTableEditedBeforeItsFirstShapingGetsTheWidthsOfItsNewContent) {
    for (bool edit : {false, true}) {
        SCOPED_TRACE(edit);
        Inserted t;
        Document& doc = t.doc;
        EditorView& view = t.view;
        const BlockId table = t.table;
        if (edit) {
            doc.edit_block(table, [](Block& block) {
                block.kind.as<BlockKind::Table>()->data.header[0] = RichText::plain(std::string(300, 'w'));
            });
            view.sync_dirty(doc, touched({table}));
        }
        view.settle(doc);
        ASSERT_TRUE(view.layouts().contains(table));
        TextLayout whole = TextLayout::from_fonts(builtin_fonts());
        ShapeContext context;
        context.notes = &doc.notes();
        const CachedBlockLayout full =
            whole.shape(doc.blocks()[1].kind, view.font(), nullptr, context, view.layout_width(), view.zoom());
        expect_shaped_rows_match(view.layouts().at(table), full);
    }
}

}  // namespace
}  // namespace morv
