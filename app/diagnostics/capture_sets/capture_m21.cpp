// --capture-m21: the math fixture rendered in two themes and with its inline, display and
// unfinished-formula popovers at 1,180 × 920 points, then exported to PDF and Word.
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/pdf_export/export.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/popover_openers.hpp"
#include "bench/fixture/export_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace morv {

namespace {

namespace stdfs = std::filesystem;

// The title given to both exported files. The captured windows carry a different one, "Field
// notes.md".
constexpr std::string_view TITLE = "Harbor Math";

// The popover on the first inline formula of the second block, which must be a paragraph.
Result<void> inline_popover(CaptureWindow& window) {
    // Refreshed before the references into the document are taken and before the view is asked for
    // the formula's rectangle.
    refresh(window);
    const Document& document = window.engine.document();
    const auto& blocks = document.blocks();
    // The size is tested first, so a document with one block or none fails here instead of being
    // indexed past its end.
    if (blocks.size() < 2 || !blocks[1].kind.is<BlockKind::Paragraph>())
        return fail("expected paragraph");
    const RichText* text = blocks[1].kind.rich(SubTarget::body());
    if (!text)
        return fail("expected paragraph");
    // Counts the text of the runs before the formula, in the units of run.text.size(). After a
    // single run "Let " the formula is at offset 4; a paragraph that opens with the formula gives
    // 0.
    std::size_t offset = 0;
    for (const InlineRun& run : text->runs) {
        // Null both for a run with no atom and for one whose atom is something other than math;
        // either way the run's text still counts towards the offset.
        const InlineMath* math = run.atom ? std::get_if<InlineMath>(&*run.atom) : nullptr;
        if (!math) {
            offset += run.text.size();
            continue;
        }
        const TextPoint at{blocks[1].id, SubTarget::body(), offset, Affinity::Downstream};
        const auto rect = window.view.active_math_host_rect(document, MathHost{at});
        if (!rect)
            return fail("inline math rect not found");
        ui::open_inline_math_editor(window.chrome, at, math->tex, math->display, *rect);
        return {};
    }
    return fail("inline math not found");
}

// Opens the popover on the first math block, wherever it stands. The host is the block's id alone,
// with no text offset as an inline formula needs.
Result<void> display_popover(CaptureWindow& window) {
    refresh(window);
    const Document& document = window.engine.document();
    for (const Block& block : document.blocks()) {
        if (!block.kind.is<BlockKind::MathBlock>())
            continue;
        const auto rect = window.view.active_math_host_rect(document, MathHost{block.id});
        if (!rect)
            return fail("display math rect not found");
        ui::open_math_block_editor(window.chrome, document, block.id, *rect);
        return {};
    }
    return fail("display math not found");
}

// The display popover holding "\frac{a}{", which does not parse.
Result<void> error_hint(CaptureWindow& window) {
    if (auto opened = display_popover(window); !opened)
        return opened;
    // Selects the formula's source already in the field, so that the insertion replaces it;
    // otherwise the unfinished text would be joined to it.
    ui::select_all_in_field(window.chrome);
    // The call gets a document of its own, which stays as it was whatever the edit does to the
    // window.
    const Document copy = window.engine.document();
    ui::insert_field_text(window.chrome, "\\frac{a}{", copy, window.engine.selection());
    return {};
}

// Gives the scenes without a popover something to call, so the loop can run setup without a null
// check.
Result<void> no_setup(CaptureWindow&) { return {}; }

// One picture: setup runs on a freshly built and titled window just before the capture, and an
// error from it ends the command.
struct Scene {
    std::string_view name;
    Theme theme;
    Result<void> (*setup)(CaptureWindow&);
};

constexpr Scene SCENES[] = {
    {"math-rendered-light", Theme::PaperLight, no_setup},
    {"math-rendered-dark", Theme::QuietDark, no_setup},
    {"math-popover-inline-light", Theme::PaperLight, inline_popover},
    {"math-popover-display-dark", Theme::QuietDark, display_popover},
    {"math-popover-error-hint", Theme::PaperLight, error_hint},
};

Result<void> export_pdf(const Document& document, const stdfs::path& path,
                        const std::shared_ptr<const SharedFonts>& fonts, std::FILE* out) {
    ExportRequest request;
    // The request holds its own document: the caller's is const and the Word export reads it again
    // after this one.
    request.document = document;
    request.title = TITLE;
    request.destination = path;
    request.fonts = fonts;
    request.text_scale = 1;
    request.font = FontChoice::Inter;
    request.letter = false;
    request.match_theme = false;
    request.page_numbers = true;
    request.palette = base_palette(Theme::PaperLight);
    // A cancellation flag that stays false, so the export is never asked to stop. It is a local
    // that lives until after the call returns.
    const std::atomic<bool> never{false};
    // The request is moved from here, so the lines below print the path from the parameter and not
    // from the request.
    auto summary = run_pdf_export(std::move(request), never);
    if (!summary)
        return std::unexpected(summary.error());
    fmt::print(out, "Exported {} ({} page(s), {} disclosures)\n", path.string(), summary->pages,
               summary->font_notices().size());
    std::fflush(out);
    return {};
}

Result<void> export_word(const Document& document, const stdfs::path& path,
                         const std::shared_ptr<const SharedFonts>& fonts, std::FILE* out) {
    docx::DocxExportRequest request;
    request.document = document;
    request.title = TITLE;
    request.destination = path;
    request.fonts = fonts;
    request.font = FontChoice::Inter;
    request.paper = pagination::PaperSize::A4;
    request.scale = 1.0;
    // the dialog's theme switch on: a Word export takes it as its page-number footer
    request.page_numbers = true;
    const std::atomic<bool> never{false};
    auto report = docx::export_docx(std::move(request), never);
    if (!report)
        return std::unexpected(report.error());
    // With an error code file_size reports failure without throwing; the line then shows the byte
    // count from the export's own report.
    std::error_code error;
    const auto size = stdfs::file_size(path, error);
    fmt::print(out, "Exported {} ({} bytes)\n", path.string(), error ? report->bytes : size);
    std::fflush(out);
    return {};
}

}  // namespace

// The markdown must suit the scenes: its second block a paragraph with an inline formula, and a
// math block somewhere. Without either, a popover setup fails and neither export is made.
Result<void> capture_m21_of(std::string_view markdown, const stdfs::path& dir, std::FILE* out,
                            const gpu::GpuOptions& options) {
    auto gpu = capture_sets::start(dir, out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    const Document fixture = parse_markdown(markdown);
    // Two pixels to a point: the windows below are 1180 × 920, hence 2360 × 1840.
    capture_sets::SceneSet set{*gpu, dir, CaptureSize{2360, 1840}, capture_sets::LineForm::Captured,
                               capture_sets::SceneWriter(out)};
    for (const Scene& scene : SCENES) {
        // A new window for each scene, so a popover or an edit from one cannot show in the next;
        // the fixture itself is const and stays unchanged for the exports.
        CaptureWindow window(fixture, scene.theme, 1180, 920);
        capture_sets::title_saved(window, "Field notes.md");
        if (auto ready = scene.setup(window); !ready)
            return capture_sets::after_queued(set, ready);
        if (auto saved = capture_sets::capture(set, window, scene.name); !saved)
            return saved;
    }
    // The pictures are finished before the exports begin, so an error here leaves the PDF and the
    // Word file unwritten.
    if (auto written = capture_sets::finish(set); !written)
        return written;
    return capture_sets::timed_export([&]() -> Result<void> {
        // One set of fonts, made inside the timed part and shared by both exports.
        const auto fonts = std::make_shared<const SharedFonts>();
        // The PDF goes first, and its failure skips the Word export.
        if (auto done = export_pdf(fixture, dir / "math-showcase.pdf", fonts, out); !done)
            return done;
        return export_word(fixture, dir / "math-showcase.docx", fonts, out);
    });
}

Result<void> capture_m21(const stdfs::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    return capture_m21_of(fixture::M21_MATH, dir, out, options);
}

}  // namespace morv
