// The renderer's objects, the two halves of a frame, and what it does when the GPU says no.
#include "view/renderer/renderer.hpp"

#include <algorithm>
#include <span>

#include "base/check.hpp"
#include "view/renderer/overlay_convert.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

template <class T>
std::span<const std::byte> bytes_of(std::span<const T> values) {
    return std::as_bytes(values);
}

// Every remedy either empties an atlas, grows it or takes it out of the frame, so a frame
// settles after a few rounds; more than this is a broken atlas policy.
constexpr int MAX_BUILDS = 256;

}  // namespace

Result<gpu::GpuPipeline> GpuRenderer::create_pipeline(gpu::GpuDevice& device, gpu::GpuFormat format) {
    return device.create_pipeline("morv editor quads", format, gpu::is_srgb(format));
}

GpuRenderer::GpuRenderer(gpu::GpuDevice device, gpu::GpuPipeline pipeline, std::uint32_t mask_side,
                         std::uint32_t color_side, std::uint32_t max_side)
    : device_(std::move(device)),
      pipeline_(std::move(pipeline)),
      belt_(device_),
      atlas_(mask_side, color_side, max_side) {}

Result<GpuRenderer> GpuRenderer::with_pipeline(gpu::GpuDevice& device, gpu::GpuPipeline pipeline) {
    if (!pipeline)
        return fail("could not create the renderer: no pipeline");
    const std::uint32_t device_side = device.info().max_texture_side;
    const std::uint32_t max_side = std::min<std::uint32_t>(device_side, 65535);
    const std::uint32_t mask_side = std::min(device_side, MASK_ATLAS_SIDE);
    const std::uint32_t color_side = std::min(device_side, COLOR_ATLAS_SIDE);
    GpuRenderer r(device, std::move(pipeline), mask_side, color_side, max_side);

    auto globals = device.create_buffer("morv editor globals", sizeof(gpu::Globals), gpu::GpuUniform | gpu::GpuCopyDst);
    if (!globals)
        return std::unexpected(globals.error());
    r.globals_ = std::move(*globals);
    auto mask = device.create_texture("morv glyph masks", mask_side, mask_side, gpu::GpuFormat::R8Unorm,
                                      gpu::GpuSampled | gpu::GpuCopyDst);
    if (!mask)
        return std::unexpected(mask.error());
    r.mask_ = std::move(*mask);
    auto color = device.create_texture("morv glyph colors", color_side, color_side, gpu::GpuFormat::Rgba8Unorm,
                                       gpu::GpuSampled | gpu::GpuCopyDst);
    if (!color)
        return std::unexpected(color.error());
    r.color_ = std::move(*color);
    auto sampler = device.create_sampler("morv image bilinear sampler");
    if (!sampler)
        return std::unexpected(sampler.error());
    r.sampler_ = std::move(*sampler);
    // The main draw binds it and never samples it.
    auto image = device.create_image_binding("morv image binding", r.pipeline_, r.color_, r.sampler_);
    if (!image)
        return std::unexpected(image.error());
    r.default_image_ = std::move(*image);
    // One texel of (0, 0): no row has a figure hole.
    auto rows = device.create_texture("morv image holes", 1, 1, gpu::GpuFormat::Rg32Uint,
                                      gpu::GpuSampled | gpu::GpuCopyDst);
    if (!rows)
        return std::unexpected(rows.error());
    r.figure_rows_ = std::move(*rows);
    auto group0 = device.create_globals_binding("morv editor globals and atlases", r.pipeline_, r.globals_, r.mask_,
                                                r.color_, r.figure_rows_);
    if (!group0)
        return std::unexpected(group0.error());
    r.group0_ = std::move(*group0);
    ++r.counters_.globals_bindings;
    auto instances = device.create_buffer("morv editor instances", FIRST_INSTANCE_CAPACITY * sizeof(gpu::Instance),
                                          gpu::GpuVertex | gpu::GpuCopyDst);
    if (!instances)
        return std::unexpected(instances.error());
    r.instances_buffer_ = std::move(*instances);
    ++r.counters_.instance_buffers;
    return r;
}

Result<FrameOutcome> GpuRenderer::skip(const Error& error) {
    drawable_ = false;
    if (device_.lost())
        return std::unexpected(error);
    ++counters_.skipped_frames;
    last_skip_ = error.text;
    return FrameOutcome::Skipped;
}

AtlasPush GpuRenderer::append_overlay(AtlasUpload& upload, const Overlay& overlay, float scale, gpu::GpuRect viewport) {
    const OverlayKey key{overlay.revision(), atlas_.generation(), scale, viewport.x, viewport.y};
    if (overlay_key_ && *overlay_key_ == key) {
        instances_.insert(instances_.end(), overlay_cache_.begin(), overlay_cache_.end());
        return std::nullopt;
    }
    overlay_key_.reset();
    overlay_cache_.clear();
    ++counters_.overlay_conversions;
    const std::uint64_t unstaged = atlas_.unstaged();
    const OverlayPlacement at{scale, static_cast<float>(viewport.x), static_cast<float>(viewport.y)};
    if (auto full = convert_overlay(overlay.prims(), at, atlas_, upload, fonts_, overlay_cache_))
        return full;
    // A glyph that could not be staged is missing from this conversion: convert again next frame.
    if (atlas_.unstaged() == unstaged)
        overlay_key_ = key;
    instances_.insert(instances_.end(), overlay_cache_.begin(), overlay_cache_.end());
    return std::nullopt;
}

AtlasPush GpuRenderer::build(gpu::GpuEncoder& encoder, EditorView& view, const Document& document,
                             const Selection& selection, bool document_focused, const Overlay* overlay,
                             gpu::GpuRect viewport) {
    GpuAtlasUpload upload(device_, belt_, encoder, mask_, color_);
    const SceneFrame frame{viewport.x, viewport.y, viewport.width, viewport.height, document_focused, {}};
    for (int builds = 0;; ++builds) {
        check(builds < MAX_BUILDS, "the atlas makes room within a frame");
        ++counters_.scene_builds;
        AtlasPush full = build_scene(instances_, atlas_, upload, fonts_, view, document, selection, frame);
        if (!full && overlay)
            full = append_overlay(upload, *overlay, view.dpr(), viewport);
        if (!full)
            return std::nullopt;
        ++counters_.atlas_remedies;
        if (atlas_.apply_full(*full, upload) == AtlasRemedy::Grown)
            group0_stale_ = true;
    }
}

Result<FrameOutcome> GpuRenderer::prepare(gpu::GpuEncoder& encoder, EditorView& view, const Document& document,
                                          const Selection& selection, bool document_focused, const Overlay* overlay) {
    drawable_ = false;
    viewport_ = device_viewport(view.viewport(), view.dpr());
    if (!viewport_)
        return FrameOutcome::Empty;
    const gpu::GpuRect viewport = *viewport_;
    view.settle(document);
    // Figures arrive with the image textures; until then every image block draws its frame.
    figure_bindings_.clear();

    atlas_.begin_frame();
    build(encoder, view, document, selection, document_focused, overlay, viewport);
    if (group0_stale_) {
        auto group0 = device_.create_globals_binding("morv editor globals and atlases", pipeline_, globals_, mask_,
                                                     color_, figure_rows_);
        if (!group0)
            return skip(group0.error());
        group0_ = std::move(*group0);
        group0_stale_ = false;
        ++counters_.globals_bindings;
    }

    const GlobalsKey key = globals_key(view.palette(), viewport);
    if (!globals_key_ || !(*globals_key_ == key)) {
        const gpu::Globals globals = globals_of(key);
        if (auto ok = belt_.write_buffer(encoder, globals_, 0, bytes_of(std::span(&globals, 1))); !ok)
            return skip(ok.error());
        globals_key_ = key;
        ++counters_.globals_writes;
    }

    first_figure_ = static_cast<std::uint32_t>(instances_.size());

    const std::uint64_t n = instances_.size();
    const std::uint64_t capacity = instance_capacity_for(n, capacity_);
    if (capacity != capacity_) {
        auto buffer = device_.create_buffer("morv editor instances", capacity * sizeof(gpu::Instance),
                                            gpu::GpuVertex | gpu::GpuCopyDst);
        if (!buffer)
            return skip(buffer.error());
        // The old buffer goes once the frames drawing from it have finished.
        instances_buffer_ = std::move(*buffer);
        capacity_ = capacity;
        ++counters_.instance_buffers;
    }
    if (n > 0) {
        if (auto ok = belt_.write_buffer(encoder, instances_buffer_, 0, bytes_of(std::span<const gpu::Instance>(instances_)));
            !ok)
            return skip(ok.error());
        ++counters_.instance_writes;
    }
    drawable_ = true;
    return FrameOutcome::Drawn;
}

void GpuRenderer::render(gpu::GpuPass& pass) {
    if (!drawable_ || !viewport_)
        return;
    pass.set_pipeline(pipeline_);
    pass.set_binding(0, group0_);
    pass.set_instances(instances_buffer_);
    pass.set_viewport(*viewport_);
    pass.set_scissor(*viewport_);
    for (std::size_t i = 0; i < figure_bindings_.size(); ++i) {
        pass.set_binding(1, figure_bindings_[i]);
        pass.draw_quads(first_figure_ + static_cast<std::uint32_t>(i), 1);
        ++counters_.draw_calls;
    }
    pass.set_binding(1, default_image_);
    if (first_figure_ > 0) {
        pass.draw_quads(0, first_figure_);
        ++counters_.draw_calls;
    }
}

}  // namespace morv
