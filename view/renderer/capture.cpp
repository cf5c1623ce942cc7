// One off-screen frame from start to read-back.
#include "view/renderer/capture.hpp"

namespace morv {

// Records, submits and reads back one off-screen frame. The submitting half prepares the view,
// draws it in one pass and, if asked, records the copy into the readback buffer before handing the
// encoder to the device. The reading half takes the submission from that frame, waits for it and
// only then reads the target's pixels. The one-call form chains the two, and the first error ends
// either half and is passed on.
Result<OffscreenFrame> submit_offscreen(gpu::GpuDevice& device, GpuRenderer& renderer, const gpu::OffscreenTarget& target,
                                        EditorView& view, const Document& document, const Selection& selection,
                                        bool document_focused, const Overlay* overlay, bool read_back) {
    auto encoder = device.begin_frame();
    if (!encoder)
        return std::unexpected(encoder.error());
    OffscreenFrame frame;
    auto outcome = renderer.prepare(*encoder, view, document, selection, document_focused, overlay);
    if (!outcome)
        return std::unexpected(outcome.error());
    frame.outcome = *outcome;
    {
        // The inner scope destroys the pass before the copy below is recorded on the same encoder.
        // The pass is begun whatever the outcome was, so an Empty frame still clears the target.
        auto pass = encoder->begin_pass(target.texture, {0, 0, 0, 0});
        if (!pass)
            return std::unexpected(pass.error());
        renderer.render(*pass);
    }
    if (read_back)
        if (auto ok = gpu::copy_to_readback(*encoder, target); !ok)
            return std::unexpected(ok.error());
    auto done = device.submit(std::move(*encoder));
    if (!done)
        return std::unexpected(done.error());
    // Reached only after a successful submit; every earlier return skips it.
    renderer.recall_staging();
    frame.submission = *done;
    return frame;
}

Result<std::vector<std::uint8_t>> read_offscreen(gpu::GpuDevice& device, const gpu::OffscreenTarget& target,
                                                 gpu::GpuSubmission submission, std::chrono::nanoseconds wait_limit,
                                                 std::vector<std::uint8_t> storage) {
    auto finished = device.wait_for(submission, wait_limit);
    if (!finished)
        return std::unexpected(finished.error());
    // Two levels: an error means the wait itself failed, while a false value means the limit ran
    // out first.
    if (!*finished)
        return fail("GPU readback timed out");
    if (auto read = gpu::read_pixels(device, target, storage); !read)
        return std::unexpected(read.error());
    return storage;
}

Result<OffscreenFrame> render_offscreen(gpu::GpuDevice& device, GpuRenderer& renderer, const gpu::OffscreenTarget& target,
                                        EditorView& view, const Document& document, const Selection& selection,
                                        bool document_focused, const Overlay* overlay, bool read_back,
                                        std::chrono::nanoseconds wait_limit, std::vector<std::uint8_t> storage) {
    auto frame = submit_offscreen(device, renderer, target, view, document, selection, document_focused, overlay,
                                  read_back);
    // Without a read-back the frame goes out with empty pixels, and the wait limit and storage go
    // unused.
    if (!frame || !read_back)
        return frame;
    auto pixels = read_offscreen(device, target, frame->submission, wait_limit, std::move(storage));
    if (!pixels)
        return std::unexpected(pixels.error());
    frame->pixels = std::move(*pixels);
    return frame;
}

std::optional<TargetSize> target_size_for(const EditorView& view) {
    auto viewport = device_viewport(view.viewport(), view.dpr());
    if (!viewport)
        return std::nullopt;
    // The origin counts too: x 20 with width 900 needs a target 920 wide.
    return TargetSize{viewport->x + viewport->width, viewport->y + viewport->height};
}

}  // namespace morv
