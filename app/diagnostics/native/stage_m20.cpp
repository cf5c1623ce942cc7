// The m20 stage: five tabs in one window, switched, reordered and detached; a late image reply
// and export results routed to their tabs; a Hot Exit session repaired on restore. The whole
// stage runs in one driver call; every failure is fatal.
#include "app/diagnostics/native/native_stages.hpp"

#include <algorithm>
#include <atomic>
#include <limits>
#include <map>

#include <fmt/format.h>

#include "app/diagnostics/native/m20_fixtures.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "app/session/restore.hpp"
#include "app/session/saver.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::duration;
using Millis = duration<double, std::milli>;

std::unexpected<Error> m20_fail(std::string_view text) { return fail(fmt::format("M20 native smoke: {}", text)); }

// The four notes as tabs, none yet in a window.
Result<std::vector<EditorTab>> build_note_tabs(EditorApp& app) {
    std::vector<EditorTab> tabs;
    for (const m20::Note& note : m20::NOTES) {
        // The note format is only known to fmt at run time. The same late image goes into all the
        // notes, which lets check_late_reply test that one reply reaches one tab.
        std::string text = fmt::format(fmt::runtime(m20::NOTE_FORMAT), note.text, m20::LATE_IMAGE);
        EditorTab tab = EditorTab::create(parse_markdown(text), *app.settings);
        if (auto bound = bind_tab_session(app, tab); !bound)
            return std::unexpected(bound.error());
        tab.bind_file(std::filesystem::path(note.name), std::nullopt);
        tabs.push_back(std::move(tab));
    }
    return tabs;
}

// One frame of the window; whether it was presented.
Result<bool> draw(EditorApp& app, window::EventLoop& loop, WindowId id) {
    auto record = draw_stage_frame(app, loop, id);
    // An error ends the stage; a frame that merely wasn't presented comes back as false and is
    // counted by time_switches as a drop.
    if (!record)
        return std::unexpected(record.error());
    return record->presented;
}

struct SwitchTimes {
    double median = 0, p95 = 0;
    std::size_t drops = 0;
};

// 25 switches over the five tabs, each timed alone, each followed by one frame.
Result<SwitchTimes> time_switches(EditorApp& app, window::EventLoop& loop, WindowId id) {
    std::vector<double> times;
    std::size_t drops = 0;
    for (std::size_t i = 0; i < 25; ++i) {
        const auto started = window::Clock::now();
        EditorWindow* window = app.find(id);
        if (!window)
            return m20_fail("no active window");
        // The targets run 0 to 4 five times over, so the window must hold at least five tabs. The
        // clock stops before the frame is drawn.
        switch_tab(*window, i % 5, loop.now());
        times.push_back(Millis(window::Clock::now() - started).count());
        auto presented = draw(app, loop, id);
        if (!presented)
            return std::unexpected(presented.error());
        drops += !*presented;
    }
    std::sort(times.begin(), times.end());
    // With 25 sorted samples, index 12 has twelve on either side. The p95 index is 25 * 95 / 100 =
    // 23 in whole numbers, the second largest; the cap at 24 keeps it inside the list.
    return SwitchTimes{times[12], times[std::min<std::size_t>(24, 25 * 95 / 100)], drops};
}

// The dirty tab 2, the detach that cannot get a session id, and the detach that works. The
// detach time in milliseconds.
Result<double> check_detach(EditorApp& app, window::EventLoop& loop, WindowId id) {
    // The id has to name an open window with five tabs: the pointer is used unchecked and the
    // counts below expect four tabs left after the move.
    EditorWindow* window = app.find(id);
    switch_tab(*window, 2, loop.now());
    apply_edit_command(*window, EditCommand::InsertText{"Unsaved "}, true, true, loop.now(), DispatchMode::Plain);
    window->active().engine().seal_undo();
    const Document& document = window->active().engine().document();
    // Takes the second block from the end, so the document needs at least two; with one, the
    // unsigned index would wrap.
    const BlockId probe = document.blocks()[document.blocks().size() - 2].id;
    const TextPoint caret{probe, SubTarget::body(), 4, Affinity::Downstream};
    apply_edit_command(*window, EditCommand::SetSelection{Selection::caret(caret)}, true, true, loop.now(),
                       DispatchMode::Plain);
    const TabId tab_id = window->active().id();
    const std::uint64_t version = window->active().engine().version();
    const std::string markdown = serialize_markdown(window->active().engine().document());

    // No Hot Exit id for the new window: the detach must fail and change nothing.
    const std::uint64_t counter = app.next_session_id();
    // With the counter at its maximum no new id can be given. The real value goes back straight
    // after the call, whatever its result, because the second detach needs an id.
    app.set_next_session_id(std::numeric_limits<std::uint64_t>::max());
    auto refused = detach_tab_to_new_window(app, loop, id, 2, std::nullopt);
    app.set_next_session_id(counter);
    window = app.find(id);
    // Despite its name, refused is true when the detach succeeded, which is the first failure
    // here. The null test stands before the uses of window, and comparing the text shows whether
    // the unsaved words survived.
    if (refused || app.windows.size() != 1 || !window || window->tabs.size() != 5 ||
        window->tabs.active_index() != 2 || window->active().id() != tab_id || !window->active().engine().is_dirty() ||
        serialize_markdown(window->active().engine().document()) != markdown)
        return m20_fail("failed detach disturbed the dirty source tab");

    // The move resets a composition the input method has open.
    apply_edit_command(*window, EditCommand::SetMarkedText{std::nullopt, "pending"}, true, true, loop.now(),
                       DispatchMode::Plain);
    const auto started = window::Clock::now();
    if (auto detached = detach_tab_to_new_window(app, loop, id, 2, std::nullopt); !detached)
        return std::unexpected(detached.error());
    const double detach_ms = Millis(window::Clock::now() - started).count();
    std::optional<WindowId> other;
    for (const auto& [wid, w] : app.windows)
        if (wid != id)
            other = wid;
    if (!other)
        return m20_fail("detach did not open a second window");
    EditorWindow* source = app.find(id);
    EditorWindow* moved = app.find(*other);
    // The counts are settled first: five tabs must have become four and one. Only then is the
    // moved tab examined, since active() needs a tab to return.
    bool intact = app.windows.size() == 2 && source && source->tabs.size() == 4 && moved->tabs.size() == 1 &&
                  moved->tabs.active_index() == 0;
    if (intact) {
        const EditorTab& tab = moved->active();
        const Selection& selection = tab.engine().selection();
        // The version must equal the one read before the composition opened, and the text must
        // match too, so "pending" may leave no trace in the document.
        intact = tab.id() == tab_id && tab.engine().version() == version && selection.is_collapsed() &&
                 TextPoint::same_place(selection.focus, caret) && !tab.engine().marked() &&
                 serialize_markdown(tab.engine().document()) == markdown;
    }
    if (!intact)
        return m20_fail("detached tab lost identity, version, content, caret, or IME reset");
    return detach_ms;
}

// A late image reply for the detached tab reaches it alone, though every tab shows that image.
Result<void> check_late_reply(EditorApp& app, window::EventLoop& loop, WindowId source, WindowId detached) {
    auto known = [](const EditorTab& tab) { return tab.view().image_dimensions(m20::LATE_IMAGE); };
    // Earlier sizes are kept and compared, rather than expected to be empty, so a tab that already
    // knew the image's size passes as long as it doesn't change.
    std::vector<std::optional<ImageSize>> before;
    for (const EditorTab& tab : app.find(source)->tabs.all())
        before.push_back(known(tab));
    const EditorTab& target = app.find(detached)->active();
    app_user_event(app, loop,
                   AppEvent{AppEvent::ImageDimensions{std::string(m20::LATE_IMAGE), target.id().value,
                                                      target.document_generation(), 321, 123}});
    bool routed = known(app.find(detached)->active()) == ImageSize{321, 123};
    const auto& tabs = app.find(source)->tabs.all();
    for (std::size_t i = 0; routed && i < tabs.size(); ++i)
        routed = known(tabs[i]) == before[i];
    if (!routed)
        return m20_fail("late image reply did not target the detached tab exclusively");
    return {};
}

// The detached window goes; the source window keeps one tab and hides its strip.
void clean_up_tabs(EditorApp& app, window::EventLoop& loop, WindowId source, WindowId detached) {
    remove_window(app, detached);
    bump_window_mru(app, source);
    EditorWindow* window = app.find(source);
    // Tabs go from the end, so with four tabs indexes 3, 2 and 1 are removed and the tab at 0
    // stays. Spelling state is retired for a removed tab at once.
    while (window->tabs.size() > 1)
        if (auto removed = remove_tab(*window, window->tabs.size() - 1, loop.now()))
            retire_tab_spelling(app, *removed);
    window->set_always_show_tabs(false);
    sync_tab_strip(*window);
    sync_window_title(*window);
    if (!window->redraw_requested())
        request_window_redraw(*window);
}

// A running export record of the tab, no thread behind it.
void give_export(EditorTab& tab, ui::ExportKind kind, std::string file, std::shared_ptr<std::atomic<bool>> cancel) {
    if (tab.exports.job())
        tab.exports.drop();
    ExportJobState::Running running;
    running.file_name = std::move(file);
    // The flag is shared with the caller, which sees a cancel by reading its own pointer.
    running.cancel = std::move(cancel);
    running.job = tab.exports.next_job();
    running.kind = kind;
    tab.exports.set_kind(kind);
    tab.exports.job() = ExportJobState{std::move(running)};
}

std::uint64_t running_job(const EditorTab& tab) {
    const auto* running = tab.exports.job() ? std::get_if<ExportJobState::Running>(&tab.exports.job()->stage) : nullptr;
    return running ? running->job : 0;
}

std::optional<Rect> cancel_control(const ui::Chrome& chrome) {
    for (const ui::HitRegion& region : chrome.hit_regions)
        if (region.target.kind == ui::HitKind::ExportCancel)
            return region.rect;
    return std::nullopt;
}

}  // namespace

// A drop fails the check whatever the profile. The limit is strict, so a median of exactly 1.0 ms
// misses it.
Result<void> check_tab_switches(double median_ms, std::size_t drops, const Gates& gates) {
    // The median is CPU-side: a gate under the strict profile, reported under `report`.
    if (drops != 0 || !gates.timing(median_ms < 1.0))
        return fail(fmt::format("M20 native smoke: tab switch median {:.3f} ms (budget < 1.0 ms) or drops={}",
                                median_ms, drops));
    return {};
}

// An export finishing in a background tab leaves the active tab's running export, its progress
// and its cancel control as they were; the control still cancels.
Result<void> check_export_isolation(EditorApp& app, window::EventLoop& loop, WindowId id) {
    EditorWindow* window = app.find(id);
    // The background tab is the next one round, wrapping at the end: with five tabs and tab 4
    // active, it is tab 0. At least two tabs are needed, or both would be the same one.
    const std::size_t n = window->tabs.size(), a = window->tabs.active_index(), b = (a + 1) % n;
    auto active_flag = std::make_shared<std::atomic<bool>>(false);
    auto background_flag = std::make_shared<std::atomic<bool>>(false);
    give_export(window->tabs[a], ui::ExportKind::Word, "active.docx", active_flag);
    give_export(window->tabs[b], ui::ExportKind::Pdf, "background.pdf", background_flag);
    const std::optional<ui::ExportProgress> progress_before = window->chrome->export_progress();
    const bool flag_before = window->chrome->export_progress_flag();
    const std::optional<EditorTab::Notice> notice_before = window->tabs[a].notice;
    const ui::ExportProgress running{"Exporting Word document\u2026", std::nullopt, 0, true, ui::ExportKind::Word};
    window->chrome->set_export_progress(true, running);
    window->chrome->bump();

    AppEvent::ExportFinished finished;
    finished.report = AppEvent::ExportReport{};
    finished.tab = window->tabs[b].id().value;
    finished.job = running_job(window->tabs[b]);
    app_user_event(app, loop, AppEvent{std::move(finished)});
    // The refresh comes before the search for the cancel control, so the regions read are those
    // left after the background export finished.
    refresh_window(app, loop, id);
    window = app.find(id);
    if (!window)
        return m20_fail("no active window");
    const std::optional<Rect> control = cancel_control(*window->chrome);
    if (!control)
        return m20_fail("background export removed the active cancel control");
    // Tab a must still show its own title as running with its flag unset, and tab b must have its
    // own notice, built from the file name given above.
    const auto& progress = window->chrome->export_progress();
    const auto& notice = window->tabs[b].notice;
    if (!progress || progress->title != running.title || !progress->running || active_flag->load() || !notice ||
        notice->title != "Exported background.pdf")
        return m20_fail("background export completion leaked tab state");

    EditorTab& tab = window->tabs[a];
    const EditorSnapshot snapshot = snapshot::editor(tab.engine());
    // The press lands at the centre of the control, so x 100 with width 20 is pressed at x 110,
    // and goes through hit testing and the action path rather than setting the flag directly.
    ui::UiResponse response =
        ui::press_at(*window->chrome, false, 1, tab.engine().document(), tab.engine().selection(), snapshot,
                     control->x + control->width / 2, control->y + control->height / 2);
    execute_ui_action(app, *window, std::move(response), loop.now());
    if (!active_flag->load())
        return m20_fail("active export did not cancel");

    window = app.find(id);
    // The job has no thread to end it, so it is taken out and discarded by hand before the old
    // notice and progress return.
    if (auto job = window->tabs[a].exports.take())
        discard_export_job(std::move(*job));
    window->tabs[a].notice = notice_before;
    window->chrome->set_export_progress(flag_before, progress_before);
    window->chrome->bump();
    return {};
}

namespace {

// What the check sets aside of the application while a trial session is restored.
struct SetAside {
    std::optional<Preferences> preferences;
    HotExitState hot_exit;
    std::map<WindowId, EditorWindow> windows;
    std::vector<WindowId> window_order;
    std::optional<WindowId> active;
    std::uint64_t next_id = 0;
};

SetAside set_application_aside(EditorApp& app) {
    // The members are moved out, which leaves them in no promised state, so they are then set to
    // empty values before the trial restore.
    SetAside kept{std::move(app.preferences), std::move(app.hot_exit), std::move(app.windows),
                  std::move(app.window_order), app.active_window(), app.next_session_id()};
    app.preferences = Preferences{};
    app.hot_exit = HotExitState{};
    app.windows.clear();
    app.window_order.clear();
    app.set_active_window(std::nullopt);
    app.set_next_session_id(0);
    return kept;
}

void put_application_back(EditorApp& app, SetAside kept) {
    // The restored windows, newest first, before their saver.
    while (!app.window_order.empty())
        remove_window(app, app.window_order.back());
    // Ends the trial saver while its temporary folder still exists; the application's own one, if
    // it had one, comes back with hot_exit below.
    app.hot_exit.saver.reset();
    app.preferences = std::move(kept.preferences);
    app.hot_exit = std::move(kept.hot_exit);
    app.windows = std::move(kept.windows);
    app.window_order = std::move(kept.window_order);
    app.set_active_window(kept.active);
    app.set_next_session_id(kept.next_id);
}

Result<void> restore_and_check(EditorApp& app, window::EventLoop& loop) {
    if (auto restored = restore_hot_exit_session(app, loop); !restored)
        return restored;
    if (auto saved = save_hot_exit_session(app, std::nullopt, true); !saved)
        return saved;
    // Reads the session back from the saver's folder, so the check covers what was written and not
    // just the windows in memory.
    auto back = restore_session(app.hot_exit.saver->folder());
    if (!back)
        return std::unexpected(back.error());
    // Pairs of window id and tab id, in order. Window 0 held tabs 1 and 2 and becomes windows 5
    // and 6; window 3 has one tab and keeps its number. The new numbers lie above 4, the highest
    // id saved.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{5, 1}, {6, 2}, {3, 4}};
    bool repaired = back->windows.size() == expected.size();
    for (std::size_t i = 0; repaired && i < expected.size(); ++i) {
        const RestoredWindow& w = back->windows[i];
        // The draft is tested before it is read. Trailing whitespace is cut first, so a saved
        // "Draft 1" with its newline matches "Draft 1"; a draft of nothing but whitespace cuts to
        // empty text and fails.
        repaired = w.id == expected[i].first && w.tabs.size() == 1 && w.tabs[0].tab.id == expected[i].second &&
                   w.tabs[0].draft &&
                   std::string_view(*w.tabs[0].draft).substr(0, w.tabs[0].draft->find_last_not_of(" \t\r\n") + 1) ==
                       fmt::format("Draft {}", expected[i].second);
    }
    if (!repaired)
        return m20_fail("invalid SeparateWindows downgrade re-save");
    return {};
}

}  // namespace

// A session whose first window holds two tabs is split on restore into one window per tab, with
// fresh window numbers, and written back so.
Result<void> check_session_downgrade(EditorApp& app, window::EventLoop& loop) {
    // Declared before the saver, so on an early return it is destroyed after it, and the folder
    // outlives the saver's use.
    auto folder = TempFolder::create();
    if (!folder)
        return std::unexpected(folder.error());
    SessionSaver trial = spawn_session_saver(folder->path(), start_plain_saver_thread);
    {
        std::vector<SessionWindowRequest> windows(2);
        windows[0].id = 0;
        windows[0].active = true;
        windows[1].id = 3;
        // The pairs are an index into windows and a tab id: tabs 1 and 2 go to window 0, tab 4 to
        // the window with id 3.
        for (auto [window, tab] : {std::pair{0, 1}, std::pair{0, 2}, std::pair{1, 4}}) {
            SessionTabRequest request;
            request.tab.id = std::uint64_t(tab);
            request.tab.kind = DocumentKind::Markdown;
            request.tab.dirty = true;
            request.draft_revision = 1;
            windows[std::size_t(window)].tabs.push_back(std::move(request));
        }
        DraftSource drafts;
        // The text holds the tab's id, which lets the check tell whether a draft came back in the
        // right tab.
        drafts.text = [](const SessionTab& tab, std::uint64_t) -> std::optional<std::string> {
            return fmt::format("Draft {}\n", tab.id);
        };
        if (auto saved = save_session_and_wait(trial, windows, drafts, false); !saved)
            return fail(saved.error().text);
    }
    // The application is set aside before the trial saver goes in, or it would replace the
    // application's own. The result is kept until everything is back, so a failed check restores
    // the application too.
    SetAside kept = set_application_aside(app);
    app.hot_exit.saver.emplace(std::move(trial));
    Result<void> checked = restore_and_check(app, loop);
    put_application_back(app, std::move(kept));
    return checked;
}

// The order matters: the export check and first detach need five tabs in one window, the late
// reply needs the second window the detach makes, and the cleanup leaves one window before the
// session check sets the application aside. A failed check ends the stage at once.
std::optional<Instant> step_multi_tab(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    auto fatal_error = [&](Error error) { return fail_native_run(app, loop, std::move(error)); };
    if (!app.active_window() || !app.find(*app.active_window()))
        return fatal_error(Error{"M20 native smoke: no active window"});
    const WindowId id = *app.active_window();
    auto notes = build_note_tabs(app);
    if (!notes)
        return fatal_error(notes.error());
    EditorWindow* window = app.find(id);
    window->set_always_show_tabs(true);
    load_document_into_active_tab(*window, parse_markdown(m20::QUARTERLY_REVIEW),
                                  std::filesystem::path(m20::QUARTERLY_REVIEW_NAME), std::nullopt, now);
    for (EditorTab& tab : *notes)
        append_tab(*window, std::move(tab), now);
    sync_tab_strip(*window);
    // One loaded document and four notes make five only if the window began with a single tab, so
    // this also catches a wrong start.
    if (app.windows.size() != 1 || window->tabs.size() != 5)
        return fatal_error(Error{fmt::format("M20 native smoke: expected 5 tabs in 1 window, got {} tabs in {} windows",
                                             window->tabs.size(), app.windows.size())});

    auto switches = time_switches(app, loop, id);
    if (!switches)
        return fatal_error(switches.error());
    if (auto slow = check_tab_switches(switches->median, switches->drops, run.gates); !slow)
        return fatal_error(slow.error());

    window = app.find(id);
    const TabId first = window->tabs[0].id();
    reorder_tabs(*window, 0, 3);
    if (window->tabs[3].id() != first)
        return fatal_error(Error{"M20 native smoke: tab reorder did not move tab 0 to index 3"});
    if (auto isolated = check_export_isolation(app, loop, id); !isolated)
        return fatal_error(isolated.error());

    auto detach = check_detach(app, loop, id);
    if (!detach)
        return fatal_error(detach.error());
    // check_detach has succeeded, so there is one other window and this starting value gets
    // replaced.
    WindowId detached = id;
    for (const auto& [wid, w] : app.windows)
        if (wid != id)
            detached = wid;
    if (auto routed = check_late_reply(app, loop, id, detached); !routed)
        return fatal_error(routed.error());
    clean_up_tabs(app, loop, id, detached);
    if (auto downgrade = check_session_downgrade(app, loop); !downgrade)
        return fatal_error(downgrade.error());

    // Reached only when the checks above passed; the zero drops in the text are fixed, as
    // check_tab_switches would have refused a run with dropped frames.
    fmt::print(app.env->out,
               "M20 native: 5 tabs in 1 window (0 extra surfaces), switch median {:.3f} ms (p95 {:.3f} ms), reorder + "
               "detach \u2192 2 windows (0 re-parse, {:.2f} ms), dirty detach failure + caret/IME + late image routing, "
               "background export cancel, SeparateWindows restore/re-save, 0 drops \u2014 PASS\n",
               switches->median, switches->p95, *detach);
    std::fflush(app.env->out);
    return pop_self_test_step(run, loop);
}

}  // namespace morv::diagnostics
