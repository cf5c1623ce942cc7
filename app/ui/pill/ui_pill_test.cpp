// The selection pill: its placement, the compact and expanded toolbars and the link editor as
// drawn, the style menus in roomy and tiny windows, and every target pressed through the
// chrome's press handling over a real engine.
#include <gtest/gtest.h>

#include <chrono>

#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "app/ui/pill/chrome_pill.hpp"
#include "app/ui/pill/pill.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {
namespace {

using namespace std::chrono_literals;
using testing::Canvas;

// Draws the pill straight from a hand-made state, without a chrome or a document, and then
// inspects the primitives, labels and hit regions left on the canvas.
struct PillCanvas : ::testing::Test {
    Canvas canvas;
    flex::Tree tree{16};
    // The state refers to this field by pointer, so it lives in the fixture and outlasts each
    // draw.
    InputField field{"Paste or type a link…"};

    // Clearing the canvas and the layout tree first means every query after a call sees that draw
    // alone. Tests that compare two draws must therefore keep the returned PillDrawn or a copy of
    // the regions.
    PillDrawn draw(const SelectionPillState& s, float usable = 900, float height = 700,
                   Rect anchor = {300, 300, 60, 18}) {
        canvas.clear();
        tree.clear();
        return draw_selection_pill(canvas.p, tree, anchor, s, usable, height);
    }
    bool drew(std::string_view text, const LabelStyle& style) const { return canvas.drew(text, style); }
    // Returned by value, so a list taken before another draw stays usable after it.
    std::vector<HitRegion> regions(HitKind kind) const { return canvas.regions_of(kind); }
    // Whether a fill of `color` covers exactly `r` (the tool button's active look).
    bool filled(const Rect& r, Color color) const {
        // The comparison is exact, which works when a button's fill and its hit region come from
        // the same rectangle. A fill inset by even a fraction would not match.
        for (const Prim& prim : canvas.overlay.prims())
            if (auto* f = std::get_if<Prim::Rect>(&prim.value))
                if (f->x == r.x && f->y == r.y && f->width == r.width && f->height == r.height && f->color == color)
                    return true;
        return false;
    }
};

TEST(PillPlacement, AboveBelowCentredAndClamped) {
    struct Case {
        const char* what;
        Rect anchor;
        float w, h, usable, window;
        Rect want;
    };
    // The pill is centred on the anchor and sits 8 above it: 100 + 20 - 100 = 20 across and 300 -
    // 8 - 36 = 256 down. Near the top that would give 50 - 8 - 36 = 6, less than 45, so it goes 8
    // below instead: 50 + 18 + 8 = 76. In the wide case the centre is 50 + 130, not 50 + 300. In
    // the narrowed case the width is 130 - 30 = 100, which leaves x 8 as the only place.
    const Case cases[] = {
        {"above the selection", {100, 300, 40, 18}, 200, 36, 900, 700, {20, 256, 200, 36}},
        {"below a selection near the top", {100, 50, 40, 18}, 200, 36, 900, 700, {20, 76, 200, 36}},
        {"a wide anchor centres 130 right of its left edge", {50, 300, 600, 18}, 200, 36, 900, 700, {80, 256, 200, 36}},
        {"never left of x 8", {0, 300, 10, 18}, 200, 36, 900, 700, {8, 256, 200, 36}},
        {"kept 22 inside the right edge", {800, 300, 40, 18}, 200, 36, 900, 700, {678, 256, 200, 36}},
        {"kept 8 above the bottom", {100, 900, 40, 18}, 200, 36, 900, 400, {20, 356, 200, 36}},
        {"narrowed to the usable width", {100, 300, 40, 18}, 200, 36, 130, 700, {8, 256, 100, 36}},
        {"a tiny window ends at x 8 and y 45", {5, 5, 4, 4}, 200, 36, 20, 30, {8, 45, 0, 36}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Rect r = place_pill(c.anchor, c.w, c.h, c.usable, c.window);
        EXPECT_EQ(r.x, c.want.x);
        EXPECT_EQ(r.y, c.want.y);
        EXPECT_EQ(r.width, c.want.width);
        EXPECT_EQ(r.height, c.want.height);
    }
}

// Pins the row numbers that menus, buttons and hit targets share, in both directions: from the
// caret's block to a row, and from a row to the edit that sets it.
TEST(BlockStyleRows, OneTableForThePillTheDrawerAndTheSlashMenu) {
    EXPECT_EQ(block_style_row_of({CaretKind::Paragraph{}}), 0);
    EXPECT_EQ(block_style_row_of({CaretKind::Heading{3}}), 3);
    EXPECT_EQ(block_style_row_of({CaretKind::Heading{7}}), std::nullopt) << "no row past level 6";
    // The mapping is not symmetrical for callouts: a callout of kind Warning reports row 8, while
    // choosing row 8 makes a Note, as checked below.
    EXPECT_EQ(block_style_row_of({CaretKind::Callout{CalloutKind::Warning}}), 8);
    EXPECT_EQ(block_style_row_of({CaretKind::TaskList{}}), 11);
    EXPECT_EQ(block_style_row_of({CaretKind::ThematicBreak{}}), std::nullopt);
    // Each row must yield an edit of the kind its own table entry names, so an entry put in the
    // wrong place shows up here.
    for (std::size_t row = 0; row < BLOCK_STYLE_COUNT; ++row) {
        const auto edit = block_style_edit(row);
        ASSERT_TRUE(edit);
        EXPECT_EQ(edit->kind, BLOCK_STYLE_ROWS[row].style.kind);
    }
    EXPECT_EQ(block_style_edit(8)->extra, std::uint8_t(CalloutKind::Note));
    // For a heading row the extra value carries the level, here the same as the row number.
    EXPECT_EQ(block_style_edit(5)->extra, 5);
    // Row 13 is the first past the table and gives no edit rather than a neighbour's.
    EXPECT_FALSE(block_style_edit(13));
}

// Without a known style the button reads "Style"; with one it shows that row's short label
// instead, so both the presence of the new text and the absence of the old are checked.
TEST_F(PillCanvas, CompactButtonReadsStyleOrTheShortLabel) {
    SelectionPillState s;
    const PillDrawn none = draw(s);
    EXPECT_TRUE(drew("Style", PILL_BUTTON_STYLE));
    EXPECT_EQ(none.pill.height, 36);
    EXPECT_EQ(regions(HitKind::StyleMenuToggle).size(), 1u);
    // All four marks share one hit kind and differ only in the command they carry, so each is
    // looked for by command.
    for (CommandKind mark : {CommandKind::Bold, CommandKind::Italic, CommandKind::InlineCode, CommandKind::Strikethrough}) {
        bool found = false;
        for (const HitRegion& r : regions(HitKind::RunCommand))
            found |= r.target.command == Command(mark);
        EXPECT_TRUE(found) << command_kind_name(mark);
    }
    s.has_style = true;
    s.style_row = 3;
    draw(s);
    EXPECT_TRUE(drew("H3", PILL_BUTTON_STYLE));
    EXPECT_FALSE(drew("Style", PILL_BUTTON_STYLE));
}

// Heading rows 1 to 6 share one button, which shows the level and the active tint. Row 0 is the
// paragraph, so the button falls back to a plain "H" without the tint.
TEST_F(PillCanvas, ExpandedHeadingButtonShowsTheLevelAndIsActive) {
    SelectionPillState s;
    s.expanded = true;
    s.has_style = true;
    s.style_row = 3;
    const PillDrawn d = draw(s);
    EXPECT_EQ(d.pill.height, 44);
    EXPECT_TRUE(drew("H3", PILL_BUTTON_STYLE));
    const auto heading = regions(HitKind::HeadingMenuToggle);
    ASSERT_EQ(heading.size(), 1u);
    EXPECT_TRUE(filled(heading[0].rect, canvas.p.colors.accent_tint)) << "active on a heading";
    // Paragraph, quote, code block and callout set their rows.
    std::vector<std::uint64_t> rows;
    for (const HitRegion& r : regions(HitKind::BlockStyleButton))
        rows.push_back(r.target.index);
    // Regions come back in the order they were pushed, so this also fixes the left-to-right order
    // of the buttons, which differs from the table's order.
    EXPECT_EQ(rows, (std::vector<std::uint64_t>{0, 7, 12, 8}));

    s.style_row = 0;
    draw(s);
    EXPECT_TRUE(drew("H", PILL_BUTTON_STYLE));
    EXPECT_FALSE(filled(regions(HitKind::HeadingMenuToggle)[0].rect, canvas.p.colors.accent_tint));
}

TEST_F(PillCanvas, ExpandedPillWrapsOntoTwoLinesJustBelowItsOneLineWidth) {
    SelectionPillState s;
    s.expanded = true;
    // Label widths depend on the font, so the one-line width is measured in a very wide window
    // rather than written down as a number.
    const PillDrawn wide = draw(s, 2000);
    ASSERT_EQ(wide.pill.height, 44);
    const float one_line = wide.pill.width;  // tray + marks + 12
    // The pill may take the usable width less 30, so this is the narrowest width at which one line
    // still fits. One point less must wrap, which pins the comparison at its boundary.
    const PillDrawn fits = draw(s, one_line + 30);
    EXPECT_EQ(fits.pill.height, 44);
    const PillDrawn wrapped = draw(s, one_line + 30 - 1);
    EXPECT_EQ(wrapped.pill.height, 76);
    EXPECT_LT(wrapped.pill.width, one_line);
    // The tray lies under the marks.
    const auto quote = regions(HitKind::BlockStyleButton);
    const auto link = regions(HitKind::LinkToggle);
    ASSERT_FALSE(quote.empty());
    ASSERT_EQ(link.size(), 1u);
    EXPECT_GT(quote[0].rect.y, link[0].rect.y + 28);
}

// The link editor replaces the toolbar when link_mode is set. Its field is 236 wide with plenty of
// room and stops shrinking at 96 when space is short; the text area inside is 12 narrower than the
// field.
TEST_F(PillCanvas, LinkEditorShowsApplyAndAFieldOf96To236Points) {
    SelectionPillState s;
    s.link_field = &field;
    s.link_mode = PillLinkMode{};
    const PillDrawn roomy = draw(s, 2000);
    EXPECT_TRUE(drew("Apply", PILL_BUTTON_STYLE));
    EXPECT_FALSE(drew("Remove", PILL_BUTTON_STYLE));
    EXPECT_TRUE(regions(HitKind::LinkRemove).empty());
    EXPECT_TRUE(regions(HitKind::StyleMenuToggle).empty()) << "the toolbar gives way";
    ASSERT_EQ(regions(HitKind::LinkText).size(), 1u);
    EXPECT_EQ(regions(HitKind::LinkText)[0].rect.width, 236);
    ASSERT_TRUE(roomy.link_text);
    EXPECT_EQ(roomy.link_text->width, 236 - 12);

    // Here 150 - 30 leaves 120 for the whole pill, too little for a full field beside the button,
    // so the lower limit takes effect.
    draw(s, 150);
    EXPECT_EQ(regions(HitKind::LinkText)[0].rect.width, 96);

    // Remove depends on has_link alone, and the refusal only changes colours, so one draw covers
    // both.
    s.has_link = true;
    s.link_mode->refused = true;
    draw(s, 2000);
    EXPECT_TRUE(drew("Remove", PILL_BUTTON_STYLE));
    EXPECT_EQ(regions(HitKind::LinkRemove).size(), 1u);
    bool danger_border = false;
    // Any rectangle in the danger colour counts; neither its position nor its size is checked.
    for (const Prim& prim : canvas.overlay.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value))
            danger_border |= r->color == canvas.p.colors.danger;
    EXPECT_TRUE(danger_border) << "a refused link draws the field's border in the danger colour";
}

// The full menu gives up row height to stay inside the window, while the submenus hold their rows
// at 18 or more.
TEST_F(PillCanvas, TheAllStylesMenuShrinksItsRowsAndSubmenusKeep18) {
    SelectionPillState s;
    s.open_menu = PillMenu::AllStyles;
    const PillDrawn roomy = draw(s, 900, 900, {300, 100, 60, 18});
    ASSERT_TRUE(roomy.menu);
    auto rows = regions(HitKind::BlockStyleRow);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_EQ(rows[0].rect.height, 28);
    EXPECT_TRUE(drew("Ctrl+1", PILL_MENU_SHORTCUT_STYLE)) << "Heading 1's shortcut";

    const PillDrawn small = draw(s, 900, 300, {300, 100, 60, 18});
    ASSERT_TRUE(small.menu);
    rows = regions(HitKind::BlockStyleRow);
    ASSERT_EQ(rows.size(), 13u);
    EXPECT_LT(rows[0].rect.height, 28);
    // The menu fills the window from 45 down to 8 above the bottom: 300 - 53 = 247. Thirteen rows
    // of about 18.23 add up with rounding, hence the tolerance.
    EXPECT_NEAR(small.menu->height, 300 - 53, 0.01);
    EXPECT_GE(small.menu->y, 45);

    for (PillMenu sub : {PillMenu::HeadingLevels, PillMenu::Lists}) {
        s.open_menu = sub;
        s.expanded = true;
        // In a window 200 high neither side has the 21 + 10 + 6 * 18 = 139 that the heading menu
        // needs at its lowest, so its rows land on exactly 18.
        const PillDrawn d = draw(s, 900, 200, {300, 100, 60, 18});
        ASSERT_TRUE(d.menu);
        rows = regions(HitKind::BlockStyleRow);
        ASSERT_EQ(rows.size(), sub == PillMenu::Lists ? 3u : 6u);
        for (const HitRegion& r : rows)
            EXPECT_GE(r.rect.height, 18);
    }
    // The loop ends with the lists, so the canvas still holds that menu's header.
    EXPECT_TRUE(drew("LISTS", PILL_MENU_HEADER_STYLE));
}

// A usable width of 12 and a height of 20 make the plain sums negative: 12 - 30 = -18 for a width
// and 20 - 53 = -33 for the full menu's room. Sizes must stop at zero, and the pill must still sit
// at its corner of 8 and 45.
TEST_F(PillCanvas, TinyWindowsDrawNoNegativeSizes) {
    for (bool expanded : {false, true})
        for (PillMenu menu : {PillMenu::AllStyles, PillMenu::HeadingLevels, PillMenu::Lists}) {
            SelectionPillState s;
            s.expanded = expanded;
            // The compact pill is paired only with the full menu, so the other two are replaced by
            // None there. That is why the menu is optional in the checks below.
            s.open_menu = expanded || menu == PillMenu::AllStyles ? menu : PillMenu::None;
            const PillDrawn d = draw(s, 12, 20, {2, 2, 3, 3});
            EXPECT_GE(d.pill.width, 0);
            EXPECT_EQ(d.pill.x, 8);
            EXPECT_EQ(d.pill.y, 45);
            if (d.menu) {
                EXPECT_GE(d.menu->width, 0);
                EXPECT_GE(d.menu->height, 0);
            }
            // Checks every drawn rectangle and not just the outer boxes, since a button or row
            // inside can go negative while the pill itself does not.
            for (const Prim& prim : canvas.overlay.prims())
                if (auto* r = std::get_if<Prim::Rect>(&prim.value)) {
                    EXPECT_GE(r->width, 0);
                    EXPECT_GE(r->height, 0);
                }
        }
}

// An index past the table is a broken precondition and ends the process with this message, unlike
// block_style_edit, which answers with nothing. The death test runs the draw in a child process,
// so the fixture goes on unharmed.
TEST_F(PillCanvas, AStyleRowPastTheTableStops) {
    SelectionPillState s;
    s.has_style = true;
    s.style_row = 13;
    EXPECT_DEATH(draw(s), "block style row in range");
}

// ---- presses through the chrome ----

struct PillPresses : ::testing::Test {
    // Members are built in this order: the chrome takes the clock, and the view lays out the
    // document, so both must come after what they use.
    VirtualClock clock;
    testing::PanelEngine doc{"First words here\n\nSecond paragraph text\n"};
    EditorView view = EditorView::with_layout(doc.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    Chrome chrome{false, clock};

    // Selects a word in the second block, so that a restyle hitting the wrong block shows in the
    // markdown. No frame is drawn yet: there are no regions to press until a test calls update,
    // which leaves room to change settings first.
    PillPresses() {
        view.set_geometry(doc.document(), Rect{0, 0, 900, 700}, 1);
        view.settle(doc.document());
        doc.select(1, 0, 6);  // "Second"
        chrome.set_pill_expanded(false);
    }
    // Rebuilds the hit regions from the current state. A press changes state but not what is
    // drawn, so a test must call this before it looks for a button that the press brought up.
    void update() {
        clock.advance(16ms);
        chrome.update(view, doc.engine, doc.snapshot(), {clock.now(), 900, 700, 0, false, false});
    }
    // Finds the first drawn region of the kind, narrowed by index or command only where given. An
    // empty result means the target is not on screen, which tests also use to show that something
    // is hidden.
    std::optional<Rect> region(HitKind kind, std::optional<std::uint64_t> index = std::nullopt,
                               std::optional<CommandKind> command = std::nullopt) const {
        for (const HitRegion& r : chrome.hit_regions)
            if (r.target.kind == kind && (!index || r.target.index == *index) &&
                (!command || r.target.command == Command(*command)))
                return r.rect;
        return std::nullopt;
    }
    // Presses the middle of the rectangle through the chrome's normal routing, so the target is
    // found from the drawn regions and not passed in. The response only describes the edits; the
    // document stays as it is until doc.apply.
    UiResponse press(const Rect& r) {
        return press_at(chrome, false, 1, doc.document(), doc.selection(), doc.snapshot(), r.x + r.width / 2,
                        r.y + r.height / 2);
    }
    // Finds plain edits only. The link editor's Apply answers with EditThenOpenMath, which this
    // passes over.
    std::optional<EditCommand> edit_of(const UiResponse& r) const {
        for (const UiAction& a : r.actions)
            if (auto* e = std::get_if<UiAction::Edit>(&a.value))
                return e->edit;
        return std::nullopt;
    }
};

TEST_F(PillPresses, MarkButtonsRunTheirCommands) {
    update();
    for (CommandKind mark : {CommandKind::Bold, CommandKind::Italic, CommandKind::InlineCode, CommandKind::Strikethrough}) {
        const auto r = region(HitKind::RunCommand, std::nullopt, mark);
        ASSERT_TRUE(r) << command_kind_name(mark);
        EXPECT_EQ(testing::run_command(press(*r)), Command(mark));
    }
}

TEST_F(PillPresses, TheStyleButtonOpensAndClosesItsMenuAndARowRestyles) {
    update();
    const auto style = region(HitKind::StyleMenuToggle);
    ASSERT_TRUE(style);
    EXPECT_TRUE(press(*style).taken);
    // Zero is the number of the full style menu and so counts as open; a closed menu is the empty
    // optional.
    EXPECT_EQ(chrome.pill_menu(), std::uint8_t(0));
    update();
    const auto h2 = region(HitKind::BlockStyleRow, 2);
    ASSERT_TRUE(h2) << "the open menu is drawn";
    // Reopening the same button closes the menu.
    press(*region(HitKind::StyleMenuToggle));
    EXPECT_FALSE(chrome.pill_menu());
    update();
    // Closing the menu must also take its rows out of the hit regions, or an unseen row could
    // still be pressed.
    EXPECT_FALSE(region(HitKind::BlockStyleRow, 2));

    press(*region(HitKind::StyleMenuToggle));
    update();
    const UiResponse r = press(*region(HitKind::BlockStyleRow, 2));
    EXPECT_FALSE(chrome.pill_menu()) << "a row closes the menu";
    doc.apply(r);
    // Row 2 is heading level 2, hence the two hashes, and only the selected block has changed.
    EXPECT_EQ(doc.markdown(), "First words here\n\n## Second paragraph text\n");
}

TEST_F(PillPresses, APressElsewhereClosesTheMenu) {
    update();
    press(*region(HitKind::StyleMenuToggle));
    update();
    ASSERT_TRUE(chrome.pill_menu());
    // Bold is a target of the pill itself, so the menu must close on presses inside the toolbar
    // too, not just outside it.
    press(*region(HitKind::RunCommand, std::nullopt, CommandKind::Bold));
    EXPECT_FALSE(chrome.pill_menu());
}

TEST_F(PillPresses, ExpandedButtonsAndSubmenusRestyleTheBlock) {
    // Set before the first update, because the direct style buttons and the two submenu buttons
    // are looked up among that frame's regions.
    chrome.set_pill_expanded(true);
    update();
    doc.apply(press(*region(HitKind::BlockStyleButton, STYLE_QUOTE)));
    EXPECT_EQ(doc.markdown(), "First words here\n\n> Second paragraph text\n");
    // The edit changed the document, so the regions are rebuilt before the next button is looked
    // up.
    update();
    press(*region(HitKind::ListMenuToggle));
    EXPECT_EQ(chrome.pill_menu(), std::uint8_t(PillMenu::Lists));
    update();
    ASSERT_TRUE(region(HitKind::BlockStyleRow, STYLE_TASK));
    EXPECT_FALSE(region(HitKind::BlockStyleRow, 0)) << "only the three lists";
    // Another menu button switches menus.
    press(*region(HitKind::HeadingMenuToggle));
    EXPECT_EQ(chrome.pill_menu(), std::uint8_t(PillMenu::HeadingLevels));
}

// Follows the link field from opening to closing: the toolbar button opens it, a press on its text
// keeps it open, and Apply or a press elsewhere closes it.
TEST_F(PillPresses, TheLinkButtonOpensTheEditorWhoseButtonsActOnTheLink) {
    update();
    press(*region(HitKind::LinkToggle));
    ASSERT_TRUE(chrome.panels().link_field);
    update();
    ASSERT_TRUE(region(HitKind::LinkApply));
    EXPECT_FALSE(region(HitKind::LinkRemove)) << "no link on the selection";
    const auto text = region(HitKind::LinkText);
    ASSERT_TRUE(text);
    EXPECT_TRUE(press(*text).taken);
    EXPECT_TRUE(chrome.panels().link_field) << "a press on the field keeps it";

    chrome.panels().link_field->field.set_text("example.com");
    const UiResponse apply = press(*region(HitKind::LinkApply));
    ASSERT_EQ(apply.actions.size(), 1u);
    const auto* edit = std::get_if<UiAction::EditThenOpenMath>(&apply.actions[0].value);
    ASSERT_TRUE(edit) << "Apply answers the link's edit";
    const auto* set = std::get_if<EditCommand::SetLink>(&edit->edit.value);
    ASSERT_TRUE(set);
    EXPECT_EQ(set->target, std::optional<std::string>("https://example.com"));
    EXPECT_FALSE(chrome.panels().link_field);
    open_link_field(chrome, doc.snapshot());
    // The response from Apply was only inspected and never given to doc.apply, so the document
    // still has its first text.
    EXPECT_EQ(doc.markdown(), "First words here\n\nSecond paragraph text\n");

    // A press outside the pill closes the field.
    press(Rect{5, 650, 1, 1});
    EXPECT_FALSE(chrome.panels().link_field);
}

TEST_F(PillPresses, RemoveTakesTheLinkOffTheSelection) {
    // This needs its own document and view, so the fixture's update and press helpers, which are
    // tied to doc, are not used and their calls are written out.
    testing::PanelEngine linked{"Plain [linked words](https://example.org) end\n"};
    EditorView v = EditorView::with_layout(linked.document(), TextLayout::from_fonts(morv::testing::builtin_fonts()));
    v.set_geometry(linked.document(), Rect{0, 0, 900, 700}, 1);
    v.settle(linked.document());
    // Offsets count the visible text, not the markdown: "Plain " takes 6 characters and "linked
    // words" 12 more, which gives 6 to 18.
    linked.select(0, 6, 18);  // "linked words"
    open_link_field(chrome, linked.snapshot());
    clock.advance(16ms);
    chrome.update(v, linked.engine, linked.snapshot(), {clock.now(), 900, 700, 0, false, false});
    const auto remove = region(HitKind::LinkRemove);
    ASSERT_TRUE(remove);
    const UiResponse r = press_at(chrome, false, 1, linked.document(), linked.selection(), linked.snapshot(),
                                  remove->x + 2, remove->y + 2);
    EXPECT_FALSE(chrome.panels().link_field);
    const auto edit = edit_of(r);
    ASSERT_TRUE(edit && edit->is<EditCommand::SetLink>());
    // Removal is the same SetLink edit with an empty target.
    EXPECT_FALSE(edit->as<EditCommand::SetLink>()->target);
    linked.apply(r);
    EXPECT_EQ(linked.markdown(), "Plain linked words end\n");
}

// Calls press_pill directly, with no frame drawn, to reach targets that a real press could not
// find. An engaged response with no actions means the pill owns the target but has nothing to do;
// an empty optional means the target belongs to something else.
TEST_F(PillPresses, StaleTargetsAndPlainTextDoNothing) {
    const EditorSnapshot snap = doc.snapshot();
    const auto stale = press_pill(chrome, HitTarget::indexed(HitKind::BlockStyleRow, 99), snap);
    ASSERT_TRUE(stale);
    EXPECT_TRUE(stale->actions.empty());
    EXPECT_FALSE(press_pill(chrome, HitTarget::of(HitKind::FindClose), snap)) << "not the pill's";
    EXPECT_TRUE(press_pill(chrome, HitTarget::of(HitKind::LinkApply), snap)->actions.empty())
        << "Apply without an open field";

    // Style buttons have no effect in a plain text document: the press is still taken, but no edit
    // comes back.
    testing::PanelEngine plain{parse_plain_text("plain words\n")};
    plain.select(0, 0, 5);
    const auto r = press_pill(chrome, HitTarget::indexed(HitKind::BlockStyleButton, 3), plain.snapshot());
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->actions.empty());
}

// The preference and the view switch are separate conditions, and either one alone hides the pill.
// The link button stands for the whole pill here.
TEST_F(PillPresses, ThePreferenceAndTheViewSwitchBothHideThePill) {
    update();
    EXPECT_TRUE(region(HitKind::LinkToggle));
    chrome.set_pill_flag(false);
    update();
    EXPECT_FALSE(region(HitKind::LinkToggle));
    // The preference is restored before the switch is flipped, so the second check can only fail
    // or pass on the switch.
    chrome.set_pill_flag(true);
    chrome.toggle_pill();
    update();
    EXPECT_FALSE(region(HitKind::LinkToggle));
}

}  // namespace
}  // namespace morv::ui
