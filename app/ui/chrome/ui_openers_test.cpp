// The export dialogs' openers and controls, built-in theme selection, the link field's apply with
// its normalisation, the two small text operations and the empty paragraph's "+" button, over
// the chrome and real engines.
#include <gtest/gtest.h>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/link_apply.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/panels/popover_openers.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "app/ui/widgets/placeholder.hpp"
#include "app/ui/widgets/text_pieces.hpp"
#include "core/engine/engine.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv::ui {
namespace {

using namespace export_control;

struct Openers : ::testing::Test {
    VirtualClock clock;
    EditorEngine engine{morv::testing::paragraphs(1, "one")};
    EditorView view = morv::testing::view_of(engine.document());
    Chrome chrome{true, clock};

    // Paper 1, theme 1 and page numbers 0: the last two differ, so an export that swapped them
    // would not compare equal.
    ExportOptions options() const { return {1.25f, FontChoice::Georgia, 1, 1, 0}; }
    // Returns the options of the first export of the wanted kind. An export of the other kind
    // counts as none, so a PDF dialog that produced a Word export would fail the comparison.
    std::optional<ExportOptions> exported(const UiResponse& r, bool pdf) const {
        for (const UiAction& a : r.actions) {
            if (pdf)
                if (auto* e = std::get_if<UiAction::ExportPdf>(&a.value))
                    return e->options;
            if (!pdf)
                if (auto* e = std::get_if<UiAction::ExportDocx>(&a.value))
                    return e->options;
        }
        return std::nullopt;
    }
};

TEST_F(Openers, TheSubtitleCountsWordsAndTheDialogClosesTheTransientsAndTheFindBar) {
    // Only a count of exactly 1 takes the singular; 0 is plural like 2.
    EXPECT_EQ(export_dialog_subtitle("a.md", 1), "a.md · 1 word");
    EXPECT_EQ(export_dialog_subtitle("a.md", 0), "a.md · 0 words");
    EXPECT_EQ(export_dialog_subtitle("Untitled", 2), "Untitled · 2 words");
    open_link_field(chrome, snapshot::editor(engine));
    (void)open_find_bar(chrome, engine.document(), engine.selection());
    // Read once the link field and the find bar have been opened, so the growth below comes from
    // the dialog's opener.
    const auto before = chrome.revision();
    open_pdf_export_dialog(chrome, "a.md", 1, options(), std::string("note"));
    ASSERT_TRUE(chrome.export_dialog);
    EXPECT_GT(chrome.revision(), before);
    EXPECT_FALSE(chrome.panels().link_field);
    EXPECT_FALSE(chrome.panels().find_bar);
    EXPECT_EQ(chrome.export_dialog->note, std::optional<std::string>("note"));
    EXPECT_EQ(chrome.export_dialog->options, options());
    EXPECT_EQ(chrome.export_dialog->kind, ExportKind::Pdf);
}

TEST_F(Openers, ThePdfExportCarriesEveryByteAndTheWordOneNoTheme) {
    open_pdf_export_dialog(chrome, "a.md", 3, options(), std::nullopt);
    // The options leave as they came in, and the same press closes the dialog.
    EXPECT_EQ(exported(export_dialog_control(chrome, EXPORT, 0), true), options());
    EXPECT_FALSE(chrome.export_dialog);

    // The Word caller passes its page-numbers switch in the theme byte.
    open_docx_export_dialog(chrome, "a.md", 3, {1.0f, FontChoice::Inter, 0, 1, 0});
    ASSERT_TRUE(chrome.export_dialog);
    // The 1 was passed fourth, in the theme's place; the opener moves it to the page numbers and
    // leaves the theme at 0.
    EXPECT_EQ(chrome.export_dialog->options.page_numbers, 1);
    EXPECT_EQ(chrome.export_dialog->options.theme, 0);
    EXPECT_FALSE(chrome.export_dialog->note);
    // Its theme controls are inert.
    export_dialog_control(chrome, THEME_DROPDOWN, 0);
    EXPECT_FALSE(chrome.export_dialog->dropdown);
    export_dialog_control(chrome, THEME_CHOICE, 1);
    EXPECT_EQ(chrome.export_dialog->options.theme, 0);
    // The false looks for a Word export, so a PDF action here would come back as nothing and stop
    // the test at the next line.
    const auto word = exported(export_dialog_control(chrome, EXPORT, 0), false);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->theme, 0);
    EXPECT_EQ(word->page_numbers, 1);
    EXPECT_EQ(word->font, FontChoice::Inter);
}

TEST_F(Openers, ControlsEditTheOptionsAndABackdropPressFirstClosesAnOpenMenu) {
    open_pdf_export_dialog(chrome, "a.md", 3, {1.0f, FontChoice::Inter, 0, 0, 1}, std::nullopt);
    // This refers into the optional, so it may be read only while the dialog stays open; the
    // ASSERT inside the loop ends the test before a read after closing.
    ExportDialog& d = *chrome.export_dialog;
    struct Case {
        std::uint8_t control, value;
        // 0 is the paper menu, 1 the theme menu, and absent means that no menu is open.
        std::optional<std::uint8_t> dropdown;
        std::uint8_t paper, theme, page_numbers;
    };
    // The rows share one dialog and each starts from the state the row above left, so their order
    // matters: the paper set to 1 by the first PAPER_CHOICE is still expected in the last row. A
    // choice also closes the open menu.
    const Case cases[] = {
        {PAPER_DROPDOWN, 0, 0, 0, 0, 1},   // opens the paper menu
        {PAPER_DROPDOWN, 0, {}, 0, 0, 1},  // the same press closes it
        {THEME_DROPDOWN, 0, 1, 0, 0, 1},
        {PAPER_DROPDOWN, 0, 0, 0, 0, 1},  // another menu replaces it
        {PAPER_CHOICE, 1, {}, 1, 0, 1},
        {PAPER_CHOICE, 7, {}, 1, 0, 1},  // a value the dialog does not offer
        {THEME_CHOICE, 1, {}, 1, 1, 1},
        {THEME_CHOICE, 200, {}, 1, 1, 1},
        {PAGE_NUMBERS, 0, {}, 1, 1, 0},
        {99, 1, {}, 1, 1, 0},  // an unknown control
    };
    for (const Case& c : cases) {
        const UiResponse r = export_dialog_control(chrome, c.control, c.value);
        // A refused value and an unknown control are taken as well: the open dialog swallows the
        // press, changes no option and hands out no action.
        EXPECT_TRUE(r.taken);
        EXPECT_TRUE(r.actions.empty());
        ASSERT_TRUE(chrome.export_dialog) << int(c.control);
        EXPECT_EQ(d.dropdown, c.dropdown) << int(c.control);
        EXPECT_EQ(d.options.paper, c.paper) << int(c.control);
        EXPECT_EQ(d.options.theme, c.theme) << int(c.control);
        EXPECT_EQ(d.options.page_numbers, c.page_numbers) << int(c.control);
    }
    // Opens a menu again, since the rows above ended with none and the first backdrop press needs
    // one to close.
    export_dialog_control(chrome, THEME_DROPDOWN, 0);
    export_dialog_control(chrome, BACKDROP, 0);
    ASSERT_TRUE(chrome.export_dialog) << "the first backdrop press only closes the menu";
    EXPECT_FALSE(chrome.export_dialog->dropdown);
    export_dialog_control(chrome, BACKDROP, 0);
    EXPECT_FALSE(chrome.export_dialog);
    EXPECT_FALSE(export_dialog_control(chrome, EXPORT, 0).taken) << "no dialog, nothing";
}

TEST_F(Openers, ReturnExportsAndEscapeCloses) {
    open_pdf_export_dialog(chrome, "a.md", 3, options(), std::nullopt);
    const EditorSnapshot snap = snapshot::editor(engine);
    ChromeKey enter;
    enter.name = KeyName::Enter;
    // Return takes the same way out as the EXPORT control and carries the same options.
    EXPECT_EQ(exported(handle_key(chrome, enter, engine.document(), engine.selection(), snap), true), options());
    // Opened anew so that Escape has a dialog to close.
    open_pdf_export_dialog(chrome, "a.md", 3, options(), std::nullopt);
    ChromeKey escape;
    escape.name = KeyName::Escape;
    // No action at all means that leaving by Escape exports nothing.
    EXPECT_TRUE(handle_key(chrome, escape, engine.document(), engine.selection(), snap).actions.empty());
    EXPECT_FALSE(chrome.export_dialog);
}

TEST_F(Openers, SystemFollowsTheAppearanceAndKeepsThePaletteRevisionWhenNothingChanged) {
    chrome.apply_system_appearance(view, true);
    view.set_theme(Theme::QuietDark);
    // Taken after the theme was set by hand, so any later growth comes from select_theme.
    const auto paint = view.paint_revision();
    // Choice 0 follows the system, which was just declared dark and resolves to QuietDark. The
    // view shows that theme already, so the call reports no change and leaves the paint revision
    // alone.
    EXPECT_FALSE(select_theme(chrome, view, 0));
    EXPECT_EQ(view.theme(), Theme::QuietDark);
    EXPECT_EQ(view.paint_revision(), paint);
    EXPECT_EQ(chrome.theme_choice(), 0);
    EXPECT_TRUE(select_theme(chrome, view, 2));
    EXPECT_EQ(view.theme(), Theme::WarmSepia);
    EXPECT_GT(view.paint_revision(), paint);
    // A custom palette goes with the built-in choice.
    view.set_custom_palette(base_palette(Theme::PaperLight));
    // Theme 2 is already showing, yet the answer is true because dropping the custom palette is a
    // change in itself.
    EXPECT_TRUE(select_theme(chrome, view, 2));
    EXPECT_FALSE(view.custom_palette());
    // A choice outside the list is refused before it can touch the theme.
    EXPECT_FALSE(select_theme(chrome, view, 9)) << "no such choice";
    EXPECT_EQ(view.theme(), Theme::WarmSepia);
}

TEST(LinkTargets, TypedTextsBecomeTargets) {
    // Text starting with a slash, "./", "#" or "?" stays as typed, and so does text with a
    // well-formed scheme, which may contain "+", "." and "-". A space cannot be part of a scheme
    // and an empty one does not count, so "x y:z" and ":x" get https. What is left becomes mailto
    // if it has an "@" and no slash: "a@b" is mail, "a@b/c" a web address.
    const std::pair<const char*, const char*> cases[] = {
        {"example.com", "https://example.com"},
        {"a@b", "mailto:a@b"},
        {"a@b/c", "https://a@b/c"},
        {"x y:z", "https://x y:z"},
        {"x y:z@w", "mailto:x y:z@w"},
        {"ftp://host/file", "ftp://host/file"},
        {"my+app.v-2:thing", "my+app.v-2:thing"},
        {"/docs/a.md", "/docs/a.md"},
        {"./a.md", "./a.md"},
        {"#top", "#top"},
        {"?q=1", "?q=1"},
        {":x", "https://:x"},
    };
    for (auto [typed, target] : cases)
        EXPECT_EQ(normalize_link_target(typed), target) << typed;
}

struct LinkApply : Openers {
    // Runs one full round of opening, typing and applying. The edit travels inside an
    // EditThenOpenMath action even though no math is involved; nothing comes back when the field
    // refused the text.
    std::optional<EditCommand> apply(const std::string& typed) {
        open_link_field(chrome, snapshot::editor(engine));
        chrome.panels().link_field->field.set_text(typed);
        const UiResponse r = apply_link_field(chrome);
        EXPECT_TRUE(r.taken);
        for (const UiAction& a : r.actions)
            if (auto* e = std::get_if<UiAction::EditThenOpenMath>(&a.value))
                return e->edit;
        return std::nullopt;
    }
    // Folds the outcomes into one value: an absent string is a SetLink without a target, which
    // removes the link. The two bracketed texts keep a missing or different edit from passing as a
    // removal.
    static std::optional<std::string> link_of(const std::optional<EditCommand>& edit) {
        if (!edit)
            return std::string("(no edit)");
        const auto* set = std::get_if<EditCommand::SetLink>(&edit->value);
        return set ? set->target : std::string("(other edit)");
    }
};

TEST_F(LinkApply, ANormalisedTargetSetsTheLinkAndABlankFieldRemovesIt) {
    // The blanks around the typed text are trimmed before the scheme is added.
    EXPECT_EQ(link_of(apply("  example.com ")), std::optional<std::string>("https://example.com"));
    EXPECT_FALSE(chrome.panels().link_field);
    // Spaces and a tab trim down to nothing, and an empty text asks for removal instead of a link
    // to nowhere.
    EXPECT_EQ(link_of(apply("  \t")), std::nullopt);
    EXPECT_FALSE(chrome.panels().link_field);
}

TEST_F(LinkApply, ARefusedSchemeKeepsTheFieldOpenAndMarkedUntilItIsEdited) {
    // The second entry shows that the scheme is compared without regard to case. From the second
    // round on, apply opens the field while the refused one is still there.
    for (const char* refused : {"javascript:alert(1)", "JavaScript:x", "data:text/html,x"}) {
        EXPECT_EQ(apply(refused), std::nullopt) << refused;
        ASSERT_TRUE(chrome.panels().link_field);
        EXPECT_TRUE(chrome.panels().link_field->invalid);
    }
    const EditorSnapshot snap = snapshot::editor(engine);
    (void)insert_field_text(chrome, "x", engine.document(), engine.selection());
    ASSERT_TRUE(chrome.panels().link_field);
    EXPECT_FALSE(chrome.panels().link_field->invalid) << "typing clears the mark";
    (void)snap;
}

TEST_F(LinkApply, ReturnInTheFieldApplies) {
    open_link_field(chrome, snapshot::editor(engine));
    chrome.panels().link_field->field.set_text("example.org");
    ChromeKey enter;
    enter.name = KeyName::Enter;
    const UiResponse r = handle_key(chrome, enter, engine.document(), engine.selection(), snapshot::editor(engine));
    // Exactly one action comes out, so Return reaches the field and is not also handled as a key
    // for the document.
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_FALSE(chrome.panels().link_field);
}

TEST(TextPieces, TakeCharsCountsScalarValuesAndStripBoxDrawingDropsTheBlock) {
    // The é takes two bytes in UTF-8, so the result is three bytes long; cutting at byte 2 would
    // split the letter.
    EXPECT_EQ(take_chars("héllo", 2), "hé");
    EXPECT_EQ(take_chars("ab", 5), "ab");
    // This letter lies outside the basic plane and takes four bytes, but still counts as one.
    EXPECT_EQ(take_chars("𝑥y", 1), "𝑥");
    EXPECT_EQ(take_chars("", 3), "");
    // The block runs from U+2500 to U+257F, and the first and last characters here are exactly
    // those two ends.
    EXPECT_EQ(strip_box_drawing("─┐x│y╿"), "xy");
    EXPECT_EQ(strip_box_drawing("a\u2580b"), "a\u2580b") << "just past the block";
}

TEST(EmptyParagraphButton, ItStaysRightOfTheEdgeAndBelowTheTopBar) {
    // The button sits 37 left of the paragraph and is centred on its line: 137 − 37 = 100 and 200
    // + 19/2 − 25/2 = 197. Here the same sums give −17 and 7, so the lower limits 3 and 43 apply.
    EXPECT_EQ(empty_paragraph_button_rect({20, 10, 0, 19}), (Rect{3, 43, 25, 25}));
    EXPECT_EQ(empty_paragraph_button_rect({137, 200, 2, 19}), (Rect{100, 197, 25, 25}));
    morv::ui::testing::Canvas canvas;
    // With true the START_WRITING_TEXT label is drawn in the muted colour; with false no text is
    // drawn.
    empty_paragraph_button(canvas.p, {137, 200, 2, 19}, true);
    const auto regions = canvas.regions_of(HitKind::OpenBlockFilter);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect, (Rect{100, 197, 25, 25}));
    const auto texts = canvas.texts();
    ASSERT_EQ(texts.size(), 1u);
    EXPECT_EQ(texts[0]->label->text_len, START_WRITING_TEXT.size());
    EXPECT_EQ(texts[0]->color, canvas.p.colors.muted);
    // The canvas collects what is drawn, so without this the label of the first call would still
    // be found below.
    canvas.clear();
    empty_paragraph_button(canvas.p, {137, 200, 2, 19}, false);
    EXPECT_TRUE(canvas.texts().empty());
}

TEST_F(Openers, TheOverlayDrawsTheButtonInAnEmptyParagraph) {
    EditorEngine empty{morv::testing::paragraphs(1, "")};
    EditorView v = morv::testing::view_of(empty.document());
    // The view needs its size and a settled layout before update can place anything beside the
    // paragraph.
    v.set_geometry(empty.document(), Rect{0, 0, 900, 700}, 1);
    v.settle(empty.document());
    clock.advance(std::chrono::seconds(1));
    chrome.update(v, empty, snapshot::editor(empty), {clock.now(), 900, 700, 0, false, false});
    bool found = false;
    // Regions of other kinds are expected too; one that opens the block filter is enough.
    for (const HitRegion& r : chrome.hit_regions)
        found = found || r.target.kind == HitKind::OpenBlockFilter;
    EXPECT_TRUE(found);
    EXPECT_TRUE(chrome.label_cache.find(START_WRITING_TEXT, {13, 450, 19})) << "the placeholder of a one-block document";
}

TEST(PopoverOpeners, TheMathEditorsOpenOnTheirTargetsAndNotInPlainText) {
    VirtualClock clock;
    Chrome chrome{true, clock};
    // The formula is given with a carriage return and a line feed, which the check on opened_tex
    // below depends on.
    morv::ui::testing::PanelEngine doc{Document::from_kinds(
        false, {BlockKind::Paragraph{RichText::plain("Intro.")}, BlockKind::MathBlock{"x^2\r\n+ y"}})};
    ASSERT_TRUE(doc.document().blocks()[1].kind.is<BlockKind::MathBlock>());
    open_link_field(chrome, doc.snapshot());
    // Block 0 is a paragraph, so the opener has to refuse before it closes the link field that is
    // already open.
    EXPECT_FALSE(open_math_block_editor(chrome, doc.document(), doc.block(0), {10, 10, 100, 20}))
        << "not a math block";
    EXPECT_TRUE(chrome.panels().link_field) << "nothing closed when nothing opened";
    ASSERT_TRUE(open_math_block_editor(chrome, doc.document(), doc.block(1), {10, 10, 100, 20}));
    EXPECT_FALSE(chrome.panels().link_field);
    ASSERT_TRUE(chrome.panels().math_popover);
    // Line ends are normalised on the way in, so the popover opens on text with no carriage
    // return.
    EXPECT_EQ(chrome.panels().math_popover->opened_tex.find('\r'), std::string::npos);
    EXPECT_TRUE(chrome.panels().math_popover->preview);

    // The block's popover is still open here, and the inline formula has to take its place: the
    // text becomes "a+b" and display turns false.
    open_inline_math_editor(chrome, TextPoint{doc.block(0), SubTarget{}, 2}, "a+b", false, {1, 2, 3, 4});
    ASSERT_TRUE(chrome.panels().math_popover);
    EXPECT_EQ(chrome.panels().math_popover->opened_tex, "a+b");
    EXPECT_FALSE(chrome.panels().math_popover->display);

    // The first argument makes this a plain text document, where the dollar signs are ordinary
    // characters of a paragraph.
    EditorEngine plain{Document::from_kinds(true, {BlockKind::Paragraph{RichText::plain("$$x$$")}})};
    // Closed by hand, since the inline popover from above would otherwise hide whether a refused
    // opener left one behind.
    chrome.panels().math_popover.reset();
    EXPECT_FALSE(open_math_block_editor(chrome, plain.document(), plain.document().blocks()[0].id, {}));
    EXPECT_FALSE(open_source_editor(chrome, plain.document(), plain.document().blocks()[0].id));
    EXPECT_FALSE(chrome.panels().math_popover);
}

TEST(PopoverOpeners, TheSourceSheetOpensForImagesAndEmbedsAndAppliesOnlyWhatParses) {
    VirtualClock clock;
    Chrome chrome{true, clock};
    morv::ui::testing::PanelEngine doc{"Text.\n\n![a cat](cat.png \"Cat\")\n"};
    EXPECT_FALSE(open_source_editor(chrome, doc.document(), doc.block(0))) << "a paragraph has no source sheet";
    (void)open_find_bar(chrome, doc.document(), doc.selection());
    ASSERT_TRUE(open_source_editor(chrome, doc.document(), doc.block(1)));
    EXPECT_FALSE(chrome.panels().find_bar);
    // This refers into the open popover and is read only up to the first apply, which closes the
    // sheet; later steps go through the optional again.
    SourcePopover& sheet = *chrome.panels().source_popover;
    EXPECT_EQ(sheet.area.text(), "![a cat](cat.png \"Cat\")");
    EXPECT_EQ(sheet.kind, SourceKind::Image);

    // Unchanged: closes without an edit.
    ChromeKey apply;
    apply.name = KeyName::Enter;
    // Return applies a sheet only together with the command modifier in this test; the same key is
    // used for all three rounds.
    apply.command = true;
    UiResponse r = handle_key(chrome, apply, doc.document(), doc.selection(), doc.snapshot());
    // The text equals what the sheet opened with, so there is nothing to edit and closing is the
    // whole effect.
    EXPECT_TRUE(r.actions.empty());
    EXPECT_FALSE(chrome.panels().source_popover);

    // Not one image: stays open.
    ASSERT_TRUE(open_source_editor(chrome, doc.document(), doc.block(1)));
    // The second argument is the caret offset, here the length of the text: 10 for "just words"
    // and 17 for the image below.
    chrome.panels().source_popover->area = TextArea("just words", 10);
    r = handle_key(chrome, apply, doc.document(), doc.selection(), doc.snapshot());
    EXPECT_TRUE(r.actions.empty());
    EXPECT_TRUE(chrome.panels().source_popover) << "an unparsable image text keeps the sheet open";

    // The sheet is not opened again: it is the one the refused text left open, now given text that
    // parses as a single image.
    chrome.panels().source_popover->area = TextArea("![a dog](dog.png)", 17);
    r = handle_key(chrome, apply, doc.document(), doc.selection(), doc.snapshot());
    // The chrome only hands back the edit as an action; the document changes when it is applied
    // here, so this has to come before the look at src.
    doc.apply(r);
    EXPECT_FALSE(chrome.panels().source_popover);
    EXPECT_EQ(doc.document().blocks()[1].kind.as<BlockKind::Image>()->src, "dog.png");
}

TEST(PopoverOpeners, ReturnOnAChartOpensItsSource) {
    VirtualClock clock;
    Chrome chrome{true, clock};
    morv::ui::testing::PanelEngine doc{"```chart bar\nA,1\n```\n"};
    ASSERT_TRUE(doc.document().blocks()[0].kind.is<BlockKind::FencedEmbed>());
    // The caret has to stand in the embed, because Return is sent with no panel open and acts on
    // the caret's block.
    doc.caret(0, 0);
    ChromeKey enter;
    enter.name = KeyName::Enter;
    // Return without the command modifier opens the sheet here; inside an open sheet the test
    // above applies with the modifier held.
    const UiResponse r = handle_key(chrome, enter, doc.document(), doc.selection(), doc.snapshot());
    EXPECT_TRUE(r.taken);
    ASSERT_TRUE(chrome.panels().source_popover);
    EXPECT_EQ(chrome.panels().source_popover->kind, SourceKind::FencedEmbed);
    // The label is the whole text after the fence, both words, not just the first.
    EXPECT_EQ(chrome.panels().source_popover->kind_label, std::optional<std::string>("chart bar"));
}

}  // namespace
}  // namespace morv::ui
