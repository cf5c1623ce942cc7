// The math popovers, the edit-source sheet, both export dialogs and the export notice through
// the GPU renderer off screen (validation layer on) in the three built-in themes, written as PNG
// files (popovers/ in the test's working folder) and read back by Tesseract.
#include <gtest/gtest.h>

#include <cctype>
#include <string>

#include "app/ui/panels/export_dialog/export_dialog.hpp"
#include "app/ui/panels/export_dialog/export_widgets.hpp"
#include "app/ui/panels/popovers/math_popover.hpp"
#include "app/ui/panels/popovers/source_popover.hpp"
#include "app/ui/testing/overlay_frames.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::ui {
namespace {

// The initialiser runs before main, so the environment is registered before any test starts.
// GoogleTest takes ownership of the object and deletes it; the pointer itself is never read.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

// W and H serve both as the frame's size and as the window size given to the drawing calls, so the
// layout matches the surface it is rendered on.
constexpr float W = 820, H = 560, S = 2;

struct Themed {
    Theme theme;
    const char* name;
};
constexpr Themed THEMES[] = {{Theme::PaperLight, "paper_light"}, {Theme::WarmSepia, "warm_sepia"},
                             {Theme::QuietDark, "quiet_dark"}};

// Renders, saves and answers Tesseract's reading, lower-cased.
std::string render_and_read(testing::OverlayFrames& f, const std::string& name) {
    const auto pixels = f.render();
    const auto png = f.save("popovers", name, pixels);
    // The dash makes Tesseract write its text to standard output, while its messages on standard
    // error are dropped and cannot be mistaken for words. The thread limit keeps it to one OpenMP
    // thread.
    std::string read = testing::command_output("OMP_THREAD_LIMIT=1 tesseract '" + png.string() + "' - 2>/dev/null");
    // The cast matters for bytes above 127, such as those of an ellipsis: where char is signed
    // they are negative, and tolower is undefined for them.
    for (char& c : read)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return read;
}

// Looks for each entry as a plain substring of the lower-cased reading, so entries must be lower
// case and spaced as drawn. EXPECT lets one run report every missing word.
void expect_words(const std::string& read, std::initializer_list<const char*> words, const std::string& frame) {
    for (const char* w : words)
        EXPECT_NE(read.find(w), std::string::npos) << frame << ": " << w << " in:\n" << read;
}

TEST(PopoverPictures, MathPopoversWithTheNotice) {
    for (const Themed& t : THEMES) {
        testing::OverlayFrames f(W, H, S, t.theme);
        MathPopover block = math_popover_state("\\frac{a+b}{2} = \\sqrt{x^2 + 1}", MathHost{BlockId{1}}, false,
                                               std::nullopt);
        draw_math_popover(f.painter, Rect{160, 70, 500, 50}, block, true, W, H);
        draw_export_notice(f.painter, Rect{0, 0, W, H}, "Exporting notes.pdf…", std::string("Page 2 of 3"), true,
                           ExportKind::Pdf);
        expect_words(render_and_read(f, std::string("math_block_") + t.name + ".png"),
                     {"display math", "commit", "exporting", "cancel"}, t.name);

        // A fresh frame keeps the inline popover from being painted over the block popover and the
        // notice.
        testing::OverlayFrames g(W, H, S, t.theme);
        // The unmatched brace makes the TeX fail, which is what brings up the footer words
        // expected below. A default TextPoint is enough, as drawing takes no document.
        MathPopover inline_math = math_popover_state("\\alpha + }", MathHost{TextPoint{}}, false, std::nullopt);
        draw_math_popover(g.painter, Rect{300, 120, 40, 18}, inline_math, true, W, H);
        expect_words(render_and_read(g, std::string("math_inline_") + t.name + ".png"),
                     {"inline math", "check the tex"}, t.name);
    }
}

TEST(PopoverPictures, SourceSheet) {
    for (const Themed& t : THEMES) {
        testing::OverlayFrames f(W, H, S, t.theme);
        // The type line sets the chart kind and is not a data point, so Apples and Pears give the
        // 2 expected below.
        SourcePopover s = source_popover_state("type: bar\nApples: 3\nPears: 5\n", SourceKind::FencedEmbed,
                                               std::string("chart"), BlockId{1});
        draw_source_popover(f.painter, s, true, W, H);
        expect_words(render_and_read(f, std::string("source_") + t.name + ".png"),
                     {"edit chart source", "apples: 3", "2 data points"}, t.name);
    }
}

TEST(PopoverPictures, ExportDialogs) {
    for (const Themed& t : THEMES) {
        for (ExportKind kind : {ExportKind::Pdf, ExportKind::Word}) {
            testing::OverlayFrames f(W, H, S, t.theme);
            ExportDialog d;
            d.subtitle = "notes.md · 1,204 words";
            d.kind = kind;
            d.options.theme = 1;
            if (kind == ExportKind::Pdf)
                d.note = "System font 'Avenir' substituted with bundled 'Inter' for PDF embedding";
            export_dialog_build(d, f.painter, Rect{0, 0, W, H}, t.theme);
            const bool pdf = kind == ExportKind::Pdf;
            // The last word differs by kind, so a dialog that ignored d.kind would fail in one of
            // the two pictures.
            expect_words(render_and_read(f, std::string(pdf ? "export_pdf_" : "export_word_") + t.name + ".png"),
                         {"export", "paper size", "page numbers", pdf ? "export to pdf" : "opens in word"}, t.name);
        }
    }
}

}  // namespace
}  // namespace morv::ui
