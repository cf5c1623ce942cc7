// Where the glyph atlas's pixels go: the two atlas textures (0 coverage, 1 colour) and the path
// that copies new glyphs into them. The Vulkan backend stages each bitmap in the frame's staging
// belt and records its copy on the frame's encoder; the in-memory one keeps the bitmaps as
// values, so atlas contents can be checked without a GPU.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <tuple>

#include "base/error.hpp"
#include "platform/glyphs/glyphs.hpp"
#include "platform/gpu/gpu.hpp"

namespace morv {

class AtlasUpload {
public:
    virtual ~AtlasUpload() = default;

    // Copies one rendered bitmap into atlas `atlas` with its top-left texel at (x, y). Fails when
    // the copy cannot be staged; nothing is written then and the glyph may be tried again later.
    virtual Result<void> upload(std::uint32_t atlas, const glyphs::GlyphImage& image, std::uint32_t x,
                                std::uint32_t y) = 0;
    // Replaces atlas `atlas` by a new, empty square texture of `side` pixels; fails (keeping the
    // old texture) when there is no memory for it.
    virtual Result<void> replace(std::uint32_t atlas, std::uint32_t side) = 0;
};

// The frame's upload context on the GPU. The textures belong to the renderer; replace() swaps a
// new one into the reference it was given, and the renderer binds it anew.
class GpuAtlasUpload final : public AtlasUpload {
public:
    GpuAtlasUpload(gpu::GpuDevice& device, gpu::GpuStagingBelt& belt, gpu::GpuEncoder& encoder,
                   gpu::GpuTexture& mask, gpu::GpuTexture& color)
        : device_(device), belt_(belt), encoder_(encoder), textures_{&mask, &color} {}

    Result<void> upload(std::uint32_t atlas, const glyphs::GlyphImage& image, std::uint32_t x,
                        std::uint32_t y) override;
    Result<void> replace(std::uint32_t atlas, std::uint32_t side) override;

private:
    gpu::GpuDevice& device_;
    gpu::GpuStagingBelt& belt_;
    gpu::GpuEncoder& encoder_;
    gpu::GpuTexture* textures_[2];
};

// Atlas textures as values: every bitmap uploaded since the texture was last replaced, by its
// position. Uploads and replacements can be made to fail, as a staging belt or a device out of
// memory would.
class MemoryAtlasUpload final : public AtlasUpload {
public:
    MemoryAtlasUpload(std::uint32_t mask_side, std::uint32_t color_side) : sides_{mask_side, color_side} {}

    Result<void> upload(std::uint32_t atlas, const glyphs::GlyphImage& image, std::uint32_t x,
                        std::uint32_t y) override;
    Result<void> replace(std::uint32_t atlas, std::uint32_t side) override;

    std::uint32_t side(std::uint32_t atlas) const { return sides_[atlas & 1]; }
    // The bitmap last uploaded with its top-left texel at (x, y), if any.
    const glyphs::GlyphImage* image_at(std::uint32_t atlas, std::uint32_t x, std::uint32_t y) const;
    std::uint64_t uploads() const { return uploads_; }

    // While set, uploads (or replacements) fail.
    bool fail_uploads = false;
    bool fail_replace = false;

private:
    std::uint32_t sides_[2];
    std::map<std::tuple<std::uint32_t, std::uint32_t, std::uint32_t>, glyphs::GlyphImage> images_;
    std::uint64_t uploads_ = 0;
};

}  // namespace morv
