/*
 * Picks the format and present mode for a window's surface, builds its first configuration and
 * keeps that configuration in step with the window's size. configure_surface hands the stored
 * configuration to the GPU as it stands, so resize_surface edits it first and configures second.
 * Render pipelines are kept apart from the windows, in the shared context, one per format under
 * its mutex.
 */
#include "app/surface.hpp"

#include <algorithm>

namespace morv {

std::optional<gpu::GpuFormat> choose_surface_format(std::span<const gpu::GpuFormat> formats) {
    if (formats.empty())
        return std::nullopt;
    if (std::find(formats.begin(), formats.end(), gpu::GpuFormat::Bgra8Unorm) != formats.end())
        return gpu::GpuFormat::Bgra8Unorm;
    return formats.front();
}

gpu::PresentMode choose_present_mode(std::span<const gpu::PresentMode> modes) {
    if (std::find(modes.begin(), modes.end(), gpu::PresentMode::Immediate) != modes.end())
        return gpu::PresentMode::Immediate;
    return gpu::PresentMode::Fifo;
}

gpu::SurfaceConfig initial_surface_config(gpu::GpuFormat format, gpu::PresentMode mode, std::uint32_t width,
                                          std::uint32_t height) {
    gpu::SurfaceConfig config;
    config.format = format;
    config.width = std::max<std::uint32_t>(1, width);
    config.height = std::max<std::uint32_t>(1, height);
    config.present_mode = mode;
    config.max_frame_latency = DEFAULT_FRAME_LATENCY;
    config.min_images = MIN_SWAPCHAIN_IMAGES;
    return config;
}

Result<void> configure_surface(WindowSurface& surface) { return surface.surface.configure(surface.config); }

Result<void> resize_surface(WindowSurface& surface, std::uint32_t width, std::uint32_t height) {
    // Returns before the stored size changes, so only the flag records the zero side. Going from
    // 800x600 to 0x0 and back to 800x600 therefore configures again, though the stored size never
    // differed.
    if (width == 0 || height == 0) {
        surface.unconfigured = true;
        return {};
    }
    bool configure = surface.width != width || surface.height != height || surface.unconfigured;
    surface.width = width;
    surface.height = height;
    surface.unconfigured = false;
    if (!configure)
        return {};
    surface.config.width = width;
    surface.config.height = height;
    return configure_surface(surface);
}

Result<gpu::GpuPipeline> pipeline_for(GpuContext& context, gpu::GpuFormat format) {
    // Held across the creation too, so two callers with the same new format cannot both build a
    // pipeline. A failure is not cached, and the next call tries again.
    std::lock_guard lock(context.pipelines);
    if (auto it = context.pipeline_cache.find(format); it != context.pipeline_cache.end())
        return it->second;
    auto pipeline = GpuRenderer::create_pipeline(context.device, format);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    context.pipeline_cache.emplace(format, *pipeline);
    return *pipeline;
}

}  // namespace morv
