// The body shared by the decoders' fuzz targets: decode from memory with the product's limits
// (the pixel count held lower so that each run stays quick), turn upright and shrink, as the
// application does with every decoded picture.
#pragma once

#include "platform/image/image.hpp"

#include <cstdlib>

namespace morv::image::testing {

inline constexpr std::uint64_t FUZZ_MAX_PIXELS = 1 << 22;

inline Result<void> fuzz_check(const Header& header) {
    if (header.width == 0 || header.height == 0 || header.width > 16384 || header.height > 16384 ||
        std::uint64_t{header.width} * header.height > FUZZ_MAX_PIXELS)
        return fail("too large");
    return {};
}

// Stops the run when a decoded picture breaks the promises every caller relies on.
inline void fuzz_expect(bool condition) {
    if (!condition)
        std::abort();
}

inline void fuzz_finish(Result<Bitmap> decoded, Orientation orientation) {
    if (!decoded)
        return;
    fuzz_expect(decoded->width > 0 && decoded->height > 0);
    fuzz_expect(decoded->pixels.size() == std::size_t{decoded->width} * decoded->height * 4);
    Bitmap upright = apply_orientation(std::move(*decoded), orientation);
    const std::uint32_t w = std::max(1u, upright.width / 3), h = std::max(1u, upright.height / 2);
    auto small = resample(upright.pixels, upright.width, upright.height, w, h);
    fuzz_expect(small.size() == std::size_t{w} * h * 4);
}

inline void fuzz_still(Codec codec, const std::uint8_t* data, std::size_t size) {
    const CodecLimits limits{16384, 16384, 268435456};
    Orientation orientation = Orientation::Upright;
    auto decoded = decode_still(codec, memory_reader({data, size}), limits, [&](const Header& header) {
        orientation = header.orientation;
        return fuzz_check(header);
    });
    fuzz_finish(std::move(decoded), orientation);
}

}  // namespace morv::image::testing
