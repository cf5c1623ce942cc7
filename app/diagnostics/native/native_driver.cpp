// The native self-test driver: the run's start, one call of the driver, the m7 and m17 stages and
// the frame hook.
#include "app/diagnostics/native/native_driver.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "app/diagnostics/m17/m17_remote_images.hpp"
#include "app/diagnostics/native/m11/stage_m11.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/latency/surface_text.hpp"
#include "app/shell/documents/files.hpp"
#include "core/markdown/read.hpp"
#include "base/check.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/window/windows.hpp"

namespace morv::diagnostics {

namespace {

using std::chrono::nanoseconds;

// Fractional milliseconds, for printing only; 1,500,000 ns becomes 1.5.
double ms(nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

// A span that would be negative counts as zero: from 10 ms to 7 ms gives 0, not -3 ms.
nanoseconds since(Instant from, Instant to) {
    return to < from ? nanoseconds{0} : std::chrono::duration_cast<nanoseconds>(to - from);
}

// The launch record the shell holds: the run's state behind the shell's interface.
class NativeDriver final : public NativeRun {
public:
    // The list is copied into a deque, since stages are taken off its front as they finish.
    NativeDriver(std::vector<SelfTestStage> queue, bool fast) {
        run_.steps.assign(queue.begin(), queue.end());
        run_.fast = fast;
    }
    // Arms the deadline that run_native_self_test holds the first frame to. It stays armed
    // afterwards until a stage replaces it or pop_self_test_step clears it.
    void started(EditorApp&, window::EventLoop&, Instant now) override {
        run_.present_deadline = now + NATIVE_PRESENT_TIMEOUT;
        // The profile was checked before the loop started.
        run_.gates.profile = gate_profile().value_or(GateProfile::Strict);
    }
    std::optional<Instant> step(EditorApp& app, window::EventLoop& loop, Instant now) override {
        return run_native_self_test(app, loop, run_, now);
    }
    void presented(EditorApp& app, window::EventLoop&, WindowId id, Instant now) override {
        native_frame_presented(app, run_, id, now);
    }
    // A picture that moves the layout when it arrives is fatal in whatever stage it happens. Other
    // arrivals count only while the m9 run exists, where step_mixed_document compares the count
    // with its steps.
    void image_arrived(EditorApp& app, window::EventLoop& loop, const std::string& source, bool moved) override {
        if (moved) {
            fail_native_run(app, loop, Error{fmt::format("M9: pixel arrival changed geometry for {}", source)});
            return;
        }
        if (run_.mixed_run)
            ++run_.mixed_run->decoded;
    }
    // Only an empty queue counts as finished, so a run ended early by an error still reads as
    // unfinished.
    bool finished() const override { return run_.steps.empty(); }
    void cadence_tick(EditorApp& app, window::EventLoop& loop, const AppEvent::CadenceTick& tick) override {
        handle_cadence_key(app, loop, run_, tick);
    }
    void redraw_presented(EditorApp&, WindowId, Instant started, Instant ended) override {
        note_cadence_redraw(run_, started, ended);
    }
    void spelling_reply_handled(EditorApp&, std::chrono::nanoseconds took, bool redraw) override {
        note_cadence_spelling_reply(run_, took, redraw);
    }

private:
    NativeSelfTest run_;
};

// The m7 stage: five windows created, each timed to its first presented frame.
std::optional<Instant> step_window_trials(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    // A trial spans calls: this function opens the window and notes it as pending, and
    // native_frame_presented completes it when its frame is shown. The deadline is not renewed
    // between trials, so they share one.
    if (run.window_trials.size() >= WINDOW_TRIALS)
        return pop_self_test_step(run, loop);
    if (run.present_deadline && now >= *run.present_deadline)
        return fail_native_run(app, loop, Error{"Native self-test timed out waiting for a window to present"});
    if (!run.pending_trial) {
        const Instant start = window::Clock::now();
        auto id = open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt);
        if (!id)
            return fail_native_run(app, loop, id.error());
        // Must be in place before refresh_window, because the frame may be presented inside that
        // call and native_frame_presented matches it by this window id. The creation time is
        // closed here, before any drawing.
        run.pending_trial = PendingTrial{start, *id, since(start, window::Clock::now())};
        refresh_window(app, loop, *id);
        // native_frame_presented has cleared the trial in the meantime, which is the sign that the
        // frame came.
        if (!run.pending_trial) {
            // Presented during its own redraw: the trial window has served.
            remove_window(app, *id);
            run.wait_until = now + WINDOW_TRIAL_GAP;
        }
    }
    return earliest_instant(run.wait_until, run.present_deadline);
}

// The m17 stage: the "Harbor survey" scene with its remote image presents a frame.
std::optional<Instant> step_image_frame(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    EditorWindow* window = app.active_window() ? app.find(*app.active_window()) : nullptr;
    if (!window)
        return fail_native_run(app, loop, Error{"smoke window"});
    // The scene is set up once; later calls only draw. The deadline starts here so that time spent
    // in earlier stages does not count against the frame.
    if (!run.image_stage_started) {
        load_document_into_active_tab(*window, parse_markdown(M17_FIXTURE), std::nullopt, std::nullopt, now);
        window->active().view().set_layout_mode(window->active().engine().document(), LayoutMode::Responsive);
        if (auto scene = open_smoke_scene_harbor_window(app, *window, 2, now); !scene)
            return fail_native_run(app, loop, scene.error());
        run.image_stage_started = true;
        run.present_deadline = now + NATIVE_PRESENT_TIMEOUT;
    }
    auto record = draw_stage_frame(app, loop, *app.active_window());
    if (!record)
        return fail_native_run(app, loop, record.error());
    if (record->presented) {
        fmt::print(app.env->out, "M17 native: presented loopback fixture image \u2014 PASS\n");
        std::fflush(app.env->out);
        return pop_self_test_step(run, loop);
    }
    // A frame that was not presented is no error yet: it is tried again 16 ms later until the 5 s
    // have passed, which leaves room for some 310 timed tries.
    if (!run.present_deadline || now < *run.present_deadline)
        return now + IMAGE_FRAME_RETRY;
    return fail_native_run(app, loop, Error{"M17: native image frame did not present"});
}

// Needs a non-empty queue, which run_native_self_test has checked. M13b and M16 share one
// benchmark and differ in the last argument; a stage that needs no event loop is a broken
// invariant here.
std::optional<Instant> dispatch_stage(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now) {
    switch (run.steps.front()) {
    case SelfTestStage::M7: return step_window_trials(app, loop, run, now);
    case SelfTestStage::M9: return step_mixed_document(app, loop, run, now);
    case SelfTestStage::M11: return step_spelling_smoke(app, loop, run, now);
    case SelfTestStage::M17: return step_image_frame(app, loop, run, now);
    case SelfTestStage::M20: return step_multi_tab(app, loop, run, now);
    case SelfTestStage::M13a: return step_classic_typing(app, loop, run, now);
    case SelfTestStage::M14: return step_typing_cadence(app, loop, run, now);
    case SelfTestStage::M13b: return step_export_benchmark(app, loop, run, now, false);
    case SelfTestStage::M16: return step_export_benchmark(app, loop, run, now, true);
    default: fatal("only native self-test stages enter the event loop");
    }
}

}  // namespace

std::shared_ptr<NativeRun> make_native_self_test(std::vector<SelfTestStage> queue, bool fast) {
    return std::make_shared<NativeDriver>(std::move(queue), fast);
}

// The current stage's tag stays in the queue, so the run cannot pass as finished. The empty result
// lets a caller end its step with `return fail_native_run(...)`.
std::optional<Instant> fail_native_run(EditorApp& app, window::EventLoop& loop, Error error) {
    exit_event_loop(app, loop, std::move(error));
    return std::nullopt;
}

// Clearing the deadline keeps the next stage from inheriting one meant for this stage's frames.
// The current instant asks for another call at once, which starts that stage or, with the queue
// empty, ends the loop.
Instant pop_self_test_step(NativeSelfTest& run, window::EventLoop& loop) {
    if (!run.steps.empty())
        run.steps.pop_front();
    run.present_deadline.reset();
    return loop.now();
}

// The order of the tests matters: an empty queue ends the loop, then the first frame must have
// been shown, then the gate line is printed, then a pause runs out, and only then does the front
// stage advance.
std::optional<Instant> run_native_self_test(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run,
                                            Instant now) {
    if (run.steps.empty()) {
        loop.exit();
        return std::nullopt;
    }
    if (!run.first_frame_presented) {
        if (!run.present_deadline)
            return std::nullopt;
        if (now < *run.present_deadline)
            return run.present_deadline;
        return fail_native_run(app, loop, Error{"Native self-test timed out waiting for its first frame"});
    }
    if (!run.gate_line_printed) {
        // How the GPU-bound gates read on this device, once before the first report.
        if (app.gpu)
            run.gates.cpu_device = app.gpu->device.info().cpu;
        fmt::print(app.env->out, "{}", run.gates.line());
        run.gate_line_printed = true;
    }
    // The pause holds back the whole stage, its own deadline tests included, and is cleared once
    // it is over so that it applies a single time.
    if (run.wait_until) {
        if (now < *run.wait_until)
            return run.wait_until;
        run.wait_until.reset();
    }
    return dispatch_stage(app, loop, run, now);
}

// With no trial pending, a presented frame of any window opens the way for the stages. During a
// trial only the frame of the trial's own window counts, so a redraw of the first window cannot
// complete it.
void native_frame_presented(EditorApp& app, NativeSelfTest& run, WindowId id, Instant) {
    if (!run.pending_trial) {
        run.first_frame_presented = true;
        return;
    }
    if (run.pending_trial->window != id)
        return;
    // Taking the trial out of the run is also the signal step_window_trials looks for after its
    // redraw.
    const PendingTrial trial = *std::exchange(run.pending_trial, std::nullopt);
    // The second figure runs from the trial's start and so includes the creation: 12 ms to create
    // and 18 ms more to the frame give 12 and 30.
    const WindowTrial done{trial.create, since(trial.start, window::Clock::now())};
    run.window_trials.push_back(done);
    std::FILE* out = app.env->out;
    fmt::print(out, "M7 second window trial {}/{}: create {:.2f} ms, create + first present {:.2f} ms\n",
               run.window_trials.size(), WINDOW_TRIALS, ms(done.create), ms(done.first_present));
    if (run.window_trials.size() == WINDOW_TRIALS) {
        std::vector<nanoseconds> creates, presents;
        for (const WindowTrial& t : run.window_trials) {
            creates.push_back(t.create);
            presents.push_back(t.first_present);
        }
        // Of five trials the third smallest counts: 10, 12, 14, 18 and 30 ms give 14, so one slow
        // window does not decide the result.
        const nanoseconds create = median_duration(creates), present = median_duration(presents);
        // The bounds differ at the edge: a creation of exactly 15 ms fails, a first present of
        // exactly 40 ms passes.
        const bool create_ok = create < std::chrono::milliseconds(15);
        const bool present_ok = present <= std::chrono::milliseconds(40);
        // The bracketed words in the line below show the raw comparisons, while the closing word
        // and the gates follow what gpu_bound makes of them.
        const bool passed = run.gates.gpu_bound(create_ok) && run.gates.gpu_bound(present_ok);
        fmt::print(out,
                   "M7 second window: create median {:.2f} ms (target < {} ms: {}), create + first present median "
                   "{:.2f} ms (target \u2264 {} ms: {}) \u2014 {}\n",
                   ms(create), 15, create_ok ? "PASS" : "FAIL", ms(present), 40, present_ok ? "PASS" : "FAIL",
                   passed ? "PASS" : "FAIL");
        if (!passed)
            app.fail_gates();
    }
    std::fflush(out);
}

// A missing instant means no wish to be called, so it gives way to the other; two missing ones
// give none.
std::optional<Instant> earliest_instant(std::optional<Instant> a, std::optional<Instant> b) {
    if (!a)
        return b;
    if (!b)
        return a;
    return std::min(*a, *b);
}

Result<FrameRecord> draw_stage_frame(EditorApp& app, window::EventLoop& loop, WindowId id) {
    EditorWindow* window = app.find(id);
    // A window that is gone yields an empty record, not an error, so callers see it as a frame
    // that was not presented.
    if (!window)
        return FrameRecord{};
    auto record = render_window_frame(app, loop, *window);
    if (record && record->presented)
        after_frame_handling(app, loop, id);
    return record;
}

std::string surface_text(const EditorWindow& window) { return latency::surface_text(window.surface); }

// Takes its own copy because it sorts. Four samples of 10, 20, 30 and 40 give index 2, which is
// 30.
nanoseconds median_duration(std::vector<nanoseconds> samples) {
    check(!samples.empty(), "median of no durations");
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

}  // namespace morv::diagnostics
