// A window's GPU surface: the process's one GPU device shared by every window, each window's
// surface and configuration, and keeping the surface configured as the window changes size.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "base/error.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/surface.hpp"
#include "view/renderer/renderer.hpp"

#include <map>

namespace morv {

// The shared GPU context: made by the first window, reused by every later one. The render
// pipelines, one per surface format, join it with the renderer.
struct GpuContext {
    gpu::GpuDevice device;
    std::mutex pipelines;
    std::map<gpu::GpuFormat, gpu::GpuPipeline> pipeline_cache;  // guarded by `pipelines`
};

// The scene pipeline for targets of `format`, made once per format.
Result<gpu::GpuPipeline> pipeline_for(GpuContext& context, gpu::GpuFormat format);

inline constexpr std::uint32_t DEFAULT_FRAME_LATENCY = 2;
// Fewer images than this starve a software device's present queue.
inline constexpr std::uint32_t MIN_SWAPCHAIN_IMAGES = 3;

struct WindowSurface {
    gpu::GpuSurface surface;
    std::shared_ptr<GpuContext> gpu;
    gpu::SurfaceConfig config;

    std::optional<std::string_view> last_error;  // of the last frame that could not be drawn
    gpu::PresentMode present_mode = gpu::PresentMode::Fifo;  // the preferred mode
    std::uint32_t width = 0, height = 0;                     // pixels
    bool unconfigured = false;                               // width or height is 0
    std::shared_ptr<GpuRenderer> renderer;
};

// Bgra8Unorm when offered, else the first; none for an empty list.
std::optional<gpu::GpuFormat> choose_surface_format(std::span<const gpu::GpuFormat> formats);
// Immediate when offered, else Fifo.
gpu::PresentMode choose_present_mode(std::span<const gpu::PresentMode> modes);

// The configuration of a new surface: the format and mode chosen, max(1, size), latency 2.
gpu::SurfaceConfig initial_surface_config(gpu::GpuFormat format, gpu::PresentMode mode, std::uint32_t width,
                                          std::uint32_t height);

// Follows a new inner size: a zero side leaves the surface unconfigured; otherwise the surface is
// configured when the size changed or it was unconfigured. An error is the GPU's.
Result<void> resize_surface(WindowSurface& surface, std::uint32_t width, std::uint32_t height);

// Configures the surface with its configuration as it stands.
Result<void> configure_surface(WindowSurface& surface);

}  // namespace morv
