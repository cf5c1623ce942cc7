// The M15 PDF export.
#include "app/diagnostics/m15_pdf.hpp"

#include <atomic>
#include <memory>

#include "app/pdf_export/export.hpp"
#include "bench/fixture/stage_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

Result<std::size_t> run_m15_pdf_check(const std::filesystem::path& destination) {
    return run_m15_pdf_check(destination, fixture::M15_TABLES);
}

Result<std::size_t> run_m15_pdf_check(const std::filesystem::path& destination, std::string_view markdown) {
    ExportRequest request;
    request.document = parse_markdown(markdown);
    for (const Block& block : request.document.blocks())
        if (block.kind.is<BlockKind::Table>()) {
            request.table_widths.emplace(block.id, std::vector<float>(std::begin(fixture::M15_COLUMN_RATIOS),
                                                                      std::end(fixture::M15_COLUMN_RATIOS)));
            break;
        }
    request.title = "M15 tables";
    request.destination = destination;
    request.fonts = std::make_shared<const SharedFonts>();
    request.text_scale = 1;
    request.font = FontChoice::Inter;
    request.letter = false;
    request.match_theme = false;
    request.page_numbers = true;
    const std::atomic<bool> never{false};
    auto summary = run_pdf_export(std::move(request), never);
    if (!summary)
        return std::unexpected(summary.error());
    return summary->pages;
}

}  // namespace morv::diagnostics
