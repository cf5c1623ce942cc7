// Decoded pictures as the view, the image loaders and the GPU renderer share them.
#pragma once

#include <cstdint>
#include <vector>

namespace morv {

// An upright 8-bit RGBA picture: rows top to bottom, pixels left to right, each red, green,
// blue, alpha (not premultiplied), rows packed without padding. Made by the image loaders,
// immutable once handed to the view, which shares it by reference count.
struct DecodedImage {
    std::uint32_t width = 0;   // at least 1
    std::uint32_t height = 0;  // at least 1
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
};

}  // namespace morv
