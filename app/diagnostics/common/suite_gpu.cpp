// The suite's GPU.
#include "app/diagnostics/common/suite_gpu.hpp"

#include <cstdlib>

#include "platform/gpu/offscreen.hpp"
#include "view/renderer/capture.hpp"

namespace morv::diagnostics {

// Each step needs the one before it: the pipeline is made on the device, the renderer from both.
// The first error is returned as it is.
Result<SuiteGpu> SuiteGpu::open() {
    // A self-test leaves the user's folders as they were: Mesa's drivers otherwise keep a shader
    // cache under XDG_CACHE_HOME. Set before the first device, while no other thread runs.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto device = gpu::GpuDevice::open();
    if (!device)
        return std::unexpected(device.error());
    auto pipeline = GpuRenderer::create_pipeline(*device, gpu::GpuFormat::Rgba8Unorm);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    auto renderer = GpuRenderer::with_pipeline(*device, std::move(*pipeline));
    if (!renderer)
        return std::unexpected(renderer.error());
    // Both move into one object. The device is declared before the renderer there, so the renderer
    // is destroyed first.
    return SuiteGpu(std::move(*device), std::move(*renderer));
}

Result<RgbaFrame> SuiteGpu::render(EditorView& view, const Document& document, const Selection& selection,
                                   std::uint32_t width, std::uint32_t height, const Overlay* overlay,
                                   bool document_focused) {
    // A new target for every call, so no pixels of an earlier frame can satisfy a later check.
    auto target = gpu::create_offscreen_target(device_, width, height);
    if (!target)
        return std::unexpected(target.error());
    auto frame = render_offscreen(device_, renderer_, *target, view, document, selection, document_focused, overlay);
    if (!frame)
        return std::unexpected(frame.error());
    // A call can succeed without drawing; the outcome is tested separately so that an undrawn
    // frame never reaches the pixel checks.
    if (frame->outcome != FrameOutcome::Drawn)
        return fail("the off-screen frame was not drawn: " + renderer_.last_skip());
    return RgbaFrame{width, height, std::move(frame->pixels)};
}

bool has_pixel_near(const std::vector<std::uint8_t>& pixels, Color colour, int tolerance) {
    // Four bytes a pixel; an incomplete pixel at the end is ignored. Requiring alpha 255 keeps the
    // transparent black clear from matching a dark colour. The bytes widen to int before
    // subtracting, so 250 against 255 differs by 5 and doesn't wrap.
    for (std::size_t i = 0; i + 3 < pixels.size(); i += 4)
        if (pixels[i + 3] == 255 && std::abs(pixels[i] - colour.r) <= tolerance &&
            std::abs(pixels[i + 1] - colour.g) <= tolerance && std::abs(pixels[i + 2] - colour.b) <= tolerance)
            return true;
    return false;
}

}  // namespace morv::diagnostics
