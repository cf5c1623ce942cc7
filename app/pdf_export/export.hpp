// One PDF export, from a snapshot of a document to a file: the destination checked, the document
// laid out on pages, every page painted through the PDF painter with its links, the outline and
// the footnote destinations, the file built in memory and written atomically over the
// destination. It runs on the export thread ("morv-pdf") and the self-tests call it directly;
// it owns its request and shares only the cancel flag and the last-input cell with the shell.
//
// The cancel flag is read before the layout, before every page and image, before finishing and
// before writing; a cancelled export writes nothing and leaves the destination as it was.
#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/threads/input_clock.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"
#include "view/export/export_layout.hpp"
#include "view/layout/fonts.hpp"
#include "view/layout/settings.hpp"
#include "view/theme.hpp"

namespace morv {

// One export as the export thread receives it; the Word export takes the same record.
struct ExportRequest {
    Document document;  // a snapshot: the editor goes on with its own
    std::string title;  // the file's /Title
    std::filesystem::path destination;
    std::shared_ptr<const SharedFonts> fonts;
    ExportColumnWidths table_widths;  // remembered column widths by table
    // The document's own file (none when unsaved): never the destination, and where relative
    // image links start.
    std::optional<std::filesystem::path> source;
    std::optional<std::filesystem::path> staging;        // the tab's staged images
    std::optional<std::filesystem::path> custom_folder;  // the window's asset folder
    std::optional<std::filesystem::path> remote_cache;   // remote images come only from here
    ListMarkers list_markers;
    float text_scale = 1;
    FontChoice font = FontChoice::Inter;
    bool letter = false;       // US Letter, else A4
    bool match_theme = false;  // draw with `palette`, else PaperLight
    bool page_numbers = true;  // "{} / {}" centred in each page's bottom margin
    Palette palette = base_palette(Theme::PaperLight);
};

// A finished export.
struct PdfExportSummary {
    std::size_t pages = 0;
    // One "{source}: {reason}" per image left out of the file.
    std::vector<std::string> warnings;
    // One "System font '{}' substituted with bundled '{}' for PDF embedding" per substitution.
    std::vector<std::string> substitutions;

    // The shell's names for the same lists.
    const std::vector<std::string>& placeholders() const { return warnings; }
    const std::vector<std::string>& font_notices() const { return substitutions; }
};

// The largest side of an image loaded for the layout: twice the content width, rounded up.
inline constexpr std::uint32_t PDF_IMAGE_SIDE_A4 = 1300;
inline constexpr std::uint32_t PDF_IMAGE_SIDE_LETTER = 1344;

// The whole export; the error is the text the user is shown: "PDF export cancelled", the
// destination's refusals (check_pdf_destination), "Could not shape with a PDF-embeddable font",
// a font's refusal from the painter, "PDF export produced no pages", "Could not finish PDF: {}"
// or the system's text of a failed write. `clock` is absent in self-tests; tests replace the
// clock and the sleep of its yields through `hooks`.
Result<PdfExportSummary> run_pdf_export(ExportRequest request, const std::atomic<bool>& cancel,
                                        const InputClock* clock = nullptr, const YieldHooks& hooks = {});

// The same export under the names the export job's callers know.
inline Result<PdfExportSummary> export_pdf(ExportRequest request, const std::atomic<bool>& cancel,
                                           const InputClock* clock = nullptr) {
    return run_pdf_export(std::move(request), cancel, clock);
}

}  // namespace morv
