// The GPU context made ahead of the first window: the device opens, the scene pipeline for the
// usual window format compiles and a renderer over it draws once off screen, on a thread of
// their own while the window system starts and the document loads, so that the first window
// only makes its surface. The off-screen draw is submitted, not awaited: a software GPU
// compiles the shader variants of that first draw on its own queue thread while the first
// window lays out its document, instead of during the window's first frame.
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
    // After take: the renderer made over the context's pipeline for `format`, once; none for
    // another format or when it could not be made.
    std::shared_ptr<GpuRenderer> take_renderer(gpu::GpuFormat format);

private:
    GpuAhead();
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morv
