// The latency benchmark's cases and keys on the event loop.
#include "app/latency/latency_run.hpp"

#include <fmt/format.h>

#include "app/latency/latency_cases.hpp"
#include "app/latency/surface_text.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/input/keys.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/shell/tab/image_requests.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/drawer/drawer.hpp"

namespace morv::latency {

namespace {

using namespace std::chrono_literals;

// The running case and its key schedule.
struct RunningCase {
    LatencyCase record;
    // Besides being the due time, this is the base from which schedule_after_key counts the
    // following slot.
    Instant next_key_at{};
    std::optional<Instant> probe_at;
    std::size_t keys_sent = 0;
};

// A state machine driven through step(). With no running case, step() starts the next one;
// otherwise it does the probe or key that is due and returns the next instant to wake at. The last
// key of a case stores its record and starts the next case in the same call. After the last case,
// report() prints the table and ends the loop.
class LatencyBench final : public NativeRun {
public:
    LatencyBench(Document fixture, LatencyBenchOptions options)
        : fixture_(std::move(fixture)), options_(std::move(options)) {
        // An empty list means the full table. The entries are indices into LATENCY_CASES.
        if (options_.cases.empty())
            for (std::size_t i = 0; i < LATENCY_CASE_COUNT; ++i)
                options_.cases.push_back(i);
        results_.reserve(options_.cases.size());
    }

    void started(EditorApp& app, window::EventLoop&, Instant) override {
        if (app.active_window())
            window_ = *app.active_window();
        gates_.report_profile = options_.report_profile;
        gates_.cpu_device = app.gpu && app.gpu->device.info().cpu;
    }

    std::optional<Instant> step(EditorApp& app, window::EventLoop& loop, Instant now) override {
        if (finished_)
            return std::nullopt;
        // The window is kept by id and looked up at each step, so a window closed in the middle of
        // a run ends the benchmark with an error rather than leaving a dangling pointer.
        EditorWindow* window = window_ ? app.find(*window_) : nullptr;
        if (!window) {
            exit_event_loop(app, loop, Error{"the benchmark window closed"});
            return std::nullopt;
        }
        if (!running_) {
            run_latency_benchmark(app, loop, *window);
            // Still empty if the report was just printed or the first frame failed; there is then
            // nothing to wake for.
            return running_ ? std::optional(deadline()) : std::nullopt;
        }
        // The probe goes before the key, so if the loop wakes late and both are due, the hover
        // still comes inside the pause.
        if (running_->probe_at && now >= *running_->probe_at)
            probe(*window, now);
        if (now >= running_->next_key_at)
            latency_key_step(app, loop, *window, now);
        return running_ ? std::optional(deadline()) : std::nullopt;
    }

    void presented(EditorApp& app, window::EventLoop&, WindowId id, Instant) override {
        // What the frame showed decides which images load next, as in ordinary windows.
        request_tab_images(app, id);
    }

    void redrawn(EditorApp&, WindowId id, bool presented) override {
        // Frames before the first key belong to opening the document and are not counted, nor are
        // those of other windows.
        if (!running_ || running_->keys_sent == 0 || !window_ || id != *window_)
            return;
        ++(presented ? running_->record.bg_frames : running_->record.bg_dropped);
    }

    void image_arrived(EditorApp&, window::EventLoop&, const std::string&, bool) override {}

    bool finished() const override { return finished_; }

private:
    // Needs a running case; callers test running_ first.
    Instant deadline() const {
        const Instant key = running_->next_key_at;
        return running_->probe_at ? std::min(key, *running_->probe_at) : key;
    }

    // Starts the next case, or after the last prints the report and ends the loop.
    void run_latency_benchmark(EditorApp& app, window::EventLoop& loop, EditorWindow& window) {
        if (next_case_ >= options_.cases.size()) {
            report(app, loop, window);
            return;
        }
        // The index moves on before anything can fail, and at() throws on an index outside the
        // table.
        const LatencyCaseSpec spec = LATENCY_CASES.at(options_.cases[next_case_++]);
        Document document = case_document(spec.position, fixture_);
        // The caret has to be found before the document is moved into the tab.
        const TextPoint caret = case_caret(spec.position, document);
        RunningCase c{LatencyCase::make(spec), {}, std::nullopt, 0};
        // Interactive bursts type into a focused, interactive window; the others into one that is not.
        const bool interactive = interactive_burst(spec.burst);
        window.set_interactive(interactive);
        window.set_focused(interactive);
        const Instant now = loop.now();
        load_document_into_active_tab(window, std::move(document), std::nullopt, std::nullopt, now);
        EditorTab& tab = window.active();
        ui::DrawerState& drawer = window.chrome->drawer;
        // The cases share one window, so a drawer opened by one would still be open in the next.
        // Drawer cases pick their tab and the others close it, after the load so that the drawer
        // gets the new document.
        if (spec.burst == LatencyBurst::DrawerFmt || spec.burst == LatencyBurst::DrawerDoc) {
            ui::show_drawer_tab(drawer, spec.burst == LatencyBurst::DrawerFmt ? ui::DrawerTab::Format : ui::DrawerTab::Window,
                                tab.engine().document());
            ui::rebuild_drawer_summary(drawer, tab.engine().document());
        } else if (drawer.open) {
            ui::toggle_drawer(drawer, tab.engine().document());
        }
        window.chrome->bump();
        apply_edit_command(window, EditCommand::SetSelection{Selection::caret(caret)}, true, true, now,
                           DispatchMode::Plain);
        // This frame shows the new document and is not sampled. If it fails, draw() has already
        // asked the loop to exit and running_ stays empty.
        auto frame = draw(app, loop, window);
        if (!frame)
            return;
        // Read again after the draw, so a slow first frame does not eat into the delay before the
        // first key.
        c.next_key_at = first_key_at(spec.burst, loop.now());
        running_ = std::move(c);
        if (frame->presented)
            after_frame_handling(app, loop, window.window.id());
    }

    // One key of the running case at the loop's `now`: sent, timed on the monotonic clock (t0),
    // drawn at once.
    void latency_key_step(EditorApp& app, window::EventLoop& loop, EditorWindow& window, Instant now) {
        // A reference into running_, so it must not be used after the reset further down.
        RunningCase& c = *running_;
        const std::size_t k = c.keys_sent;
        if (app.input_clock)
            note_input_time(*app.input_clock, now);
        // The sample for edit_layout runs from here to the end of send_key. The one for
        // key_to_present has the same start and runs on to the present, so it includes the edit.
        const Instant t0 = window::Clock::now();
        const LatencyKey key = latency_key(c.record.burst, k);
        send_key(app, window, key, now);
        // Stored even if the frame is then dropped, so this list has a sample per key sent while
        // the four below miss one for each drop.
        c.record.edit_layout.push_back(elapsed(t0, window::Clock::now()));
        auto frame = draw(app, loop, window);
        if (!frame)
            return;
        if (frame->presented) {
            c.record.acquire.push_back(frame->acquire);
            c.record.render_submit.push_back(frame->present);
            c.record.chrome.push_back(frame->chrome_update);
            c.record.key_to_present.push_back(elapsed(t0, *frame->presented_at));
        } else {
            c.record.note_drop(std::string(window.surface.last_error.value_or("occluded window")));
        }
        if (frame->chrome_rebuilt)
            ++c.record.rebuilds;
        c.keys_sent = k + 1;
        // The old slot is the base, not the time the key was sent. With a slot at 1000 ms, key 0
        // of a Fast burst sent at 1003 and done at 1008 still puts key 1 at about 1032.19 ms. The
        // probe, by contrast, counts from `now`, the loop's time for this key.
        const KeySchedule next = schedule_after_key(c.record.burst, k, now, c.next_key_at, loop.now());
        if (next.probe_at)
            c.probe_at = next.probe_at;
        const WindowId id = window.window.id();
        if (c.keys_sent == burst_spec(c.record.burst).keys) {
            if (frame->presented)
                after_frame_handling(app, loop, id);
            // The record is moved out before the reset destroys it. The window is then looked up
            // again by id, since the frame handling above was given the whole app.
            results_.push_back(std::move(c.record));
            running_.reset();
            if (EditorWindow* w = app.find(id))
                run_latency_benchmark(app, loop, *w);
            return;
        }
        c.next_key_at = next.next_key_at;
        if (frame->presented)
            after_frame_handling(app, loop, id);
    }

    // The key through the path real input takes.
    static void send_key(EditorApp& app, EditorWindow& window, const LatencyKey& key, Instant at) {
        switch (key.action) {
        case KeyAction::Insert:
            apply_edit_command(window, EditCommand::InsertText{std::string(key.text)}, true, true, at,
                               DispatchMode::Interactive);
            // Returns past clear_hover below: typed text starts a fade, while the other keys clear
            // the hover at once.
            window.chrome->begin_typing_fade(at);
            return;
        case KeyAction::Return:
            apply_edit_command(window, EditCommand::SplitBlock{}, true, true, at, DispatchMode::Interactive);
            break;
        case KeyAction::Down: {
            // Down is sent as a key event through handle_key, so the cost of looking up the key is
            // part of its sample; the other actions apply their command directly.
            window::KeyboardInput down;
            down.keyval = keysym::DOWN;
            (void)handle_key(app, window, down, at);
            break;
        }
        case KeyAction::Undo:
            apply_edit_command(window, EditCommand::Undo{}, true, true, at, DispatchMode::Plain);
            break;
        }
        ui::clear_hover(*window.chrome);
    }

    // The pointer probe of an interactive pause: hover at the middle, 0.6 down.
    void probe(EditorWindow& window, Instant now) {
        // Cleared first, or deadline() would go on returning an instant that has passed.
        running_->probe_at.reset();
        const auto size = window.window.inner_size();
        const double scale = window.window.scale_factor();
        // Dividing by the scale gives logical units: 2400 × 1800 at scale 2 puts the pointer at
        // (600, 540).
        const float x = static_cast<float>(size.width / scale / 2), y = static_cast<float>(size.height / scale * 0.6);
        // The fade is advanced in either case; a redraw is requested if it reports a change and
        // none is pending.
        if (window.chrome->tick_fade(now, x, y) && !window.redraw_requested())
            window.request_redraw();
    }

    // Draws at once instead of waiting for a requested redraw, so the key's sample holds no wait
    // for the loop. An error ends the loop here, and callers just return.
    Result<FrameRecord> draw(EditorApp& app, window::EventLoop& loop, EditorWindow& window) {
        window.frame_drawn();
        auto frame = render_window_frame(app, loop, window);
        if (!frame)
            exit_event_loop(app, loop, frame.error());
        return frame;
    }

    void report(EditorApp& app, window::EventLoop& loop, const EditorWindow& window) {
        std::FILE* out = app.env->out;
        if (options_.gate_line)
            fmt::print(out, "{}", options_.gate_line(gates_.cpu_device));
        // A failed verdict is passed to the app before the loop is told to exit. Setting finished_
        // makes a later step() return without touching the window.
        if (!print_latency_report(out, surface_text(window.surface), results_, gates_))
            app.fail_gates();
        finished_ = true;
        loop.exit();
    }

    // Stays unchanged during the run; cases on the large document edit a copy of it.
    Document fixture_;
    LatencyBenchOptions options_;
    LatencyGates gates_;
    std::optional<WindowId> window_;
    std::vector<LatencyCase> results_;
    // Position in options_.cases of the case to start next, not an index into LATENCY_CASES.
    std::size_t next_case_ = 0;
    std::optional<RunningCase> running_;
    bool finished_ = false;
};

}  // namespace

std::shared_ptr<NativeRun> make_latency_bench(Document fixture, LatencyBenchOptions options) {
    return std::make_shared<LatencyBench>(std::move(fixture), std::move(options));
}

}  // namespace morv::latency
