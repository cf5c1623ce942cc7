// The export job's thread body.
#include "app/shell/workers/export_job.hpp"

#include <cmath>

#include "app/docx_export/file/export.hpp"
#include "app/pdf_export/export.hpp"

namespace morv {
namespace {

// Turns an ExportJob into a PDF or Word export and posts the outcome to the main loop. The job's
// blocks become a fresh Document; remembered widths go from block positions to block ids to table
// ordinals, and the chosen runner maps the ordinals back onto that same document's tables. The
// runners borrow the job, so its cancel flag, clock and staging hold stay alive until the export
// returns. Then the hold goes, and the post comes last.
bool widths_fit(const std::vector<float>& widths, std::size_t columns) {
    if (columns == 0 || columns > MAX_EXPORT_WIDTH_COLUMNS || widths.size() != columns)
        return false;
    // NaN compares false with everything, so `w <= 0` alone would let it through; isfinite stops
    // it and infinity.
    for (float w : widths)
        if (!std::isfinite(w) || w <= 0)
            return false;
    return true;
}

// The table blocks of a document in order, by ordinal.
std::vector<const Block*> tables_of(const Document& document) {
    // These pointers lead into the document's own blocks, so callers must finish with them before
    // they move the document.
    std::vector<const Block*> tables;
    for (const Block& block : document.blocks())
        if (block.kind.is<BlockKind::Table>())
            tables.push_back(&block);
    return tables;
}

Result<AppEvent::ExportReport> run_pdf(ExportJob& job, Document document, const std::vector<ExportTableWidths>& widths) {
    ExportRequest request;
    const std::vector<const Block*> tables = tables_of(document);
    // Ordinals index the list unchecked, which holds because they were counted over this same
    // document. The PDF request is keyed by block id, so each ordinal is translated here, before
    // the move below.
    for (const ExportTableWidths& entry : widths)
        request.table_widths.insert_or_assign(tables[entry.ordinal]->id, entry.widths);
    request.document = std::move(document);
    request.title = job.settings.title;
    request.destination = job.destination;
    request.fonts = job.fonts;
    request.source = job.source;
    request.staging = job.staging;
    request.custom_folder = job.custom_folder;
    request.remote_cache = job.remote_cache;
    request.list_markers = job.settings.list_markers;
    request.text_scale = job.settings.text_scale;
    request.font = job.settings.font;
    request.letter = job.settings.letter;
    request.match_theme = job.settings.match_theme;
    request.page_numbers = job.settings.page_numbers;
    request.palette = job.settings.palette;
    auto summary = run_pdf_export(std::move(request), *job.cancel, job.clock.get());
    if (!summary)
        return std::unexpected(summary.error());
    return AppEvent::ExportReport{std::move(summary->warnings), std::move(summary->substitutions)};
}

Result<AppEvent::ExportReport> run_word(ExportJob& job, Document document, const std::vector<ExportTableWidths>& widths) {
    docx::DocxExportRequest request;
    const std::vector<const Block*> tables = tables_of(document);
    // The Word request keeps the ordinal and adds the column count: widths {0.25, 0.75} for the
    // second table become ordinal 1, 2 columns and the same values as doubles.
    for (const ExportTableWidths& entry : widths)
        request.table_widths.push_back({entry.ordinal, tables[entry.ordinal]->kind.as<BlockKind::Table>()->data.columns(),
                                        std::vector<double>(entry.widths.begin(), entry.widths.end())});
    request.document = std::move(document);
    request.title = job.settings.title;
    request.destination = job.destination;
    request.source = job.source;
    request.paper = job.settings.letter ? docx::PaperSize::Letter : docx::PaperSize::A4;
    request.page_numbers = job.settings.page_numbers;
    request.font = job.settings.font;
    request.scale = job.settings.text_scale;
    request.list_markers = job.settings.list_markers;
    request.staging = job.staging;
    request.custom_folder = job.custom_folder;
    request.remote_cache = job.remote_cache;
    request.fonts = job.fonts;
    auto report = docx::export_docx(std::move(request), *job.cancel, job.clock.get());
    if (!report)
        return std::unexpected(report.error());
    return AppEvent::ExportReport{std::move(report->warnings), {}};
}

}  // namespace

std::vector<ExportTableWidths> collect_table_widths(const BlockList& blocks,
                                                   const std::unordered_map<BlockId, std::vector<float>, IdHasher>& remembered) {
    std::vector<ExportTableWidths> out;
    std::size_t ordinal = 0;
    for (const Block& block : blocks) {
        const auto* table = block.kind.as<BlockKind::Table>();
        if (table == nullptr)
            continue;
        // Counted before the widths are judged, so a refused table still uses up its number: if
        // the first of two tables is refused, the second is still 1.
        const std::size_t this_table = ordinal++;
        auto found = remembered.find(block.id);
        if (found != remembered.end() && widths_fit(found->second, table->data.columns()))
            out.push_back({this_table, found->second});
    }
    return out;
}

std::vector<ExportTableWidths> job_table_widths(const Document& document, const std::optional<RememberedWidths>& widths) {
    if (!widths)
        return {};
    std::unordered_map<BlockId, std::vector<float>, IdHasher> by_id;
    const auto& blocks = document.blocks();
    // Positions are the link because the rebuilt document supplies the ids. With 7 blocks,
    // position 7 is dropped; if a position is repeated, the later widths win.
    for (const auto& [position, w] : *widths)
        if (position < blocks.size() && w)
            by_id.insert_or_assign(blocks[position].id, *w);
    return collect_table_widths(blocks, by_id);
}

void run_export_job(ExportJob job) {
    lower_thread_priority();
    Document document = Document::from_kinds(job.plain, std::move(job.blocks));
    const std::vector<ExportTableWidths> widths = job_table_widths(document, job.widths);
    // Both runners dereference the flag, so a job without one gets a flag that stays false.
    if (!job.cancel)
        job.cancel = std::make_shared<const std::atomic<bool>>(false);
    if (!job.fonts)
        job.fonts = std::make_shared<const SharedFonts>();
    // One branch runs, so the document is moved once; the widths were worked out beforehand, while
    // it was still whole.
    Result<AppEvent::ExportReport> result = job.kind == ExportKind::Word ? run_word(job, std::move(document), widths)
                                                              : run_pdf(job, std::move(document), widths);
    // From here a discard of the staging folder asked for meanwhile goes ahead.
    if (job.hold)
        release_stage_reader(std::move(*job.hold));
    // Moving out of the optional leaves it engaged, so it is emptied explicitly before the result
    // is posted.
    job.hold.reset();
    AppEvent::ExportFinished finished;
    finished.tab = job.tab;
    finished.job = job.job;
    if (result)
        finished.report = std::move(*result);
    else
        finished.error = std::move(result.error().text);
    (void)job.proxy.post(AppEvent{std::move(finished)});
}

Result<NamedThread> start_export_job(ExportJob job) {
    const std::string_view name = job.kind == ExportKind::Word ? DOCX_EXPORT_THREAD : PDF_EXPORT_THREAD;
    // The thread's callable shares ownership of the job. If the spawn fails, the last owner goes
    // away on return, and the job's hold with it.
    auto body = std::make_shared<ExportJob>(std::move(job));
    return spawn_thread(name, [body] { run_export_job(std::move(*body)); });
}

}  // namespace morv
