// The decoders behind decode_still, and what they share.
#pragma once

#include "platform/image/detail/byte_source.hpp"
#include "platform/image/image.hpp"

#include <cstdlib>
#include <new>
#include <optional>

namespace morv::image::detail {

Result<Bitmap> decode_png(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check);
Result<Bitmap> decode_jpeg(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check);
Result<Bitmap> decode_gif(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check);
Result<Bitmap> decode_webp(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check);

// A zeroed RGBA bitmap, or nothing when the allocation fails.
inline std::optional<Bitmap> make_bitmap(std::uint32_t width, std::uint32_t height) {
    Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    try {
        bitmap.pixels.assign(std::size_t{width} * height * 4, 0);
    } catch (const std::bad_alloc&) {
        return std::nullopt;
    }
    return bitmap;
}

// Working memory handed to a C library through its allocator hooks, refused past a limit.
// Each block carries its size in front so that it can be given back.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t limit) : limit_(limit) {}

    void* allocate(std::size_t size) {
        if (size > limit_ || HEADER + size > limit_ - used_)
            return nullptr;
        auto* block = static_cast<unsigned char*>(std::malloc(HEADER + size));
        if (block == nullptr)
            return nullptr;
        *reinterpret_cast<std::size_t*>(block) = size;
        used_ += HEADER + size;
        return block + HEADER;
    }

    void release(void* address) {
        if (address == nullptr)
            return;
        auto* block = static_cast<unsigned char*>(address) - HEADER;
        used_ -= HEADER + *reinterpret_cast<std::size_t*>(block);
        std::free(block);
    }

    std::size_t used() const { return used_; }

private:
    static constexpr std::size_t HEADER = alignof(std::max_align_t);
    std::size_t limit_;
    std::size_t used_ = 0;
};

}  // namespace morv::image::detail
