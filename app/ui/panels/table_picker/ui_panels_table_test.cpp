// The table toolbar's placement rules and buttons, the toolbar giving way when its table goes,
// and the Insert Table picker's keys, size, placement and grid.
#include <gtest/gtest.h>

#include "app/ui/panels/table_picker/table_picker.hpp"
#include "app/ui/panels/table_toolbar/table_toolbar.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv::ui {
namespace {

using namespace testing;

// PlacementRules passes these numbers directly: a 900 by 700 window and a toolbar 300 wide. The
// painted test below takes the toolbar's width from its items instead.
constexpr float W = 900, H = 700, M = 300;

// Calls the placement function alone, without a painter, so each expected rectangle can be worked
// out by hand from the table's edges. An empty optional means that the part is not shown.
TEST(TableToolbar, PlacementRules) {
    struct Case {
        const char* what;
        Rect table;
        std::optional<Rect> row, column, toolbar;
    };
    // In the first case the table ends at y 320 and x 500. The row handle starts 5 below at 325
    // and the column handle 5 right at 505. The toolbar ends at the table's right edge, so x is
    // 500 - 300 = 200, and y is 200 - 32 - 7 = 161.
    const Case cases[] = {
        {"room above", {100, 200, 400, 120}, Rect{100, 325, 400, 17}, Rect{505, 200, 17, 120}, Rect{200, 161, M, 32}},
        // Within 39 points of the top bar: the toolbar sits at 45 while it still ends above the
        // table's bottom.
        {"near the top", {100, 60, 400, 120}, Rect{100, 185, 400, 17}, Rect{505, 60, 17, 120}, Rect{200, 45, M, 32}},
        {"short and high", {100, 50, 400, 26}, Rect{100, 81, 400, 17}, std::nullopt, std::nullopt},
        // The column handle needs 36 points right of the table.
        {"36 from the right", {100, 200, W - 136, 120}, Rect{100, 325, W - 136, 17}, Rect{W - 31, 200, 17, 120},
         Rect{W - 36 - M, 161, M, 32}},
        {"35 from the right", {100, 200, W - 135, 120}, Rect{100, 325, W - 135, 17}, std::nullopt,
         Rect{W - 35 - M, 161, M, 32}},
        // Wide tables: the row handle stops 22 points short of the window's edge.
        {"wide", {40, 200, 2000, 120}, Rect{40, 325, W - 22 - 40, 17}, std::nullopt, Rect{W - 22 - M, 161, M, 32}},
        {"scrolled above", {100, -400, 400, 420}, std::nullopt, std::nullopt, std::nullopt},
        {"bottom edge", {100, 600, 400, 80}, std::nullopt, Rect{505, 600, 17, 62}, Rect{200, 561, M, 32}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const TableToolbarPlacement p = table_toolbar_placement(c.table, M, W, H);
        EXPECT_EQ(p.row_handle, c.row);
        EXPECT_EQ(p.column_handle, c.column);
        EXPECT_EQ(p.toolbar, c.toolbar);
    }
}

// A column without an alignment must light the same button as a left-aligned one, so both cases
// expect the first button. Items from index 3 on are never selected.
TEST(TableToolbar, ItemsWidthsAndTheSelectedAlignment) {
    Canvas c;
    struct Case {
        ColumnAlign align;
        std::array<bool, 3> selected;
    };
    for (const Case& k : {Case{ColumnAlign::None, {true, false, false}}, Case{ColumnAlign::Left, {true, false, false}},
                          Case{ColumnAlign::Center, {false, true, false}},
                          Case{ColumnAlign::Right, {false, false, true}}}) {
        const auto items = table_toolbar_items(c.p, k.align);
        for (std::size_t i = 0; i < 3; ++i)
            EXPECT_EQ(items[i].selected, k.selected[i]) << i;
        for (std::size_t i = 3; i < items.size(); ++i)
            EXPECT_FALSE(items[i].selected);
    }
    // Index 3 is a separator and index 4 the first text button, whose width follows its shaped
    // label. These indices depend on the order in table_toolbar_items.
    const auto items = table_toolbar_items(c.p, ColumnAlign::None);
    const auto widths = toolbar_item_widths(items);
    EXPECT_EQ(widths[0], 26);
    EXPECT_EQ(widths[3], 7);
    const auto& row_label = std::get<std::shared_ptr<const UiLabel>>(items[4].content);
    EXPECT_EQ(widths[4], row_label->width() + 16);
    EXPECT_EQ(items[10].style, 2);
    EXPECT_EQ(items[10].target.command, Command(CommandKind::DeleteTable));

    // Painted: the buttons' regions and the two handles; the selected button is tinted.
    const TableToolbarPlacement place = table_toolbar(c.p, {100, 200, 400, 120}, ColumnAlign::Center, W, H);
    ASSERT_TRUE(place.toolbar);
    EXPECT_EQ(c.regions_of(HitKind::TableAddRow).size(), 1u);
    EXPECT_EQ(c.regions_of(HitKind::TableAddColumn).size(), 1u);
    std::vector<Command> commands;
    for (const HitRegion& r : c.regions_of(HitKind::RunCommand))
        commands.push_back(r.target.command);
    using enum CommandKind;
    // Regions are pushed in painting order, so this also fixes the order from left to right.
    // Eleven items less three separators leave eight commands.
    EXPECT_EQ(commands, (std::vector<Command>{AlignLeft, AlignCenter, AlignRight, RowBelow, ColumnRight, DeleteRow,
                                              DeleteColumn, DeleteTable}));
    std::size_t tinted = 0;
    for (const Prim& prim : c.overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value); r && r->color == c.p.colors.accent_tint)
            ++tinted;
    // Neither handle may count here: with nothing hovered or pressed they use the subtle fill, and
    // only the selected centre button has the tint.
    EXPECT_EQ(tinted, 1u);
    float sum = 0;
    for (float w : toolbar_item_widths(table_toolbar_items(c.p, ColumnAlign::Center)))
        sum += w;
    // The 26 is 3 points of padding at each side plus ten gaps of 2 between eleven items.
    EXPECT_EQ(place.toolbar->width, std::round(sum + 26));
}

// Runs the real engine, view and chrome together: the toolbar's input must vanish on the frame
// after the table is deleted, although nothing closes the toolbar explicitly.
TEST(TableToolbar, ATableDeletedUnderItsToolbarShowsNone) {
    VirtualClock clock;
    Chrome chrome{false, clock};
    PanelEngine doc{"Intro.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n\nOutro.\n"};
    EditorView view = morv::testing::view_of(doc.document());
    view.set_geometry(doc.document(), Rect{0, 0, W, H}, 1);
    // Block 1 is the table, after the paragraph "Intro."; the caret has to be in one of its cells
    // for the toolbar to appear.
    doc.caret(1, 0, SubTarget::table_cell(1, 1));
    // One frame: the view settles on the document first, then the chrome derives its overlay
    // inputs from that view and a new snapshot.
    auto frame = [&] {
        view.settle(doc.document());
        chrome.update(view, doc.engine, doc.snapshot(), {clock.now(), W, H, 0, false, false});
    };
    frame();
    ASSERT_TRUE(chrome.overlay_inputs());
    ASSERT_TRUE(chrome.overlay_inputs()->table);
    const DispatchOutcome gone = doc.engine.dispatch(EditCommand::DeleteTable{});
    // The view learns of the edit from the dispatch outcome; this must come before the next frame,
    // which reads the view.
    view.sync_dirty(doc.document(), gone);
    frame();
    EXPECT_FALSE(chrome.overlay_inputs()->table);
}

// Each test starts with a new picker open at 3 × 3. picker() dereferences the optional, so it may
// be called only while the picker is open.
struct Picker : ::testing::Test {
    VirtualClock clock;
    Chrome chrome{false, clock};
    void SetUp() override { open_table_picker(chrome, {80, 120, 1, 20}); }
    TablePopover& picker() { return *chrome.panels().table_popover; }
};

TEST_F(Picker, KeysSaturateAtTheGrid) {
    EXPECT_EQ(picker().columns, 3);
    EXPECT_EQ(picker().rows, 3);
    // Five presses go from 3 to 8 and the other four change nothing, yet each must still be taken
    // so that the key does not reach the document.
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(table_picker_handle_key(chrome, key(KeyName::Right)).taken);
    EXPECT_EQ(picker().columns, 8);
    for (int i = 0; i < 3; ++i)
        table_picker_handle_key(chrome, key(KeyName::Up));
    EXPECT_EQ(picker().rows, 1);
    // Seven presses lead from 8 to 1; the rest would wrap the unsigned count below zero if it did
    // not saturate.
    for (int i = 0; i < 12; ++i)
        table_picker_handle_key(chrome, key(KeyName::Left));
    EXPECT_EQ(picker().columns, 1);
    for (int i = 0; i < 12; ++i)
        table_picker_handle_key(chrome, key(KeyName::Down));
    EXPECT_EQ(picker().rows, 6);
    // Keys for the command table pass; others are taken.
    EXPECT_FALSE(table_picker_handle_key(chrome, ChromeKey::typed("s", true)).taken);
    EXPECT_TRUE(table_picker_handle_key(chrome, text("x")).taken);
    // Return inserts 6 rows by 1 column.
    PanelEngine doc{"Text.\n"};
    doc.caret(0, 5);
    // The picker only answers with the edit and closes itself; the document changes when the
    // response is applied.
    const UiResponse r = table_picker_handle_key(chrome, key(KeyName::Enter));
    EXPECT_FALSE(chrome.panels().table_popover);
    doc.apply(r);
    const BlockKind* table = nullptr;
    for (const Block& b : doc.document().blocks())
        if (b.kind.is<BlockKind::Table>())
            table = &b.kind;
    ASSERT_TRUE(table);
    EXPECT_EQ(table->as<BlockKind::Table>()->data.columns(), 1u);
    // data.rows leaves out the header row, so one is added to reach the six rows chosen.
    EXPECT_EQ(table->as<BlockKind::Table>()->data.rows.size() + 1, 6u);

    // Return closed the picker, so it is opened again to try Escape.
    open_table_picker(chrome, {80, 120, 1, 20});
    EXPECT_TRUE(table_picker_handle_key(chrome, key(KeyName::Escape)).taken);
    EXPECT_FALSE(chrome.panels().table_popover);
}

TEST_F(Picker, SizeAndPlacement) {
    struct Case {
        Rect anchor;
        float width, height;
        float x, y;
    };
    // In the first case x is 80 - 12 = 68 and y is 120 + 20 + 8 = 148. Near the bottom 628 + 267
    // would pass 700, so the picker goes above: 600 - 8 - 267 = 325. At the sides it keeps 8
    // points from the window's edges: 8 on the left, 900 - 272 - 8 = 620 on the right.
    for (const Case& c : {Case{{80, 120, 1, 20}, 900, 700, 68, 148},
                          // Near the bottom: 8 points above the anchor.
                          Case{{200, 600, 1, 20}, 900, 700, 188, 325},
                          Case{{2, 120, 1, 20}, 900, 700, 8, 148}, Case{{880, 120, 1, 20}, 900, 700, 620, 148},
                          // Short windows keep it on screen, the upper bound winning where they cross.
                          Case{{80, 120, 1, 20}, 900, 300, 68, 25}, Case{{80, 200, 1, 20}, 900, 320, 68, 45},
                          Case{{80, 10, 1, 20}, 900, 260, 68, -7}}) {
        SCOPED_TRACE(fmt::format("anchor y {} window {}", c.anchor.y, c.height));
        const Rect r = table_picker_rect(TablePopover{c.anchor, 3, 3}, c.width, c.height);
        EXPECT_EQ(r, (Rect{c.x, c.y, 272, 267}));
        // 275 is the picker's 267 plus an 8 point margin. In the 260 high window the picker cannot
        // fit, and its top lies at -7.
        if (c.height >= 275) {
            EXPECT_LE(r.y + r.height, c.height);
        }
    }
}

TEST_F(Picker, TheGridFollowsTheSize) {
    Canvas c;
    const Rect box = draw_table_picker(c.p, picker(), W, H);
    EXPECT_EQ(box.width, 272);
    EXPECT_EQ(box.height, 267);
    const auto cells = c.regions_of(HitKind::InsertTable);
    ASSERT_EQ(cells.size(), 48u);
    // Row by row, left to right, each naming its size.
    EXPECT_EQ(cells[0].rect, (Rect{box.x + 12, box.y + 57, 27.5f, 25}));
    // Index 12 is the fifth cell of the second row, since each row has eight. The target holds
    // columns in a and rows in b.
    EXPECT_EQ(cells[12].target.a, 5);
    EXPECT_EQ(cells[12].target.b, 2);
    // Selected cells are tinted, the corner bordered in full accent.
    std::size_t tinted = 0, accent = 0;
    for (const Prim& prim : c.overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value)) {
            // The widths tell the grid's rectangles from others of the same colour: a tint is 2
            // points narrower than its 27.5 point cell. The 3 × 3 size gives nine tints and one
            // accent corner.
            tinted += r->color == c.p.colors.accent_tint && r->width == 25.5f;
            accent += r->color == c.p.colors.accent && r->width == 27.5f;
        }
    EXPECT_EQ(tinted, 9u);
    EXPECT_EQ(accent, 1u);

    // Hovering row 2, column 5 shows 5 × 2; a press there inserts that size.
    table_picker_hover(chrome, 5, 2);
    // A second canvas keeps the first painting's primitives out of the search for the label.
    Canvas h;
    draw_table_picker(h.p, picker(), W, H);
    bool label = false;
    for (const Prim::Text* t : h.texts())
        label = label || (t->label->text_len == std::string_view("5 × 2 Table").size() && t->color == h.p.colors.accent);
    EXPECT_TRUE(label);
    // The arguments are columns then rows, while TablePopover declares rows first; using 5 and 2
    // instead of equal numbers shows up a swap.
    const UiResponse r = table_picker_choose(chrome, 5, 2);
    ASSERT_EQ(r.actions.size(), 1u);
    const auto* insert = std::get<UiAction::EditThenOpenMath>(r.actions[0].value).edit.as<EditCommand::InsertTable>();
    ASSERT_TRUE(insert);
    EXPECT_EQ(insert->rows, 2u);
    EXPECT_EQ(insert->cols, 5u);
}

}  // namespace
}  // namespace morv::ui
