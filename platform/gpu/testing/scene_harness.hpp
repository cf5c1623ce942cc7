// Test support: draws a list of instances the way the renderer does (figures first, one draw
// each, then everything else in one draw) into an offscreen target, and reads it back.
#pragma once

#include <cstring>
#include <span>
#include <vector>

#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "platform/gpu/offscreen.hpp"
#include "platform/gpu/testing/scene_reference.hpp"

namespace morv::gpu {

// The same setup feeds both SceneGpu and render_reference, so the two draw from identical inputs.
// The target sizes start at zero and have to be filled in. SceneGpu::draw reads only the viewport
// from it: format, globals, textures and target size take effect in prepare, so changing them
// between draws needs another prepare.
struct SceneSetup {
    std::uint32_t target_width = 0, target_height = 0;
    GpuRect viewport;
    GpuFormat format = GpuFormat::Rgba8Unorm;
    bool decode_srgb = false;
    Globals globals;
    ReferenceTextures textures;
};

// The span points into the vector's own storage, so the vector must outlive it and must not
// reallocate while it is in use.
template <class T>
std::span<const std::byte> as_bytes_of(const std::vector<T>& v) {
    return std::as_bytes(std::span(v));
}

// The GPU objects of a scene, made once and drawn any number of times.
struct SceneGpu {
    GpuDevice device;
    GpuPipeline pipeline;
    GpuBuffer globals;
    GpuTexture mask, color, rows, photo;
    GpuSampler sampler;
    // group0 goes into binding slot 0 for the whole pass; the other two take turns in slot 1.
    GpuBinding group0, default_image, figure_image;
    OffscreenTarget target;
    GpuStagingBelt belt;
    GpuBuffer instances;
    // Counted in instances, not bytes, and describes the current `instances` buffer; draw updates
    // both together.
    std::uint64_t capacity = 0;

    explicit SceneGpu(GpuDevice& d) : device(d), belt(d) {}

    // Must succeed before the first draw. The order matters: the bindings are made against the
    // pipeline and refer to the buffer, textures and sampler, so those come first. The first
    // failure returns at once, leaving the members made so far in place.
    Result<void> prepare(const SceneSetup& s) {
        auto& t = s.textures;
        auto p = device.create_pipeline("morv editor quads", s.format, s.decode_srgb);
        if (!p)
            return std::unexpected(p.error());
        pipeline = *p;
        auto g = device.create_buffer("morv editor globals", sizeof(Globals), GpuUniform | GpuCopyDst);
        if (!g)
            return std::unexpected(g.error());
        globals = *g;
        // Creates one texture and fills it from tightly packed rows: an Rgba8Unorm texture 64
        // texels wide has a row pitch of 64 × 4 = 256 bytes. With no bytes the texture is still
        // created, but nothing is uploaded.
        auto make = [&](GpuTexture& out, const char* label, std::uint32_t w, std::uint32_t h, GpuFormat f,
                        std::span<const std::byte> bytes) -> Result<void> {
            auto tex = device.create_texture(label, w, h, f, GpuSampled | GpuCopyDst);
            if (!tex)
                return std::unexpected(tex.error());
            out = *tex;
            if (bytes.empty())
                return {};
            return device.write_texture(out, {0, 0, w, h}, bytes, w * texel_bytes(f));
        };
        if (auto ok = make(mask, "morv glyph masks", t.mask_width, t.mask_height, GpuFormat::R8Unorm,
                           as_bytes_of(t.mask));
            !ok)
            return ok;
        if (auto ok = make(color, "morv glyph colors", t.color_width, t.color_height, GpuFormat::Rgba8Unorm,
                           as_bytes_of(t.color));
            !ok)
            return ok;
        // Two entries of `rows` make one Rg32Uint texel, so 10 entries give a 1 × 5 texture. An
        // empty list still gives height 1, because the globals binding needs a texture even when
        // there are no holes.
        std::uint32_t row_count = std::max<std::uint32_t>(1, std::uint32_t(t.rows.size() / 2));
        if (auto ok = make(rows, "morv image holes", 1, row_count, GpuFormat::Rg32Uint, as_bytes_of(t.rows)); !ok)
            return ok;
        if (t.photo_width) {
            if (auto ok = make(photo, "morv image", t.photo_width, t.photo_height, GpuFormat::Rgba8Unorm,
                               as_bytes_of(t.photo));
                !ok)
                return ok;
        }
        auto smp = device.create_sampler("morv image bilinear sampler");
        if (!smp)
            return std::unexpected(smp.error());
        sampler = *smp;
        auto b0 = device.create_globals_binding("morv editor globals and atlases", pipeline, globals, mask, color, rows);
        if (!b0)
            return std::unexpected(b0.error());
        group0 = *b0;
        // Instances other than figures also draw with slot 1 bound, so the color atlas fills it
        // for them.
        auto b1 = device.create_image_binding("morv image binding", pipeline, color, sampler);
        if (!b1)
            return std::unexpected(b1.error());
        default_image = *b1;
        // Without a photo, figure_image stays empty, so a scene that passes figures to draw needs
        // a photo in its setup.
        if (photo) {
            auto b2 = device.create_image_binding("morv image binding", pipeline, photo, sampler);
            if (!b2)
                return std::unexpected(b2.error());
            figure_image = *b2;
        }
        auto tg = create_offscreen_target(device, s.target_width, s.target_height, s.format);
        if (!tg)
            return std::unexpected(tg.error());
        target = *tg;
        // Wrapped in a one-element vector because as_bytes_of takes a vector.
        std::vector<Globals> gl{s.globals};
        return device.write_buffer(globals, 0, as_bytes_of(gl));
    }

    // Records, submits and waits for one frame; `rest` then `figures` in the instance buffer.
    Result<GpuSubmission> draw(const SceneSetup& s, std::span<const Instance> figures, std::span<const Instance> rest,
                               bool read_back = true) {
        // Buffer order differs from draw order. With 3 in `rest` and 2 in `figures`, the figures
        // sit at indices 3 and 4 and are drawn first, then indices 0 to 2 are drawn over them.
        std::vector<Instance> all(rest.begin(), rest.end());
        all.insert(all.end(), figures.begin(), figures.end());
        auto encoder = device.begin_frame();
        if (!encoder)
            return std::unexpected(encoder.error());
        // The buffer only grows: after a frame of 5 instances, one of 3 reuses it and overwrites
        // its start.
        if (all.size() > capacity) {
            auto buffer = device.create_buffer("morv editor instances", all.size() * sizeof(Instance),
                                               GpuVertex | GpuCopyDst);
            if (!buffer)
                return std::unexpected(buffer.error());
            instances = *buffer;
            capacity = all.size();
        }
        if (!all.empty())
            if (auto ok = belt.write_buffer(*encoder, instances, 0, as_bytes_of(all)); !ok)
                return std::unexpected(ok.error());
        {
            // The enclosing block destroys the pass before the readback copy is recorded on the
            // same encoder.
            auto pass = encoder->begin_pass(target.texture, {0, 0, 0, 0});
            if (!pass)
                return std::unexpected(pass.error());
            pass->set_pipeline(pipeline);
            pass->set_binding(0, group0);
            pass->set_instances(instances);
            pass->set_viewport(s.viewport);
            pass->set_scissor(s.viewport);
            auto first = std::uint32_t(rest.size());
            for (std::uint32_t i = 0; i < figures.size(); ++i) {
                pass->set_binding(1, figure_image);
                pass->draw_quads(first + i, 1);
            }
            pass->set_binding(1, default_image);
            pass->draw_quads(0, first);
        }
        // Passing false skips this copy, so the frame's pixels do not reach the target's readback
        // memory; render relies on the default.
        if (read_back)
            if (auto ok = copy_to_readback(*encoder, target); !ok)
                return std::unexpected(ok.error());
        auto done = device.submit(std::move(*encoder));
        if (!done)
            return done;
        belt.recall();
        return done;
    }

    // The wait has to come between draw and read_pixels, since draw hands back a submission the
    // GPU may still be working on.
    Result<std::vector<std::uint8_t>> render(const SceneSetup& s, std::span<const Instance> figures,
                                             std::span<const Instance> rest) {
        auto done = draw(s, figures, rest);
        if (!done)
            return std::unexpected(done.error());
        if (auto ok = device.wait(*done); !ok)
            return std::unexpected(ok.error());
        return read_pixels(device, target);
    }
};

// The counterpart of SceneGpu::render, drawing the same instances through SceneReference. It keeps
// the same order, figures before the rest, so overlapping instances stack alike in both results.
inline std::vector<std::uint8_t> render_reference(const SceneSetup& s, std::span<const Instance> figures,
                                                  std::span<const Instance> rest) {
    SceneReference ref(s.target_width, s.target_height);
    ref.globals = s.globals;
    ref.view_x = s.viewport.x;
    ref.view_y = s.viewport.y;
    ref.decode_srgb = s.decode_srgb;
    ref.srgb_target = is_srgb(s.format);
    // Only a pointer is stored, so the setup must stay alive while `ref` draws.
    ref.textures = &s.textures;
    for (auto& i : figures)
        ref.draw(i, s.viewport.width, s.viewport.height);
    for (auto& i : rest)
        ref.draw(i, s.viewport.width, s.viewport.height);
    return ref.bytes();
}

}  // namespace morv::gpu
