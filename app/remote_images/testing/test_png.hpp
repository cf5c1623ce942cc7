// Test support: the 480 × 192 picture the remote image tests serve, as PNG (made once).
#pragma once

#include "platform/image/image.hpp"

#include <cstdint>
#include <string>
#include <vector>

namespace morv::testing {

// Draws an opaque colour gradient, encodes it as PNG on the first call, and returns the same
// string by reference on later calls.
inline constexpr std::uint32_t TEST_PNG_WIDTH = 480, TEST_PNG_HEIGHT = 192;

inline const std::string& test_png() {
    static const std::string png = [] {
        std::vector<std::uint8_t> rgba(std::size_t{TEST_PNG_WIDTH} * TEST_PNG_HEIGHT * 4);
        for (std::uint32_t y = 0; y < TEST_PNG_HEIGHT; ++y)
            for (std::uint32_t x = 0; x < TEST_PNG_WIDTH; ++x) {
                // Four bytes per pixel, row by row: the pixel at x 1, y 1 starts at (480 + 1) * 4
                // = 1924.
                std::uint8_t* p = &rgba[(std::size_t{y} * TEST_PNG_WIDTH + x) * 4];
                // Red grows to the right and green downwards, in integer steps: x 240 gives 127, x
                // 479 gives 254.
                p[0] = static_cast<std::uint8_t>(x * 255 / TEST_PNG_WIDTH);
                p[1] = static_cast<std::uint8_t>(y * 255 / TEST_PNG_HEIGHT);
                p[2] = 150;
                p[3] = 255;
            }
        const auto bytes = image::encode_png(image::PixelView(TEST_PNG_WIDTH, TEST_PNG_HEIGHT, rgba),
                                             image::PngOptions{image::PngChannels::Rgb});
        return std::string(bytes.value().begin(), bytes.value().end());
    }();
    return png;
}

}  // namespace morv::testing
