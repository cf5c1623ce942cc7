// Putting rectangles of host memory into an X11 window, for a device that renders on the CPU:
// the window system's own present would send the whole image to the server for every frame,
// where only what changed needs to travel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "base/error.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

class WindowBlit {
public:
    // Fails when the window's visual does not take 32-bit pixels laid out as B, G, R, X bytes
    // (what a Bgra8 texture holds), so that rows can be sent as they are. Without
    // `shared_memory` every put goes over the connection.
    static Result<WindowBlit> create(const XlibTarget& window, bool shared_memory = true);

    WindowBlit(WindowBlit&&) noexcept;
    WindowBlit& operator=(WindowBlit&&) noexcept;
    ~WindowBlit();

    // Sends `rects` of a width × height image whose rows are `row_pitch` bytes apart to the
    // same place in the window, and flushes them to the server. Rectangles are cut to the image.
    void put(const std::byte* pixels, std::uint32_t row_pitch, std::uint32_t width, std::uint32_t height,
             std::span<const GpuRect> rects);

    // Whether the last put went through a segment shared with the server rather than over the
    // connection.
    bool shared() const;

    struct Impl;

private:
    WindowBlit() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morv::gpu
