/*
 * Carries a tab's export from the dialog to its final notice, as a job that moves through four
 * stages stored in the tab: requested, awaiting a destination, collecting, running.
 * `request_export` stores the first stage, and `advance_export_jobs` opens the save panel and
 * later copies the document in slices, so that a long one does not hold up the loop. The panel's
 * waiter and the export thread answer with events, matched by tab id, job number and stage, so a
 * late answer cannot touch a newer job. A tab has at most one job, and the export thread works on
 * the copied blocks, not on the live document.
 */
#include "app/shell/tab/export_jobs.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/shell/events.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/workers/export_job.hpp"
#include "app/shell/workers/export_picker.hpp"
#include "app/ui/chrome/openers.hpp"
#include "base/overloaded.hpp"
#include "base/utf8.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/export/font_preset.hpp"

namespace morv {
namespace {

using Requested = ExportJobState::Requested;
using Awaiting = ExportJobState::AwaitingDestination;
using Collecting = ExportJobState::Collecting;
using Running = ExportJobState::Running;

// Without the dot, which the callers add.
std::string_view extension_of(ui::ExportKind kind) { return kind == ui::ExportKind::Word ? "docx" : "pdf"; }

// For display only: bytes that are not valid UTF-8 are repaired, so the result may differ from the
// real name and must not be used to open the file.
std::string file_name_text(const std::filesystem::path& path) { return utf8::repair(path.filename().native()); }

bool is_active(const EditorWindow& window, std::size_t index) { return index == window.tabs.active_index(); }

// A notice that stays until the next one: the card shows work under way.
void show_busy_notice(EditorWindow& window, std::size_t index, std::string title) {
    EditorTab& tab = window.tabs[index];
    // The title is copied here because it is moved into the progress card below.
    tab.notice = EditorTab::Notice{title, std::nullopt, true};
    // Without this the deadline of an earlier notice would take the new one away while the work
    // goes on.
    tab.notice_expires_at.reset();
    // The chrome shows the active tab's progress; a background tab just keeps the notice in its
    // own field.
    if (is_active(window, index) && window.chrome)
        window.chrome->set_export_progress(
            true, ui::ExportProgress{std::move(title), std::nullopt, 0, true, tab.exports.kind()});
    request_window_redraw(window);
}

void show_dialog(EditorWindow& window, ui::ExportKind kind) {
    EditorTab& tab = window.active();
    // While the tab has a job in any stage no second dialog opens, in line with `request_export`,
    // which would ignore the request anyway.
    if (tab.exports.job() || !window.chrome)
        return;
    const EditorView& view = tab.view();
    const std::string name = display_name_for_path(tab.path());
    const std::uint64_t words = snapshot::stats(tab.engine().document()).words;
    ui::ExportOptions options;
    // The dialog starts from how the document looks in the view: its zoom, font, paper and page
    // numbers.
    options.scale = view.zoom();
    options.font = view.font();
    // 1 stands for Letter and 0 for the other size; `start_export` reads the value back the same
    // way.
    options.paper = view.classic().page.paper == pagination::PaperSize::Letter ? 1 : 0;
    const std::uint8_t page_numbers = view.classic().page_numbers ? 1 : 0;
    if (kind == ui::ExportKind::Pdf) {
        options.page_numbers = page_numbers;
        std::optional<std::string> note;
        // The note about a replaced font is worked out for the PDF dialog alone, before the
        // export, so the user can still choose another font there.
        if (auto substitution = preview_font_substitution(view.font(), *process_fonts()))
            note = font_substitution_notice(*substitution);
        ui::open_pdf_export_dialog(*window.chrome, name, words, options, std::move(note));
    } else {
        options.theme = page_numbers;  // the Word dialog takes its switch from the theme byte
        ui::open_docx_export_dialog(*window.chrome, name, words, options);
    }
    request_window_redraw(window);
}

// Suggests a name and folder from the tab's file: /docs/notes.md gives the folder /docs and the
// name "notes.pdf" or "notes.docx". An untitled tab gives "Untitled" with the extension and no
// folder.
dialogs::SavePanel save_panel_for(const EditorTab& tab, ui::ExportKind kind) {
    dialogs::SavePanel panel;
    const bool word = kind == ui::ExportKind::Word;
    panel.title = word ? "Export to Word" : "Export to PDF";
    panel.filters = {word ? dialogs::FileFilter{"Word Document", {"docx"}} : dialogs::FileFilter{"PDF", {"pdf"}}};
    std::string stem = "Untitled";
    if (tab.path()) {
        stem = utf8::repair(tab.path()->stem().native());
        if (!tab.path()->parent_path().empty())
            panel.folder = tab.path()->parent_path();
    }
    panel.default_name = fmt::format("{}.{}", stem, extension_of(kind));
    return panel;
}

// Requested → the save panel with its waiter.
void open_save_panel(EditorApp& app, EditorWindow& window, std::size_t index, Requested requested, Instant now) {
    EditorTab& tab = window.tabs[index];
    // The same number goes into the stage and to the waiter, so the answer can be matched to this
    // panel.
    const std::uint64_t number = tab.exports.next_job();
    Awaiting awaiting{number, requested.kind, requested.options, std::nullopt, {}};
    // Begins as a failure, so a run without dialogs takes the same error path as a waiter that
    // could not start.
    Result<NamedThread> waiter = std::unexpected(Error{"no dialogs in this run"});
    if (app.dialogs) {
        awaiting.panel.emplace(app.dialogs->save_async(window.window, save_panel_for(tab, requested.kind)));
        waiter = start_export_picker(awaiting.panel->answer(), {tab.id().value, number}, app.proxy);
    }
    if (!waiter) {
        // The caller has already cleared the job, so after this failure the tab has none and the
        // user can ask for an export again.
        awaiting.panel.reset();
        show_export_notice(window, index,
                           fmt::format("Could not open {} save dialog", export_kind_name(requested.kind)),
                           waiter.error().text, now);
        return;
    }
    awaiting.waiter = std::move(*waiter);
    // Stored once the waiter runs; until then the panel and its waiter belong to the local value.
    tab.exports.job() = ExportJobState{std::move(awaiting)};
}

// Each linked run gets a slot newly built from its link's value in place of the one that came with
// the block copy. Runs without a link stay as they are.
void own_links(RichText& text) {
    for (InlineRun& run : text.runs)
        if (run.link)
            run.link = LinkSlot(*run.link);
}

// Declared ahead because a footnote definition holds blocks and a block can hold footnote
// definitions, so the two functions call each other.
void own_links(BlockKind& kind);

void own_links(FootnoteDef& def) {
    for (BlockKind& child : def.children)
        own_links(child);
}

// Visits the rich text of a block, going down into lists, quotes, tables and notes. A new block
// kind with rich text needs its own case here: the catch-all at the end accepts it without an
// error and leaves its links as copied.
void own_links(BlockKind& kind) {
    std::visit(Overloaded{
                   [](BlockKind::Paragraph& p) { own_links(p.text); },
                   [](BlockKind::Heading& h) { own_links(h.text); },
                   [](BlockKind::BulletList& l) {
                       for (ListItem& item : l.items)
                           own_links(item.text);
                   },
                   [](BlockKind::OrderedList& l) {
                       for (ListItem& item : l.items)
                           own_links(item.text);
                   },
                   [](BlockKind::TaskList& l) {
                       for (TaskItem& item : l.items)
                           own_links(item.text);
                   },
                   [](BlockKind::BlockQuote& q) {
                       for (RichText& text : q.paragraphs)
                           own_links(text);
                   },
                   [](BlockKind::Callout& c) {
                       for (RichText& text : c.paragraphs)
                           own_links(text);
                   },
                   [](BlockKind::Table& t) {
                       for (RichText& cell : t.data.header)
                           own_links(cell);
                       for (auto& row : t.data.rows)
                           for (RichText& cell : row)
                               own_links(cell);
                   },
                   [](BlockKind::FootnoteDefinition& d) { own_links(d.def); },
                   [](BlockKind::FootnoteContainer& c) {
                       for (FootnoteDef& note : c.notes)
                           own_links(note);
                   },
                   [](auto&) {},  // no rich text
               },
               kind.value);
}

// One slice of the copy; true when the copy is complete, else `next` says when to go on.
bool copy_slice(Collecting& copy, const Document& document, Instant now, std::optional<Instant>& next) {
    // An edit since the last slice makes the blocks copied so far unusable, as they would mix two
    // states of the document. The copy starts over after a quiet time, and each further edit seen
    // here pushes that time back again.
    if (document.revision() != copy.revision) {
        copy.blocks.clear();
        copy.revision = document.revision();
        copy.next_slice = now + EXPORT_EDIT_QUIET;
        next = copy.next_slice;
        return false;
    }
    // The idle step may come round early, for another tab or another reason; the wait is then
    // reported again and nothing is copied.
    if (now < copy.next_slice) {
        next = copy.next_slice;
        return false;
    }
    const auto& blocks = document.blocks();
    if (copy.blocks.empty())
        copy.blocks.reserve(blocks.size());
    // Measures real time spent in this call; `now` is a fixed value handed in and would not
    // advance during the loop.
    const auto started = std::chrono::steady_clock::now();
    std::size_t copied = 0;
    while (copy.blocks.size() < blocks.size()) {
        // The number of blocks copied is also the position to go on from: with 4 of 10 copied, the
        // next slice begins at index 4.
        copy.blocks.push_back(clone_block_kind(blocks[copy.blocks.size()].kind));
        // Tested after the copy, so each slice takes at least one block and the work moves on even
        // when a single block uses up the whole time.
        if (++copied >= EXPORT_SLICE_BLOCKS || std::chrono::steady_clock::now() - started >= EXPORT_SLICE_TIME)
            break;
    }
    // Also true at once for a document without blocks.
    if (copy.blocks.size() == blocks.size())
        return true;
    copy.next_slice = now + EXPORT_SLICE_GAP;
    next = copy.next_slice;
    return false;
}

// A custom palette is used unchanged. Otherwise the theme's base palette applies, with a different
// sheet colour for the quiet dark theme.
Palette export_palette(const EditorView& view) {
    if (view.custom_palette())
        return *view.custom_palette();
    Palette palette = base_palette(view.theme());
    if (view.theme() == Theme::QuietDark)
        palette.sheet = Color{28, 28, 26, 255};
    return palette;
}

// The copy is complete: the export thread gets its request and the job runs.
void start_export(EditorApp& app, EditorWindow& window, std::size_t index, Collecting copy, Instant now) {
    EditorTab& tab = window.tabs[index];
    const EditorView& view = tab.view();
    const Document& document = tab.engine().document();

    ExportJob job;
    // The plain text, the widths and the copied blocks fit together because `copy_slice` compared
    // the revision in this same idle step, and no edit comes in between.
    job.plain = document.plain();
    job.kind = copy.kind == ui::ExportKind::Word ? ExportKind::Word : ExportKind::Pdf;
    job.settings.title = display_name_for_path(tab.path());
    job.settings.letter = copy.options.paper == 1;
    job.settings.page_numbers = copy.options.page_numbers != 0;
    // Read for PDF alone: in the Word dialog the theme byte carries the page number switch, so a 1
    // there does not mean matching the theme.
    job.settings.match_theme = copy.kind == ui::ExportKind::Pdf && copy.options.theme == 1;
    job.settings.palette = export_palette(view);
    job.settings.font = copy.options.font;
    job.settings.text_scale = copy.options.scale;
    job.settings.list_markers = view.list_markers();
    // The remembered column widths by block position in the copied document.
    const auto remembered = view.export_table_widths();
    RememberedWidths widths;
    const auto& blocks = document.blocks();
    // The copied blocks are bare kinds without their ids, so a width is filed under the block's
    // index instead: a table that is the third block gets index 2. This relies on the copy having
    // the same order and length as the document.
    for (std::size_t i = 0; i < blocks.size(); ++i)
        if (auto found = remembered.find(blocks[i].id); found != remembered.end())
            widths.emplace_back(i, found->second);
    job.widths = std::move(widths);
    job.blocks = std::move(copy.blocks);
    job.destination = copy.destination;
    // One flag with two holders: the job reads it on its thread and the running stage keeps it for
    // `cancel_export`.
    auto cancel = std::make_shared<std::atomic<bool>>(false);
    job.cancel = cancel;
    job.clock = app.input_clock;
    job.source = tab.path();
    job.staging = tab.staging_folder;
    if (tab.staging_folder)
        job.hold = retain_staged_images(*tab.staging_folder);
    job.custom_folder = window.custom_asset_folder;
    job.remote_cache = app.remote_cache_dir;
    job.fonts = process_fonts();
    job.proxy = app.proxy;
    job.tab = tab.id().value;
    job.job = tab.exports.next_job();
    // Kept aside because the job is moved into the thread on the next step.
    const std::uint64_t number = job.job;

    Result<NamedThread> thread = start_export_job(std::move(job));
    if (!thread) {
        show_export_notice(window, index, fmt::format("Could not start {} export", export_kind_name(copy.kind)),
                           thread.error().text, now);
        // The collecting stage was cleared before this call, so the tab is left without a job and
        // free for another try.
        return;
    }
    // A very short export may post its result before this line. The result is still matched,
    // because it is handled on the loop, after this function has returned.
    tab.exports.job() = ExportJobState{Running{file_name_text(copy.destination), cancel, number, copy.kind,
                                               std::move(*thread)}};
    show_busy_notice(window, index, fmt::format("Exporting {}…", export_kind_name(copy.kind)));
}

// The window and tab a reply names, when that tab's job is in stage S with the reply's number;
// none for a stale reply (another job, another stage, a tab gone).
template <class S>
std::optional<std::pair<EditorWindow*, std::size_t>> match_reply(EditorApp& app, std::uint64_t tab_id,
                                                                  std::uint64_t number) {
    // Found by id, since the tab may have moved to another window or index while the thread
    // worked.
    auto found = find_reply_tab(app, tab_id);
    if (!found)
        return std::nullopt;
    EditorWindow* window = app.find(found->window);
    const auto& job = window->tabs[found->index].exports.job();
    const S* stage = job ? std::get_if<S>(&job->stage) : nullptr;
    if (!stage || stage->job != number)
        return std::nullopt;
    return std::pair{window, found->index};
}

// The job's stage out of the tab, which has no job afterwards.
template <class S>
S take_stage(EditorTab& tab) {
    // To be called right after `match_reply` found the same stage: the job is read without a
    // check, and `std::get` throws for a different stage.
    std::optional<ExportJobState> job = tab.exports.take();
    return std::get<S>(std::move(job->stage));
}

}  // namespace

// Used for each block of a slice; the result goes to the export thread while the document stays
// with the editor, hence the new link slots.
BlockKind clone_block_kind(const BlockKind& kind) {
    BlockKind copy = kind;
    own_links(copy);
    return copy;
}

// Worded to fit inside a sentence, as in "Could not open PDF save dialog".
std::string_view export_kind_name(ui::ExportKind kind) { return kind == ui::ExportKind::Word ? "Word document" : "PDF"; }

// More than a label: `export_finished` compares the reply's error with this text to tell a
// cancelled export from a failed one, so the sender of the reply must use exactly the same
// wording.
std::string export_cancelled_text(ui::ExportKind kind) {
    return kind == ui::ExportKind::Word ? "Word export cancelled" : "PDF export cancelled";
}

void show_pdf_export_dialog(EditorWindow& window) { show_dialog(window, ui::ExportKind::Pdf); }
void show_docx_export_dialog(EditorWindow& window) { show_dialog(window, ui::ExportKind::Word); }

// A request made while the tab has a job is ignored. Nothing opens here; the redraw brings on the
// idle step that does.
void request_export(EditorWindow& window, ui::ExportKind kind, ui::ExportOptions options) {
    EditorTab& tab = window.active();
    if (tab.exports.job())
        return;
    tab.exports.set_kind(kind);
    tab.exports.job() = ExportJobState{Requested{kind, options}};
    request_window_redraw(window);  // the idle step opens the panel
}

// Acts on the active tab. A copy in progress is dropped at once, as no thread is involved yet. A
// running export is just asked to stop: its job stays until the thread's reply arrives, and until
// then the tab accepts no new export.
void cancel_export(EditorWindow& window, Instant now) {
    const std::size_t index = window.tabs.active_index();
    EditorTab& tab = window.tabs[index];
    auto& job = tab.exports.job();
    if (!job)
        return;
    if (auto* copy = std::get_if<Collecting>(&job->stage)) {
        // Read before the drop, which destroys the stage that `copy` points into.
        const ui::ExportKind kind = copy->kind;
        tab.exports.drop();
        show_export_notice(window, index, export_cancelled_text(kind), std::nullopt, now);
    } else if (auto* running = std::get_if<Running>(&job->stage)) {
        running->cancel->store(true, std::memory_order_release);
        EditorTab::Notice notice{fmt::format("Cancelling {} export…", export_kind_name(running->kind)), std::nullopt,
                                 false};
        tab.notice = notice;
        tab.notice_expires_at.reset();
        if (window.chrome)
            window.chrome->set_export_progress(
                false, ui::ExportProgress{notice.title, std::nullopt, 0, false, tab.exports.kind()});
        request_window_redraw(window);
    }
    // A request or an open panel waits for the panel's answer.
}

// Takes each tab's job one step further and returns when the next slice is due. Tabs waiting for a
// panel or a thread add no time, since an event wakes the loop for them. With slices due in 30 and
// 10 ms the result is the one in 10.
std::optional<Instant> advance_export_jobs(EditorApp& app, EditorWindow& window, Instant now) {
    std::optional<Instant> earliest;
    for (std::size_t i = 0; i < window.tabs.size(); ++i) {
        auto& job = window.tabs[i].exports.job();
        if (!job)
            continue;
        if (auto* requested = std::get_if<Requested>(&job->stage)) {
            // Copied out before the reset, because `requested` points into the job being cleared.
            const Requested r = *requested;
            job.reset();
            open_save_panel(app, window, i, r, now);
        } else if (auto* copy = std::get_if<Collecting>(&job->stage)) {
            std::optional<Instant> next;
            if (copy_slice(*copy, window.tabs[i].engine().document(), now, next)) {
                // Moved out first for the same reason; `start_export` then stores a running job or
                // leaves the tab with none.
                Collecting done = std::move(*copy);
                job.reset();
                start_export(app, window, i, std::move(done), now);
            } else if (next && (!earliest || *next < *earliest)) {
                earliest = next;
            }
        }
    }
    return earliest;
}

void export_destination_arrived(EditorApp& app, AppEvent::ExportDestination reply, Instant now) {
    auto matched = match_reply<Awaiting>(app, reply.tab, reply.job);
    if (!matched)
        return;
    auto [window_ptr, index] = *matched;
    EditorWindow& window = *window_ptr;
    EditorTab& tab = window.tabs[index];
    // The waiter posted its one answer and ends; the panel has answered.
    Awaiting awaiting = take_stage<Awaiting>(tab);
    awaiting.waiter.join();
    const ui::ExportKind kind = awaiting.kind;
    const ui::ExportOptions options = awaiting.options;
    // An answer without a destination ends the export without a notice; the job has already been
    // taken out of the tab.
    if (!reply.destination)
        return;
    std::filesystem::path destination = *reply.destination;
    // A name typed as "notes" becomes "notes.pdf" or "notes.docx"; a name that has an extension
    // stays as typed.
    if (!file_name_has_extension(utf8::repair(destination.filename().native()))) {
        destination += ".";
        destination += extension_of(kind);
        // The panel confirmed the name as typed; the added extension may name another file.
        std::error_code ec;
        // Asks about the link itself, not its target, so a symbolic link counts as an existing
        // file even when it points nowhere.
        if (std::filesystem::exists(std::filesystem::symlink_status(destination, ec)) && window.dialogs &&
            !window.dialogs->confirm_replace(file_name_text(destination)))
            return;
    }
    Collecting copy;
    copy.destination = std::move(destination);
    // Due at once, and with the current revision noted, so the first slice is not mistaken for one
    // after an edit and need not wait.
    copy.next_slice = now;
    copy.revision = tab.engine().document().revision();
    copy.kind = kind;
    copy.options = options;
    tab.exports.job() = ExportJobState{std::move(copy)};
    show_busy_notice(window, index, fmt::format("Preparing {}…", export_kind_name(kind)));
}

void export_finished(EditorApp& app, AppEvent::ExportFinished reply, Instant now) {
    auto matched = match_reply<Running>(app, reply.tab, reply.job);
    if (!matched)
        return;
    auto [window_ptr, index] = *matched;
    EditorWindow& window = *window_ptr;
    // The tab is free again from here, whichever notice follows.
    Running running = take_stage<Running>(window.tabs[index]);
    running.thread.join();  // it has posted its result
    const ui::ExportKind kind = running.kind;
    const std::string& file_name = running.file_name;
    if (!reply.report) {
        // A cancelled export shows its own text as the whole notice; another error becomes the
        // detail under a general title.
        if (reply.error == export_cancelled_text(kind))
            show_export_notice(window, index, reply.error, std::nullopt, now);
        else
            show_export_notice(window, index, fmt::format("Could not export {}", export_kind_name(kind)),
                               reply.error, now);
        return;
    }
    // With two missing images the title reads "Exported notes.pdf · 2 image placeholders".
    std::string title = fmt::format("Exported {}", file_name);
    const std::size_t placeholders = reply.report->placeholders.size();
    if (placeholders == 1)
        title += " · 1 image placeholder";
    else if (placeholders > 1)
        title += fmt::format(" · {} image placeholders", placeholders);
    std::FILE* err = app.env ? app.env->err : stderr;
    // The title gives just their number, so the reason for each placeholder goes to the error
    // stream.
    for (const std::string& note : reply.report->placeholders)
        fmt::print(err, "morv: {} image: {}\n", export_kind_name(kind), note);
    std::optional<std::string> detail;
    if (!reply.report->substitutions.empty())
        detail = fmt::format("{}", fmt::join(reply.report->substitutions, ". "));
    show_export_notice(window, index, std::move(title), std::move(detail), now);
}

// Every tab gives up its job before the join, which comes once for all threads. A reply still
// queued after that finds no job in `match_reply` and is dropped.
void end_all_exports(EditorApp& app) {
    for (auto& [id, window] : app.windows)
        for (EditorTab& tab : window.tabs)
            tab.exports.drop();
    join_export_threads();
}

}  // namespace morv
