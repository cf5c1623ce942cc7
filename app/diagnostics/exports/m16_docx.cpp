// The showcase and the Word section exported to a .docx package, whose parts are checked
// against what the document asks for, then judged by the outside tools.
#include <algorithm>
#include <atomic>
#include <cmath>
#include <memory>

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/diagnostics/docx_tools.hpp"
#include "app/diagnostics/exports/draft.hpp"
#include "app/diagnostics/exports/exports.hpp"
#include "app/docx_export/file/export.hpp"
#include "app/docx_export/table.hpp"
#include "app/docx_export/verify.hpp"
#include "base/utf8.hpp"
#include "bench/fixture/export_fixtures.hpp"
#include "platform/zip/zip.hpp"
#include "view/layout/table_cells.hpp"
#include "view/tables.hpp"

namespace morv::diagnostics {

namespace {

namespace stdfs = std::filesystem;

// Shares of the content width for the three columns of the first table. m16_request spells the
// same numbers as doubles, so a change here must be made there too.
constexpr float SESSION_RATIOS[] = {0.2f, 0.5f, 0.3f};
constexpr float A4_CONTENT_WIDTH = 649.7008f;  // 793.7008 less two margins of 72
// The same width in twips: a pixel at 96 to the inch is 15 twips, and 649.7008 × 15 = 9745.5,
// rounded to 9746.
constexpr long A4_CONTENT_TWIPS = 9746;

// Compared with the package's part names as whole strings, so the folder prefix and the letter
// case count.
constexpr std::string_view REQUIRED_PARTS[] = {"word/footer1.xml", "word/footnotes.xml",
                                               "word/_rels/footnotes.xml.rels", "docProps/core.xml"};

// Each is looked up as literal text in word/document.xml, so attribute order, quoting and entity
// spelling must match what the exporter writes. The escaped entries show that markup characters in
// the source arrive as text and not as tags. The first one absent is named in the failure.
constexpr std::string_view REQUIRED_FRAGMENTS[] = {
    R"(<w:pStyle w:val="Heading1"/>)",
    R"(<w:pStyle w:val="Heading3"/>)",
    "<w:b/>",
    "<w:i/>",
    "<w:strike/>",
    "<w:hyperlink r:id=",
    R"(<w:numId w:val="1"/>)",
    R"(<w:numId w:val="4"/>)",
    R"(<w:ilvl w:val="2"/>)",
    "\u2611",
    "\u2610",
    R"(<w:pStyle w:val="Quote"/>)",
    ">NOTE<",
    ">TIP<",
    ">IMPORTANT<",
    ">WARNING<",
    ">CAUTION<",
    R"(<w:pStyle w:val="Code"/>)",
    "<w:tblHeader/>",
    R"(<w:jc w:val="right"/>)",
    R"(<w:jc w:val="center"/>)",
    "<wp:inline",
    "Remote image not embedded",
    "<w:footerReference",
    "&lt;tag attr=&quot;x&quot;&gt;",
    "&amp; &apos;single&apos; &quot;double&quot;",
    "]]&gt;",
    "<w:tab/>",
    "Never referenced",
};

// Describes an A4 export of the edited document in memory. Paper size and scale have to agree with
// A4_CONTENT_WIDTH, A4_CONTENT_TWIPS and the scale of 1 in expected_grid, or the column widths
// compared later will differ.
docx::DocxExportRequest m16_request(const ShowcaseDraft& draft, const stdfs::path& destination) {
    docx::DocxExportRequest request;
    request.document = draft.engine->document();
    request.title = "Field notes on attention.md";
    request.destination = destination;
    request.fonts = std::make_shared<const SharedFonts>();
    // Stands for a user having dragged the columns of the first table; check_grids expects 0.2,
    // 0.5 and 0.3 there and default widths in the second table.
    request.table_widths.push_back(docx::DocxTableWidths{0, 3, {0.2, 0.5, 0.3}});
    request.source = draft.file;
    request.scale = 1.0;
    request.font = FontChoice::Inter;
    request.paper = pagination::PaperSize::A4;
    // match_theme asks a Word export for its page-number footer, which the request carries here.
    request.page_numbers = true;
    return request;
}

// Keeps document order, because check_grids pairs these tables with the package's grids by index.
// The pointers lead into `document`, so it must outlive them and stay unchanged.
std::vector<const TableData*> tables_of(const Document& document) {
    std::vector<const TableData*> tables;
    for (const Block& block : document.blocks())
        if (const auto* table = block.kind.as<BlockKind::Table>())
            tables.push_back(&table->data);
    return tables;
}

// Works out the twips a table should get by running the editor's own column layout at the A4
// content width and converting the result. An empty `ratios` means the columns were not dragged.
std::vector<long> expected_grid(const TableData& table, std::optional<std::span<const float>> ratios) {
    std::vector<float> widths = layout::table_column_widths(TableDataCells(table), ratios, A4_CONTENT_WIDTH, 1.0f);
    // Pads with zero, or trims, to one width per column, so that the grid has as many entries as
    // the table has columns.
    widths.resize(table.columns(), 0.0f);
    const std::vector<double> pixels(widths.begin(), widths.end());
    return docx::docx_grid_widths(pixels, A4_CONTENT_TWIPS);
}

// The table count is tested first because the comparisons below index both lists at 0 and 1.
Result<void> check_grids(const Document& document, const docx::DocxPackageSummary& package) {
    const auto tables = tables_of(document);
    if (tables.size() != 2 || package.table_grids.size() != 2)
        return fail("M16 showcase must export two tables");
    if (expected_grid(*tables[0], std::span<const float>(SESSION_RATIOS)) != package.table_grids[0] ||
        expected_grid(*tables[1], std::nullopt) != package.table_grids[1])
        return fail("M16 w:gridCol widths differ from M15's shared column widths");
    // The comparison above uses the shared layout on both sides, so it would still pass if that
    // layout ignored the ratios. This step measures the grid against the ratios themselves: of
    // 9746 twips the columns should get about 1949, 4873 and 2924, each within 0.01 of the total,
    // some 97 twips.
    const std::vector<long>& grid = package.table_grids[0];
    double sum = 0;
    for (long w : grid)
        sum += double(w);
    // A sum of zero fails before the division is reached.
    for (std::size_t i = 0; i < std::min<std::size_t>(3, grid.size()); ++i)
        if (sum <= 0 || std::abs(double(grid[i]) / sum - double(SESSION_RATIOS[i])) > 0.01)
            return fail("M16 dragged ratios not preserved");
    return {};
}

// Checks word/document.xml for what must not be there and for code colours. XML 1.0 allows neither
// U+0007 nor U+FFFE, even escaped, so one of them would make the part unreadable.
Result<void> check_document_part(const std::string& xml) {
    if (xml.find('\x07') != std::string::npos || xml.find("\uFFFE") != std::string::npos)
        return fail("M16 illegal XML characters leaked");
    // The colours are looked up as the exporter writes them, six upper-case hex digits, and come
    // from the light palette. Three of the six roles are enough, so the sample code need not use
    // them all.
    const Palette light = base_palette(Theme::PaperLight);
    const Color syntax[] = {light.syntax.comment, light.syntax.string, light.syntax.keyword,
                            light.syntax.number,  light.syntax.type,   light.syntax.function};
    int seen = 0;
    for (const Color& c : syntax)
        if (xml.find(fmt::format(R"(<w:color w:val="{:02X}{:02X}{:02X}"/>)", c.r, c.g, c.b)) != std::string::npos)
            ++seen;
    if (seen < 3)
        return fail("M16 code block is not syntax highlighted");
    return {};
}

// Covers the parts beside document.xml: numbering, footnotes, media and the warnings of the export
// report.
Result<void> check_package_parts(std::string_view bytes, const docx::DocxPackageSummary& package,
                                 const docx::DocxExportReport& report) {
    auto parts = zip::read_zip_package(bytes);
    if (!parts)
        return std::unexpected(parts.error());
    // Stays empty when the package has no numbering part, and the search below then fails with the
    // same message as a missing override.
    std::string numbering;
    for (const zip::PackagePart& part : *parts)
        if (part.name == "word/numbering.xml")
            numbering = utf8::repair(part.data);
    if (numbering.find(R"(<w:startOverride w:val="5"/>)") == std::string::npos)
        return fail("M16 ordered list start 5 not overridden");
    // A package without footnotes gives an empty string here and fails the text searches below.
    // The ids must be exactly 1 and 2, in that order.
    const std::string notes = package.footnotes.value_or("");
    if (package.footnote_ids != std::vector<long>{1, 2} ||
        notes.find("Second paragraph of the same note") == std::string::npos ||
        notes.find("<w:footnoteRef/>") == std::string::npos)
        return fail("M16 native footnotes incomplete");
    // all_of holds for an empty list, so the names prove nothing without the size test that
    // follows.
    const bool media_named = std::all_of(package.media.begin(), package.media.end(), [](const auto& m) {
        return m.name.ends_with(".png") || m.name.ends_with(".jpg");
    });
    // Two images and two charts make four parts. An image stored once per use would raise the
    // count, and the report and the package must agree on it.
    if (report.media_parts != 4 || report.charts != 2 || package.media.size() != 4 || !media_named)
        return fail("M16 media must hold 2 deduplicated images and the Bar & Line charts");
    // Exactly one warning, and it must contain the remote image's address; an extra warning fails
    // too.
    if (report.warnings.size() != 1 || report.warnings[0].find(fixture::SHOWCASE_REMOTE) == std::string::npos)
        return fail("M16 remote placeholder not reported");
    return {};
}

}  // namespace

Result<M16ShowcaseReport> export_m16_showcase_docx(const stdfs::path& destination) {
    return export_m16_showcase_docx(destination, m16_markdown());
}

// Exports, reads the file back and verifies the package before any content check, as those checks
// work on the verifier's summary. The draft is compared near the end, when the export and the
// checks have all run.
Result<M16ShowcaseReport> export_m16_showcase_docx(const stdfs::path& destination, std::string_view markdown) {
    auto draft = open_showcase_draft(markdown);
    if (!draft)
        return std::unexpected(draft.error());
    const std::atomic<bool> never{false};
    auto report = docx::export_docx(m16_request(*draft, destination), never);
    if (!report)
        return std::unexpected(report.error());
    auto bytes = read_text(destination);
    if (!bytes)
        return std::unexpected(bytes.error());
    auto package = docx::verify_docx_package(*bytes);
    if (!package)
        return std::unexpected(package.error());
    if (auto grids = check_grids(draft->engine->document(), *package); !grids)
        return std::unexpected(grids.error());
    for (std::string_view part : REQUIRED_PARTS)
        if (std::find(package->part_names.begin(), package->part_names.end(), part) == package->part_names.end())
            return fail(fmt::format("M16 package is missing {}", part));
    for (std::string_view fragment : REQUIRED_FRAGMENTS)
        if (package->document.find(fragment) == std::string::npos)
            return fail(fmt::format("M16 document.xml is missing {}", fragment));
    if (auto checked = check_document_part(package->document); !checked)
        return std::unexpected(checked.error());
    if (auto checked = check_package_parts(*bytes, *package, *report); !checked)
        return std::unexpected(checked.error());
    if (!draft_untouched(*draft))
        return fail("M16 export changed Markdown or dirty state");
    // Compares the size the exporter claims with the bytes read back from disk.
    if (report->bytes != bytes->size())
        return fail("M16 report size differs from the written file");
    // The last field, placeholders, is the number of warnings, which check_package_parts has
    // already held to one.
    return M16ShowcaseReport{package->table_grids, report->bytes, report->media_parts, report->charts,
                             report->footnotes,    report->warnings.size()};
}

// `folder` has to stay in scope until the tools have run, because the .docx lies inside it.
Result<std::string> check_m16_word_showcase() {
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    const stdfs::path docx = folder->path() / "showcase.docx";
    auto report = export_m16_showcase_docx(docx);
    if (!report)
        return std::unexpected(report.error());
    auto text = validate_docx_with_tools(docx);
    if (!text)
        return std::unexpected(text.error());
    // Looks in the text the tools extracted, not in the XML, so the words must survive being read
    // by another program.
    for (const char* wanted : {"Field notes on attention", "Session ID", "Risks ahead.", "Never referenced"})
        if (text->find(wanted) == std::string::npos)
            return fail("M16 textutil text is missing showcase content");
    return fmt::format("M16 showcase.docx: {} bytes, {} media parts ({} charts, deduplicated), {} native footnotes, {} "
                       "remote placeholder, tables {} twips; ZIP/XML valid{}; Markdown byte-identical and draft still "
                       "dirty",
                       report->bytes, report->media_parts, report->charts, report->footnotes, report->placeholders,
                       report->table_grids, ", unzip -t / xmllint / textutil clean");
}

}  // namespace morv::diagnostics
