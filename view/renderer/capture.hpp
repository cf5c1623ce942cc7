// Rendering a view off screen: one frame prepared, drawn into an RGBA8 target cleared to
// transparent black, and read back.
#pragma once

#include <chrono>
#include <cstdint>
#include <vector>

#include "base/error.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/renderer/renderer.hpp"

namespace morv {

struct OffscreenFrame {
    FrameOutcome outcome = FrameOutcome::Empty;
    std::vector<std::uint8_t> pixels;  // width × height × 4 of the target, when read back
    gpu::GpuSubmission submission;
};

// How long a read-back waits for the GPU before it takes the frame as never finishing.
inline constexpr std::chrono::nanoseconds READBACK_LIMIT = std::chrono::seconds(30);

// One whole frame: prepare, the pass, and with `read_back` the copy into the target's readback
// buffer, waited for and returned. Without it the frame is submitted and not waited for. A frame
// not finished within `wait_limit` fails with "GPU readback timed out" and leaves the device lost.
// The pixels are read into `storage`, whose memory is reused (a caller drawing many frames hands
// back an earlier frame's pixels it is done with).
Result<OffscreenFrame> render_offscreen(gpu::GpuDevice& device, GpuRenderer& renderer, const gpu::OffscreenTarget& target,
                                        EditorView& view, const Document& document, const Selection& selection,
                                        bool document_focused, const Overlay* overlay, bool read_back = true,
                                        std::chrono::nanoseconds wait_limit = READBACK_LIMIT,
                                        std::vector<std::uint8_t> storage = {});

// render_offscreen in two halves, for a caller that sets up its next frame while the GPU draws
// this one: the frame submitted (with `read_back` its copy into the readback buffer recorded),
// then, once the caller is ready for its pixels, waited for and read. The target must not be
// drawn into again in between.
Result<OffscreenFrame> submit_offscreen(gpu::GpuDevice& device, GpuRenderer& renderer, const gpu::OffscreenTarget& target,
                                        EditorView& view, const Document& document, const Selection& selection,
                                        bool document_focused, const Overlay* overlay, bool read_back = true);
Result<std::vector<std::uint8_t>> read_offscreen(gpu::GpuDevice& device, const gpu::OffscreenTarget& target,
                                                 gpu::GpuSubmission submission,
                                                 std::chrono::nanoseconds wait_limit = READBACK_LIMIT,
                                                 std::vector<std::uint8_t> storage = {});

// The target a view fills: its viewport's right and bottom edges in device pixels.
struct TargetSize {
    std::uint32_t width = 0, height = 0;
};
std::optional<TargetSize> target_size_for(const EditorView& view);

}  // namespace morv
