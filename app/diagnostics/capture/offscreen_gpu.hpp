// The GPU of a command that renders without a window: one device and one renderer over the
// RGBA8 (not sRGB) pipeline for all of the command's frames, and frames of a view, optionally
// with the interface's overlay, read back as packed RGBA rows.
//
// Pixels are exactly width × height × 4 bytes, rows top to bottom with no padding, each pixel
// R, G, B, A as the shader wrote them; where nothing is drawn a pixel stays (0, 0, 0, 0). A
// frame waits at most `readback_limit` for the GPU: a frame that takes longer fails with "GPU
// readback timed out" and the device is lost from then on.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <vector>

#include "base/error.hpp"
#include "core/engine/engine.hpp"
#include "platform/gpu/gpu.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/editor/editor_view.hpp"
#include "view/overlay.hpp"
#include "view/renderer/capture.hpp"
#include "view/renderer/renderer.hpp"

namespace morv {

class OffscreenGpu {
public:
    OffscreenGpu(gpu::GpuDevice device, GpuRenderer renderer);

    gpu::GpuDevice& device() { return device_; }
    GpuRenderer& renderer() { return renderer_; }
    // Tests shorten it to reach the timeout quickly.
    std::chrono::nanoseconds readback_limit = READBACK_LIMIT;

    // The reused target of a frame size, other than `busy` (a frame still in flight); made on
    // first use; one made while `busy` is in flight shares its texture and has a readback buffer
    // of its own. A few are kept, the one used last and the one before it always among them.
    Result<gpu::OffscreenTarget*> target(std::uint32_t width, std::uint32_t height,
                                         const gpu::OffscreenTarget* busy = nullptr);
    // The time spent making targets so far: a frame of many megabytes starts as fresh memory.
    std::chrono::nanoseconds target_making() const { return target_making_; }

private:
    gpu::GpuDevice device_;
    GpuRenderer renderer_;
    std::vector<std::unique_ptr<gpu::OffscreenTarget>> targets_;  // most recently used last
    std::chrono::nanoseconds target_making_{};
};

// Opens the device (no window), builds the pipelines and the renderer (plain rectangles drawn
// with the plain pipelines, pictures padded to sides that are powers of two: renderer.hpp),
// draws one small frame (the driver compiles its shaders then, not in the first scene) and
// prints "Offscreen GPU:
// {name} ({backend})\n" on `out`. Turns Mesa's shader cache off first unless the environment
// sets it, so that nothing is written under the user's cache folder.
Result<OffscreenGpu> open_offscreen_gpu(std::FILE* out, const gpu::GpuOptions& options = {});

// Has the driver compile, while the caller goes on, what drawing a picture of `width` × `height`
// pixels needs (about a tenth of a second on a CPU renderer, paid by the first frame showing
// one): a small frame with such a picture is submitted and not waited for. The command's
// renderer pads pictures to sides that are powers of two, which the warm-up of
// open_offscreen_gpu already compiled for: only a renderer that does not needs it.
Result<void> warm_picture_sampling(OffscreenGpu& gpu, std::uint32_t width, std::uint32_t height);

// One frame of the view (settled by the caller) with the engine's document and selection,
// `width` × `height` pixels. Fails for an empty size, a side beyond the device's largest image,
// a frame the renderer skipped and any GPU failure; nothing is returned for a failed frame. The
// pixels are read into `storage`, whose memory is reused.
Result<std::vector<std::uint8_t>> render_offscreen(OffscreenGpu& gpu, EditorView& view, const EditorEngine& engine,
                                                   std::uint32_t width, std::uint32_t height, bool show_caret,
                                                   const Overlay* overlay, std::vector<std::uint8_t> storage = {});

// A frame submitted and not read back yet: its target and submission.
struct FrameInFlight {
    gpu::OffscreenTarget* target = nullptr;
    gpu::GpuSubmission submission;
};
// render_offscreen in two halves, so that the caller sets up its next frame while the GPU draws:
// the frame drawn on a target other than `busy` and submitted with its read-back (the same
// failures before the GPU's), then its pixels once finished, read into `storage`. A frame must
// be read before the one after the next is submitted.
Result<FrameInFlight> submit_offscreen(OffscreenGpu& gpu, EditorView& view, const EditorEngine& engine,
                                       std::uint32_t width, std::uint32_t height, bool show_caret,
                                       const Overlay* overlay, const gpu::OffscreenTarget* busy = nullptr);
Result<std::vector<std::uint8_t>> read_offscreen(OffscreenGpu& gpu, const FrameInFlight& frame,
                                                 std::vector<std::uint8_t> storage = {});

// The continuation check that never stops, and the cancellation check that never cancels.
inline bool keep_going() { return true; }
inline bool never_cancelled() { return false; }

}  // namespace morv
