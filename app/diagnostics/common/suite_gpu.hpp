// The GPU that the headless suite and its stages render with: one device and one renderer,
// opened once per run, and a frame of a view drawn into a fresh target cleared to transparent
// black and read back as RGBA rows.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "base/error.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "platform/gpu/gpu.hpp"
#include "view/editor/editor_view.hpp"
#include "view/overlay.hpp"
#include "view/renderer/renderer.hpp"
#include "view/theme.hpp"

namespace morv::diagnostics {

struct RgbaFrame {
    std::uint32_t width = 0, height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4, rows top to bottom
};

class SuiteGpu {
public:
    // The device and its renderer, or the error of either.
    static Result<SuiteGpu> open();

    bool cpu_device() const { return device_.info().cpu; }

    // The view drawn into a target of `width` × `height` device pixels; an empty frame (nothing
    // drawn) is an error naming the renderer's reason.
    Result<RgbaFrame> render(EditorView& view, const Document& document, const Selection& selection,
                             std::uint32_t width, std::uint32_t height, const Overlay* overlay = nullptr,
                             bool document_focused = true);

private:
    SuiteGpu(gpu::GpuDevice device, GpuRenderer renderer) : device_(std::move(device)), renderer_(std::move(renderer)) {}
    gpu::GpuDevice device_;
    GpuRenderer renderer_;
};

// Whether some opaque pixel lies within `tolerance` of the colour in each channel.
bool has_pixel_near(const std::vector<std::uint8_t>& pixels, Color colour, int tolerance);

}  // namespace morv::diagnostics
