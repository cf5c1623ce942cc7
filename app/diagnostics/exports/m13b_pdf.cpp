// The showcase exported to PDF in PaperLight and QuietDark, each file inspected byte by byte
// against what the document asks for, and the draft left as the user had it.
#include <atomic>
#include <memory>

#include <fmt/format.h>

#include "app/diagnostics/exports/draft.hpp"
#include "app/diagnostics/exports/exports.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

// One PDF to export: `file` names it in the target folder and again in the printed line, and
// `dark` picks its palette and theme matching.
struct Variant {
    const char* file;
    bool dark;
};
// The loop in check_m13b_showcase_pdfs stops at the first failure, so when the light file fails
// the dark one is not exported.
constexpr Variant VARIANTS[] = {{"showcase-paper-light.pdf", false}, {"showcase-quiet-dark.pdf", true}};

// Takes the document from the engine, not from the file, so the PDF shows the typed edit that was
// not saved.
ExportRequest showcase_request(const ShowcaseDraft& draft, const Variant& variant, const stdfs::path& folder,
                               const std::shared_ptr<const SharedFonts>& fonts) {
    ExportRequest request;
    request.document = draft.engine->document();
    request.title = "Field notes on attention";
    request.destination = folder / variant.file;
    request.fonts = fonts;
    request.source = draft.file;
    request.text_scale = 1;
    request.font = FontChoice::Inter;
    request.letter = false;
    request.page_numbers = true;
    // `dark` drives this flag and the palette below together; a new variant has to keep the two in
    // step.
    request.match_theme = variant.dark;
    request.palette = variant.dark ? effective_palette(Theme::QuietDark, std::nullopt) : base_palette(Theme::PaperLight);
    return request;
}

}  // namespace

// Searches the raw bytes, so a marker counts only where the PDF holds it uncompressed and spelled
// exactly as here; "/Subtype /Link" with a space would not match.
Result<void> check_showcase_pdf_bytes(std::string_view bytes, const PdfExportSummary& summary) {
    if (bytes.size() < 5 || !bytes.starts_with("%PDF-") || count_occurrences(bytes, "%%EOF") != 1)
        return fail("M13B PDF header/trailer");
    if (summary.pages < 3)
        return fail("M13B showcase must exercise three or more pages");
    // "/FontFile" also matches "/FontFile2" and "/FontFile3", so the kind of embedded font does
    // not matter. "/ToUnicode" maps glyphs back to text, which is what makes the text searchable.
    if (bytes.size() < 10 || count_occurrences(bytes, "/ToUnicode") < 2 || count_occurrences(bytes, "/FontFile") < 2)
        return fail("M13B missing embedded searchable fonts");
    if (count_occurrences(bytes, "/Outlines") < 1 || count_occurrences(bytes, "/XYZ") < 5)
        return fail("M13B missing outline or footnote destinations");
    if (bytes.size() < 13 || count_occurrences(bytes, "/Subtype/Link") < 3 || count_occurrences(bytes, "/URI") < 1)
        return fail("M13B missing links including footnote round trip");
    // The image count is exact: a third image fails as surely as a missing one.
    if (count_occurrences(bytes, "/Subtype/Image") != 2 || summary.placeholders().size() != 1)
        return fail("M13B missing local images or remote placeholder report");
    return {};
}

// Both variants export the same draft, so the second also runs on whatever state the first left
// behind.
Result<void> check_m13b_showcase_pdfs(const stdfs::path& folder, std::FILE* out) {
    auto draft = open_showcase_draft(showcase_markdown());
    if (!draft)
        return std::unexpected(draft.error());
    const auto fonts = std::make_shared<const SharedFonts>();
    for (const Variant& variant : VARIANTS) {
        ExportRequest request = showcase_request(*draft, variant, folder, fonts);
        // Copied out because the request is moved into the export below and the path is still
        // needed to read the file back.
        const stdfs::path destination = request.destination;
        const std::atomic<bool> never{false};
        auto summary = run_pdf_export(std::move(request), never);
        if (!summary)
            return std::unexpected(summary.error());
        auto bytes = read_text(destination);
        if (!bytes)
            return std::unexpected(bytes.error());
        if (auto checked = check_showcase_pdf_bytes(*bytes, *summary); !checked)
            return checked;
        // Tested inside the loop and before the print, since the printed line states that the
        // draft is unchanged.
        if (!draft_untouched(*draft))
            return fail("M13B export changed Markdown or dirty state");
        fmt::print(out,
                   "M13B {}: {} pages, {} bytes, searchable fonts, outline, footnote links, {} remote placeholder; "
                   "Markdown byte-identical and draft still dirty\n",
                   variant.file, summary->pages, bytes->size(), summary->placeholders().size());
    }
    return {};
}

}  // namespace morv::diagnostics
