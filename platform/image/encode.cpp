/*
 * Checks an encoder's input before any codec sees it, so that later code can index four bytes for
 * each pixel without further bounds checks.
 */
#include "platform/image/detail/encode.hpp"

#include <fmt/format.h>

namespace morv::image::detail {

Result<void> check_encodable(const PixelView& image, std::string_view format, std::uint32_t max_side) {
    if (image.width == 0 || image.height == 0)
        return fail(fmt::format("{} image of {}×{} pixels has no pixels", format, image.width, image.height));
    if (image.width > max_side || image.height > max_side)
        return fail(fmt::format("{} cannot hold an image of {}×{} pixels (at most {} a side)", format, image.width,
                                image.height, max_side));
    // Multiplied in 64 bits: two sides of 65,535 need about 17 billion bytes, which would wrap in
    // 32.
    if (image.pixels.size() != std::uint64_t{image.width} * image.height * 4)
        return fail(fmt::format("{} bytes of pixels for a {}×{} image", image.pixels.size(), image.width,
                                image.height));
    return {};
}

}  // namespace morv::image::detail
