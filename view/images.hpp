// Decoded pictures as the view, the image loaders and the GPU renderer share them.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

namespace morv {

// A number no other decoded picture of the process has, drawn when the picture is made (a copy
// draws its own). The renderer keys its textures by it: an address can be reused once the
// picture is freed, a number never is.
class DecodedImageId {
public:
    DecodedImageId() : value_(next()) {}
    DecodedImageId(const DecodedImageId&) : value_(next()) {}
    DecodedImageId& operator=(const DecodedImageId&) {
        value_ = next();
        return *this;
    }
    std::uint64_t value() const { return value_; }

private:
    static std::uint64_t next() {
        static std::atomic<std::uint64_t> counter{1};
        return counter.fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t value_;
};

// An upright 8-bit RGBA picture: rows top to bottom, pixels left to right, each red, green,
// blue, alpha (not premultiplied), rows packed without padding. Made by the image loaders,
// immutable once handed to the view, which shares it by reference count.
struct DecodedImage {
    std::uint32_t width = 0;   // at least 1
    std::uint32_t height = 0;  // at least 1
    std::vector<std::uint8_t> pixels;  // width × height × 4 bytes
    DecodedImageId id{};

    std::uint64_t bytes() const { return std::uint64_t{width} * height * 4; }
};

}  // namespace morv
