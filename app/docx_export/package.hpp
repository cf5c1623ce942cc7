// One Word package built in memory from a document: the body block by block, the native
// footnotes and the remaining definitions, the footer when page numbers are on, the pictures,
// and every part zipped in a fixed order (XML compressed, media stored). Nothing touches the
// disk here: the file export around it (file/export.hpp) checks the destination, supplies the
// image loader and writes the bytes.
//
// The cancel hook is asked before the first block and every 32nd, before each footnote and
// remaining definition, before each picture, before the document part, the footnotes part and
// each media part; a yes ends the build with "Word export cancelled".
#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/docx_export/context.hpp"
#include "base/error.hpp"
#include "core/model/document.hpp"
#include "view/export/cancel.hpp"
#include "view/layout/settings.hpp"

namespace morv::docx {

inline constexpr std::string_view DOCX_CANCELLED = "Word export cancelled";

// The remembered widths of one table: its ordinal among the document's tables (from 0), its
// column count and one width per column (proportions; view pixels or fractions alike).
struct DocxTableWidths {
    std::size_t ordinal = 0;
    std::size_t columns = 0;
    std::vector<double> widths;
};

struct DocxExportRequest {
    Document document;  // a snapshot, owned
    std::string title;  // the display name; ".md", ".markdown" or ".txt" is dropped
    std::filesystem::path destination;
    std::optional<std::filesystem::path> source;  // the document's file; none when unsaved
    PaperSize paper = PaperSize::A4;
    bool page_numbers = false;  // a footer with the page number and the page count
    FontChoice font = FontChoice::Inter;
    double scale = 1.0;  // clamped to 0.5 ... 3.0 where used
    ListMarkers list_markers;
    std::vector<DocxTableWidths> table_widths;
    // Where images are found (the export image resolver's settings).
    std::optional<std::filesystem::path> staging;
    std::optional<std::filesystem::path> custom_folder;
    std::optional<std::filesystem::path> remote_cache;
    std::shared_ptr<const SharedFonts> fonts;  // draws chart blocks; none writes them as code
};

struct DocxExportReport {
    std::vector<std::string> warnings;  // "{source}: {reason}" per image left out
    std::size_t media_parts = 0;
    std::size_t charts = 0;
    std::size_t footnotes = 0;
    std::size_t bytes = 0;
};

struct DocxPackage {
    std::string bytes;
    DocxExportReport report;
};

// The widths a table of `columns` columns takes from the request: the entry of its ordinal when
// its count is the table's, 1 to 64 columns, every width finite and above 0.
const DocxTableWidths* accepted_table_widths(const std::vector<DocxTableWidths>& entries, std::size_t ordinal,
                                             std::size_t columns);

// The package, or "Word export cancelled" or the package writer's text.
Result<DocxPackage> build_docx_parts(const DocxExportRequest& request, const ExportCancel& cancel,
                                     const DocxImageLoader& images = {});

}  // namespace morv::docx
