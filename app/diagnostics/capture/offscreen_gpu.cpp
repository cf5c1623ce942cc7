// The command's GPU and its frames.
#include "app/diagnostics/capture/offscreen_gpu.hpp"

#include <algorithm>
#include <cstdlib>

#include <fmt/format.h>

#include "core/markdown/read.hpp"

namespace morv {

namespace {

constexpr std::size_t KEPT_TARGETS = 4;

// A small frame on a target of its own: the driver compiles its shaders on the first draw, a
// cost of opening the GPU rather than of the command's first scene. The frame is just large
// enough for its desk, a soft shadow and a translucent scrim over them to take the plain and
// shadow pipelines.
Result<void> warm_up(gpu::GpuDevice& device, GpuRenderer& renderer) {
    constexpr std::uint32_t SIDE = 136;
    auto target = gpu::create_offscreen_target(device, SIDE, SIDE - 2);
    if (!target)
        return std::unexpected(target.error());
    EditorEngine engine(parse_markdown("![a](a.png)\n"));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, SIDE / 2.0f, SIDE / 2.0f - 1}, 2);
    view.settle(engine.document());
    Overlay scrim;
    scrim.push(Prim{Prim::Shadow{0, 0, SIDE / 2.0f, SIDE / 2.0f - 1, 4, 6, Color{0, 0, 0, 40}}});
    scrim.push(Prim{Prim::Rect{0, 0, SIDE / 2.0f, SIDE / 2.0f - 1, 0, Color{0, 0, 0, 90}}});
    auto frame = morv::render_offscreen(device, renderer, *target, view, engine.document(), engine.selection(), true,
                                        &scrim, true, READBACK_LIMIT);
    if (!frame)
        return std::unexpected(frame.error());
    return {};
}

}  // namespace

OffscreenGpu::OffscreenGpu(gpu::GpuDevice device, GpuRenderer renderer)
    : device_(std::move(device)), renderer_(std::move(renderer)) {}

Result<gpu::OffscreenTarget*> OffscreenGpu::target(std::uint32_t width, std::uint32_t height,
                                                   const gpu::OffscreenTarget* busy) {
    auto found = std::find_if(targets_.begin(), targets_.end(), [&](const auto& t) {
        return t->width == width && t->height == height && t.get() != busy;
    });
    if (found != targets_.end()) {
        std::rotate(found, found + 1, targets_.end());
        return targets_.back().get();
    }
    // the frame in flight's texture is free for the next frame on the queue; its buffer is not
    const bool share = busy && busy->width == width && busy->height == height;
    const auto start = std::chrono::steady_clock::now();
    auto made = share ? gpu::create_offscreen_target_sharing(device_, *busy)
                      : gpu::create_offscreen_target(device_, width, height);
    target_making_ += std::chrono::steady_clock::now() - start;
    if (!made)
        return std::unexpected(made.error());
    if (targets_.size() == KEPT_TARGETS)
        targets_.erase(targets_.begin());  // released once its last frame has finished
    targets_.push_back(std::make_unique<gpu::OffscreenTarget>(std::move(*made)));
    return targets_.back().get();
}

Result<void> warm_picture_sampling(OffscreenGpu& gpu, std::uint32_t width, std::uint32_t height) {
    // The view's narrowest column starts 28 points in and puts the figure 72 points down: the
    // frame must reach both for the figure to be drawn.
    constexpr std::uint32_t WIDTH = 96, HEIGHT = 176;
    auto target = gpu::create_offscreen_target(gpu.device(), WIDTH, HEIGHT);
    if (!target)
        return std::unexpected(target.error());
    // The driver compiles a drawing of a texture anew for each kind of side (a power of two or
    // not): a strip of the same kinds, wide enough to fill the column.
    auto power_of_two = [](std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; };
    const std::uint32_t w = power_of_two(width) ? 256 : 255, h = power_of_two(height) ? 2 : 3;
    EditorEngine engine(parse_markdown("![a](a.png)\n"));
    EditorView view = EditorView::create(engine.document());
    view.set_geometry(engine.document(), Rect{0, 0, WIDTH / 2.0f, HEIGHT / 2.0f}, 2);
    view.settle(engine.document());
    view.set_image_dimensions(engine.document(), "a.png", w, h);
    view.set_image_ready(engine.document(), "a.png",
                         DecodedImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 255), {}});
    view.settle(engine.document());
    auto frame = morv::render_offscreen(gpu.device(), gpu.renderer(), *target, view, engine.document(),
                                        engine.selection(), false, nullptr, false, READBACK_LIMIT);
    if (!frame)
        return std::unexpected(frame.error());
    return {};
}

Result<OffscreenGpu> open_offscreen_gpu(std::FILE* out, const gpu::GpuOptions& options) {
    // The capture commands write nothing outside their folder: Mesa's drivers otherwise keep a
    // shader cache under XDG_CACHE_HOME. Set before the first device, while no other thread runs.
    ::setenv("MESA_SHADER_CACHE_DISABLE", "true", 0);
    auto device = gpu::GpuDevice::open(options);
    if (!device)
        return std::unexpected(device.error());
    auto pipeline = GpuRenderer::create_pipeline(*device, gpu::GpuFormat::Rgba8Unorm);
    if (!pipeline)
        return std::unexpected(pipeline.error());
    auto renderer = GpuRenderer::with_pipeline(*device, *pipeline);
    if (!renderer)
        return std::unexpected(renderer.error());
    if (auto plain = renderer->use_plain_pipelines(); !plain)
        return std::unexpected(plain.error());
    renderer->pad_pictures_to_powers_of_two(true);
    if (auto warmed = warm_up(*device, *renderer); !warmed)
        return std::unexpected(warmed.error());
    fmt::print(out, "Offscreen GPU: {} ({})\n", device->info().name, device->info().backend);
    return OffscreenGpu(std::move(*device), std::move(*renderer));
}

Result<FrameInFlight> submit_offscreen(OffscreenGpu& gpu, EditorView& view, const EditorEngine& engine,
                                       std::uint32_t width, std::uint32_t height, bool show_caret,
                                       const Overlay* overlay, const gpu::OffscreenTarget* busy) {
    if (width == 0 || height == 0)
        return fail(fmt::format("cannot render a frame of {}×{} pixels", width, height));
    const std::uint32_t largest = gpu.device().info().max_texture_side;
    if (width > largest || height > largest)
        return fail(fmt::format("a frame of {}×{} pixels exceeds the GPU's largest image ({} pixels a side)", width,
                                height, largest));
    auto target = gpu.target(width, height, busy);
    if (!target)
        return std::unexpected(target.error());
    auto frame = morv::submit_offscreen(gpu.device(), gpu.renderer(), **target, view, engine.document(),
                                        engine.selection(), show_caret, overlay);
    if (!frame)
        return std::unexpected(frame.error());
    if (frame->outcome == FrameOutcome::Skipped)
        return fail("the frame could not be drawn: " + gpu.renderer().last_skip());
    return FrameInFlight{*target, frame->submission};
}

Result<std::vector<std::uint8_t>> read_offscreen(OffscreenGpu& gpu, const FrameInFlight& frame,
                                                 std::vector<std::uint8_t> storage) {
    return morv::read_offscreen(gpu.device(), *frame.target, frame.submission, gpu.readback_limit, std::move(storage));
}

Result<std::vector<std::uint8_t>> render_offscreen(OffscreenGpu& gpu, EditorView& view, const EditorEngine& engine,
                                                   std::uint32_t width, std::uint32_t height, bool show_caret,
                                                   const Overlay* overlay, std::vector<std::uint8_t> storage) {
    auto frame = submit_offscreen(gpu, view, engine, width, height, show_caret, overlay);
    if (!frame)
        return std::unexpected(frame.error());
    return read_offscreen(gpu, *frame, std::move(storage));
}

}  // namespace morv
