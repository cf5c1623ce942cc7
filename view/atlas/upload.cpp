// The atlas upload backends: staged copies on the GPU, and bitmaps kept as values.
#include "view/atlas/upload.hpp"

#include <cstring>

#include "base/check.hpp"

namespace morv {

// Puts glyph bitmaps into one of two atlases, where index 1 is colour at four bytes a texel and
// any other index is the mask at one. The GPU backend pads the rows into mapped staging memory and
// records a copy on the encoder; the memory backend stores the whole image in a map keyed by atlas
// and position. Replacing an atlas starts it empty, so its glyphs have to be uploaded again
// afterwards.
Result<void> GpuAtlasUpload::upload(std::uint32_t atlas, const glyphs::GlyphImage& image, std::uint32_t x,
                                    std::uint32_t y) {
    const std::uint64_t bpp = atlas == 1 ? 4 : 1;
    const std::uint64_t row = image.width * bpp;
    // Rows in the staging copy start at multiples of 256 bytes; a mask 10 wide and 3 high has
    // pitch 256 and size 512 + 10, rounded up to 524.
    const std::uint64_t pitch = (row + 255) / 256 * 256;
    // Without the zero test, height - 1 would wrap around; a zero width also gives size 0 and is
    // stopped by the check below.
    const std::uint64_t size = image.height == 0 ? 0 : (pitch * (image.height - 1) + row + 3) / 4 * 4;
    check(size > 0, "nonempty glyph");
    auto region = belt_.allocate(size, 4);
    if (!region)
        return std::unexpected(region.error());  // out of staging memory: a resource limit, not a fault
    check(region->bytes.size() >= size, "mapped glyph staging");
    auto* out = region->bytes.data();
    for (std::uint32_t r = 0; r < image.height; ++r)
        std::memcpy(out + r * pitch, image.pixels.data() + r * row, row);
    return encoder_.copy_buffer_to_texture(region->buffer, region->offset, static_cast<std::uint32_t>(pitch),
                                           *textures_[atlas == 1 ? 1 : 0], {x, y, image.width, image.height});
}

Result<void> GpuAtlasUpload::replace(std::uint32_t atlas, std::uint32_t side) {
    const bool mask = atlas != 1;
    auto texture = device_.create_texture(mask ? "morv glyph masks" : "morv glyph colors", side, side,
                                          mask ? gpu::GpuFormat::R8Unorm : gpu::GpuFormat::Rgba8Unorm,
                                          gpu::GpuSampled | gpu::GpuCopyDst);
    if (!texture)
        return std::unexpected(texture.error());
    *textures_[mask ? 0 : 1] = std::move(*texture);
    return {};
}

Result<void> MemoryAtlasUpload::upload(std::uint32_t atlas, const glyphs::GlyphImage& image, std::uint32_t x,
                                       std::uint32_t y) {
    check(image.width > 0 && image.height > 0, "nonempty glyph");
    if (fail_uploads)
        return fail("could not stage an upload: out of staging memory");
    atlas = atlas == 1 ? 1 : 0;
    // Widened to 64 bits so that a large x or y cannot wrap past the bounds test.
    check(std::uint64_t{x} + image.width <= sides_[atlas] && std::uint64_t{y} + image.height <= sides_[atlas],
          "glyph inside its atlas");
    images_.insert_or_assign({atlas, x, y}, image);
    ++uploads_;
    return {};
}

Result<void> MemoryAtlasUpload::replace(std::uint32_t atlas, std::uint32_t side) {
    if (fail_replace)
        return fail("could not create texture: out of device memory");
    atlas = atlas == 1 ? 1 : 0;
    sides_[atlas] = side;
    // Only this atlas's bitmaps go; the other keeps its own.
    std::erase_if(images_, [&](const auto& entry) { return std::get<0>(entry.first) == atlas; });
    return {};
}

// The pointer refers into the map, so replacing that atlas invalidates it.
const glyphs::GlyphImage* MemoryAtlasUpload::image_at(std::uint32_t atlas, std::uint32_t x, std::uint32_t y) const {
    auto it = images_.find({atlas == 1 ? 1u : 0u, x, y});
    return it == images_.end() ? nullptr : &it->second;
}

}  // namespace morv
