// The export self-tests: the showcase document exported to PDF (light and dark) and to Word, and
// the math check, each a function that the stage runner and the common suite call. Each works in
// fresh temporary folders that it removes however it ends, and returns the message of its first
// failed check, or the text of a failed file, tool or export step.
#pragma once

#include <cstddef>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "app/diagnostics/headless_stages.hpp"
#include "app/pdf_export/export.hpp"
#include "base/error.hpp"

namespace morv::diagnostics {

// "Field notes on attention": head, the 35 session rows and tail.
std::string showcase_markdown();
// The showcase followed by the Word check's section.
std::string m16_markdown();

// Writes the showcase (or `markdown`) with its fixture images into a temporary folder, opens it,
// makes it dirty with "current draft " at the start of its first paragraph and exports it twice
// into `folder`: "showcase-paper-light.pdf" (PaperLight) and then "showcase-quiet-dark.pdf"
// (QuietDark, match_theme). Each file is checked, and one line printed on `out`, before the next.
Result<void> check_m13b_showcase_pdfs(const std::filesystem::path& folder, std::FILE* out);

// The byte checks of one showcase PDF, in order: "M13B PDF header/trailer" ("%PDF-" first and
// "%%EOF" exactly once), "M13B showcase must exercise three or more pages", "M13B missing
// embedded searchable fonts", "M13B missing outline or footnote destinations", "M13B missing
// links including footnote round trip", "M13B missing local images or remote placeholder report".
Result<void> check_showcase_pdf_bytes(std::string_view bytes, const PdfExportSummary& summary);

// What the Word showcase export reported and wrote.
struct M16ShowcaseReport {
    std::vector<std::vector<long>> table_grids;  // per table of the package, its w:gridCol twips
    std::size_t bytes = 0;
    std::size_t media_parts = 0;
    std::size_t charts = 0;
    std::size_t footnotes = 0;
    std::size_t placeholders = 0;
};

// The M16 document (m16_markdown, or `markdown`) written and opened as a dirty draft, exported
// to `destination` as Word and its package checked part by part; the first failed check's
// message, or the export's, verifier's or file system's text.
Result<M16ShowcaseReport> export_m16_showcase_docx(const std::filesystem::path& destination);
Result<M16ShowcaseReport> export_m16_showcase_docx(const std::filesystem::path& destination,
                                                   std::string_view markdown);

// export_m16_showcase_docx into a temporary "showcase.docx", judged by validate_docx_with_tools
// and its text checked: the summary line, or the first failure.
Result<std::string> check_m16_word_showcase();

// The math check: round trip, accessible text, Find, currency and code spans, math in table
// cells, hostile TeX and its cost, edit latency of a math-heavy document, spelling, PDF with the
// math font and Word as Office Math with a raster fallback. The summary line, or the first
// failure. The timing gates follow the gate profile.
Result<std::string> check_m21_math();
// check_m21_math as a stage of the runner: the line printed on `out`.
Result<void> run_m21_stage(std::FILE* out, const StageFixtures& fixtures);

// The math-heavy document: a heading and forty paragraphs, each with three inline formulas and
// a display quadratic formula after it.
std::string math_heavy_markdown();
// The four hostile formulas, in order: 20000 bytes of "x + ", 64 nested groups, 64 nested
// fractions and a sum of 2601 terms.
std::vector<std::string> hostile_formulas();
// The milliseconds the four take to be refused, or "huge payload test size" or "M21 hostile TeX
// did not hit safety cap".
Result<double> hostile_tex_ms();
// Forty letters typed into the math-heavy document (960 × 720 at scale 2, caret at the start of
// the second block), the view synced and settled after each: the 95th percentile in ms.
double math_heavy_edit_p95();

// The text of `part` in the package at `path`, through "unzip -p": "unzip -p {} {} failed" on a
// failed exit status, the runner's text when it cannot run, the decoding error for non-UTF-8.
Result<std::string> extract_docx_part(const std::filesystem::path& path, std::string_view part);

// How many times `needle` starts in `haystack`, overlaps included.
std::size_t count_occurrences(std::string_view haystack, std::string_view needle);

}  // namespace morv::diagnostics
