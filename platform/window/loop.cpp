// The event loop both back ends share: cycles over g_main_context_iteration, the WaitUntil
// deadline as one one-shot GSource, the signal sources, nested loops, the proxies' queue, and
// the Window handles' operations.
#include <glib-unix.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cmath>
#include <exception>
#include <utility>

#include "base/check.hpp"
#include "platform/window/detail/loop_core.hpp"

namespace morv::window {

namespace {

// One loop at a time in the process: GTK and the signal sources are process-wide.
std::atomic<bool> loop_exists{false};

// On Linux the thread id of a process's first thread equals the process id.
bool on_main_thread() { return gettid() == getpid(); }

// The WaitUntil deadline as a source of its own whose time is a plain field read when the
// context prepares its poll. GLib's ready time would do, but setting one signals the context's
// wake-up: an eventfd write and a wasted iteration (with its X queue checks) per sleep.
struct DeadlineSource {
    // Must stay the first member: GLib hands the callbacks a GSource*, which they cast back to the
    // whole struct.
    GSource base;
    gint64 at;  // monotonic microseconds; -1 when none
};

// GLib calls this before it polls. TRUE means ready without polling; otherwise the timeout caps
// the poll, and -1 sets no cap.
gboolean prepare_deadline(GSource* source, gint* timeout) {
    const gint64 at = reinterpret_cast<DeadlineSource*>(source)->at;
    if (at < 0) {
        *timeout = -1;
        return FALSE;
    }
    // With 1500 microseconds left, the sum below is 2499 and the timeout 2 ms. Plain division
    // would give 1 ms and wake the loop 500 microseconds too soon.
    const gint64 left = at - g_get_monotonic_time();
    if (left <= 0) {
        *timeout = 0;
        return TRUE;
    }
    // Rounded up, so that a wake-up never comes early and spins.
    *timeout = static_cast<gint>(std::min<gint64>((left + 999) / 1000, G_MAXINT));
    return FALSE;
}

// Asked again after the poll, which may have ended for another source before the deadline came.
gboolean check_deadline(GSource* source) {
    const gint64 at = reinterpret_cast<DeadlineSource*>(source)->at;
    return at >= 0 && g_get_monotonic_time() >= at;
}

gboolean dispatch_deadline(GSource* source, GSourceFunc, gpointer) {
    // One-shot: the next WaitUntil arms it again.
    reinterpret_cast<DeadlineSource*>(source)->at = -1;
    // Keeps the source attached though it is now disarmed. Removing it would leave later calls of
    // arm_deadline() without effect.
    return G_SOURCE_CONTINUE;
}

GSourceFuncs deadline_funcs = {prepare_deadline, check_deadline, dispatch_deadline, nullptr, nullptr, nullptr};

// A plain store that wakes nobody, so it has to happen before the iteration that should honour it.
// Passing -1 disarms.
void arm_deadline(GSource* source, gint64 at) { reinterpret_cast<DeadlineSource*>(source)->at = at; }

// GLib runs this from the context's dispatch and not inside the signal handler, so it may touch
// the core like any other loop code.
gboolean on_signal(gpointer data) {
    static_cast<LoopCore*>(data)->exit_requested = true;
    return G_SOURCE_CONTINUE;
}

gint64 monotonic_micros(Instant at) {
    // steady_clock and GLib's monotonic time both count CLOCK_MONOTONIC; rounding up keeps a
    // wake-up from coming a fraction of a microsecond early and spinning.
    auto us = std::chrono::ceil<std::chrono::microseconds>(at.time_since_epoch()).count();
    // Negative values are kept for "no deadline", so a time before the clock's epoch becomes 0,
    // which has long passed and fires at once.
    return us < 0 ? 0 : static_cast<gint64>(us);
}

}  // namespace

// An exception that left this noexcept function would end the process without saying where it came
// from. Both handlers put the place in front of the text passed to fatal().
void guarded(const char* where, const std::function<void()>& body) noexcept {
    try {
        body();
    } catch (const std::exception& e) {
        fatal(fmt::format("{}: {}", where, e.what()));
    } catch (...) {
        fatal(fmt::format("{}: unknown exception", where));
    }
}

LoopCore::LoopCore() = default;

// Takes over the caller's reference to a context of its own; the destructor gives it back, except
// for the default context. The signal sources keep a raw pointer to this core, so its address must
// not change, which is why EventLoop holds it through a unique_ptr.
void LoopCore::attach(GMainContext* own_context) {
    context = own_context;
    deadline = g_source_new(&deadline_funcs, sizeof(DeadlineSource));
    // g_source_new() returns zeroed memory, and 0 would read as a deadline already passed, so the
    // source is disarmed before it is attached.
    arm_deadline(deadline, -1);
    g_source_attach(deadline, context);
    // While these sources exist, the signals no longer kill the process by default; they request
    // an exit and run() leaves through its normal end.
    for (int signum : {SIGTERM, SIGINT, SIGHUP}) {
        GSource* source = g_unix_signal_source_new(signum);
        g_source_set_callback(source, on_signal, this, nullptr);
        g_source_attach(source, context);
        signals.push_back(source);
    }
    proxy = std::make_shared<ProxyCore>();
    // A second reference, since proxies share this object and may outlive the core.
    proxy->context = g_main_context_ref(context);
}

// The members may still be null here: when the X11 back end fails to open, the core dies before
// attach() has run. Windows go first, because destroying them needs the back end.
LoopCore::~LoopCore() {
    for (auto& [id, state] : windows) {
        if (!state->closed && backend)
            backend->destroy_window(*state);
        // Window handles share this state and can outlive the loop. Both fields make usable()
        // refuse them, so they never follow the dead pointer.
        state->closed = true;
        state->loop = nullptr;
    }
    windows.clear();
    backend.reset();
    if (proxy) {
        // Declared outside the locked block, so the events are destroyed after the mutex is
        // released and their destructors may post without blocking on it.
        std::deque<std::unique_ptr<UserEvent>> dropped;
        {
            std::lock_guard lock(proxy->mutex);
            proxy->closed = true;
            dropped.swap(proxy->queue);
        }
    }
    for (auto* source : signals) {
        g_source_destroy(source);
        g_source_unref(source);
    }
    if (deadline) {
        g_source_destroy(deadline);
        g_source_unref(deadline);
    }
    // attach() was given the default context without a reference to own, so that one is not
    // released.
    if (context && context != g_main_context_default())
        g_main_context_unref(context);
    // Frees the claim made by claim_loop(), as the last step, so that a new loop can be opened
    // only after this one has been torn down.
    loop_exists = false;
}

WindowState* LoopCore::find(WindowId id) {
    auto it = windows.find(id);
    return it == windows.end() ? nullptr : it->second.get();
}

// Returns whether the pass dispatched a source; false can simply mean a bare wake-up.
bool LoopCore::iterate(bool may_block) {
    ++passes;
    return g_main_context_iteration(context, may_block);
}

// Runs the sources that are ready, without blocking, in at most 256 passes. The flag left by
// sleep() is consumed by the exchange, so one sleep can spare one call at most.
void LoopCore::dispatch_ready() {
    // Right after a sleep whose pass dispatched what woke it, another pass would only find the
    // queue empty (every pass checks the X queue twice and polls): it runs only when the window
    // system holds more. Other sources that are ready run in the next sleep's first pass, which
    // does not block.
    if (std::exchange(woke_with_work, false) && !backend->events_waiting())
        return;
    // A bounded batch, so that a flood of window-system events cannot starve our own. It ends
    // as soon as the window system holds nothing more, not with a pass that finds nothing: the
    // first pass ran whatever else was ready, and the sleep's first pass runs what came since.
    for (int i = 0; i < 256 && !exit_requested; ++i)
        if (!iterate(false) || !backend->events_waiting())
            break;
}

// A round empties the window events first and then takes one batch of posts. Returns false as soon
// as an exit is requested, leaving the rest undelivered. What remains after 64 rounds is not lost:
// anything_pending() keeps sleep() from blocking.
bool LoopCore::deliver_pending(EventLoop& loop, EventHandler& handler) {
    // Until both queues are empty, so that what a handler's nested loop held comes before the
    // redraws; bounded, so that a flood of posts cannot starve the rest of the cycle.
    for (int round = 0; round < 64; ++round) {
        while (!window_events.empty()) {
            if (exit_requested)
                return false;
            // The event leaves the queue before the handler runs, since the handler may queue more
            // events or enter a nested loop that does.
            auto [id, event] = std::move(window_events.front());
            window_events.pop_front();
            handler.window_event(loop, id, event);
        }
        std::deque<std::unique_ptr<UserEvent>> batch;
        {
            // The lock covers the swap alone. Handlers run without it, so they can post themselves
            // and senders on other threads do not wait for them.
            std::lock_guard lock(proxy->mutex);
            batch.swap(proxy->queue);
        }
        if (batch.empty())
            break;
        for (auto& event : batch) {
            if (exit_requested)
                return false;
            handler.user_event(loop, std::move(event));
        }
    }
    return !exit_requested;
}

// Collects first and calls later, because a handler may create or close windows and so change the
// map during the walk. The shared pointers keep a state alive even if its window is closed
// meanwhile.
void LoopCore::deliver_redraws(EventLoop& loop, EventHandler& handler) {
    std::vector<std::shared_ptr<WindowState>> due;
    for (auto& [id, state] : windows)
        if (state->redraw_requested && !state->closed)
            due.push_back(state);
    for (auto& state : due) {
        if (exit_requested)
            return;
        // An earlier handler in this same round may have closed the window.
        if (state->closed)
            continue;
        // Cleared before the call, so a redraw requested from inside the handler survives and is
        // served in the next cycle.
        state->redraw_requested = false;
        handler.window_event(loop, state->id, RedrawRequested{});
    }
}

// The condition that lets sleep() block. Whatever the delivery methods can leave behind has to be
// tested here, or it would wait for an unrelated wake-up.
bool LoopCore::anything_pending() {
    if (!window_events.empty())
        return true;
    for (auto& [id, state] : windows)
        if (state->redraw_requested && !state->closed)
            return true;
    std::lock_guard lock(proxy->mutex);
    return !proxy->queue.empty();
}

void LoopCore::sleep() {
    // GLib's own wake-ups (a window-system event that queues nothing for us) do not end the
    // sleep: only something to deliver, the deadline or an exit does.
    if (flow.kind == ControlFlow::Kind::Wait) {
        while (!exit_requested && !anything_pending())
            woke_with_work = iterate(true);
        return;
    }
    // A deadline already reached returns at once, yet run() still counts the cycle.
    if (flow.kind != ControlFlow::Kind::WaitUntil || exit_requested || anything_pending() ||
        flow.deadline <= now())
        return;
    // The virtual clock jumps to the deadline, so a 120 ms wait takes no real time. Sources are
    // not polled here; the next dispatch_ready() sees to them.
    if (virtual_clock) {
        virtual_now = flow.deadline;
        return;
    }
    arm_deadline(deadline, monotonic_micros(flow.deadline));
    // Rechecked after each pass, so a wake-up that brings nothing goes back to sleep with the
    // deadline still armed.
    while (!exit_requested && !anything_pending() && now() < flow.deadline)
        woke_with_work = iterate(true);
    // A post can end the sleep early; a deadline left armed would then wake a later sleep for
    // nothing.
    arm_deadline(deadline, -1);
}

// Each cycle dispatches sources, delivers events, then redraws, lets the handler choose the
// control flow and sleeps. An exit requested at any of these points skips the remaining steps and
// goes to loop_exiting().
void LoopCore::run(EventLoop& loop, EventHandler& handler) {
    // A second run could do nothing: exit_requested stays set and the proxies stay closed.
    check(!ran, "the event loop runs only once");
    ran = running = true;
    handler.resumed(loop);
    while (!exit_requested) {
        dispatch_ready();
        if (!deliver_pending(loop, handler))
            break;
        deliver_redraws(loop, handler);
        if (exit_requested)
            break;
        handler.about_to_wait(loop);
        if (flow.kind == ControlFlow::Kind::Exit)
            exit_requested = true;
        if (exit_requested)
            break;
        sleep();
        // Counts finished sleeps, so the cycle in which the loop exits is not included: three
        // calls of about_to_wait() with an exit in the third give 2.
        ++cycles;
    }
    exit_requested = true;
    // The proxies are still open during this call; a post made in it is accepted and then dropped
    // below.
    handler.loop_exiting(loop);
    running = false;
    std::deque<std::unique_ptr<UserEvent>> dropped;
    {
        std::lock_guard lock(proxy->mutex);
        proxy->closed = true;
        dropped.swap(proxy->queue);
    }
}

// Dispatches sources but delivers nothing: window events and posts stay queued until the outer
// handler returns. done() is tested between blocking passes, so whatever makes it true must also
// wake the context. An exit request ends the wait too, possibly with done() still false.
void LoopCore::run_nested(const std::function<bool()>& done) {
    ++depth;
    while (!exit_requested && !done())
        g_main_context_iteration(context, TRUE);
    --depth;
}

// ---- EventLoop ----

namespace {

// On success the caller must create a LoopCore, since its destructor is what releases the claim.
// The atomic exchange takes the claim and tells whether it was held already in one step.
Result<void> claim_loop() {
    check(on_main_thread(), "the event loop must be created on the main thread");
    if (loop_exists.exchange(true))
        return fail("an event loop exists already");
    return {};
}

}  // namespace

Result<EventLoop> EventLoop::open_headless(HeadlessOptions options) {
    if (auto ok = claim_loop(); !ok)
        return std::unexpected(ok.error());
    EventLoop loop;
    loop.core_ = std::make_unique<LoopCore>();
    auto& core = *loop.core_;
    core.attach(g_main_context_new());
    core.virtual_clock = options.virtual_clock;
    // Starts at the real time and then moves only through sleep() and advance_clock().
    core.virtual_now = Clock::now();
    core.headless_monitors = std::move(options.monitors);
    core.headless_dark = options.dark_appearance;
    // Without monitors given, there is one of 1280 by 800 at scale 1, whose work area is the whole
    // screen.
    if (core.headless_monitors.empty())
        core.headless_monitors.push_back({{0, 0, 1280, 800}, {0, 0, 1280, 800}, 1});
    core.backend = make_headless_backend(core);
    return loop;
}

Result<EventLoop> EventLoop::open_x11() {
    if (auto ok = claim_loop(); !ok)
        return std::unexpected(ok.error());
    EventLoop loop;
    loop.core_ = std::make_unique<LoopCore>();
    auto backend = make_x11_backend(*loop.core_);
    if (!backend)
        return std::unexpected(backend.error());  // the core's destructor frees the claim
    loop.core_->backend = std::move(*backend);
    loop.core_->attach(g_main_context_default());
    return loop;
}

EventLoop::EventLoop(EventLoop&&) noexcept = default;
EventLoop& EventLoop::operator=(EventLoop&&) noexcept = default;
EventLoop::~EventLoop() = default;

bool EventLoop::headless() const { return core_->backend->headless(); }
void EventLoop::run(EventHandler& handler) { core_->run(*this, handler); }
void EventLoop::set_control_flow(ControlFlow flow) { core_->flow = flow; }
ControlFlow EventLoop::control_flow() const { return core_->flow; }
// Only sets the flag. The handler that calls it runs to its end, and the next check in the loop
// stops further deliveries.
void EventLoop::exit() { core_->exit_requested = true; }
bool EventLoop::exiting() const { return core_->exit_requested; }
Instant EventLoop::now() const { return core_->now(); }
Proxy EventLoop::proxy() const { return core_->make_proxy(); }
std::vector<Monitor> EventLoop::available_monitors() const { return core_->backend->monitors(); }
void EventLoop::run_nested(const std::function<bool()>& done) { core_->run_nested(done); }
int EventLoop::modal_depth() const { return core_->depth; }
std::uint64_t EventLoop::cycles() const { return core_->cycles; }
std::uint64_t EventLoop::passes() const { return core_->passes; }

// The first monitor the back end lists.
std::optional<Monitor> EventLoop::primary_monitor() const {
    auto all = available_monitors();
    if (all.empty())
        return std::nullopt;
    return all.front();
}

Result<Window> EventLoop::create_window(const WindowAttributes& attributes) {
    auto& core = *core_;
    auto state = std::make_shared<WindowState>();
    state->loop = &core;
    // The number is used up even if the back end then fails, so ids do not repeat.
    state->id = WindowId{core.next_window++};
    state->title = attributes.title;
    if (auto ok = core.backend->create_window(*state, attributes); !ok)
        return std::unexpected(ok.error());
    // Registered only after the back end has succeeded; on failure the state is freed with its
    // last pointer.
    core.windows[state->id] = state;
    return core.handle(state);
}

// Copies the event's values into the window's state and then queues it, so the getters already
// agree with it when it is delivered. An unknown id skips the copying but is queued all the same.
void EventLoop::inject(WindowId id, WindowEvent event) {
    auto& core = *core_;
    check(core.backend->headless(), "window events are injected only into a headless loop");
    if (auto* state = core.find(id)) {
        if (auto* resized = std::get_if<Resized>(&event))
            state->inner = resized->size;
        else if (auto* scaled = std::get_if<ScaleFactorChanged>(&event)) {
            state->scale = scaled->scale;
            state->inner = scaled->inner_size;
        } else if (auto* moved = std::get_if<Moved>(&event))
            state->position = moved->position;
        else if (auto* occluded = std::get_if<Occluded>(&event))
            state->occluded = occluded->occluded;
        else if (auto* theme = std::get_if<ThemeChanged>(&event))
            state->dark = theme->dark;
    }
    core.queue(id, std::move(event));
}

void EventLoop::advance_clock(Clock::duration by) {
    check(core_->backend->headless() && core_->virtual_clock, "only a virtual clock is advanced");
    core_->virtual_now += by;
}

// Replaces the list and nothing else: existing windows keep their scale, and no event is queued.
void EventLoop::set_monitors(std::vector<Monitor> monitors) {
    check(core_->backend->headless(), "only a headless loop has fake monitors");
    core_->headless_monitors = std::move(monitors);
}

void EventLoop::set_title_bar_action(TitleBarAction action) {
    check(core_->backend->headless(), "only a headless loop has a fake desktop");
    core_->headless_title_bar_action = action;
}

std::uint64_t EventLoop::move_drags() const { return core_->headless_move_drags; }

void EventLoop::set_pointer_position(std::optional<PhysicalPosition> position) {
    check(core_->backend->headless(), "only a headless loop has a fake pointer");
    core_->headless_pointer = position;
}

void EventLoop::set_stacking_order(std::vector<WindowId> front_to_back) {
    check(core_->backend->headless(), "only a headless loop has a fake window manager");
    core_->headless_stacking = std::move(front_to_back);
}

std::optional<PhysicalPosition> EventLoop::pointer_position() const { return core_->backend->pointer_position(); }

// ---- Window ----

namespace {

// False for an empty handle, a closed window and a window whose loop is gone. Operations that
// reach the back end test this first.
bool usable(const std::shared_ptr<WindowState>& state) { return state && !state->closed && state->loop; }

}  // namespace

WindowId Window::id() const { return state_ ? state_->id : WindowId{}; }

// Sets a flag and wakes nobody. Repeated requests before the next redraw merge into one event.
void Window::request_redraw() {
    if (usable(state_))
        state_->redraw_requested = true;
}

void Window::set_title(std::string_view title) {
    if (!usable(state_) || state_->title == title)
        return;
    // Stored first, because the back end is handed only the state and finds the new title there.
    state_->title = std::string(title);
    state_->loop->backend->set_title(*state_);
}

std::string Window::title() const { return state_ ? state_->title : std::string(); }
PhysicalSize Window::inner_size() const { return state_ ? state_->inner : PhysicalSize{}; }
double Window::scale_factor() const { return state_ ? state_->scale : 1.0; }
std::optional<PhysicalPosition> Window::outer_position() const {
    return state_ ? state_->position : std::nullopt;
}
std::optional<PhysicalPosition> Window::inner_position() const {
    return usable(state_) ? state_->loop->backend->inner_position(*state_) : std::nullopt;
}
std::optional<std::size_t> Window::stacking_position() const {
    return usable(state_) ? state_->loop->backend->stacking_position(*state_) : std::nullopt;
}
// A handle that is not usable answers true.
bool Window::on_active_desktop() const { return !usable(state_) || state_->loop->backend->on_active_desktop(*state_); }
bool Window::fullscreen() const { return state_ && state_->fullscreen; }
bool Window::occluded() const { return state_ && state_->occluded; }
bool Window::closed() const { return !usable(state_); }

void Window::request_inner_size(PhysicalSize size) {
    if (usable(state_))
        state_->loop->backend->request_inner_size(*state_, size);
}

void Window::set_outer_position(PhysicalPosition position) {
    if (usable(state_))
        state_->loop->backend->set_outer_position(*state_, position);
}

std::optional<Monitor> Window::current_monitor() const {
    if (!usable(state_))
        return std::nullopt;
    return state_->loop->backend->current_monitor(*state_);
}

std::optional<XlibHandle> Window::xlib_handle() const {
    if (!usable(state_))
        return std::nullopt;
    return state_->loop->backend->xlib_handle(*state_);
}

bool Window::minimized() const { return state_ && state_->minimized; }
// Reads and clears in one step, so a second call returns false until the flag is set again.
bool Window::take_exposed() { return state_ && std::exchange(state_->exposed, false); }
bool Window::dark_appearance() const { return state_ && state_->dark; }

void Window::set_minimized(bool minimized) {
    if (usable(state_))
        state_->loop->backend->set_minimized(*state_, minimized);
}

void Window::set_fullscreen(bool fullscreen) {
    if (usable(state_))
        state_->loop->backend->set_fullscreen(*state_, fullscreen);
}

void Window::focus() {
    if (usable(state_))
        state_->loop->backend->focus(*state_);
}

void* Window::menu_slot() const { return usable(state_) ? state_->loop->backend->menu_slot(*state_) : nullptr; }

void Window::pre_present_notify() {}

void Window::set_ime_cursor_area(LogicalRect area) {
    // An unchanged area is not sent again; the first one goes through because ime_area is still
    // empty.
    if (!usable(state_) || (state_->ime_area && *state_->ime_area == area))
        return;
    state_->ime_area = area;
    state_->loop->backend->set_ime_cursor_area(*state_);
}

std::optional<LogicalRect> Window::ime_cursor_area() const { return state_ ? state_->ime_area : std::nullopt; }

void Window::reset_ime() {
    if (!usable(state_))
        return;
    // Counted here and not in the back end, so resets can be observed on a headless loop, where
    // the call below does nothing.
    ++state_->ime_resets;
    state_->loop->backend->reset_ime(*state_);
}

std::uint64_t Window::ime_resets() const { return state_ ? state_->ime_resets : 0; }

void Window::set_cursor(PointerShape shape) {
    if (!usable(state_) || state_->cursor == shape)
        return;
    state_->cursor = shape;
    state_->loop->backend->set_cursor(*state_);
}

PointerShape Window::cursor() const { return state_ ? state_->cursor : PointerShape::Default; }

void Window::begin_move_drag() {
    if (usable(state_))
        state_->loop->backend->begin_move_drag(*state_);
}

bool Window::maximized() const { return state_ && state_->maximized; }

void Window::set_maximized(bool on) {
    if (usable(state_))
        state_->loop->backend->set_maximized(*state_, on);
}

TitleBarAction Window::title_bar_double_click_action() const {
    if (!usable(state_))
        return TitleBarAction::ToggleMaximize;
    return state_->loop->backend->title_bar_double_click_action();
}

// The back end lets go of the window while its state is still intact; only then is it marked
// closed, which turns all copies of the handle unusable. Events already queued under the id are
// not removed here, so a handler may still receive one.
void Window::close() {
    if (!usable(state_))
        return;
    auto* loop = state_->loop;
    loop->backend->destroy_window(*state_);
    state_->closed = true;
    state_->redraw_requested = false;
    auto keep = state_;  // erasing the map entry may drop the last other reference
    loop->windows.erase(state_->id);
}

// ---- Proxy ----

std::unique_ptr<UserEvent> Proxy::post(std::unique_ptr<UserEvent> event) const {
    // The returned pointer is the answer: null means accepted, and otherwise the caller gets its
    // event back.
    if (!core_ || !event)
        return event;
    // Shutdown sets closed and empties the queue under the same mutex, so a post either lands
    // before that and is dropped with the rest, or sees the flag and comes back.
    std::lock_guard lock(core_->mutex);
    if (core_->closed)
        return event;
    core_->queue.push_back(std::move(event));
    // GLib remembers a wake-up that arrives before the poll begins, so a post made between the
    // loop's check for pending work and its sleep is not missed.
    g_main_context_wakeup(core_->context);
    return nullptr;
}

}  // namespace morv::window
