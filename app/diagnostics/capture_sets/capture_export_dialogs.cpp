// --capture-m13b and --capture-m16: the showcase exports written into DIR (two PDFs; a Word
// package and the text read back from it), then the export dialog over the showcase in Classic
// Page with the drawer open, in Paper Light and Quiet Dark at 1,280 × 860 points.
#include <fmt/format.h>

#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/diagnostics/docx_tools.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/ui/chrome/openers.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv {

namespace {

namespace stdfs = std::filesystem;

// Sizes in points. The capture size in capture_dialogs is exactly twice these, 1280 × 2 = 2560 and
// 860 × 2 = 1720 pixels, so a change here needs the same change there.
constexpr float WIDTH = 1280, HEIGHT = 860;
constexpr std::string_view NAME = "Field notes on attention.md";

// Text scale 1, Inter, A4, the theme not matched, page numbers on.
constexpr ui::ExportOptions DIALOG_OPTIONS{1.0f, FontChoice::Inter, 0, 0, 1};

// Draws one dialog in both themes. The prefix and the theme's suffix form the scene name, as in
// "export-modal-light" and "export-modal-dark".
Result<void> capture_dialogs(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options,
                             capture_sets::ExportDialog dialog, std::string_view prefix) {
    auto gpu = capture_sets::open_gpu(out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    capture_sets::SceneSet set{*gpu, dir, CaptureSize{2560, 1720}, capture_sets::LineForm::Captured,
                               capture_sets::SceneWriter(out)};
    for (auto [suffix, theme] : {std::pair{"light", Theme::PaperLight}, std::pair{"dark", Theme::QuietDark}}) {
        // The window is destroyed at the end of each pass, before finish runs, so nothing kept in
        // the set may still refer to it.
        auto window = capture_sets::export_dialog_scene(dialog, theme);
        if (auto saved = capture_sets::capture(set, *window, fmt::format("{}-{}", prefix, suffix)); !saved)
            return saved;
    }
    // The command's result is that of finish: a failure reported only here still fails the whole
    // capture.
    return capture_sets::finish(set);
}

}  // namespace

Result<void> capture_m13b(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    if (auto made = capture_sets::create_folder(dir); !made)
        return made;
    // The exports run before a GPU is opened, so a failed export ends the command with no dialog
    // drawn.
    if (auto pdfs = capture_sets::timed_export([&] { return diagnostics::check_m13b_showcase_pdfs(dir, out); }); !pdfs)
        return pdfs;
    return capture_dialogs(dir, out, options, capture_sets::ExportDialog::Pdf, "export-modal");
}

Result<void> capture_m16(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    if (auto made = capture_sets::create_folder(dir); !made)
        return made;
    // The return type is spelled out because the lambda returns both std::unexpected and a
    // Result<void>, from which no single type could be deduced.
    auto exported = capture_sets::timed_export([&]() -> Result<void> {
        const stdfs::path package = dir / "showcase.docx";
        auto report = diagnostics::export_m16_showcase_docx(package);
        if (!report)
            return std::unexpected(report.error());
        fmt::print(out, "M16 {}: {} bytes, {} media parts, {} charts, {} footnotes, {} remote placeholder\n",
                   package.string(), report->bytes, report->media_parts, report->charts, report->footnotes,
                   report->placeholders);
        // Flushed so that the export's line has left the buffer before the tools run, and is there
        // even when they reject the package.
        std::fflush(out);
        // Reads the package back from its path, so the text comes from the written file rather
        // than the document in memory. On failure no showcase.txt is written.
        auto text = diagnostics::validate_docx_with_tools(package);
        if (!text)
            return std::unexpected(text.error());
        return diagnostics::write_text(dir / "showcase.txt", *text);
    });
    if (!exported)
        return exported;
    return capture_dialogs(dir, out, options, capture_sets::ExportDialog::Word, "export-docx-modal");
}

namespace capture_sets {

std::unique_ptr<CaptureWindow> export_dialog_scene(ExportDialog dialog, Theme theme) {
    const bool word = dialog == ExportDialog::Word;
    Document document = parse_markdown(word ? diagnostics::m16_markdown() : diagnostics::showcase_markdown());
    // Counted before the document is moved into the window on the next line; afterwards this local
    // no longer holds it reliably.
    const std::uint64_t words = snapshot::stats(document).words;
    auto window = std::make_unique<CaptureWindow>(std::move(document), theme, WIDTH, HEIGHT);
    window->view.set_layout_mode(window->engine.document(), LayoutMode::Classic);
    show_drawer(*window, ui::DrawerTab::Format);
    title_saved(*window, std::string(NAME));
    if (word) {
        // the Word dialog takes its page-numbers switch in the theme byte
        ui::ExportOptions options = DIALOG_OPTIONS;
        // Changes a local copy, since DIALOG_OPTIONS is constant and the PDF branch needs its
        // theme unmatched: here theme goes from 0 to 1.
        options.theme = options.page_numbers;
        ui::open_docx_export_dialog(window->chrome, NAME, words, options);
    } else {
        ui::open_pdf_export_dialog(window->chrome, NAME, words, DIALOG_OPTIONS, std::nullopt);
    }
    return window;
}

}  // namespace capture_sets

}  // namespace morv
