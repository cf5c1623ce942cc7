// The export job: the body of the thread that runs one PDF or Word export ("morv-pdf",
// "morv-docx"). The shell fills the job on the main thread (a snapshot of the blocks, the tab's
// remembered column widths by block position, the dialog's choices, a hold on the staging
// folder) and moves it into the thread, which rebuilds its own document, runs the export, lets
// the staging folder go and posts only the result, as AppEvent::ExportFinished.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app/assets/staged.hpp"
#include "app/shell/app_event.hpp"
#include "app/threads/input_clock.hpp"
#include "app/threads/threads.hpp"
#include "core/model/document.hpp"
#include "view/layout/fonts.hpp"
#include "view/layout/settings.hpp"
#include "view/theme.hpp"

namespace morv {

inline constexpr std::string_view PDF_EXPORT_THREAD = "morv-pdf";
inline constexpr std::string_view DOCX_EXPORT_THREAD = "morv-docx";
// Tables with more columns never take remembered widths.
inline constexpr std::size_t MAX_EXPORT_WIDTH_COLUMNS = 64;

enum class ExportKind : std::uint8_t { Pdf, Word };

// The choices of the export dialog.
struct ExportSettings {
    std::string title;  // the document's display name
    bool letter = false;
    bool page_numbers = true;
    bool match_theme = false;  // PDF only: draw with `palette`
    Palette palette = base_palette(Theme::PaperLight);
    FontChoice font = FontChoice::Inter;
    float text_scale = 1;
    ListMarkers list_markers;
};

// A table's remembered widths by its block's index in the document, or none.
using RememberedWidths = std::vector<std::pair<std::size_t, std::optional<std::vector<float>>>>;

struct ExportJob {
    std::vector<BlockKind> blocks;
    bool plain = false;
    std::optional<RememberedWidths> widths;
    ExportKind kind = ExportKind::Pdf;
    ExportSettings settings;
    std::filesystem::path destination;
    std::shared_ptr<const std::atomic<bool>> cancel;
    std::shared_ptr<const InputClock> clock;  // none: never yields
    // The image context.
    std::optional<std::filesystem::path> source, staging, custom_folder, remote_cache;
    std::optional<StageHold> hold;  // released when the export ends, or when the job is dropped
    std::shared_ptr<const SharedFonts> fonts;
    AppProxy proxy;
    std::uint64_t tab = 0, job = 0;
};

// The widths of the document's tables, counted from 0 in document order: a table keeps its entry
// only when it has 1 to 64 columns and its widths are as many, finite and positive; every table
// is counted either way.
struct ExportTableWidths {
    std::size_t ordinal = 0;
    std::vector<float> widths;
    friend bool operator==(const ExportTableWidths&, const ExportTableWidths&) = default;
};
std::vector<ExportTableWidths> collect_table_widths(const BlockList& blocks,
                                                   const std::unordered_map<BlockId, std::vector<float>, IdHasher>& remembered);

// The remembered widths of a rebuilt document, by table ordinal: positions past its last block
// and positions without widths dropped.
std::vector<ExportTableWidths> job_table_widths(const Document& document, const std::optional<RememberedWidths>& widths);

// The thread body: export, release the hold, post the result (dropped when the loop is gone):
// the report's notes (each image drawn as a placeholder, each font substitution), or else the
// error text.
void run_export_job(ExportJob job);

// Starts the body on a joinable thread named for the kind; a job that cannot start is dropped,
// releasing its hold, and the error carries the system's text.
Result<NamedThread> start_export_job(ExportJob job);

}  // namespace morv
