// The math popover and the edit-source sheet over real engines: placement, preview and error
// line, keys through handle_key, the commits and their stale-target checks, the sheet's size,
// titles and statuses, and source_popover_edit's rules.
#include <gtest/gtest.h>

#include <string>

#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/overlay.hpp"
#include "app/ui/panels/popover_ops.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

using testing::key;
using testing::PanelEngine;
using testing::text;

// A chrome over a document of a display-math block, a paragraph with an inline formula, an
// image, a chart and a footnote container.
struct Popovers : ::testing::Test {
    // The clock is declared before the chrome that is constructed with it, so it is built first
    // and destroyed last.
    VirtualClock clock;
    Chrome chrome{false, clock};
    PanelEngine doc{"$$\nx^2\n$$\n\nSee $a+b$ here.\n\n![cat](cat.png \"Cat\")\n\n```chart\nA: 1\n```\n"};

    // Positions of the top-level blocks in doc's Markdown above; they have to change along with
    // that text.
    static constexpr std::size_t MATH = 0, PARA = 1, IMAGE = 2, CHART = 3;

    // Puts the popover straight into the panel state, without an opening command. The TeX equals
    // what the document holds, so the popover starts out unchanged.
    void open_block() {
        chrome.panels().math_popover = math_popover_state("x^2", MathHost{doc.block(MATH)}, false, Rect{100, 200, 300, 40});
    }
    // Offset 4 is where the formula sits, right after the four characters of "See ".
    TextPoint atom() const { return TextPoint{doc.block(PARA), SubTarget{}, 4, Affinity::Downstream}; }
    void open_inline() {
        chrome.panels().math_popover = math_popover_state("a+b", MathHost{atom()}, false, Rect{100, 200, 30, 18});
    }
    // Routes a key the way the chrome does, with the document as it stands. Edits come back in the
    // response and reach the document only when a test calls doc.apply.
    UiResponse press(const ChromeKey& k) {
        return handle_key(chrome, k, doc.document(), doc.selection(), doc.snapshot());
    }
    // Sends one key per byte, so it suits ASCII only; a multi-byte character would be split over
    // several keys.
    void type(const std::string& s) {
        for (char c : s)
            press(text(std::string(1, c)));
    }
    // Dereferences the optional, so a popover must be open when this is called.
    MathPopover& math() { return *chrome.panels().math_popover; }
    // The one edit a response sends, if any.
    static std::optional<EditCommand> edit_of(const UiResponse& r) {
        // Only EditThenOpenMath is looked for; an edit carried by any other action would read as
        // none.
        for (const UiAction& a : r.actions)
            if (auto* e = std::get_if<UiAction::EditThenOpenMath>(&a.value))
                return e->edit;
        return std::nullopt;
    }
    static std::optional<std::string> status_of(const UiResponse& r) {
        for (const UiAction& a : r.actions)
            if (auto* s = std::get_if<UiAction::ShowStatus>(&a.value))
                return s->text;
        return std::nullopt;
    }
};

TEST_F(Popovers, PlacementAboveWhenRoomierCentredOnABlockAndAtLeast240Wide) {
    // An inline formula near the bottom of a 700-point window: more room above.
    MathPopoverLayout l = math_popover_layout(false, Rect{300, 600, 40, 20}, 1000, 700);
    EXPECT_EQ(l.popover.height, 182);
    // Below the formula the popover would end at 600 + 20 + 8 + 182 = 810, past the window's 700.
    // Above, it starts at 410 and leaves the same gap of 8.
    EXPECT_EQ(l.popover.y, 600 - 182 - 8);
    EXPECT_EQ(l.popover.x, 296);
    EXPECT_EQ(l.popover.width, 324);
    // Below when it fits.
    l = math_popover_layout(false, Rect{300, 100, 40, 20}, 1000, 700);
    // The formula's bottom edge at 100 + 20, plus the gap of 8.
    EXPECT_EQ(l.popover.y, 128);
    // A block is centred on the formula.
    l = math_popover_layout(true, Rect{200, 100, 400, 60}, 1000, 700);
    EXPECT_EQ(l.popover.width, 476);
    EXPECT_EQ(l.popover.height, 230);
    // The formula's own centre is 200 + 400 / 2 = 400, so the popover starts at 162.
    EXPECT_EQ(l.popover.x + l.popover.width / 2, 400);
    // A window narrower than 264 points: 240 wide at x 10, and never a negative size.
    for (float w : {250.0f, 100.0f, 0.0f}) {
        l = math_popover_layout(true, Rect{50, 100, 100, 30}, w, 120);
        // The width stops shrinking at 240 even when the window is narrower still, so at 100 and 0
        // the popover runs past the right edge.
        EXPECT_EQ(l.popover.width, 240) << w;
        EXPECT_EQ(l.popover.x, 10) << w;
        // The popover fits neither above nor below in a window 120 tall; its top must still not
        // rise above 45.
        EXPECT_GE(l.popover.y, 45) << w;
    }
}

TEST_F(Popovers, DrawnPopoverPlacesItselfAndTheEditorAtTheLayout) {
    open_block();
    testing::Canvas c;
    const MathPopoverRects r = draw_math_popover(c.p, Rect{200, 100, 400, 60}, math(), true, 1000, 700);
    const MathPopoverLayout l = math_popover_layout(true, Rect{200, 100, 400, 60}, 1000, 700);
    EXPECT_EQ(r.popover, l.popover);
    // The editor is inset by 14 on both sides, hence 476 - 28 = 448 wide, and starts 36 below the
    // popover's top.
    EXPECT_EQ(r.editor, (Rect{l.popover.x + 14, l.popover.y + 36, 476 - 28, 72}));
    EXPECT_EQ(c.regions_of(HitKind::MathText).size(), 1u);
    EXPECT_EQ(c.regions_of(HitKind::MathApply).size(), 1u);
}

TEST_F(Popovers, PreviewShrinksAWideFormulaNotBelow40PercentAndNeverEnlarges) {
    // The arguments are the formula's width and height, then the width and height of the room for
    // it.
    EXPECT_FLOAT_EQ(math_preview_scale(100, 20, 300, 66), 1);    // small: not enlarged
    EXPECT_FLOAT_EQ(math_preview_scale(600, 20, 300, 66), 0.5);  // wide: fitted
    // Fitting exactly would need 300 / 3000 = 0.1, which the floor raises to 0.4.
    EXPECT_FLOAT_EQ(math_preview_scale(3000, 20, 300, 66), 0.4); // far too wide: the floor
    // Here the height decides: 66 / 132 = 0.5, although the width would fit unscaled.
    EXPECT_FLOAT_EQ(math_preview_scale(100, 132, 300, 66), 0.5); // tall
    // A formula without size gives no ratio to compute, and the answer is 1.
    EXPECT_FLOAT_EQ(math_preview_scale(0, 0, 300, 66), 1);

    // Drawn: the formula primitive carries the scale.
    auto drawn_scale = [&](const std::string& tex) {
        // Replaces whatever popover is open, then reads the scale off the first formula primitive
        // drawn. An answer of -1 means that no formula was drawn, which no expected scale can
        // match.
        chrome.panels().math_popover = math_popover_state(tex, MathHost{doc.block(MATH)}, false, std::nullopt);
        testing::Canvas c;
        draw_math_popover(c.p, Rect{100, 100, 100, 40}, math(), false, 1000, 700);
        for (const Prim& prim : c.overlay.prims())
            if (auto* f = std::get_if<Prim::Formula>(&prim.value))
                return f->em;
        return -1.0f;
    };
    EXPECT_FLOAT_EQ(drawn_scale("x"), 1);
    std::string wide;
    // The loop and the last x make 241 characters, wide enough for the scale to reach its floor.
    for (int i = 0; i < 120; ++i)
        wide += "x+";
    wide += "x";
    EXPECT_FLOAT_EQ(drawn_scale(wide), 0.4f);
}

TEST_F(Popovers, ErrorLinesOf74CharactersShowWholeAnd75AreCut) {
    const std::string e74(74, 'e'), e75(75, 'e');
    EXPECT_EQ(math_error_line(e74), e74);
    // The ellipsis takes a place of its own, so the cut line is again 74 characters long: 73
    // letters and the mark.
    EXPECT_EQ(math_error_line(e75), std::string(73, 'e') + "…");
    // The first line only, trimmed, box-drawing characters gone; counted in characters.
    EXPECT_EQ(math_error_line("  Unknown \\foo ─┘ \r\nat 3"), "Unknown \\foo");
    // Each é takes two bytes, so these 74 characters are 148 bytes; a limit counted in bytes would
    // cut them.
    const std::string accents = [] {
        std::string s;
        for (int i = 0; i < 74; ++i)
            s += "é";
        return s;
    }();
    EXPECT_EQ(math_error_line(accents), accents);
    EXPECT_EQ(math_error_line(""), "");
}

TEST_F(Popovers, TeXThatDoesNotLayOutShowsTheErrorAndStillCommits) {
    open_block();
    // The caret starts at the end of the opened text, so the area becomes x^2}\frac{, with
    // unbalanced braces.
    type("}\\frac{");
    // ASSERT stops the test here because the following steps make sense only with an error
    // present.
    ASSERT_TRUE(math().preview && math().preview->error);
    testing::Canvas c;
    draw_math_popover(c.p, Rect{100, 100, 300, 40}, math(), false, 1000, 700);
    bool warned = false;
    for (const Prim::Text* t : c.texts())
        warned |= t->color == c.p.colors.danger;
    EXPECT_TRUE(warned) << "the footer warns";
    // The flags after the key name are Shift and then Ctrl, so this is Ctrl+Return.
    const UiResponse r = press(key(KeyName::Enter, false, true));
    ASSERT_TRUE(edit_of(r));
    doc.apply(r);
    // The TeX is stored exactly as typed; failing to lay out blocks neither the commit nor the
    // text.
    EXPECT_EQ(doc.document().blocks()[MATH].kind, (BlockKind{BlockKind::MathBlock{"x^2}\\frac{"}}));
}

TEST_F(Popovers, EscapeAfterEditingLeavesTheDocumentAlone) {
    const std::string before = doc.markdown();
    open_block();
    type("+1");
    EXPECT_EQ(math().preview_text, "x^2+1") << "the preview follows every change";
    const UiResponse r = press(key(KeyName::Escape));
    // The key counts as handled although it yields no action, so closing the popover is its whole
    // effect.
    EXPECT_TRUE(r.taken);
    EXPECT_TRUE(r.actions.empty());
    EXPECT_FALSE(chrome.panels().math_popover);
    EXPECT_EQ(doc.markdown(), before);
}

TEST_F(Popovers, ReturnBreaksTheLineInABlockAndCommitsInline) {
    open_block();
    EXPECT_TRUE(press(key(KeyName::Enter)).actions.empty());
    ASSERT_TRUE(chrome.panels().math_popover);
    // In a block Return is typed into the area at the caret, so the popover must still be open
    // with the line feed added.
    EXPECT_EQ(math().area.text(), "x^2\n");
    // Ctrl+Return commits the block.
    UiResponse r = press(key(KeyName::Enter, false, true));
    EXPECT_FALSE(chrome.panels().math_popover);
    ASSERT_TRUE(edit_of(r));
    // A block target gives SetMathBlockTex. This response is not applied, so the document keeps
    // x^2 for the rest of the test.
    EXPECT_TRUE(std::holds_alternative<EditCommand::SetMathBlockTex>(edit_of(r)->value));

    open_inline();
    type("+c");
    r = press(key(KeyName::Enter));
    EXPECT_FALSE(chrome.panels().math_popover) << "Return is the inline commit key";
    ASSERT_TRUE(edit_of(r));
    doc.apply(r);
    // Equal positions mean the new formula stands in the old sentence. Two failed searches would
    // be equal as well, which is why the next line checks that the formula is there at all.
    EXPECT_EQ(doc.markdown().find("See $a+b+c$ here."), doc.markdown().find("See $"));
    EXPECT_NE(doc.markdown().find("$a+b+c$"), std::string::npos) << doc.markdown();

    // Shift+Return stays in the editor; Ctrl+Return commits inline too.
    open_inline();
    // The document now holds a+b+c while open_inline opens with a+b, which would count as stale.
    // Both the opened TeX and the area are therefore replaced, with the caret at the end, 5.
    chrome.panels().math_popover->opened_tex = "a+b+c";
    chrome.panels().math_popover->area = TextArea("a+b+c", 5);
    press(key(KeyName::Enter, true));
    EXPECT_EQ(math().area.text(), "a+b+c\n");
    r = press(key(KeyName::Enter, false, true));
    // The added line feed alone makes the area differ from opened_tex, which is enough for an
    // edit.
    EXPECT_TRUE(edit_of(r));
}

TEST_F(Popovers, UnchangedTeXSendsNothing) {
    for (bool block : {true, false}) {
        block ? open_block() : open_inline();
        // Typing z and deleting it brings the text back, so what counts is the comparison with the
        // opened text and not whether a key was pressed.
        type("z");
        press(key(KeyName::Backspace));
        const UiResponse r = press(key(KeyName::Enter, false, true));
        EXPECT_TRUE(r.taken);
        EXPECT_TRUE(r.actions.empty()) << block;
        EXPECT_FALSE(chrome.panels().math_popover);
    }
}

TEST_F(Popovers, StaleTargetsDropTheEditWithAStatus) {
    struct Case {
        const char* name;
        bool block;
        const char* changed_document;  // what the document reads when the commit comes
    };
    // The block cases lose the display-math block or change its kind. The inline cases lose the
    // formula at offset 4, find other TeX there, or find it moved: in "Seeing $a+b$" it sits at 7.
    const Case cases[] = {
        {"document reloaded: the block is a paragraph now", true, "Other text.\n\nSee $a+b$ here.\n"},
        {"block deleted", true, "See $a+b$ here.\n"},
        {"block changed kind", true, "```\nx^2\n```\n\nSee $a+b$ here.\n"},
        {"atom edited away", false, "$$\nx^2\n$$\n\nSee here.\n"},
        {"atom holds other TeX", false, "$$\nx^2\n$$\n\nSee $q$ here.\n"},
        {"text before the atom moved it", false, "$$\nx^2\n$$\n\nSeeing $a+b$ here.\n"},
    };
    for (const Case& c : cases) {
        c.block ? open_block() : open_inline();
        type("+9");
        // The popover's target was taken from doc but is looked up in this second document, as if
        // the text had been replaced while the popover was open.
        const PanelEngine changed{c.changed_document};
        const std::string before = changed.markdown();
        const UiResponse r = commit_math_popover(chrome, changed.document());
        EXPECT_FALSE(edit_of(r)) << c.name;
        EXPECT_EQ(status_of(r), std::string(STALE_MATH_STATUS)) << c.name;
        // A dropped edit still closes the popover; the status is what tells the user that the
        // change did not go in.
        EXPECT_FALSE(chrome.panels().math_popover) << c.name;
        EXPECT_EQ(changed.markdown(), before) << c.name;
    }
    // The same target, still there: the edit goes out.
    open_inline();
    type("+9");
    // The cases above worked on documents of their own, so doc still holds a+b at the target and
    // the edit is accepted.
    EXPECT_TRUE(edit_of(commit_math_popover(chrome, doc.document())));
}

TEST_F(Popovers, TypedTextPressesAndCutsFollowIntoTheAreaAndThePreview) {
    open_block();
    // Inserts the whole string in one call, unlike type, and the preview must follow this path
    // too.
    insert_field_text(chrome, "+y", doc.document(), doc.selection());
    EXPECT_EQ(math().area.text(), "x^2+y");
    EXPECT_EQ(math().preview_text, "x^2+y");
    // A double click in the drawn text selects the word there.
    testing::Canvas c;
    // Presses and drags turn a point into a text position using the drawn editor rectangle, so it
    // is stored before either is simulated.
    chrome.widgets.math_text = draw_math_popover(c.p, Rect{100, 100, 300, 40}, math(), false, 1000, 700).editor;
    // The measured labels move from the canvas to the chrome, so the press below works with the
    // text that was drawn. The canvas's cache must not be relied on after this.
    chrome.label_cache = std::move(c.cache);
    press_popover_text(chrome, HitKind::MathText, false, 1, chrome.widgets.math_text->x + 10, chrome.widgets.math_text->y + 12);
    EXPECT_EQ(math().area.caret(), 0u);
    EXPECT_EQ(chrome.panels().text_drag, TextDrag::MathText);
    // 400 points to the right is far beyond the short line, so the selection's end stops at 5, the
    // length of x^2+y.
    EXPECT_TRUE(drag_popover_text(chrome, chrome.widgets.math_text->x + 400, chrome.widgets.math_text->y + 12));
    EXPECT_EQ(math().area.selection().end, 5u) << "the drag extends to the line's end";
    // Cutting the selection changes the text, and the preview follows.
    const FieldCut cut = cut_field_selection(chrome, doc.document(), doc.selection());
    EXPECT_EQ(cut.text, "x^2+y");
    EXPECT_EQ(math().area.text(), "");
    EXPECT_EQ(math().preview_text, "") << "the preview refreshed after the cut";
    // Undo in the popover restores the text and the preview.
    field_undo_redo(chrome, false, doc.document(), doc.selection());
    EXPECT_EQ(math().area.text(), "x^2+y");
    EXPECT_EQ(math().preview_text, "x^2+y");
}

TEST_F(Popovers, SourceSheetSizeTitlesAndStatuses) {
    // Margins of 16 at the sides and 20 above and below leave 500 - 32 = 468 by 300 - 40 = 260.
    EXPECT_EQ(source_sheet_rect(500, 300), (Rect{16, 20, 468, 260}));
    // At full size the sheet is centred across, (2000 - 620) / 2 = 690, but sits higher than the
    // vertical middle, which would be 280.
    EXPECT_EQ(source_sheet_rect(2000, 1000), (Rect{690, 235, 620, 440}));
    // The minimum width stays centred on the window even when it does not fit: (0 - 200) / 2 =
    // -100. The top keeps its margin of 20.
    EXPECT_EQ(source_sheet_rect(0, 0), (Rect{-100, 20, 200, 180})) << "never smaller than 200 × 180";

    const BlockId b = doc.block(CHART);
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::FencedEmbed, "chart", b)), "Edit chart source");
    // A label of spaces alone counts as no label, the same as nullopt in the next case.
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::FencedEmbed, "  ", b)), "Edit fenced source");
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::FencedEmbed, std::nullopt, b)),
              "Edit fenced source");
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::FencedEmbed, "mermaid graph", b)),
              "Edit mermaid source");
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::FootnoteContainer, "Markdown", b)),
              "Edit Markdown source");
    EXPECT_EQ(source_popover_title(source_popover_state("", SourceKind::Image, std::nullopt, b)),
              "Edit Image Alt / Source");

    auto status = [&](const char* body, const char* info = "chart") {
        return source_status(source_popover_state(body, SourceKind::FencedEmbed, info, b));
    };
    // The status is optional, and the lines below dereference it, so its presence is asserted
    // first.
    ASSERT_TRUE(status("A: 1\n"));
    // One entry takes the singular, and a body without a type line is reported as bar.
    EXPECT_EQ(status("A: 1\n")->text, "1 data point · bar");
    EXPECT_TRUE(status("A: 1\n")->good);
    EXPECT_EQ(status("type: line\nA: 1\nB: 2\n")->text, "2 data points · line");
    EXPECT_EQ(status("nothing here")->text, "Shows raw source until valid");
    EXPECT_FALSE(status("nothing here")->good);
    EXPECT_FALSE(status("A: 1", "mermaid")) << "no chip for other embeds";
    EXPECT_FALSE(source_status(source_popover_state("[^a]: x", SourceKind::FootnoteContainer, "Markdown", b)));
}

TEST_F(Popovers, ImageTextsMustBeExactlyOneImage) {
    const BlockId b = doc.block(IMAGE);
    // Opens the sheet with the cat image and then swaps only the area, so initial_text stays as it
    // was and the new text is judged as a change.
    auto with = [&](const char* text) {
        SourcePopover s = source_popover_state("![cat](cat.png \"Cat\")", SourceKind::Image, std::nullopt, b);
        s.area = TextArea(text, 0);
        return s;
    };
    const SourcePopover untouched = source_popover_state("![cat](cat.png \"Cat\")", SourceKind::Image, std::nullopt, b);
    EXPECT_TRUE(std::holds_alternative<SourceUnchanged>(source_popover_edit(untouched)));
    EXPECT_TRUE(std::holds_alternative<SourceInvalid>(source_popover_edit(with("![a](a.png) ![b](b.png)"))));
    // An emptied sheet is invalid rather than a request to delete the image.
    EXPECT_TRUE(std::holds_alternative<SourceInvalid>(source_popover_edit(with(""))));
    EXPECT_TRUE(std::holds_alternative<SourceInvalid>(source_popover_edit(with("just words"))));
    EXPECT_EQ(source_status(with(""))->text, "Enter one Markdown image");
    EXPECT_EQ(source_status(with("![dog](dog.png)"))->text, "![alt](path \"title\")");
    const SourceEdit e = source_popover_edit(with("![dog](dog.png \"Dog\")"));
    ASSERT_TRUE(std::holds_alternative<EditCommand>(e));
    const auto* set = std::get_if<EditCommand::SetImage>(&std::get<EditCommand>(e).value);
    // get_if gives null when the edit is of another kind, so this has to hold before the fields
    // are read.
    ASSERT_TRUE(set);
    EXPECT_EQ(set->src, "dog.png");
    EXPECT_EQ(set->alt, "dog");
    EXPECT_EQ(set->title, "Dog");
    // The edit names the block the sheet was opened on, not one from the parsed replacement text.
    EXPECT_EQ(set->block, b);
}

TEST_F(Popovers, ApplyingTheSheetThroughItsKeys) {
    // An invalid image keeps the sheet open and sends nothing.
    chrome.panels().source_popover =
        source_popover_state("![cat](cat.png \"Cat\")", SourceKind::Image, std::nullopt, doc.block(IMAGE));
    // The opened text has 21 characters, so 30 presses empty the area and the remaining ones fall
    // on an empty area.
    for (int i = 0; i < 30; ++i)
        press(key(KeyName::Backspace));
    UiResponse r = press(key(KeyName::Enter, false, true));
    EXPECT_TRUE(r.actions.empty());
    ASSERT_TRUE(chrome.panels().source_popover);
    // Return goes to the editor; Ctrl+Return applies.
    press(key(KeyName::Enter));
    EXPECT_EQ(chrome.panels().source_popover->area.text(), "\n");
    // The text goes in after the line feed from Return, so the image follows an empty line; this
    // still parses as exactly one image.
    insert_field_text(chrome, "![dog](dog.png)", doc.document(), doc.selection());
    r = press(key(KeyName::Enter, false, true));
    EXPECT_FALSE(chrome.panels().source_popover);
    doc.apply(r);
    EXPECT_NE(doc.markdown().find("![dog](dog.png)"), std::string::npos) << doc.markdown();

    // A chart body that does not parse is applied as raw source.
    chrome.panels().source_popover = source_popover_state("A: 1\n", SourceKind::FencedEmbed, "chart", doc.block(CHART));
    // Removes the final line feed, so the question mark joins the data line as A: 1? instead of
    // starting a new one.
    press(key(KeyName::Backspace));
    type("?");
    doc.apply(press(key(KeyName::Enter, false, true)));
    EXPECT_NE(doc.markdown().find("```chart\nA: 1?\n```"), std::string::npos) << doc.markdown();

    // Untouched: Ctrl+Return closes and sends nothing.
    const std::string before = doc.markdown();
    // The opened text matches the area, so applying is a plain close, even though the chart body
    // does not parse.
    chrome.panels().source_popover = source_popover_state("A: 1?", SourceKind::FencedEmbed, "chart", doc.block(CHART));
    r = press(key(KeyName::Enter, false, true));
    EXPECT_TRUE(r.actions.empty());
    EXPECT_FALSE(chrome.panels().source_popover);
    EXPECT_EQ(doc.markdown(), before);

    // A block that went away or changed kind meanwhile: no edit, a status.
    chrome.panels().source_popover = source_popover_state("A: 1", SourceKind::FencedEmbed, "chart", doc.block(CHART));
    type("0");
    // This document has four blocks like doc, but all are paragraphs, so no fenced block is left
    // to take the edit.
    const PanelEngine reloaded{"Just a paragraph.\n\nAnother.\n\nThird.\n\nFourth.\n"};
    r = apply_source_sheet(chrome, reloaded.document());
    EXPECT_FALSE(edit_of(r));
    EXPECT_EQ(status_of(r), std::string(STALE_SOURCE_STATUS));
}

TEST_F(Popovers, InitialTextsArriveWithLineFeedsOnly) {
    // The area and the stored opening text must be converted alike. If only one were, a document
    // with carriage returns would look edited the moment its sheet opened.
    for (const char* raw : {"a\rb", "a\r\nb"}) {
        const SourcePopover s = source_popover_state(raw, SourceKind::FencedEmbed, "chart", doc.block(CHART));
        EXPECT_EQ(s.area.text(), "a\nb");
        EXPECT_EQ(s.initial_text, "a\nb");
        EXPECT_TRUE(std::holds_alternative<SourceUnchanged>(source_popover_edit(s)));
        const MathPopover m = math_popover_state(raw, MathHost{doc.block(MATH)}, false, std::nullopt);
        EXPECT_EQ(m.area.text(), "a\nb");
        EXPECT_EQ(m.opened_tex, "a\nb");
    }
}

TEST_F(Popovers, SheetPressesOutsideFallOnTheScrim) {
    chrome.panels().source_popover = source_popover_state("A: 1", SourceKind::FencedEmbed, "chart", doc.block(CHART));
    testing::Canvas c;
    chrome.widgets.source_text = draw_source_popover(c.p, *chrome.panels().source_popover, false, 500, 300);
    // press_at finds its target in the chrome's regions, so those drawn on the canvas are copied
    // over first.
    chrome.hit_regions = c.regions;
    // In a 500 by 300 window the sheet starts at 16, 20, so the point 2, 2 falls outside it.
    UiResponse r = press_at(chrome, false, 1, doc.document(), doc.selection(), doc.snapshot(), 2, 2);
    EXPECT_TRUE(r.taken);
    EXPECT_TRUE(chrome.panels().source_popover) << "the scrim is inert";
    const auto cancel = c.regions_of(HitKind::SourceCancel);
    // Exactly one region is required before its rectangle is used to aim the press.
    ASSERT_EQ(cancel.size(), 1u);
    press_at(chrome, false, 1, doc.document(), doc.selection(), doc.snapshot(), cancel[0].rect.x + 2,
             cancel[0].rect.y + 2);
    EXPECT_FALSE(chrome.panels().source_popover);
}

// The chrome's own overlay build draws the popovers, the dialog and the notice in their slots.
TEST_F(Popovers, TheOverlayBuildDrawsThePanelsInItsSlots) {
    EditorView view = morv::testing::view_of(doc.document());
    auto build = [&] {
        // Moves the virtual clock on by a second, so every build runs at a later time than the one
        // before.
        clock.advance(std::chrono::seconds(1));
        chrome.update(view, doc.engine, doc.snapshot(), ChromeFrameInputs{clock.now(), 900, 700, 0, false, true});
    };
    auto has = [&](HitKind kind) {
        return std::any_of(chrome.hit_regions.begin(), chrome.hit_regions.end(),
                           [&](const HitRegion& r) { return r.target.kind == kind; });
    };
    open_block();
    build();
    EXPECT_TRUE(has(HitKind::MathApply));
    ASSERT_TRUE(chrome.widgets.math_box && chrome.widgets.math_text);
    EXPECT_GE(chrome.widgets.math_box->width, MATH_POPOVER_MIN_WIDTH);
    // A press on the drawn chip commits; typing first makes it an edit.
    type("+1");
    // Drawn again after typing, so the chip pressed below belongs to the current state of the
    // popover.
    build();
    const auto chip = std::find_if(chrome.hit_regions.begin(), chrome.hit_regions.end(),
                                   [](const HitRegion& r) { return r.target.kind == HitKind::MathApply; });
    ASSERT_NE(chip, chrome.hit_regions.end());
    // chip points into chrome.hit_regions, so it is used before another build can replace the
    // regions.
    const UiResponse r = press_at(chrome, false, 1, doc.document(), doc.selection(), doc.snapshot(),
                                  chip->rect.x + 2, chip->rect.y + 2);
    ASSERT_TRUE(edit_of(r));
    EXPECT_FALSE(chrome.panels().math_popover);

    chrome.set_export_progress(false, ExportProgress{"Exporting PDF…", std::nullopt, 0, true, ExportKind::Pdf});
    build();
    EXPECT_TRUE(has(HitKind::ExportCancel));
    // Differs from the progress above in its text and in the fourth field, now false; with that
    // the notice must no longer offer a cancel region.
    chrome.set_export_progress(false, ExportProgress{"Exported", std::nullopt, 0, false, ExportKind::Pdf});
    build();
    EXPECT_FALSE(has(HitKind::ExportCancel));

    chrome.export_dialog = ExportDialog{"notes.md · 3 words", std::nullopt, {}, ExportKind::Pdf, std::nullopt};
    chrome.bump();
    build();
    // The point lies near the lower left corner of the 900 by 700 window, away from the dialog's
    // controls, so the backdrop has to be what answers.
    const auto top = hit_test(chrome.hit_regions, 3, 690);
    ASSERT_TRUE(top);
    EXPECT_EQ(top->kind, HitKind::ExportControl) << "the scrim lies over everything below";
    EXPECT_EQ(top->a, export_control::BACKDROP);
}

TEST_F(Popovers, SelectAllReachesThePopoverArea) {
    open_block();
    const auto r = field_command(chrome, Command(CommandKind::SelectAll), doc.document(), doc.selection());
    // The command's answer is optional: it must be present and taken before the selection is worth
    // checking.
    ASSERT_TRUE(r && r->taken);
    // The selection covers the popover's own text, so an open popover receives the command ahead
    // of the document.
    EXPECT_EQ(math().area.selected_text(), "x^2");
}

}  // namespace
}  // namespace morv::ui
