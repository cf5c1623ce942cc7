// The renderer's objects, the two halves of a frame, and what it does when the GPU says no.
#include "view/renderer/renderer.hpp"

#include <algorithm>
#include <bit>
#include <span>

#include "base/check.hpp"
#include "view/renderer/occlusion.hpp"
#include "view/renderer/overlay_convert.hpp"
#include "view/renderer/plain_draws.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

// Draws the editor in two steps. prepare makes the figures' textures, builds the scene and overlay
// instances, brings bindings and globals up to date, compares the result with the kept frame and
// uploads it; draw then repaints either the damaged rectangles or the whole target. The instance
// buffer holds scene, overlay, figures and the damaged frame's own list, in that order, and the
// first_ members mark where the later parts begin. A failure on a live device skips the frame and
// leaves drawable_ false, so drawing it only clears the target.
template <class T>
std::span<const std::byte> bytes_of(std::span<const T> values) {
    return std::as_bytes(values);
}

// Every remedy either empties an atlas, grows it or takes it out of the frame, so a frame
// settles after a few rounds; more than this is a broken atlas policy.
constexpr int MAX_BUILDS = 256;

// The smallest rectangle around the ones added.
struct GpuRectBounds {
    // Starts inside out, so the first rectangle added replaces all four sides; with none added,
    // right stays below left and rect() is empty.
    std::uint32_t left = UINT32_MAX, top = UINT32_MAX, right = 0, bottom = 0;
    void add(const gpu::GpuRect& r) {
        left = std::min(left, r.x);
        top = std::min(top, r.y);
        right = std::max(right, r.x + r.width);
        bottom = std::max(bottom, r.y + r.height);
    }
    gpu::GpuRect rect() const {
        return right > left && bottom > top ? gpu::GpuRect{left, top, right - left, bottom - top} : gpu::GpuRect{};
    }
};

}  // namespace

std::vector<std::uint8_t> pad_picture(const DecodedImage& picture, std::uint32_t width, std::uint32_t height) {
    // The picture must also have pixels: a height of 0 would make `picture.height - 1` wrap below,
    // and a width of 0 has no last pixel to repeat.
    check(width >= picture.width && height >= picture.height && picture.width > 0 && picture.height > 0,
          "a picture is padded to at least its own size");
    std::vector<std::uint8_t> out(std::size_t{width} * height * 4);
    const std::size_t row = std::size_t{picture.width} * 4, padded_row = std::size_t{width} * 4;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::uint8_t* to = out.data() + y * padded_row;
        // Rows past the picture repeat its last row, and columns past it repeat its last pixel.
        // Padding 3 by 2 to 4 by 4 copies row 1 into rows 2 and 3, and column 2 into column 3.
        // Bilinear sampling at the picture's edge then blends with its own colour and not with
        // zero bytes.
        const std::uint8_t* from = picture.pixels.data() + std::min(y, picture.height - 1) * row;
        std::copy(from, from + row, to);
        for (std::uint32_t x = picture.width; x < width; ++x)
            std::copy(from + row - 4, from + row, to + std::size_t{x} * 4);
    }
    return out;
}

Result<gpu::GpuPipeline> GpuRenderer::create_pipeline(gpu::GpuDevice& device, gpu::GpuFormat format) {
    // use_plain_pipelines later reads the format and the sRGB choice back from this pipeline, so
    // all of them write colours alike.
    return device.create_pipeline("morv editor quads", format, gpu::is_srgb(format));
}

// Leaves the renderer without buffers, textures or bindings; with_pipeline adds them before
// handing it out. belt_ is made from the member device_, because the parameter has been moved from
// by then, so device_ has to be initialised first.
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
    // The limit for atlas growth; the starting sides below are cut down too on a device whose
    // largest texture is smaller.
    const std::uint32_t max_side = std::min<std::uint32_t>(device_side, 65535);
    const std::uint32_t mask_side = std::min(device_side, MASK_ATLAS_SIDE);
    const std::uint32_t color_side = std::min(device_side, COLOR_ATLAS_SIDE);
    // Everything from here on is created in the order of its use: a binding comes after the
    // buffers and textures it names. An early return destroys `r` with whatever it holds so far.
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
    // At least 1, since it later limits both the padded sides of pictures and the height of the
    // figure rows.
    r.device_side_ = std::max<std::uint32_t>(device_side, 1);
    ++r.counters_.figure_rows_textures;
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
    // Only a lost device is an error for the caller. Anything else counts as a skipped frame with
    // its text kept, and the next prepare starts afresh.
    if (device_.lost())
        return std::unexpected(error);
    ++counters_.skipped_frames;
    last_skip_ = error.text;
    return FrameOutcome::Skipped;
}

AtlasPush GpuRenderer::append_overlay(AtlasUpload& upload, const Overlay& overlay, float scale, gpu::GpuRect viewport) {
    // Everything the cached instances depend on: their content, where the atlas keeps the glyphs,
    // the scale and the corner their positions are relative to. The viewport's size is not among
    // them, so resizing alone does not convert the overlay again.
    const OverlayKey key{overlay.revision(), atlas_.generation(), scale, viewport.x, viewport.y};
    if (overlay_key_ && *overlay_key_ == key) {
        instances_.insert(instances_.end(), overlay_cache_.begin(), overlay_cache_.end());
        return std::nullopt;
    }
    // Dropped before converting, so that returning early on a full atlas cannot leave a valid key
    // on a half-filled cache.
    overlay_key_.reset();
    overlay_cache_.clear();
    ++counters_.overlay_conversions;
    const std::uint64_t unstaged = atlas_.unstaged();
    const OverlayPlacement at{scale, static_cast<float>(viewport.x), static_cast<float>(viewport.y)};
    // A full atlas returns before anything is appended, so instances_ never receives part of an
    // overlay.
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
    SceneFrame frame{viewport.x, viewport.y, viewport.width, viewport.height, document_focused, {}};
    // Tells the scene which figures are drawn as pictures this frame; the list is empty when
    // prepare_figures gave them up.
    for (const DrawImage& figure : figures_)
        frame.figure_indices.push_back(figure.index);
    // The scene runs of the frame built last are copied from its list, wherever it is kept now.
    std::span<const gpu::Instance> previous;
    // The serial of the frame the reuse state describes, 0 for none. After a draw that list sits
    // in kept_; if the frame was prepared but not drawn, it is still in current_. When neither
    // carries the serial, `previous` stays empty and no runs are copied.
    const std::uint64_t base = reuse_.serial();
    if (base != 0 && kept_ && kept_->serial == base)
        previous = kept_->instances;
    else if (base != 0 && current_.serial == base)
        previous = current_.instances;
    for (int builds = 0;; ++builds) {
        // Every round that ends with a full atlas applies one remedy and builds scene and overlay
        // again, because the remedy may have moved or dropped glyphs that instances already point
        // to.
        check(builds < MAX_BUILDS, "the atlas makes room within a frame");
        ++counters_.scene_builds;
        AtlasPush full =
            build_scene(instances_, atlas_, upload, fonts_, view, document, selection, frame, &reuse_, previous);
        // Taken between scene and overlay; render splits the list here when the overlay has a
        // surface of its own.
        first_overlay_ = static_cast<std::uint32_t>(instances_.size());
        // With a surface of its own the overlay is converted relative to (0, 0) of the target,
        // otherwise relative to the viewport.
        if (!full && overlay)
            full = append_overlay(upload, *overlay, view.dpr(), overlay_surface_.value_or(viewport));
        if (!full) {
            // Names the frame that the same runs refer to, or 0 when there was no list to compare
            // with.
            same_base_ = previous.empty() ? 0 : base;
            // prepare stores this same serial in current_, which is how the next build finds the
            // list again.
            reuse_.finish(++serial_);
            return std::nullopt;
        }
        ++counters_.atlas_remedies;
        // The bindings were made from the atlas textures as they were before growing, so prepare
        // has to make them again before anything is drawn.
        if (atlas_.apply_full(*full, upload) == AtlasRemedy::Grown)
            group0_stale_ = true;
    }
}

Result<ImageTexture> GpuRenderer::make_image_texture(const DecodedImage& picture) {
    // With padding on and a large enough device, a picture of 300 by 200 gets a texture of 512 by
    // 256, and the part drawn is 300/512 = 0.5859375 by 200/256 = 0.78125.
    const std::uint32_t width = padded_picture_side(picture.width), height = padded_picture_side(picture.height);
    auto texture = device_.create_texture("morv image", width, height, gpu::GpuFormat::Rgba8Unorm,
                                          gpu::GpuSampled | gpu::GpuCopyDst);
    if (!texture)
        return std::unexpected(texture.error());
    std::vector<std::uint8_t> padded;
    if (width != picture.width || height != picture.height)
        padded = pad_picture(picture, width, height);
    // A picture that needs no padding is uploaded straight from its own pixels, without a copy.
    const std::span<const std::uint8_t> pixels = padded.empty() ? std::span(picture.pixels) : std::span(padded);
    if (auto ok = device_.write_texture(*texture, gpu::GpuRect{0, 0, width, height}, bytes_of(pixels), width * 4); !ok)
        return std::unexpected(ok.error());
    auto binding = device_.create_image_binding("morv image binding", pipeline_, *texture, sampler_);
    if (!binding)
        return std::unexpected(binding.error());
    ++counters_.image_textures;
    // Exact: the sides are powers of two or the picture's own.
    return ImageTexture{std::move(*texture), std::move(*binding),
                        {float(picture.width) / float(width), float(picture.height) / float(height)}};
}

std::uint32_t GpuRenderer::padded_picture_side(std::uint32_t side) const {
    if (!pad_pictures_ || side == 0)
        return side;
    // Widened first, because the next power of two above 2^31 does not fit in 32 bits. On a device
    // limited to 4096, a side of 3000 becomes 4096, while 5000 would need 8192 and stays 5000.
    const std::uint64_t padded = std::bit_ceil(std::uint64_t{side});
    return padded <= device_side_ ? static_cast<std::uint32_t>(padded) : side;
}

void GpuRenderer::image_failure(const Error& error) {
    // Unlike skip, this leaves the frame drawable: it goes on without the picture or the holes
    // that failed.
    ++counters_.image_failures;
    last_image_failure_ = error.text;
}

Result<void> GpuRenderer::prepare_figures(EditorView& view, const Document& document, const Selection& selection,
                                          bool document_focused, gpu::GpuRect viewport) {
    std::vector<FigureCandidate> figures =
        residency_.select(find_figures(view, document, selection, document_focused, viewport));
    // Only a lost device ends the frame here.
    if (auto failure = residency_.admit(figures, [this](const DecodedImage& p) { return make_image_texture(p); })) {
        if (device_.lost())
            return std::unexpected(*failure);
        // The picture's placeholder shows this frame; the next frame tries again.
        image_failure(*failure);
    }
    // draw_damage and render look each of these images up in residency_ and check that it is
    // found, so the list may hold only figures whose texture is resident.
    for (FigureCandidate& figure : figures)
        figures_.push_back(figure.draw);

    // A viewport taller than the largest texture keeps its lowest rows without holes, and so
    // does one whose taller texture could not be made: the backdrop covers figures there.
    const std::uint32_t height = morv::figure_rows_height(figure_rows_.height(), viewport.height, device_side_);
    // The texture is replaced only when its height changes. If the new one cannot be made on a
    // live device, the old one stays in use and the rows below are cut to its height.
    if (height != figure_rows_.height()) {
        auto rows = device_.create_texture("morv image holes", 1, height, gpu::GpuFormat::Rg32Uint,
                                           gpu::GpuSampled | gpu::GpuCopyDst);
        if (rows) {
            // The old texture goes once the frames that read it have finished.
            figure_rows_ = std::move(*rows);
            // group0_ still names the old texture until prepare makes it again.
            group0_stale_ = true;
            ++counters_.figure_rows_textures;
        } else if (device_.lost()) {
            return std::unexpected(rows.error());
        } else {
            image_failure(rows.error());
        }
    }
    // One row for each viewport row the texture can hold: a viewport of 1200 rows over a texture
    // of 1024 fills 1024.
    fill_figure_rows(rows_, figures_, std::min(viewport.height, figure_rows_.height()));
    if (auto ok = device_.write_texture(figure_rows_, gpu::GpuRect{0, 0, 1, static_cast<std::uint32_t>(rows_.size())},
                                        bytes_of(std::span<const FigureRow>(rows_)), sizeof(FigureRow));
        !ok) {
        if (device_.lost())
            return std::unexpected(ok.error());
        // Without this frame's holes the figures would lie under the backdrop: draw the
        // placeholders instead.
        image_failure(ok.error());
        // Emptied before the scene is built, so that the scene is told of no figures. rows_ no
        // longer matches the texture either, and the flag keeps draw_run from cutting backdrops
        // around these rows.
        figures_.clear();
        rows_match_texture_ = false;
        return {};
    }
    rows_match_texture_ = true;
    ++counters_.figure_rows_writes;
    return {};
}

Result<FrameOutcome> GpuRenderer::prepare(gpu::GpuEncoder& encoder, EditorView& view, const Document& document,
                                          const Selection& selection, bool document_focused, const Overlay* overlay) {
    // Cleared before the first return, so a frame that ends early cannot be drawn from the state
    // of the one before.
    drawable_ = false;
    fresh_ = false;
    damage_ = {};
    culled_.clear();
    viewport_ = device_viewport(view.viewport(), view.dpr());
    if (!viewport_)
        return FrameOutcome::Empty;
    const gpu::GpuRect viewport = *viewport_;
    overlay_surface_.reset();
    // An overlay over a viewport away from the corner needs its own coordinates, reaching from the
    // target's corner to the viewport's far corner: a viewport at (0, 40) of 800 by 600 gives a
    // surface of 800 by 640.
    if (overlay && (viewport.x != 0 || viewport.y != 0))
        overlay_surface_ = gpu::GpuRect{0, 0, viewport.x + viewport.width, viewport.y + viewport.height};
    // Comes before the figures are looked up and the scene is built, as both read the view.
    view.settle(document);
    figures_.clear();
    residency_.sweep(view.images().revision());
    if (view.images().ready_count() > 0)
        if (auto ok = prepare_figures(view, document, selection, document_focused, viewport); !ok)
            return skip(ok.error());

    atlas_.begin_frame();
    // build returns only once nothing is full, so there is no result to look at. It has to follow
    // prepare_figures, whose figures it hands to the scene.
    build(encoder, view, document, selection, document_focused, overlay, viewport);
    // Both prepare_figures and build can set this, so testing it after them makes one new binding
    // serve both changes. The overlay's binding names the same textures; it is dropped here and
    // made again by prepare_overlay_globals when needed.
    if (group0_stale_) {
        auto group0 = device_.create_globals_binding("morv editor globals and atlases", pipeline_, globals_, mask_,
                                                     color_, figure_rows_);
        if (!group0)
            return skip(group0.error());
        group0_ = std::move(*group0);
        group0_stale_ = false;
        overlay_group0_ = {};
        ++counters_.globals_bindings;
    }
    if (overlay_surface_)
        if (auto ok = prepare_overlay_globals(encoder, view.palette()); !ok)
            return skip(ok.error());

    const GlobalsKey key = globals_key(view.palette(), viewport);
    // The key is stored only once the write has succeeded, so a skipped frame writes its globals
    // again next time.
    if (!globals_key_ || !(*globals_key_ == key)) {
        const gpu::Globals globals = globals_of(key);
        if (auto ok = belt_.write_buffer(encoder, globals_, 0, bytes_of(std::span(&globals, 1))); !ok)
            return skip(ok.error());
        globals_key_ = key;
        ++counters_.globals_writes;
    }

    // Figures come last in the buffer although render draws them first; the same index ends the
    // scene and overlay.
    first_figure_ = static_cast<std::uint32_t>(instances_.size());
    for (const DrawImage& figure : figures_)
        instances_.push_back(figure.instance);
    current_.viewport = viewport;
    current_.globals = key;
    current_.atlas_generation = atlas_.generation();
    // Figures are left out of the compared list and kept separately in current_.figures.
    current_.instances.assign(instances_.begin(), instances_.begin() + first_figure_);
    // Without an overlay it starts where the list ends, which makes it empty.
    current_.overlay_start = overlay ? first_overlay_ : first_figure_;
    current_.figures = figures_;
    current_.rows = rows_;
    current_.serial = serial_;
    current_.same_base = same_base_;
    current_.same = reuse_.same_runs();
    counters_.reused_instances = 0;
    for (const SameRun& run : current_.same)
        counters_.reused_instances += run.count;
    fresh_ = true;

    // Has to run before the buffer is sized, because it fills culled_, which is uploaded as well.
    find_damage(viewport);
    // The damaged frame's own list lies after the whole one.
    first_culled_ = static_cast<std::uint32_t>(instances_.size());
    const std::uint64_t n = instances_.size() + culled_.size();
    const std::uint64_t capacity = instance_capacity_for(n, capacity_);
    // A new buffer starts without content, which is fine because both lists are written in full
    // below.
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
        // The offset is in bytes, just past the whole list, so draw can use either list from one
        // buffer.
        if (auto ok = belt_.write_buffer(encoder, instances_buffer_, first_culled_ * sizeof(gpu::Instance),
                                         bytes_of(std::span<const gpu::Instance>(culled_)));
            !ok)
            return skip(ok.error());
        ++counters_.instance_writes;
    }
    // Set last, once every upload has been accepted; each return before this leaves the frame
    // undrawable.
    drawable_ = true;
    return FrameOutcome::Drawn;
}

Result<void> GpuRenderer::prepare_overlay_globals(gpu::GpuEncoder& encoder, const Palette& palette) {
    // Made the first time an overlay needs its own surface. The key is reset with it so that the
    // new buffer is certain to be written.
    if (!overlay_globals_) {
        auto buffer = device_.create_buffer("morv overlay globals", sizeof(gpu::Globals), gpu::GpuUniform | gpu::GpuCopyDst);
        if (!buffer)
            return std::unexpected(buffer.error());
        overlay_globals_ = std::move(*buffer);
        overlay_globals_key_.reset();
    }
    // Empty at first and again whenever prepare has replaced group0_.
    if (!overlay_group0_) {
        auto group0 = device_.create_globals_binding("morv overlay globals and atlases", pipeline_, overlay_globals_,
                                                     mask_, color_, figure_rows_);
        if (!group0)
            return std::unexpected(group0.error());
        overlay_group0_ = std::move(*group0);
        ++counters_.globals_bindings;
    }
    // Built from the surface and not the viewport; otherwise these globals are those of the scene.
    const GlobalsKey key = globals_key(palette, *overlay_surface_);
    if (!overlay_globals_key_ || !(*overlay_globals_key_ == key)) {
        const gpu::Globals globals = globals_of(key);
        if (auto ok = belt_.write_buffer(encoder, overlay_globals_, 0, bytes_of(std::span(&globals, 1))); !ok)
            return std::unexpected(ok.error());
        overlay_globals_key_ = key;
        ++counters_.globals_writes;
    }
    return {};
}

void GpuRenderer::find_damage(gpu::GpuRect viewport) {
    // With nothing kept there is nothing to compare; damage_ keeps its default, the same value
    // draw returns for a whole draw.
    if (!kept_)
        return;
    if (overlay_surface_)
        return;  // two coordinate frames: drawn whole (only while the banner shows)
    damage_ = frame_damage(*kept_, current_);
    if (damage_.full)
        return;
    // Takes only scene and overlay instances that touch the damage; figures are tested one by one
    // in draw_damage.
    append_touching(std::span<const gpu::Instance>(instances_).first(first_figure_), viewport, damage_.rects, culled_);
}

void GpuRenderer::draw_damage(gpu::GpuPass& pass) {
    pass.set_pipeline(pipeline_);
    pass.set_binding(0, group0_);
    pass.set_instances(instances_buffer_);
    pass.set_viewport(*viewport_);
    for (const gpu::GpuRect& rect : damage_.rects) {
        // Each rectangle is painted from the bottom up by itself: figures first, then the whole
        // culled list. The scissor keeps instances that reach further from touching pixels that
        // are still good.
        pass.set_scissor(rect);
        for (std::size_t i = 0; i < figures_.size(); ++i) {
            if (!touches(figures_[i].instance, *viewport_, std::span(&rect, 1)))
                continue;
            const ImageResidency::Resident* resident = residency_.find(figures_[i].image);
            check(resident != nullptr, "figure binding in the image cache");
            pass.set_binding(1, resident->gpu.binding);
            pass.set_picture_part(resident->gpu.part[0], resident->gpu.part[1]);
            pass.draw_quads(first_figure_ + static_cast<std::uint32_t>(i), 1);
            ++counters_.draw_calls;
        }
        // A figure may have left its own picture bound, so the default comes back before the other
        // quads.
        pass.set_binding(1, default_image_);
        if (!culled_.empty()) {
            pass.draw_quads(first_culled_, static_cast<std::uint32_t>(culled_.size()));
            ++counters_.draw_calls;
        }
    }
}

Result<gpu::FrameDamage> GpuRenderer::draw(gpu::GpuEncoder& encoder, const gpu::GpuTexture& target, bool retained,
                                           gpu::GpuColor clear) {
    // A partial draw keeps the old pixels outside the damage, and those were cleared with the old
    // colour, so another clear colour forces a whole draw.
    const bool same_clear = kept_clear_.r == clear.r && kept_clear_.g == clear.g && kept_clear_.b == clear.b &&
                            kept_clear_.a == clear.a;
    // A second draw of one prepared frame finds its content kept already: it is drawn whole.
    const bool partial = drawable_ && viewport_ && kept_ && fresh_ && retained && target.same(kept_target_) &&
                         same_clear && !damage_.full;
    if (partial) {
        // Without damage no pass is begun and the target stays as it is, but the frame still
        // becomes the kept one below.
        if (!damage_.rects.empty()) {
            // The pass covers one rectangle around all the damage: (10, 10) of 20 by 20 and (50,
            // 0) of 10 by 10 give (10, 0) of 50 by 30. The scissors in draw_damage then narrow it
            // to the single rectangles.
            GpuRectBounds bounds;
            for (const gpu::GpuRect& r : damage_.rects)
                bounds.add(r);
            auto pass = encoder.begin_pass_over(target, bounds.rect());
            if (!pass)
                return std::unexpected(pass.error());
            draw_damage(*pass);
        }
        ++counters_.damage_draws;
        // The drawn frame becomes the one to compare with, and current_ takes over the old one's
        // storage for the next prepare. kept_target_ and kept_clear_ need no update, as both were
        // just found equal.
        std::swap(*kept_, current_);
        fresh_ = false;
        return damage_;
    }
    {
        auto pass = encoder.begin_pass(target, clear);
        if (!pass)
            return std::unexpected(pass.error());
        render(*pass);
    }
    ++counters_.whole_draws;
    if (drawable_ && viewport_) {
        // On a second draw of the same prepared frame current_ has already been given away, by
        // this move or by the swap above, so kept_ is left as it is.
        if (fresh_)
            kept_ = std::move(current_);
        fresh_ = false;
        kept_target_ = target;
        kept_clear_ = clear;
    } else {
        // A cleared frame is nothing the next frame could be compared with.
        kept_.reset();
        kept_target_ = {};
    }
    return gpu::FrameDamage{};
}

void GpuRenderer::render(gpu::GpuPass& pass) {
    if (!drawable_ || !viewport_)
        return;
    pass.set_pipeline(pipeline_);
    pass.set_binding(0, group0_);
    pass.set_instances(instances_buffer_);
    pass.set_viewport(*viewport_);
    pass.set_scissor(*viewport_);
    // Figures go under the rest of the scene and show through the holes the backdrop leaves for
    // them.
    for (std::size_t i = 0; i < figures_.size(); ++i) {
        const ImageResidency::Resident* resident = residency_.find(figures_[i].image);
        check(resident != nullptr, "figure binding in the image cache");
        pass.set_binding(1, resident->gpu.binding);
        pass.set_picture_part(resident->gpu.part[0], resident->gpu.part[1]);
        pass.draw_quads(first_figure_ + static_cast<std::uint32_t>(i), 1);
        ++counters_.draw_calls;
    }
    pass.set_binding(1, default_image_);
    // Scene and overlay share one run unless the overlay has a surface of its own; then the run
    // stops where the overlay begins.
    const std::uint32_t scene_end = overlay_surface_ ? first_overlay_ : first_figure_;
    if (scene_end > 0)
        draw_run(pass, 0, scene_end, *viewport_);
    if (overlay_surface_ && first_figure_ > first_overlay_) {
        // The overlay's positions count from the target's corner, so globals, viewport and scissor
        // all change together. The pipeline needs no change, because draw_run puts pipeline_ back
        // when it is done.
        pass.set_binding(0, overlay_group0_);
        pass.set_viewport(*overlay_surface_);
        pass.set_scissor(*overlay_surface_);
        draw_run(pass, first_overlay_, first_figure_ - first_overlay_, *overlay_surface_);
    }
}

Result<void> GpuRenderer::use_plain_pipelines() {
    // Calling it again after success does nothing.
    if (plain_)
        return {};
    const gpu::GpuFormat format = pipeline_.target_format();
    auto plain = device_.create_pipeline("morv plain rectangles", format, pipeline_.decode_srgb(), gpu::GpuShading::Plain);
    if (!plain)
        return std::unexpected(plain.error());
    auto opaque = device_.create_pipeline("morv opaque rectangles", format, pipeline_.decode_srgb(),
                                          gpu::GpuShading::PlainOpaque);
    if (!opaque)
        return std::unexpected(opaque.error());
    auto shadow = device_.create_pipeline("morv soft shadows", format, pipeline_.decode_srgb(), gpu::GpuShading::Shadow);
    if (!shadow)
        return std::unexpected(shadow.error());
    // Stored only once all three exist, since draw_run takes plain_ as the sign that every one of
    // them can be used. A failure above leaves drawing on the scene pipeline.
    plain_ = std::move(*plain);
    plain_opaque_ = std::move(*opaque);
    shadow_ = std::move(*shadow);
    return {};
}

Result<void> GpuRenderer::warm_up(gpu::GpuEncoder& encoder, const gpu::GpuTexture& target) {
    // Every kind the fragment stage tells apart, side by side in the target's corner.
    std::vector<gpu::Instance> quads;
    // Counts on CircleOutline having the highest value of the kinds; one added after it would not
    // be drawn here.
    for (std::uint16_t kind = 0; kind <= static_cast<std::uint16_t>(gpu::InstanceKind::CircleOutline); ++kind) {
        gpu::Instance quad;
        // A grid four across with cells of 8 pixels: kind 5 lands at (8, 8), and its 6 pixel quad
        // leaves a gap of 2 to the next.
        quad.pos[0] = static_cast<float>(kind % 4) * 8;
        quad.pos[1] = static_cast<float>(kind / 4) * 8;
        quad.size[0] = quad.size[1] = 6;
        quad.uv[0] = quad.uv[1] = 16;
        quad.kind = kind;
        quad.radius = 2;
        quad.color[0] = quad.color[3] = 255;
        quads.push_back(quad);
    }
    // Overwrites the start of the shared instance buffer; a prepared frame with instances writes
    // its own list from offset 0 again.
    if (auto ok = device_.write_buffer(instances_buffer_, 0, bytes_of(std::span<const gpu::Instance>(quads))); !ok)
        return ok;
    // The next prepared frame writes its own globals again.
    globals_key_.reset();
    gpu::Globals globals;
    globals.size[0] = static_cast<float>(target.width());
    globals.size[1] = static_cast<float>(target.height());
    if (auto ok = device_.write_buffer(globals_, 0, std::as_bytes(std::span(&globals, 1))); !ok)
        return ok;
    const gpu::GpuRect area{0, 0, target.width(), target.height()};
    auto pass = encoder.begin_pass(target, gpu::GpuColor{1, 1, 1, 1});
    if (!pass)
        return std::unexpected(pass.error());
    pass->set_pipeline(pipeline_);
    pass->set_binding(0, group0_);
    pass->set_binding(1, default_image_);
    pass->set_instances(instances_buffer_);
    pass->set_viewport(area);
    pass->set_scissor(area);
    pass->draw_quads(0, static_cast<std::uint32_t>(quads.size()));
    pass->end();
    return {};
}

void GpuRenderer::draw_run(gpu::GpuPass& pass, std::uint32_t first, std::uint32_t count, gpu::GpuRect viewport) {
    // With neither culling nor plain pipelines there is nothing to plan, and the run is a single
    // draw.
    if (!occlusion_culling_ && !plain_) {
        pass.draw_quads(first, count);
        ++counters_.draw_calls;
        return;
    }
    // The planners see only this run, so their indices count from its start; `first` is added back
    // when drawing.
    const auto run = std::span<const gpu::Instance>(instances_).subspan(first, count);
    // Without culling, one draw of the whole run stands in for the plan, so the split below works
    // the same either way.
    std::vector<OccludedDraw> planned = occlusion_culling_ ? plan_occluded_draws(run, viewport, viewport)
                                                           : std::vector<OccludedDraw>{{0, count, std::nullopt}};
    std::vector<ShadedDraw> draws;
    if (plain_) {
        // the holes are known only while the rows are what the texture holds
        const std::vector<gpu::GpuRect> holes = figure_holes(rows_, viewport);
        // Unknown holes and an empty list differ: without a list a backdrop keeps the scene
        // pipeline, while an empty one lets a large backdrop be drawn plain in one piece.
        draws = split_plain_draws(run, viewport, planned,
                                  rows_match_texture_ ? std::optional(std::span<const gpu::GpuRect>(holes)) : std::nullopt);
    } else {
        for (const OccludedDraw& draw : planned)
            draws.push_back({draw, gpu::GpuShading::Scene});
    }
    bool scissored = false;
    gpu::GpuShading bound = gpu::GpuShading::Scene;
    for (const ShadedDraw& shaded : draws) {
        const OccludedDraw& draw = shaded.draw;
        if (shaded.shading != bound) {
            bound = shaded.shading;
            pass.set_pipeline(bound == gpu::GpuShading::Plain         ? plain_
                              : bound == gpu::GpuShading::PlainOpaque ? plain_opaque_
                              : bound == gpu::GpuShading::Shadow      ? shadow_
                                                                      : pipeline_);
        }
        // Also set for a draw without a scissor when the one before had one; otherwise it would be
        // cut to that earlier rectangle.
        if (draw.scissor || scissored)
            pass.set_scissor(draw.scissor.value_or(viewport));
        scissored = draw.scissor.has_value();
        pass.draw_quads(first + draw.first, draw.count);
        ++counters_.draw_calls;
    }
    // The caller relies on finding pipeline_ and the run's full scissor in place afterwards, so
    // both are put back if the last draw changed them.
    if (bound != gpu::GpuShading::Scene)
        pass.set_pipeline(pipeline_);
    if (scissored)
        pass.set_scissor(viewport);
}

}  // namespace morv
