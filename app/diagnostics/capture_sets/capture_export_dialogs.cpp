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

constexpr float WIDTH = 1280, HEIGHT = 860;
constexpr std::string_view NAME = "Field notes on attention.md";

// Text scale 1, Inter, A4, the theme not matched, page numbers on.
constexpr ui::ExportOptions DIALOG_OPTIONS{1.0f, FontChoice::Inter, 0, 0, 1};

using OpenDialog = void (*)(CaptureWindow& window, std::uint64_t words);

void open_pdf_dialog(CaptureWindow& window, std::uint64_t words) {
    ui::open_pdf_export_dialog(window.chrome, NAME, words, DIALOG_OPTIONS, std::nullopt);
}

void open_word_dialog(CaptureWindow& window, std::uint64_t words) {
    // the Word dialog takes its page-numbers switch in the theme byte
    ui::ExportOptions options = DIALOG_OPTIONS;
    options.theme = options.page_numbers;
    ui::open_docx_export_dialog(window.chrome, NAME, words, options);
}

Result<void> capture_dialogs(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options,
                             const std::string& markdown, std::string_view prefix, OpenDialog open) {
    auto gpu = capture_sets::open_gpu(out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    capture_sets::SceneSet set{*gpu, dir, CaptureSize{2560, 1720}, capture_sets::LineForm::Captured,
                               capture_sets::SceneWriter(out)};
    for (auto [suffix, theme] : {std::pair{"light", Theme::PaperLight}, std::pair{"dark", Theme::QuietDark}}) {
        Document document = parse_markdown(markdown);
        const std::uint64_t words = snapshot::stats(document).words;
        CaptureWindow window(std::move(document), theme, WIDTH, HEIGHT);
        window.view.set_layout_mode(window.engine.document(), LayoutMode::Classic);
        capture_sets::show_drawer(window, ui::DrawerTab::Format);
        capture_sets::title_saved(window, std::string(NAME));
        open(window, words);
        if (auto saved = capture_sets::capture(set, window, fmt::format("{}-{}", prefix, suffix)); !saved)
            return saved;
    }
    return capture_sets::finish(set);
}

}  // namespace

Result<void> capture_m13b(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    if (auto made = capture_sets::create_folder(dir); !made)
        return made;
    if (auto pdfs = capture_sets::timed_export([&] { return diagnostics::check_m13b_showcase_pdfs(dir, out); }); !pdfs)
        return pdfs;
    return capture_dialogs(dir, out, options, diagnostics::showcase_markdown(), "export-modal", open_pdf_dialog);
}

Result<void> capture_m16(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    if (auto made = capture_sets::create_folder(dir); !made)
        return made;
    auto exported = capture_sets::timed_export([&]() -> Result<void> {
        const stdfs::path package = dir / "showcase.docx";
        auto report = diagnostics::export_m16_showcase_docx(package);
        if (!report)
            return std::unexpected(report.error());
        fmt::print(out, "M16 {}: {} bytes, {} media parts, {} charts, {} footnotes, {} remote placeholder\n",
                   package.string(), report->bytes, report->media_parts, report->charts, report->footnotes,
                   report->placeholders);
        std::fflush(out);
        auto text = diagnostics::validate_docx_with_tools(package);
        if (!text)
            return std::unexpected(text.error());
        return diagnostics::write_text(dir / "showcase.txt", *text);
    });
    if (!exported)
        return exported;
    return capture_dialogs(dir, out, options, diagnostics::m16_markdown(), "export-docx-modal", open_word_dialog);
}

}  // namespace morv
