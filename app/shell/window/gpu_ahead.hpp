// The GPU context made ahead of the first window: the device opens and the scene pipeline for the
// usual window format compiles on a thread of their own while the window system starts and the
// document loads, so that the first window only makes its surface.
#pragma once

#include <memory>

#include "app/surface.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv {

class GpuAhead {
public:
    // Starts on a new thread with `options` (their window left for later). A failure there is
    // not reported: the first window then opens a device of its own, which reports it.
    static std::unique_ptr<GpuAhead> start(gpu::GpuOptions options);
    // Waits for the thread to end.
    ~GpuAhead();
    GpuAhead(const GpuAhead&) = delete;
    GpuAhead& operator=(const GpuAhead&) = delete;

    // Waits for the thread; the context it made, once, or none when it failed.
    std::shared_ptr<GpuContext> take();

private:
    GpuAhead();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morv
