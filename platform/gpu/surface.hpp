// Presenting to a window: a surface, its configuration, acquiring the next texture and presenting
// the frame drawn into it. A window surface is a Vulkan swapchain over VK_KHR_xlib_surface, or,
// on a device that renders on the CPU, a texture of its own whose changed rectangles are put into
// the window (the window system would send the whole image to the X server each frame); an
// off-screen surface behaves the same towards its caller but presents into memory, where a test
// reads the last presented frame back (and can script what acquiring answers).
//
// Acquiring answers a status, as the window system's answer is mapped: success; suboptimal (the
// texture is usable, a reconfiguration would fit better); timeout (also "not ready"); occluded;
// outdated (the surface must be configured again); lost (the surface is gone; configuring makes
// a new one); validation. Those are not errors: the caller decides what to draw. A lost device
// or exhausted memory is an error.
#pragma once

#include <cstdint>
#include <vector>

#include "base/error.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

enum class PresentMode : std::uint8_t { Fifo, Immediate, Mailbox, FifoRelaxed };

enum class AcquireStatus : std::uint8_t { Success, Suboptimal, Timeout, Occluded, Outdated, Lost, Validation };

struct SurfaceCapabilities {
    std::vector<GpuFormat> formats;  // in the window system's order; formats we cannot use are left out
    std::vector<PresentMode> present_modes;
    std::uint32_t min_images = 1;
    std::uint32_t max_images = 0;  // 0: no limit
};

struct SurfaceConfig {
    GpuFormat format = GpuFormat::Bgra8Unorm;
    std::uint32_t width = 1, height = 1;
    PresentMode present_mode = PresentMode::Fifo;
    // Frames that may be queued before acquiring waits for the oldest: 1 or 2.
    std::uint32_t max_frame_latency = 2;
    // Swapchain images asked for at least (raised to what the surface needs).
    std::uint32_t min_images = 3;
};

// One acquired texture. Draw it with one encoder and hand both to present().
//
// The texture a frame draws into keeps what the surface presented last: a window's frames are
// drawn into one texture of the surface's own, which presenting copies into the window system's
// image, so a frame may redraw only what changed. `retained` says whether the texture still holds
// the last presented frame; it does not after the surface was configured, after a frame was
// acquired and never presented, and after acquiring answered anything but success or suboptimal
// (a lost or outdated surface, a timeout): then every pixel must be drawn.
struct SurfaceFrame {
    AcquireStatus status = AcquireStatus::Timeout;
    GpuTexture texture;  // a render target; empty unless the status is Success or Suboptimal
    std::uint32_t image = 0;
    bool retained = false;
};

struct OffscreenSurfaceOptions {
    // What the surface claims to offer; an empty list stands for a window the device cannot
    // draw into.
    std::vector<GpuFormat> formats = {GpuFormat::Bgra8Unorm, GpuFormat::Rgba8Unorm};
    std::vector<PresentMode> present_modes = {PresentMode::Fifo};
};

class GpuSurface {
public:
    // A surface of an X11 window; the device must have been opened with present_to. A device
    // that cannot present to this window is an error.
    static Result<GpuSurface> create(const GpuDevice& device, const XlibTarget& window);
    static Result<GpuSurface> create_offscreen(const GpuDevice& device, OffscreenSurfaceOptions options = {});

    GpuSurface(GpuSurface&&) noexcept;
    GpuSurface& operator=(GpuSurface&&) noexcept;
    ~GpuSurface();

    bool offscreen() const;
    Result<SurfaceCapabilities> capabilities() const;
    // Makes the swapchain (or the off-screen target) for `config`, replacing the previous one
    // after the frames in flight have finished. A surface that was lost is made anew.
    Result<void> configure(const SurfaceConfig& config);
    bool configured() const;
    const SurfaceConfig& config() const;
    std::uint64_t configure_count() const;

    // Waits, when max_frame_latency is 1, for the previous frame first. An unconfigured surface
    // answers Outdated.
    Result<SurfaceFrame> acquire();
    // Submits `encoder`, which drew into `frame.texture`, and presents the texture. `damage` is
    // what the frame changed against the texture it was given: with VK_KHR_incremental_present
    // the window system is told only those rectangles, a CPU device's window gets only them, and
    // an off-screen surface copies only them for read_presented; a frame whose texture was not retained must say it changed everything.
    // Presenting that finds the surface outdated or lost makes the next acquire say so.
    Result<GpuSubmission> present(GpuDevice& device, GpuEncoder&& encoder, const SurfaceFrame& frame,
                                  const FrameDamage& damage = {});

    // ---- off-screen surfaces only ----
    // The next acquires answer these statuses, in order, before acquiring for real.
    void script_acquire(std::vector<AcquireStatus> statuses);
    // The last presented frame: width × height × 4 bytes of RGBA, rows top to bottom; empty
    // before the first present.
    Result<std::vector<std::uint8_t>> read_presented(GpuDevice& device);

    struct Impl;

private:
    GpuSurface() = default;
    std::unique_ptr<Impl> impl_;
};

}  // namespace morv::gpu
