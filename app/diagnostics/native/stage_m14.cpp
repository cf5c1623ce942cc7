// The m14 stage: 18 passes of human-cadence typing, OFF then ON in three pairs for each of three
// scenarios, the keys posted by the "morv-cadence" thread and handled through the real input
// path with a frame at once.
#include <fmt/format.h>

#include "app/cadence/cadence.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/input/keys.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/drawer/drawer.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::duration_cast;

// Both delays count from the moment of preparing the pass, so LATEST_START has to stay above
// ARM_DELAY or an ON pass gets no time to wait: armed at 10 s, a pass may start from 11.5 s and
// stops waiting at 15 s.
constexpr auto ARM_DELAY = std::chrono::milliseconds(1500);
constexpr auto LATEST_START = std::chrono::seconds(5);
constexpr auto PASS_TAIL = std::chrono::seconds(3);

// A reversed pair gives zero rather than a negative sample, so 5 ms to 3 ms counts as 0.
Nanos since(Instant from, Instant to) { return to < from ? Nanos{0} : duration_cast<Nanos>(to - from); }

// Null when no window is active or its id is gone. Callers fetch it again after calls that may
// change the windows.
EditorWindow* active_window(EditorApp& app) { return app.active_window() ? app.find(*app.active_window()) : nullptr; }

bool running(const CadenceRun& run) { return std::holds_alternative<CadenceRunning>(run.driver); }

CadenceGates cadence_gates(const Gates& gates) {
    return CadenceGates{gates.profile == GateProfile::Report, gates.gpu_bound(false)};
}

// The position's document in the active tab, ready to type into, and the next pass armed.
std::optional<Instant> prepare_pass(EditorApp& app, window::EventLoop& loop, CadenceRun& cadence, EditorWindow& window,
                                    Instant now) {
    auto fixture = build_cadence_fixture(cadence.scenario);
    if (!fixture)
        return fail_native_run(app, loop, fixture.error());
    // Spelling stays off while the fixture loads, settles and draws its first frame, so OFF and ON
    // passes are prepared alike; the pass's own setting comes only after that frame.
    set_spellcheck_everywhere(app, false);
    const TextPoint target = fixture->target;
    load_document_into_active_tab(window, std::move(fixture->document), std::nullopt, std::nullopt, now);
    window.window.focus();
    EditorTab& tab = window.active();
    apply_edit_command(window, EditCommand::SetSelection{Selection::caret(target)}, true, true, now,
                       DispatchMode::Plain);
    tab.view().set_layout_mode(tab.engine().document(), LayoutMode::Responsive);
    if (window.chrome && window.chrome->drawer.open)
        ui::toggle_drawer(window.chrome->drawer, tab.engine().document());
    tab.view().settle(tab.engine().document());
    update_scrollbar_hover(window);
    if (auto bad = check_cadence_window(window))
        return fail_native_run(app, loop, Error{*bad});
    if (auto record = draw_stage_frame(app, loop, window.window.id()); !record)
        return fail_native_run(app, loop, record.error());
    set_spellcheck_everywhere(app, cadence.spelling_on);
    cadence.driver = CadenceArmed{now + ARM_DELAY, now + LATEST_START};
    return now;
}

// An ON pass waits for the underlines and a quiet spelling service, at most until its latest start.
bool ready_to_start(EditorApp& app, const CadenceRun& cadence, const EditorWindow& window, Instant now) {
    const auto& armed = std::get<CadenceArmed>(cadence.driver);
    // An OFF pass has nothing to wait for. Past the latest start an ON pass goes ahead even with
    // no underlines, so a silent service can't stall the stage.
    if (!cadence.spelling_on || now >= armed.latest)
        return true;
    const EditorTab& tab = window.active();
    return tab.view().spelling_count() > 0 && !tab.spelling.deadline && app.spell && !app.spell->in_flight() &&
           !app.spell->has_pending_request(tab.id());
}

// Turns an armed pass into a running one. The window is checked again because time has passed
// since arming, and the samples, pass id and submission mark are renewed before the key thread is
// spawned.
std::optional<Instant> start_pass(EditorApp& app, window::EventLoop& loop, CadenceRun& cadence, EditorWindow& window,
                                  Instant now) {
    if (auto bad = check_cadence_window(window))
        return fail_native_run(app, loop, Error{*bad});
    ++cadence.asserted_passes;
    ++cadence.pass_id;
    cadence.submission_mark = spell_submit_count();
    cadence.live = CadenceSamples{};
    // The seed takes the scenario and pair but not the spelling setting, so the OFF and ON passes
    // of a pair get the same key times.
    auto times = cadence_key_times(cadence_seed(cadence.scenario, cadence.pair));
    // Read before the times are moved into the driver. A last key at 40 s after the start gives an
    // end at 43 s after it.
    const Instant end = now + times.back() + PASS_TAIL;
    auto driver = spawn_cadence_driver(app.proxy, cadence.pass_id, std::move(times));
    if (!driver)
        return fail_native_run(app, loop, driver.error());
    stop_cadence_driver(cadence.driver);
    cadence.driver = CadenceRunning{end, std::move(*driver)};
    return now;
}

}  // namespace

// Gives the first broken condition, or nothing when the window is fit. prepare_pass and start_pass
// both treat a message as fatal. A window without chrome passes the drawer test.
std::optional<std::string> check_cadence_window(const EditorWindow& window) {
    if (window.active().view().layout_mode() == LayoutMode::Classic)
        return std::string("M14: cadence window is in Classic, not Responsive");
    if (window.chrome && window.chrome->drawer.open)
        return std::string("M14: cadence window has its right sidebar open");
    if (!window.interactive())
        return std::string("M14: cadence window is not interactive");
    return std::nullopt;
}

void handle_cadence_key(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                        const AppEvent::CadenceTick& tick) {
    if (!run.cadence_run || !running(*run.cadence_run) || tick.run != run.cadence_run->pass_id)
        return;  // a key of an older pass, or none running
    CadenceRun& cadence = *run.cadence_run;
    EditorWindow* window = active_window(app);
    if (!window)
        return;
    const WindowId id = *app.active_window();
    const Instant start = window::Clock::now();
    const std::size_t underlines = window->active().view().spelling_count();
    execute_key_command(app, *window, cadence_key_command(tick.sequence), loop.now());
    const Nanos edit = since(start, window::Clock::now());
    cadence.live.edit_layout.push_back(edit);
    if (!(window = app.find(id)))
        return;
    const std::size_t left = window->active().view().spelling_count();
    // Only a fall counts: 7 to 5 adds 2, while 5 to 7 adds 0 where an unsigned subtraction would
    // wrap.
    cadence.live.underlines_erased += underlines > left ? underlines - left : 0;
    auto record = draw_stage_frame(app, loop, id);
    if (!record) {
        fail_native_run(app, loop, record.error());
        return;
    }
    cadence.live.underlined_keys += underlines > 0;
    // A key whose frame draws without error ends either as one drop or as one key_to_present
    // sample, and step_typing_cadence adds the two to tell when the pass is complete.
    if (!record->presented || !record->presented_at) {
        ++cadence.live.drops;
        return;
    }
    // The queue time ends where handling starts; key_to_present runs on to the presentation. Sent
    // at 0, handled at 2 ms and presented at 9 ms gives 2 and 9.
    cadence.live.queue.push_back(since(tick.sent, start));
    cadence.live.key_to_present.push_back(since(tick.sent, *record->presented_at));
    record_cadence_key(cadence, start, tick.sent, edit, *record->presented_at, record->acquire, record->present);
}

void note_cadence_redraw(NativeSelfTest& run, Instant started, Instant ended) {
    if (!run.cadence_run || !running(*run.cadence_run))
        return;
    run.cadence_run->live.nonkey_frames.push_back(since(started, ended));
    run.cadence_run->live.last_nonkey_frame = started;
}

void note_cadence_spelling_reply(NativeSelfTest& run, Nanos took, bool redraw) {
    if (!run.cadence_run || !running(*run.cadence_run))
        return;
    run.cadence_run->live.spell_replies.push_back(took);
    run.cadence_run->live.reply_redraws += redraw;
}

// One call runs the window timers and the spelling step, then moves the pass at most one state on:
// empty prepares or reports, armed waits or starts, running waits or ends. The returned instant is
// when it next needs to run.
std::optional<Instant> step_typing_cadence(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    EditorWindow* window = active_window(app);
    if (!window)
        return fail_native_run(app, loop, Error{"smoke window"});
    if (!run.cadence_run)
        run.cadence_run.emplace();
    CadenceRun& cadence = *run.cadence_run;

    // The windows' timers (caret, animations) still run.
    std::optional<Instant> next;
    for (auto& [id, w] : app.windows)
        next = earliest_instant(next, tick_window(w, now));
    if (!(window = active_window(app)))
        return fail_native_run(app, loop, Error{"smoke window"});

    // The spelling step, timed while a pass runs.
    const std::uint64_t submitted = spell_submit_count();
    const std::uint64_t steps = window->active().spelling.build_steps;
    const auto t0 = window::Clock::now();
    const std::optional<Instant> spell_at = schedule_spell_checks(app, now);
    const auto t1 = window::Clock::now();
    if (!(window = active_window(app)))
        return fail_native_run(app, loop, Error{"smoke window"});
    if (running(cadence)) {
        ++cadence.live.scheduler_calls;
        if (spell_submit_count() != submitted || window->active().spelling.build_steps != steps)
            cadence.live.spell_ticks.push_back(since(t0, t1));
        if (!cadence.live.last_spell_deadline || spell_at != cadence.live.last_spell_deadline)
            ++cadence.live.timer_rearms;
        cadence.live.last_spell_deadline = spell_at;
    }
    next = earliest_instant(next, spell_at);

    if (std::holds_alternative<std::monostate>(cadence.driver)) {
        if (cadence.scenario >= CADENCE_SCENARIOS) {
            // A report that fails marks the gates as failed but the stage is popped either way,
            // and clearing cadence_run lets a later use start afresh.
            if (!report_cadence_run(cadence, surface_text(*window), cadence_gates(run.gates), app.env->out))
                app.fail_gates();
            run.cadence_run.reset();
            return pop_self_test_step(run, loop);
        }
        return prepare_pass(app, loop, cadence, *window, now);
    }
    if (const auto* armed = std::get_if<CadenceArmed>(&cadence.driver)) {
        if (now < armed->start)
            return earliest_instant(next, armed->start);
        // Readiness is polled every 5 ms, sooner if a timer or the latest start comes first.
        if (!ready_to_start(app, cadence, *window, now))
            return earliest_instant(earliest_instant(next, armed->latest), now + std::chrono::milliseconds(5));
        return start_pass(app, loop, cadence, *window, now);
    }
    const auto& pass = std::get<CadenceRunning>(cadence.driver);
    const std::size_t recorded = cadence.live.key_to_present.size();
    if (recorded + cadence.live.drops > CADENCE_KEYS - 1 || now >= pass.end) {
        // Keys with no result by the end become drops: out of 100 keys, 97 recorded and 1 dropped
        // gives 3 drops. The test keeps the unsigned subtraction from going below zero.
        if (recorded + cadence.live.drops <= CADENCE_KEYS)
            cadence.live.drops = CADENCE_KEYS - recorded;
        cadence.live.submissions = spell_submit_count() - cadence.submission_mark;
        reset_cadence_samples(cadence);
        return now;
    }
    return earliest_instant(next, pass.end);
}

}  // namespace morv::diagnostics
