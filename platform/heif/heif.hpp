// HEIC and HEIF through libheif: the primary image's upright size and its pixels.
//
// libheif applies the file's own transformations (rotation, mirroring, cropping), so what comes
// out is already upright. Each call opens the file afresh; nothing is kept between calls. Files
// whose sides exceed MAX_HEIF_SIDE are refused by libheif before it decodes anything.
#pragma once

#include "base/error.hpp"
#include "platform/image/image.hpp"

#include <cstdint>
#include <filesystem>

namespace morv::heif {

inline constexpr std::uint32_t MAX_HEIF_SIDE = 16'384;

struct Size {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
};

// The primary image's size with its transformations applied.
Result<Size> read_size(const std::filesystem::path& path);

// The primary image decoded upright to 8-bit RGBA (alpha 255 where the file has none); fails
// without decoding when it has more than `max_pixels` pixels.
Result<image::Bitmap> decode(const std::filesystem::path& path, std::uint64_t max_pixels);

}  // namespace morv::heif
