// What an export thread holds of the shell: the shared cancel flag, the last-input cell it yields
// to typing through, and its memory of what it has yielded to.
#pragma once

#include <atomic>

#include "app/threads/input_clock.hpp"
#include "view/export/cancel.hpp"

namespace morv {

class ExportControl {
public:
    explicit ExportControl(const std::atomic<bool>& cancel, const InputClock* clock = nullptr, YieldHooks hooks = {})
        : cancel_(cancel), clock_(clock), hooks_(hooks) {}
    ExportControl(const ExportControl&) = delete;
    ExportControl& operator=(const ExportControl&) = delete;

    // The flag alone (acquire); the export never clears it.
    bool cancelled() const { return cancel_.load(std::memory_order_acquire); }
    void yield() {
        if (clock_)
            yield_to_typing(*clock_, yield_, hooks_);
    }
    // The flag, then a yield when it is not set: true when the export is to stop.
    bool check() { return export_cancel_check(cancel_, clock_, yield_, hooks_); }
    // The same check as the layout's and the walker's hook; valid while this control lives.
    ExportCancel hook() {
        return [this] { return check(); };
    }
    const std::atomic<bool>& flag() const { return cancel_; }
    // For helper threads, which keep their own memory of typing.
    const InputClock* clock() const { return clock_; }
    const YieldHooks& yield_hooks() const { return hooks_; }

private:
    const std::atomic<bool>& cancel_;
    const InputClock* clock_;
    YieldHooks hooks_;
    TypingYield yield_;
};

}  // namespace morv
