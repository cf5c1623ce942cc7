// A tab's export to PDF or Word, never blocking the main thread: the export dialog opens with the
// tab's settings; its Export requests a job; the idle step opens the save panel, whose answer a
// waiter thread posts; the document is then copied in slices of at most 24 blocks and about
// 0.5 ms between events (an edit restarts the copy 70 ms after the last change); the export runs
// on its own thread, yields to typing, can be cancelled, and reports as the tab's notice.
#pragma once

#include <chrono>
#include <optional>

#include "app/shell/app_event.hpp"
#include "app/shell/editor_app.hpp"
#include "core/model/block_kind.hpp"

namespace morv {

inline constexpr std::size_t EXPORT_SLICE_BLOCKS = 24;
inline constexpr auto EXPORT_SLICE_TIME = std::chrono::microseconds(500);
inline constexpr auto EXPORT_SLICE_GAP = std::chrono::milliseconds(1);
inline constexpr auto EXPORT_EDIT_QUIET = std::chrono::milliseconds(70);

// A copy of a block's content for the export thread that shares nothing with the live document:
// link targets, which copies otherwise share through one counted allocation, get their own, so
// neither thread touches a count the other one changes.
BlockKind clone_block_kind(const BlockKind& kind);

// "PDF" or "Word document", as messages name the kinds.
std::string_view export_kind_name(ui::ExportKind kind);
// "PDF export cancelled" / "Word export cancelled".
std::string export_cancelled_text(ui::ExportKind kind);

// The export commands: the dialog for the active tab with its name, word count and the view's
// settings (the PDF one with the font note); nothing while the tab has a job.
void show_pdf_export_dialog(EditorWindow& window);
void show_docx_export_dialog(EditorWindow& window);

// The dialog's Export: the active tab's job is requested, unless it has one.
void request_export(EditorWindow& window, ui::ExportKind kind, ui::ExportOptions options);
// The export card's Cancel: a running export is told to stop (its answer ends the job); a copy
// under way is dropped; a job still at the save panel waits for its answer.
void cancel_export(EditorWindow& window, Instant now);

// The idle step's share for one window: opens requested save panels, copies slices and starts
// export threads; the instant of the next slice, if any.
std::optional<Instant> advance_export_jobs(EditorApp& app, EditorWindow& window, Instant now);

// The replies: the save panel's answer and the export's result, each matched to its tab's job by
// number (anything else is dropped).
void export_destination_arrived(EditorApp& app, AppEvent::ExportDestination reply, Instant now);
void export_finished(EditorApp& app, AppEvent::ExportFinished reply, Instant now);

// The loop ends: every job is dropped (running exports cancelled, open panels answer none) and
// every export thread is joined.
void end_all_exports(EditorApp& app);

}  // namespace morv
