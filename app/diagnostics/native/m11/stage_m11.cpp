// The m11 stage: the spelling smoke in a real window (the first answers, underlines only in
// prose, the caret's word, the cache after the caret moves away, the right-click checks, saving
// with spelling off and on), then in the full run the submission stress loop, keys typed at
// submissions and three OFF/ON pairs of typing passes, and the report.
#include "app/diagnostics/native/m11/stage_m11.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "app/shell/documents/files.hpp"
#include "app/shell/tab/spelling.hpp"
#include "bench/fixture/spelling_fixtures.hpp"
#include "core/markdown/read.hpp"

namespace morv::diagnostics {

namespace {

// What a step of the stage comes to: the next call's instant, or the report now.
struct Next {
    // Read only while `finished` is false: it is then the instant of the next call, and none
    // leaves the wait to events alone.
    std::optional<Instant> at;
    bool finished = false;
};

Next wait(std::optional<Instant> at) { return Next{at, false}; }
Next finish() { return Next{std::nullopt, true}; }
// Ends the stage but not the run: the message becomes a failed check, so the report still gets it
// together with the checks recorded earlier.
Next failure(SpellingSmokeRun& run, std::string message) {
    run.measures.tally.record_check(false, std::move(message));
    return finish();
}

// A save to "saved.md" read back: the fixture's bytes exactly.
void check_save(SpellingSmokeRun& run, EditorWindow& window, Instant now, std::string_view setting) {
    const auto saved = run.temp_folder.path() / "saved.md";
    const bool written = save_tab(window, saved, now);
    const auto text = read_text(saved);
    // `written` and `text` are tested before the bytes are compared, so a failed save or read
    // counts as one failed check and an empty result is not dereferenced.
    run.measures.tally.record_check(written && text && *text == fixture::SPELLING_SMOKE,
                                    fmt::format("Zero-Git-Diff save with spelling {}", setting));
}

// True once at least one build step was made, no deadline is armed, nothing is in flight and
// nothing is pending for this tab. The build step count matters at the start, when the other signs
// can hold simply because nothing has been asked yet.
bool answers_complete(const EditorApp& app, const EditorTab& tab) {
    return tab.spelling.build_steps > 0 && !tab.spelling.deadline && !app.spell->in_flight() &&
           !app.spell->has_pending_request(tab.id());
}

// Waits for the first answers, then makes the fixture's checks within a single call and leaves the
// caret in block 3 for caret_away. Scheduling comes first so that the status test below also sees
// a submission made in this same call.
Next awaiting_results(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, WindowId id, Instant now) {
    const auto scheduled = schedule_spell_checks(app, now);
    // A checker that fails at its first submission.
    if (const auto& status = app.spell->status())
        return failure(run, fmt::format("spelling backend unavailable: {}", *status));
    EditorWindow* window = app.find(id);
    if (!answers_complete(app, window->active())) {
        // When nothing is scheduled the timed wait is the deadline itself, and earlier calls come
        // from events.
        if (now < run.deadline)
            return wait(earliest_instant(run.deadline, scheduled));
        return failure(run, "timed out waiting for the asynchronous completion");
    }
    CheckTally& tally = run.measures.tally;
    const std::vector<std::string> prose = smoke_spelling_words(*window, 1);
    // The comparison is exact: both words, in this order, and no third one.
    tally.record_check(prose == std::vector<std::string>{"reciept", "seperate"},
                       fmt::format("prose underlines {}, want [reciept, seperate]", prose));
    // The indexes are positions in the fixture, so adding or removing a block there shifts these
    // labels as well as the literal blocks 1 and 3 used below.
    const std::pair<std::size_t, const char*> quiet[] = {
        {0, "heading"}, {2, "inline code + URL"}, {3, "snake_case / ALLCAPS / version"}, {4, "fenced code block"}};
    for (const auto& [block, label] : quiet) {
        const std::vector<std::string> words = smoke_spelling_words(*window, block);
        tally.record_check(words.empty(), fmt::format("{} underlined: {}", label, words));
    }
    const std::size_t drawn = smoke_visible_underlines(*window);
    tally.record_check(drawn == 2, fmt::format("{} visible underlines, want 2", drawn));

    const auto text = smoke_block_text(*window, 1);
    const auto o = text ? find_reciept_offset(*text) : std::nullopt;
    if (!o)
        return failure(run, "fixture word");
    // "reciept" has seven letters: found at offset 10, it is probed at 13, 10 and 17. The caret
    // hides the word's underline inside it and at both edges, while "seperate" keeps its own, so
    // one underline is wanted each time.
    const std::pair<std::size_t, const char*> probes[] = {
        {*o + 3, "inside"}, {*o, "at the start edge"}, {*o + 7, "at the end edge"}};
    for (const auto& [offset, label] : probes) {
        if (auto done = smoke_caret_and_render(app, loop, id, 1, offset); !done)
            return failure(run, done.error().text);
        // Looked up again because the pointer from before the caret move and its frame may no
        // longer be valid.
        if (!(window = app.find(id)))
            return failure(run, "no smoke window");
        const std::size_t shown = smoke_visible_underlines(*window);
        tally.record_check(shown == 1,
                           fmt::format("caret {} the misspelling: {} underlines, want {}", label, shown, 1));
    }
    if (auto done = smoke_spelling_right_click(app, loop, id, tally, 1, *o); !done)
        return failure(run, done.error().text);
    // Block 3 does not hold the two words, so both underlines are due back once the caret is
    // there.
    if (auto done = smoke_caret_and_render(app, loop, id, 3, 0); !done)
        return failure(run, done.error().text);
    run.phase = SpellingPhase::CaretAway;
    // Marked after the probes and the last caret frame, so submissions they caused stay out of the
    // count caret_away takes.
    run.away_mark = spell_submit_count();
    run.away_since = now;
    run.deadline = now + M11_CARET_AWAY_TIMEOUT;
    return wait(loop.now());
}

Next caret_away(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, bool fast, WindowId id, Instant now) {
    const auto scheduled = schedule_spell_checks(app, now);
    EditorWindow* window = app.find(id);
    // Both conditions must clear: the quiet period since the caret left, and the tab's own
    // deadline. Measured sooner, zero requests could just mean that the check had not come due.
    if (now < run.away_since + SPELL_QUIET_PERIOD || window->active().spelling.deadline) {
        if (now < run.deadline)
            return wait(earliest_instant(run.deadline, scheduled));
        return failure(run, "caret move never completed a quiet cycle");
    }
    CheckTally& tally = run.measures.tally;
    const std::size_t drawn = smoke_visible_underlines(*window);
    const std::size_t requests = spell_submit_count() - run.away_mark;
    // Two underlines with no submission since the mark show that the answer for the word came back
    // without asking the checker again.
    tally.record_check(drawn == 2 && requests == 0,
                       fmt::format("moving away: {} underlines (want 2), {} new requests (want 0, cache)", drawn,
                                   requests));
    // Spelling goes off for the first save and the wakeup test, then on again for the second save.
    // It has to end on, since the stress loop lives on submissions.
    set_spellcheck_everywhere(app, false);
    const EditorView& view = window->active().view();
    tally.record_check_str(view.spelling_count() == 0 && !view.spelling().enabled, "toggling OFF left underlines");
    check_save(run, *window, now, "OFF");
    tally.record_check_str(!schedule_spell_checks(app, now), "spelling OFF still scheduled a wakeup");
    set_spellcheck_everywhere(app, true);
    check_save(run, *window, now, "ON");
    if (fast)
        return finish();
    run.stress_mark = spell_submit_count();
    run.phase = SpellingPhase::StressLoop;
    run.deadline = now + M11_STRESS_TIMEOUT;
    return wait(loop.now());
}

// Whenever the checker is idle for this tab, its spelling state is reset so that the scheduling
// call at the end has work to submit again. The loop ends after M11_STRESS_SUBMISSIONS submissions
// counted from stress_mark, or as a failed check at the deadline.
Next stress_loop(EditorApp& app, SpellingSmokeRun& run, WindowId id, Instant now) {
    const std::size_t count = spell_submit_count();
    if (now >= run.deadline)
        return failure(run, "submission stress loop timed out");
    EditorTab& tab = app.find(id)->active();
    if (!app.spell->in_flight() && !app.spell->has_pending_request(tab.id())) {
        reset_tab_spelling(tab.spelling, tab.view());
        // Tested only while the checker is idle, so the next phase begins with no answer of the
        // stress loop outstanding. `count` was read before this call's scheduling, so a submission
        // made below is seen on the next call.
        if (count >= run.stress_mark + M11_STRESS_SUBMISSIONS) {
            tab.spelling.snapshot.reset();
            run.phase = SpellingPhase::CollidingKeys;
            run.keys = 0;
            run.deadline = now + M11_STRESS_TIMEOUT;
        }
    }
    return wait(earliest_instant(run.deadline, schedule_spell_checks(app, now)));
}

// Types a key only in a call whose own scheduling raised the submission count, so that key lands
// right behind a submission. Calls without one just wait.
Next colliding_keys(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, WindowId id, Instant now) {
    if (now >= run.deadline)
        return failure(run, "timed out waiting for keys colliding with native submission");
    const std::size_t count = spell_submit_count();
    // Read before scheduling, so the instant handed over with the key lies ahead of the submission
    // it collides with.
    const Instant t = window::Clock::now();
    const auto scheduled = schedule_spell_checks(app, now);
    if (spell_submit_count() == count)
        return wait(earliest_instant(run.deadline, scheduled));
    type_spelling_ab_key(app, loop, *app.find(id), run.measures.idle_probe, run.keys, t);
    if (++run.keys == M11_IDLE_KEYS) {
        run.pair = 0;
        // The first pass has spelling off. This function neither sets the TypingPasses phase nor
        // clears `keys`, so the switch rests on this call.
        if (auto armed = open_spelling_ab_document(app, loop, run, false, loop.now()); !armed)
            return failure(run, armed.error().text);
        return wait(loop.now());
    }
    return wait(earliest_instant(run.deadline, schedule_spell_checks(app, now)));
}

// Types one key per call at its due time into the current pass, and after M11_PASS_KEYS keys opens
// the document for the next pass. Passes alternate OFF, ON, and a pair is complete after its ON
// pass.
Next typing_passes(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& run, WindowId id, Instant now) {
    const Instant t = window::Clock::now();
    const auto scheduled = schedule_spell_checks(app, now);
    EditorWindow* window = app.find(id);
    // An ON pass holds its first key back until underlines exist, so that typing is measured with
    // them present. Moving next_key_at along to `now` lets that key go as soon as they appear.
    if (run.keys == 0 && run.spelling_on && window->active().view().spelling_count() == 0) {
        if (now >= run.deadline)
            return failure(run, "ON pass: seeded misspellings were never underlined");
        run.next_key_at = now;
        return wait(earliest_instant(run.deadline, scheduled));
    }
    if (now < run.next_key_at)
        return wait(earliest_instant(run.next_key_at, scheduled));
    type_spelling_ab_key(app, loop, *window, run.current_pass(), run.keys, t);
    ++run.keys;
    if (run.keys < M11_PASS_KEYS) {
        // The long pause follows key M11_BURST, key 2 * M11_BURST and so on; the other keys are
        // followed by the short gap.
        run.next_key_at = loop.now() + (run.keys % M11_BURST == 0 ? std::chrono::milliseconds(M11_IDLE_PAUSE)
                                                                   : std::chrono::milliseconds(M11_BURST_GAP));
        return wait(earliest_instant(run.next_key_at, schedule_spell_checks(app, now)));
    }
    const bool next_on = !run.spelling_on;
    // `spelling_on` is tested first, so an OFF pass leaves `pair` alone. With three pairs the
    // passes run OFF, ON, OFF, ON, OFF, ON, and `pair` becomes 1, 2 and 3 after the ON ones.
    if (run.spelling_on && ++run.pair == M11_PAIRS)
        return finish();
    if (auto armed = open_spelling_ab_document(app, loop, run, next_on, loop.now()); !armed)
        return failure(run, armed.error().text);
    return wait(loop.now());
}

// The first call: the run made, the fixture in the active tab, spelling on, the first pass due.
std::optional<Instant> start_spelling_smoke(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                            EditorWindow& window, Instant now) {
    auto smoke = new_spelling_smoke_run(now);
    if (!smoke)
        return fail_native_run(app, loop, smoke.error());
    load_document_into_active_tab(window, parse_markdown(fixture::SPELLING_SMOKE), std::nullopt, std::nullopt, now);
    window.window.focus();
    // Set directly as well, so the stage does not depend on a focus event having arrived.
    window.set_focused(true);
    // Copied out before `smoke` is moved into the run below.
    const Instant deadline = smoke->deadline;
    run.spelling_run.emplace(std::move(*smoke));
    set_spellcheck_everywhere(app, true);
    return earliest_instant(deadline, schedule_spell_checks(app, now));
}

// The status is tested ahead of every phase, so a checker that breaks down midway ends in the
// report instead of running into that phase's timeout.
Next advance(EditorApp& app, window::EventLoop& loop, SpellingSmokeRun& smoke, bool fast, WindowId id, Instant now) {
    if (const auto& status = app.spell->status())
        return failure(smoke, fmt::format("spelling backend unavailable: {}", *status));
    switch (smoke.phase) {
    case SpellingPhase::AwaitingResults: return awaiting_results(app, loop, smoke, id, now);
    case SpellingPhase::CaretAway: return caret_away(app, loop, smoke, fast, id, now);
    case SpellingPhase::StressLoop: return stress_loop(app, smoke, id, now);
    case SpellingPhase::CollidingKeys: return colliding_keys(app, loop, smoke, id, now);
    case SpellingPhase::TypingPasses: return typing_passes(app, loop, smoke, id, now);
    }
    return finish();
}

}  // namespace

std::optional<Instant> step_spelling_smoke(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window)
        return fail_native_run(app, loop, Error{"first smoke window"});
    const WindowId id = *app.active_window();
    if (!run.spelling_run)
        return start_spelling_smoke(app, loop, run, *window, now);
    SpellingSmokeRun& smoke = *run.spelling_run;
    const Next next = advance(app, loop, smoke, run.fast, id, now);
    if (!next.finished)
        return next.at;
    // The report, with the window's surface when it is still there.
    std::FILE* out = app.env->out;
    bool passed = false;
    if (run.fast) {
        passed = report_spelling_smoke(smoke.measures.tally, out);
    } else {
        // Looked up again after the phase's work, because `window` was found before it and may be
        // gone by now.
        EditorWindow* shown = app.find(id);
        passed = report_m11_typing(smoke.measures, bridge_timing_snapshot(), shown ? surface_text(*shown) : "no window",
                                   run.gates, out);
    }
    std::fflush(out);
    if (!passed)
        app.fail_gates();
    set_spellcheck_everywhere(app, false);
    // `smoke` refers into this optional, so the report has to be complete before the reset.
    run.spelling_run.reset();
    return pop_self_test_step(run, loop);
}

}  // namespace morv::diagnostics
