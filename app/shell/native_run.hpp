// A native self-test run (or the latency benchmark, which runs the same way): stages that need
// real windows, surfaces and presented frames, driven from the event loop's about-to-wait step.
// The stages live with the self-tests, above the shell; the shell only hands them the loop's
// moments through this interface.
//
// While a run is present the about-to-wait step does nothing but call `step` and wait until the
// instant it returns (or for the next event when it returns none): no window ticks, exports,
// Hot Exit or spelling passes of the shell's own; a stage that needs them does them itself.
#pragma once

#include <chrono>
#include <optional>
#include <string>

#include "app/shell/app_event.hpp"
#include "platform/window/window.hpp"

namespace morv {

class EditorApp;

class NativeRun {
public:
    virtual ~NativeRun() = default;
    // The first resumed event has opened the run's first window, at `now`.
    virtual void started(EditorApp& app, window::EventLoop& loop, window::Instant now) = 0;
    // One step of the run at `now`: the instant to be called again, or none.
    virtual std::optional<window::Instant> step(EditorApp& app, window::EventLoop& loop, window::Instant now) = 0;
    // After every presented frame of window `id` (its after-frame step), at `now`.
    virtual void presented(EditorApp& app, window::EventLoop& loop, window::WindowId id, window::Instant now) = 0;
    // A decoded image of `source` was installed in a tab and its view settled; `moved` when the
    // scroll offset or its maximum changed with it.
    virtual void image_arrived(EditorApp& app, window::EventLoop& loop, const std::string& source, bool moved) = 0;
    // A frame drawn for a redraw request of window `id`, presented or not.
    virtual void redrawn(EditorApp&, window::WindowId, bool /*presented*/) {}
    // Whether every stage of the run has finished.
    virtual bool finished() const = 0;
    // A key of a typing stage's driver thread arrived.
    virtual void cadence_tick(EditorApp&, window::EventLoop&, const AppEvent::CadenceTick&) {}
    // A frame drawn for a redraw request (not for a key) was presented: handling began at
    // `started` and the frame ended at `ended`.
    virtual void redraw_presented(EditorApp&, window::WindowId, window::Instant /*started*/,
                                  window::Instant /*ended*/) {}
    // A spelling reply was handled in `took`; `redraw` when it asked a window for a new frame.
    virtual void spelling_reply_handled(EditorApp&, std::chrono::nanoseconds /*took*/, bool /*redraw*/) {}
};

}  // namespace morv
