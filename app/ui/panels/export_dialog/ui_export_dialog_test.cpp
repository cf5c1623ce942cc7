// The export dialog's geometry and the control under a press, what it draws for PDF and Word
// and in Quiet Dark, and the export widgets: the notice, the caption, the buttons, the choice
// popup and their hit regions.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "app/ui/panels/export_dialog/export_dialog.hpp"
#include "app/ui/panels/export_dialog/export_widgets.hpp"
#include "app/ui/testing/panels_fixture.hpp"

namespace morv::ui {
namespace {

using testing::Canvas;

ExportDialog pdf_dialog() {
    ExportDialog d;
    d.subtitle = "notes.md · 12 words";
    d.kind = ExportKind::Pdf;
    return d;
}
ExportDialog word_dialog() {
    ExportDialog d = pdf_dialog();
    d.kind = ExportKind::Word;
    return d;
}

// Whether a label of the text was drawn, in any of the dialog's styles.
bool drew(const Canvas& c, std::string_view text) {
    static constexpr LabelStyle STYLES[] = {{11, 525, 17}, {13, 450, 19}, {18, 645, 24}, {12, 590, 18},
                                            {12, 525, 18}, {7.5f, 550, 13.5f}};
    for (const LabelStyle& style : STYLES)
        if (auto label = c.cache.find(text, style))
            for (const Prim::Text* t : c.texts())
                if (t->label == label)
                    return true;
    return false;
}

Rect centre(const Rect& r) { return {r.x + r.width / 2, r.y + r.height / 2, 0, 0}; }

TEST(ExportDialogGeometry, WideFrom550PointsStackedBelowWithThePreviewUnderTheOptions) {
    const ExportDialogGeometry wide = export_dialog_geometry(pdf_dialog(), Rect{0, 0, 1000, 700});
    EXPECT_TRUE(wide.wide);
    EXPECT_EQ(wide.sheet.width, 680);
    EXPECT_EQ(wide.sheet.x, 160);
    EXPECT_EQ(wide.sheet.height, 184 + 126);
    ASSERT_TRUE(wide.preview);
    EXPECT_EQ(wide.preview->width, 228);
    EXPECT_EQ(wide.preview->height, 160);
    EXPECT_EQ(wide.preview->x, wide.sheet.x + 18 + (680 - 36 - 244) + 16) << "on the right";
    EXPECT_EQ(wide.export_button.width, 109);
    EXPECT_EQ(wide.cancel.x, wide.export_button.x - 78);

    const ExportDialogGeometry narrow = export_dialog_geometry(pdf_dialog(), Rect{0, 0, 560, 380});
    EXPECT_FALSE(narrow.wide);
    EXPECT_EQ(narrow.sheet.width, 536);
    ASSERT_TRUE(narrow.preview) << "380 points high leave room for the preview";
    EXPECT_EQ(narrow.preview->height, 64);
    EXPECT_EQ(narrow.preview->width, 500);
    EXPECT_GT(narrow.preview->y, narrow.page_numbers.y) << "under the options";
    EXPECT_FALSE(export_dialog_geometry(pdf_dialog(), Rect{0, 0, 560, 379}).preview);

    // Smaller than the dialog: no negative sizes, the sheet kept 4 below the top.
    const ExportDialogGeometry tiny = export_dialog_geometry(pdf_dialog(), Rect{0, 0, 10, 10});
    EXPECT_EQ(tiny.sheet.width, 0);
    EXPECT_EQ(tiny.sheet.y, 4);
    EXPECT_GE(tiny.paper.width, 0);
    EXPECT_GE(tiny.label_width, 0);
}

TEST(ExportDialogGeometry, TheWordVariantHasTwoRowsNoThemeAndItsNote) {
    const ExportDialog d = word_dialog();
    const ExportDialogGeometry g = export_dialog_geometry(d, Rect{0, 0, 1000, 700});
    EXPECT_EQ(g.rows, 2u);
    EXPECT_FALSE(g.theme);
    EXPECT_EQ(g.export_button.width, 119);
    Canvas c;
    export_dialog_build(d, c.p, Rect{0, 0, 1000, 700}, Theme::PaperLight);
    EXPECT_TRUE(drew(c, "Opens in Word, Pages and LibreOffice"));
    EXPECT_TRUE(drew(c, "Export to Word (.docx)…"));
    EXPECT_TRUE(drew(c, "Export Word"));
    EXPECT_TRUE(drew(c, "A4 · Microsoft Word (.docx)"));
    EXPECT_FALSE(drew(c, "Theme"));
    EXPECT_FALSE(drew(c, "Paper Light (Print)"));
}

TEST(ExportDialogGeometry, MatchingQuietDarkShowsItsNoteAndDarkPages) {
    ExportDialog d = pdf_dialog();
    d.options.theme = 1;
    auto page_fills = [&](Theme theme) {
        Canvas c;
        export_dialog_build(d, c.p, Rect{0, 0, 1000, 700}, theme);
        // A page is its border (radius 1.5) and the fill just inside it.
        std::vector<Color> fills;
        const auto prims = c.overlay.prims();
        for (std::size_t i = 0; i + 1 < prims.size(); ++i) {
            const auto* border = std::get_if<Prim::Rect>(&prims[i].value);
            const auto* fill = std::get_if<Prim::Rect>(&prims[i + 1].value);
            if (border && fill && border->radius == 1.5f && fill->x == border->x + 1 && fill->y == border->y + 1)
                fills.push_back(fill->color);
        }
        return std::pair{fills, drew(c, "Includes dark page background")};
    };
    const auto [dark, dark_note] = page_fills(Theme::QuietDark);
    EXPECT_TRUE(dark_note);
    ASSERT_EQ(dark.size(), 3u);
    for (Color f : dark)
        EXPECT_EQ(f, (Color{0x1C, 0x1C, 0x1A, 255}));
    const auto [sepia, sepia_note] = page_fills(Theme::WarmSepia);
    EXPECT_FALSE(sepia_note);
    ASSERT_EQ(sepia.size(), 3u);
    EXPECT_EQ(sepia[0], base_palette(Theme::WarmSepia).paper) << "the matched theme's paper";
    d.options.theme = 0;
    Canvas c;
    export_dialog_build(d, c.p, Rect{0, 0, 1000, 700}, Theme::QuietDark);
    EXPECT_FALSE(drew(c, "Includes dark page background")) << "Paper Light (Print) stays light";
}

TEST(ExportDialogGeometry, PageNumbersLeaveThePreviewBelow35PointPages) {
    const ExportDialog d = pdf_dialog();
    auto numbers = [&](float box_height) {
        Canvas c;
        draw_export_preview(d, c.p, Rect{0, 0, 228, box_height}, Theme::PaperLight);
        return drew(c, "1 / 3") && drew(c, "3 / 3");
    };
    EXPECT_TRUE(numbers(160));
    EXPECT_TRUE(numbers(89));   // 35-point pages
    EXPECT_FALSE(numbers(88));  // 34
    ExportDialog off = d;
    off.options.page_numbers = 0;
    Canvas c;
    draw_export_preview(off, c.p, Rect{0, 0, 228, 160}, Theme::PaperLight);
    EXPECT_FALSE(drew(c, "1 / 3"));
    EXPECT_TRUE(drew(c, "Preview · no page numbers"));
}

TEST(ExportDialogControls, EachControlUnderItsPressPointAndNoneOutsideTheSheet) {
    const Rect window{0, 0, 1000, 700};
    ExportDialog d = pdf_dialog();
    const ExportDialogGeometry g = export_dialog_geometry(d, window);
    using H = ExportControlHit;
    auto at = [&](const ExportDialog& dialog, const Rect& r) {
        const Rect c = centre(r);
        return export_control_at(dialog, window, c.x, c.y);
    };
    EXPECT_EQ(export_control_at(d, window, 5, 5), (H{export_control::BACKDROP, 0}));
    EXPECT_EQ(at(d, g.close), (H{export_control::CLOSE, 0}));
    EXPECT_EQ(at(d, g.cancel), (H{export_control::CANCEL, 0}));
    EXPECT_EQ(at(d, g.export_button), (H{export_control::EXPORT, 0}));
    EXPECT_EQ(at(d, g.paper), (H{export_control::PAPER_DROPDOWN, 0}));
    EXPECT_EQ(at(d, *g.theme), (H{export_control::THEME_DROPDOWN, 0}));
    EXPECT_EQ(export_control_at(d, window, g.page_numbers.x + 4, g.page_numbers.y + 4),
              (H{export_control::PAGE_NUMBERS, 0}));
    EXPECT_FALSE(export_control_at(d, window, g.sheet.x + 30, g.sheet.y + g.sheet.height - 30))
        << "the sheet's own area is no control";
    for (std::uint8_t menu : {0, 1}) {
        d.dropdown = menu;
        const ExportDialogGeometry open = export_dialog_geometry(d, window);
        ASSERT_TRUE(open.menu);
        const std::uint8_t option = menu == 0 ? export_control::PAPER_CHOICE : export_control::THEME_CHOICE;
        for (std::uint8_t v : {0, 1}) {
            const Rect row{open.menu->x, open.menu->y + 3 + 26 * float(v), open.menu->width, 26};
            EXPECT_EQ(at(d, row), (H{option, v}));
        }
    }
    // The drawn regions agree with the geometry: the last region under each point wins.
    d.dropdown.reset();
    Canvas c;
    export_dialog_build(d, c.p, window, Theme::PaperLight);
    for (const Rect& r : {g.close, g.cancel, g.export_button, g.paper, *g.theme}) {
        const Rect p = centre(r);
        const auto hit = hit_test(c.regions, p.x, p.y);
        ASSERT_TRUE(hit && hit->kind == HitKind::ExportControl);
        EXPECT_EQ(at(d, r), (H{hit->a, hit->b}));
    }
    // Word: no theme controls.
    const ExportDialog w = word_dialog();
    const ExportDialogGeometry wg = export_dialog_geometry(w, window);
    EXPECT_EQ(export_control_at(w, window, wg.paper.x + 2, wg.paper.y + 40), (H{export_control::PAGE_NUMBERS, 0}))
        << "the second row is the page-number switch";
}

TEST(ExportDialogControls, WithAMenuOpenTheScrimFirstOnlyClosesTheMenu) {
    ExportDialog d = pdf_dialog();
    d.dropdown = 0;
    Canvas c;
    export_dialog_build(d, c.p, Rect{0, 0, 1000, 700}, Theme::PaperLight);
    const auto hit = hit_test(c.regions, 3, 3);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->kind, HitKind::ExportControl);
    EXPECT_EQ(hit->a, export_control::BACKDROP);
    EXPECT_TRUE(drew(c, "US Letter · 8.5 × 11 in")) << "the paper menu lists both sizes";
}

TEST(ExportWidgets, NoticeWidthHeightAndCancel) {
    Canvas c;
    Rect card = draw_export_notice(c.p, Rect{0, 0, 300, 400}, "Exporting PDF…", std::nullopt, true, ExportKind::Pdf);
    EXPECT_EQ(card.width, 276);
    EXPECT_EQ(card.height, 42);
    EXPECT_EQ(card.y, 400 - 16 - 42);
    EXPECT_EQ(c.regions_of(HitKind::ExportCancel).size(), 1u);
    c.clear();
    card = draw_export_notice(c.p, Rect{0, 0, 2000, 900}, "Exported", std::string("/tmp/a.pdf"), false,
                              ExportKind::Word);
    EXPECT_EQ(card.width, 500);
    EXPECT_EQ(card.x, 750);
    EXPECT_EQ(card.height, 70);
    EXPECT_TRUE(c.regions_of(HitKind::ExportCancel).empty()) << "a finished export offers no Cancel";
    // The title's clip is 66 points wider when finished.
    auto title_clip = [&](bool running) {
        Canvas k;
        draw_export_notice(k.p, Rect{0, 0, 600, 400}, "Exporting PDF…", std::nullopt, running, ExportKind::Pdf);
        const auto label = k.cache.find("Exporting PDF…", EXPORT_TITLE_STYLE);
        for (const Prim::Text* t : k.texts())
            if (t->label == label && t->clip)
                return t->clip->width;
        return -1.0f;
    };
    EXPECT_EQ(title_clip(false) - title_clip(true), 66);
    // No negative sizes in a tiny area.
    c.clear();
    EXPECT_EQ(draw_export_notice(c.p, Rect{0, 0, 10, 10}, "x", std::nullopt, true, ExportKind::Pdf).width, 0);
}

TEST(ExportWidgets, CaptionsCutAtTheSpaceBeforeTheCrossingWordOrInsideOneLongWord) {
    Canvas c;
    const std::string text = "Your Markdown file is never changed.";
    const float whole = cached_label(c.p, text, EXPORT_CAPTION_STYLE)->width();
    const float upto = cached_label(c.p, "Your Markdown file is ne", EXPORT_CAPTION_STYLE)->width();
    CaptionLines lines = draw_export_caption(c.p, text, 0, 0, upto);
    EXPECT_EQ(lines.first, "Your Markdown file is");
    EXPECT_EQ(lines.second, "never changed.");
    lines = draw_export_caption(c.p, text, 0, 0, whole + 1);
    EXPECT_EQ(lines.first, text);
    EXPECT_EQ(lines.second, "");
    const float half = cached_label(c.p, "Supercalifragilistic", EXPORT_CAPTION_STYLE)->width() / 2;
    lines = draw_export_caption(c.p, "Supercalifragilistic", 0, 0, half);
    EXPECT_FALSE(lines.first.empty());
    EXPECT_LT(lines.first.size(), std::string("Supercalifragilistic").size());
    EXPECT_EQ(lines.first + lines.second, "Supercalifragilistic");
    c.clear();
    EXPECT_EQ(draw_export_caption(c.p, text, 0, 0, 0).first, "");
    EXPECT_TRUE(c.overlay.prims().empty());
}

TEST(ExportWidgets, HoveredPrimaryButtonMovesTowardTheText) {
    Canvas c;
    c.p.colors.accent = Color{0, 122, 255, 255};
    c.p.colors.ink = Color{0, 0, 0, 255};
    const HitTarget target = export_control_target(export_control::EXPORT);
    c.p.hovered = target;
    draw_export_button(c.p, Rect{10, 10, 109, 34}, "Export PDF", target, true);
    const auto* fill = std::get_if<Prim::Rect>(&c.overlay.prims().front().value);
    ASSERT_TRUE(fill);
    EXPECT_EQ(fill->color, (Color{0, 105, 219, 255}));
    EXPECT_EQ(c.regions_of(HitKind::ExportControl).size(), 1u);
}

TEST(ExportWidgets, PopupRowsAndRegionsAndClippedButtons) {
    Canvas c;
    const Rect choice{10, 10, 181, 28};
    std::array<std::optional<ExportChoiceRow>, 2> rows;
    rows[0] = ExportChoiceRow{"A4", export_control_target(export_control::PAPER_CHOICE, 0), true};
    draw_export_choice_popup(c.p, choice, rows);
    ASSERT_EQ(c.regions.size(), 1u) << "one row, one region";
    EXPECT_EQ(c.regions[0].rect, (Rect{13, 44, 175, 26}));
    c.clear();
    rows[0].reset();
    draw_export_choice_popup(c.p, choice, rows);
    EXPECT_TRUE(c.regions.empty());
    EXPECT_FALSE(c.overlay.prims().empty()) << "the panel alone";
    c.clear();
    c.p.clip = Rect{0, 0, 100, 100};
    draw_export_button(c.p, Rect{200, 200, 70, 34}, "Cancel", export_control_target(export_control::CANCEL), false);
    EXPECT_TRUE(c.regions.empty()) << "wholly outside the clip";
    draw_export_choice(c.p, Rect{80, 80, 60, 28}, "A4", export_control_target(export_control::PAPER_DROPDOWN), false);
    ASSERT_EQ(c.regions.size(), 1u);
    EXPECT_EQ(c.regions[0].rect, (Rect{80, 80, 20, 20})) << "cut to the clip";
}

}  // namespace
}  // namespace morv::ui
