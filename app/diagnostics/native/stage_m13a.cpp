// The m13a stage: the switch walk, typing on page 1 with settling in the pauses, the final
// settle and the report.
#include "app/diagnostics/native/stage_m13a.hpp"

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "app/diagnostics/native/native_stages.hpp"
#include "app/diagnostics/native/stage_m9.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/window/windows.hpp"
#include "bench/fixture/fixture.hpp"
#include "core/markdown/write.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

// Twenty characters, the last a space so that repeats join as separate words. The 96 keys type it
// four times and then its first 16 characters, "page one keeps p".
constexpr std::string_view CLASSIC_KEY_TEXT = "page one keeps pace ";

double ms(nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Takes the samples by value, so the percentile search works on a copy and the run's lists keep
// the order in which they were recorded.
std::string p95_text(std::vector<nanoseconds> samples) {
    auto p95 = nearest_rank_p95(samples);
    return p95 ? fmt::format("{:.3f}", ms(*p95)) : std::string("n/a");
}

EditorWindow* active_window(EditorApp& app) { return app.active_window() ? app.find(*app.active_window()) : nullptr; }

// One frame: when it was presented, or none.
Result<std::optional<Instant>> draw(EditorApp& app, window::EventLoop& loop, WindowId id) {
    auto record = draw_stage_frame(app, loop, id);
    if (!record)
        return std::unexpected(record.error());
    // Two kinds of absence reach the caller: an error means that drawing failed and ends the run,
    // while an empty instant means that the frame was not presented, which typing counts as a
    // drop.
    return record->presented ? record->presented_at : std::nullopt;
}

// One page-settling step of the active view (at most 8 blocks) with the view settled after it;
// how long it took when it settled something, and whether pages remain.
struct SettleStep {
    // Empty when the step changed nothing, so that idle calls add no samples to the settling
    // times.
    std::optional<nanoseconds> took;
    bool more = false;
};
SettleStep settle_step(EditorWindow& window) {
    EditorTab& tab = window.active();
    EditorView& view = tab.view();
    // Outside Classic Page mode, or with an exact plan, the empty step says that there is nothing
    // to time and nothing left to do.
    if (view.layout_mode() != LayoutMode::Classic || view.classic().exact)
        return {};
    // Kept for comparison: the step that finishes the plan returns false for more pages, and only
    // the changed status shows that it did work worth timing.
    const auto before = view.page_status();
    const auto started = window::Clock::now();
    const bool more = view.settle_pages_step(tab.engine().document(), CLASSIC_SETTLE_BUDGET);
    view.settle(tab.engine().document());
    const auto took = window::Clock::now() - started;
    SettleStep step;
    step.more = more;
    if (more || view.page_status() != before)
        step.took = std::chrono::duration_cast<nanoseconds>(took);
    // Changed pages need a new frame, but a request that is already pending will do.
    if (step.took && !window.redraw_requested())
        request_window_redraw(window);
    return step;
}

// Checks the dirty flag and the bytes, since either could be wrong without the other. It writes
// out the whole document, so it is called in the switch walk and not between timed keys.
bool clean(const EditorTab& tab, const std::string& source) {
    return !tab.engine().is_dirty() && serialize_markdown(tab.engine().document()) == source;
}

// The caret at the end of the first paragraph; false without one.
bool caret_to_first_paragraph_end(EditorWindow& window, Instant now) {
    const Document& document = window.active().engine().document();
    for (const Block& block : document.blocks())
        if (const auto* paragraph = block.kind.as<BlockKind::Paragraph>()) {
            // The paragraph's text is split into runs, so its end offset is the sum of their
            // sizes; an empty paragraph gives 0. The caret goes to the clamped point, or to the
            // computed one if clamping yields none.
            std::size_t length = 0;
            for (const InlineRun& run : paragraph->text.runs)
                length += run.text.size();
            const TextPoint end{block.id, SubTarget::body(), length, Affinity::Downstream};
            apply_edit_command(window, EditCommand::SetSelection{Selection::caret(end.clamped(document).value_or(end))}, true, true,
                               now, DispatchMode::Plain);
            return true;
        }
    return false;
}

// Ends the stage: prints the result, marks the gates failed if it did not pass, drops the run and
// moves the self-test on. References to the run dangle after the reset, so callers return this
// result at once.
std::optional<Instant> report(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, EditorWindow* window) {
    const std::string surface = window ? surface_text(*window) : std::string("no window");
    if (!report_classic_run(*run.classic_run, surface, run.gates, app.env->out))
        app.fail_gates();
    run.classic_run.reset();
    return pop_self_test_step(run, loop);
}

// Step i of the walk on the active tab.
void apply_switch(EditorApp& app, EditorWindow& window, std::size_t step, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    EditorView& view = tab.view();
    switch (step) {
    case 0:
    case 2: view.set_layout_mode(document, LayoutMode::Classic); break;
    case 1: view.set_layout_mode(document, LayoutMode::Responsive); break;
    case 3: view.set_paper_size(document, pagination::PaperSize::Letter); break;
    // Steps 4 and 5 issue the same toggle, so page numbers end as they began. The check after the
    // walk wants them on, so they have to be on before it.
    case 4:
    case 5: execute_command(app, window, Command(CommandKind::TogglePageNumbers), now); break;
    default: view.set_paper_size(document, pagination::PaperSize::A4); break;
    }
    view.settle(document);
    // Every step but the last that leaves the view in Classic Page mode is settled to the end,
    // with the largest budget there is. The last, back to A4, is left unsettled on purpose: typing
    // needs a cold plan so that its pauses have pages to settle. Step 1 skips this because it is
    // in Responsive mode.
    if (step < CLASSIC_SWITCH_STEPS - 1 && view.layout_mode() == LayoutMode::Classic) {
        while (view.settle_pages_step(document, std::size_t(-1))) {
        }
        view.settle(document);
    }
}

std::optional<Instant> step_switch(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, WindowId id,
                                   std::size_t step, Instant now) {
    ClassicTypingRun& classic = *run.classic_run;
    // The loop may call before the step is due; the answer is the same due time, with nothing
    // changed.
    if (now < classic.next_step_at)
        return classic.next_step_at;
    EditorWindow* window = app.find(id);
    apply_switch(app, *window, step, now);
    if (auto drawn = draw(app, loop, id); !drawn)
        return fail_native_run(app, loop, drawn.error());
    // The window is looked up again by id after a draw, here and in the other steps, instead of
    // keeping a pointer across the frame.
    window = app.find(id);
    // Compared after each switch rather than once at the end, so that a failure names the switch
    // that caused it.
    classic.tally.record_check(clean(window->active(), classic.source_markdown),
                               fmt::format("{} changed the document bytes", classic_switch_name(step)));
    if (step + 1 < CLASSIC_SWITCH_STEPS) {
        classic.phase.value = ClassicSwitch{step + 1};
        classic.next_step_at = now + CLASSIC_SWITCH_GAP;
        return classic.next_step_at;
    }
    const EditorView& view = window->active().view();
    auto status = view.page_status();
    // Without a page status there are no pages to type on, so the stage reports at once; the
    // missing samples fail it as well as this check.
    if (!status) {
        classic.tally.record_check_str(false, "not in Classic Page");
        return report(app, loop, run, window);
    }
    // Guards the premise of the next phase: if the last switch had settled everything, the
    // settling in the pauses would measure nothing.
    classic.tally.record_check_str(!status->exact, "the A4 switch should leave a cold plan to settle");
    classic.tally.record_check_str(view.classic().page.paper == pagination::PaperSize::A4 && view.classic().page_numbers,
                                   "switch walk should end on A4 with page numbers");
    if (!caret_to_first_paragraph_end(*window, now)) {
        classic.tally.record_check_str(false, "fixture has no paragraph");
        return report(app, loop, run, window);
    }
    // Draws with the caret in place before the page is read and the first key is timed.
    if (auto drawn = draw(app, loop, id); !drawn)
        return fail_native_run(app, loop, drawn.error());
    window = app.find(id);
    status = window->active().view().page_status();
    // Pages count from 0 here, so 0 is page 1.
    classic.tally.record_check_str(status && status->current == 0, "typing should start on page 1");
    classic.exact_pages_at_start = status ? status->settled : 0;
    classic.phase.value = ClassicTyping{};
    // 300 ms of quiet before the first key; a call that comes sooner settles pages instead of
    // typing.
    classic.next_step_at = now + std::chrono::milliseconds(300);
    return classic.next_step_at;
}

std::optional<Instant> step_typing(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, WindowId id,
                                   Instant now) {
    ClassicTypingRun& classic = *run.classic_run;
    EditorWindow* window = app.find(id);
    // Time before the next key goes to settling, one step per call. While pages remain the next
    // call is 1 ms away, or at the key's due time if that is nearer, so settling does not push a
    // key back by more than the step in progress.
    if (now < classic.next_step_at) {
        const SettleStep step = settle_step(*window);
        if (step.took)
            classic.pause_steps.push_back(*step.took);
        return step.more ? std::min(classic.next_step_at, now + std::chrono::milliseconds(1)) : classic.next_step_at;
    }
    // The layout's shaping count runs on, so the cost of one key is the difference across its
    // edit; the largest is reported.
    const std::uint64_t shaped_before = window->active().view().text_layout().shaping_count();
    // Read from the clock here rather than taken from `now`, so that time spent before this point
    // does not count against the key. Both the edit time and the latency start from it.
    const auto key_at = window::Clock::now();
    apply_edit_command(*window, EditCommand::InsertText{classic_key_text(classic.keys)}, true, true, now,
                       DispatchMode::Interactive);
    if (window->chrome)
        window->chrome->begin_typing_fade(now);
    // Taken before the draw: the edit time covers the edit and the start of the chrome's fade,
    // while the latency below also covers the frame.
    classic.edit_times.push_back(std::chrono::duration_cast<nanoseconds>(window::Clock::now() - key_at));
    classic.max_shaped =
        std::max(classic.max_shaped, window->active().view().text_layout().shaping_count() - shaped_before);
    auto drawn = draw(app, loop, id);
    if (!drawn)
        return fail_native_run(app, loop, drawn.error());
    window = app.find(id);
    // A drop adds no latency sample, so it fails the stage both as a drop and as a missing sample.
    // Only the last drop's reason is kept: the surface's last error, or an occluded window when
    // there is none.
    if (!*drawn) {
        ++classic.drops;
        classic.drop_reason =
            window && window->surface.last_error ? std::string(*window->surface.last_error) : "occluded window";
    } else {
        // A presentation stamped before the key counts as zero rather than as a negative time.
        classic.present_latencies.push_back(**drawn < key_at ? nanoseconds{0}
                                                             : std::chrono::duration_cast<nanoseconds>(**drawn - key_at));
    }
    // A dropped key counts too, so the phase ends after 96 edits however many were presented.
    ++classic.keys;
    // 96 is a multiple of the burst of 12, so this must come before the pause test, or the last
    // key would be followed by an idle pause. Eight bursts thus have seven pauses: 7 × 760 ms and
    // 88 gaps of 32 ms take about 8.1 s, well inside the 20 s deadline.
    if (classic.keys == CLASSIC_KEYS) {
        const auto status = window->active().view().page_status();
        classic.exact_pages_at_end = status ? status->settled : 0;
        classic.phase.value = ClassicSettle{};
        return now;
    }
    const bool pause = classic.keys % CLASSIC_BURST == 0;
    classic.next_step_at = now + (pause ? CLASSIC_PAUSE : CLASSIC_KEY_GAP);
    // Pages settle in the pauses between bursts, a step at a time.
    if (pause && !window->active().view().classic().exact)
        return now + std::chrono::milliseconds(1);
    return classic.next_step_at;
}

std::optional<Instant> step_settle(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, WindowId id,
                                   Instant now) {
    ClassicTypingRun& classic = *run.classic_run;
    EditorWindow* window = app.find(id);
    const SettleStep step = settle_step(*window);
    // One step and one frame per call, which leaves the event loop free in between. The step that
    // finishes still returns from here; the next call gets an empty step and goes on to the final
    // checks.
    if (step.took) {
        classic.settle_steps.push_back(*step.took);
        if (auto drawn = draw(app, loop, id); !drawn)
            return fail_native_run(app, loop, drawn.error());
        return step.more ? now + std::chrono::milliseconds(1) : now;
    }
    window = app.find(id);
    EditorTab& tab = window->active();
    const auto status = tab.view().page_status();
    if (!status) {
        classic.tally.record_check_str(false, "left Classic Page");
        return report(app, loop, run, window);
    }
    // An empty step alone does not prove that the plan is complete, as settling may also stop
    // making progress; this check tells the two apart.
    classic.tally.record_check_str(status->exact, "idle settling disarmed before the plan was exact");
    classic.pages = status->count;
    classic.tally.record_check(classic_pages_enough(status->count, status->settled),
                               fmt::format("50k words should settle to \u2265 150 exact A4 pages, got {}", status->count));
    // The plan built in small steps, between and after edits, must equal one paginated in a single
    // pass. The comparison runs after the last timed step, so its cost is in no sample.
    classic.tally.record_check_str(tab.view().pagination_matches_exact(tab.engine().document()),
                                   "idle-settled plan differs from paginate_all");
    return report(app, loop, run, window);
}

}  // namespace

std::string_view classic_switch_name(std::size_t step) {
    static constexpr std::string_view NAMES[CLASSIC_SWITCH_STEPS] = {
        "Layout(Classic)", "Layout(Responsive)", "Layout(Classic)", "Paper(Letter)",
        "PageNumbers",     "PageNumbers",        "Paper(A4)"};
    // A step past the walk gets a plain name instead of reading beyond the table.
    return step < CLASSIC_SWITCH_STEPS ? NAMES[step] : "Switch";
}

std::string classic_phase_name(const ClassicPhase& phase) {
    if (const auto* s = std::get_if<ClassicSwitch>(&phase.value))
        return fmt::format("Switch({})", s->step);
    return std::holds_alternative<ClassicTyping>(phase.value) ? "Typing" : "Settle";
}

ClassicTypingRun new_classic_run(const Document& document, window::Instant now) {
    ClassicTypingRun run;
    run.phase.value = ClassicSwitch{0};
    // The baseline for the byte checks: the document as this program writes it, not the text it
    // was read from, so that only changes made by the switches show up.
    run.source_markdown = serialize_markdown(document);
    run.words = snapshot::stats(document).words;
    run.next_step_at = now + std::chrono::milliseconds(100);
    run.deadline = now + CLASSIC_DEADLINE;
    // Room for all the samples up front, so that no list of key times has to grow in the middle of
    // typing.
    run.edit_times.reserve(CLASSIC_KEYS);
    run.present_latencies.reserve(CLASSIC_KEYS);
    return run;
}

std::string classic_key_text(std::size_t k) {
    return std::string(1, CLASSIC_KEY_TEXT[k % CLASSIC_KEY_TEXT.size()]);
}

// Both halves are needed: 169 pages with 168 exact fail because one is still an estimate, and 149
// exact ones fail because they are too few.
bool classic_pages_enough(std::uint64_t pages, std::uint64_t exact) { return pages > 149 && pages == exact; }

bool report_classic_run(const ClassicTypingRun& run, std::string_view surface, const Gates& gates, std::FILE* out) {
    // Copies, because the run is const and the percentile helper gets vectors of its own.
    std::vector<nanoseconds> edits = run.edit_times, presents = run.present_latencies;
    const auto edit_p95 = nearest_rank_p95(edits);
    const auto present_p95 = nearest_rank_p95(presents);
    fmt::print(out, "M13A Classic Page (A4), {} words / {} pages, {} keys on page 1 ({}):\n", run.words, run.pages,
               CLASSIC_KEYS, surface);
    fmt::print(out, "  editLayout p95 {} ms (< 2), key\u2192present p95 {} ms (< 4), drops {}{}, \u2264 {} blocks shaped per key\n",
               p95_text(run.edit_times), p95_text(run.present_latencies), run.drops,
               run.drops ? fmt::format(" ({})", run.drop_reason) : std::string(), run.max_shaped);
    // The slowest step of both kinds, in the pauses and after typing; it stays empty, and prints
    // as n/a, if nothing was settled.
    std::optional<nanoseconds> slowest;
    for (const auto* steps : {&run.pause_steps, &run.settle_steps})
        for (nanoseconds d : *steps)
            slowest = std::max(slowest.value_or(d), d);
    fmt::print(out,
               "  idle settling from a cold A4 plan: {} exact pages when typing began, {} when it ended ({} steps "
               "inside typing pauses), settled after {} more steps (\u2264 8 blocks, slowest step {} ms); footer `1 / "
               "{}`, plan == paginate_all\n",
               run.exact_pages_at_start, run.exact_pages_at_end, run.pause_steps.size(), run.settle_steps.size(),
               slowest ? fmt::format("{:.3f}", ms(*slowest)) : std::string("n/a"), run.pages);
    fmt::print(out,
               "  Zero-Git-Diff: Responsive \u2192 Classic \u2192 Responsive \u2192 Classic (A4) \u2192 Classic "
               "(Letter) + page numbers off/on: {} bytes identical, document clean\n",
               run.source_markdown.size());
    for (const std::string& failure : run.tally.failures())
        fmt::print(out, "  FAIL: {}\n", failure);
    // Tested before the gates and outside them, so the profile cannot excuse a drop or a missing
    // sample. With 95 latencies the typing is over budget even if each took 1 ms.
    const bool counts = run.drops == 0 && run.edit_times.size() == CLASSIC_KEYS &&
                        run.present_latencies.size() == CLASSIC_KEYS;
    // The edit time is the program's own work and goes through the timing gate; the latency also
    // depends on the graphics side and goes through the GPU-bound one. Either p95 fails its limit
    // when it is absent.
    const bool within = counts && gates.timing(edit_p95 && *edit_p95 < std::chrono::milliseconds(2)) &&
                        gates.gpu_bound(present_p95 && *present_p95 < std::chrono::milliseconds(4));
    const bool passed = run.tally.passed() && within;
    fmt::print(out, "M13A self-test: {}/{} checks, typing {} \u2014 {}\n", run.tally.passed_count(), run.tally.checks(),
               within ? "within budget" : "OVER BUDGET", passed ? "PASS" : "FAIL");
    // Pushes the lines out before the self-test moves on to its next step.
    std::fflush(out);
    return passed;
}

// Called again and again by the event loop: each call does one small piece of the current phase
// and returns when it wants the next. All progress lives in the run, which the first call creates
// and the report removes. Errors end the native run, while failed checks are collected and printed
// with the report.
std::optional<Instant> step_classic_typing(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    EditorWindow* window = active_window(app);
    if (!window)
        return fail_native_run(app, loop, Error{"first smoke window"});
    const WindowId id = *app.active_window();
    if (!run.classic_run) {
        // Turned off before the fixture is loaded, which keeps spelling work out of the timed
        // edits and frames.
        set_spellcheck_everywhere(app, false);
        auto fixture = fixture_digest_report(app.env->out);
        if (!fixture)
            return fail_native_run(app, loop, fixture.error());
        // Must come before the load, which moves the fixture away: the run takes its Markdown and
        // word count from it here.
        run.classic_run.emplace(new_classic_run(*fixture, now));
        load_document_into_active_tab(*window, std::move(*fixture), std::nullopt, std::nullopt, now);
        window->window.focus();
        if (auto drawn = draw(app, loop, id); !drawn)
            return fail_native_run(app, loop, drawn.error());
        return run.classic_run->next_step_at;
    }
    ClassicTypingRun& classic = *run.classic_run;
    // Tested before the phase is run, so a stage that never settles still ends. It reports what it
    // has gathered, with a failed check that names the phase, for example "timed out in
    // Switch(3)".
    if (now >= classic.deadline) {
        classic.tally.record_check(false, fmt::format("timed out in {}", classic_phase_name(classic.phase)));
        return report(app, loop, run, window);
    }
    if (const auto* s = std::get_if<ClassicSwitch>(&classic.phase.value))
        return step_switch(app, loop, run, id, s->step, now);
    if (std::holds_alternative<ClassicTyping>(classic.phase.value))
        return step_typing(app, loop, run, id, now);
    return step_settle(app, loop, run, id, now);
}

}  // namespace morv::diagnostics
