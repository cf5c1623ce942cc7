/*
 * Converts between Bitmap and the stb libraries' raw buffers for decoding, resizing and encoding.
 * Results are copied or written into containers the caller owns, so no stb allocation leaves these
 * functions.
 */
#include "platform/image/testing/peer.hpp"

#include <cstdlib>

#include <stb_image.h>
#include <stb_image_resize.h>
#include <stb_image_write.h>

namespace morv::image::testing {

std::optional<Bitmap> peer_decode(std::span<const std::uint8_t> bytes) {
    int w = 0, h = 0, n = 0;
    // The final 4 asks for RGBA whatever the file holds; n receives the file's own channel count
    // and is not used.
    stbi_uc* data = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &n, 4);
    if (data == nullptr)
        return std::nullopt;
    Bitmap image;
    image.width = static_cast<std::uint32_t>(w);
    image.height = static_cast<std::uint32_t>(h);
    image.pixels.assign(data, data + std::size_t(w) * std::size_t(h) * 4);
    stbi_image_free(data);
    return image;
}

std::vector<std::uint8_t> peer_resample(const Bitmap& image, std::uint32_t new_width, std::uint32_t new_height) {
    std::vector<std::uint8_t> out(std::size_t{new_width} * new_height * 4);
    // Rows are packed, hence strides of width * 4. Edge clamping repeats border pixels, whereas
    // resample drops outside taps and renormalises, so results can differ near the edges.
    stbir_resize_uint8_generic(image.pixels.data(), int(image.width), int(image.height), int(image.width * 4),
                               out.data(), int(new_width), int(new_height), int(new_width * 4), 4,
                               STBIR_ALPHA_CHANNEL_NONE, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_TRIANGLE,
                               STBIR_COLORSPACE_LINEAR, nullptr);
    return out;
}

namespace {

// Callback for the stb writers, which may deliver a file in several pieces; the context must be
// the std::string that collects them.
void append(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

std::string peer_encode_png(const Bitmap& image) {
    std::string out;
    stbi_write_png_to_func(append, &out, int(image.width), int(image.height), 4, image.pixels.data(),
                           int(image.width * 4));
    return out;
}

std::string peer_encode_jpeg(const Bitmap& image, int quality) {
    std::string out;
    // JPEG has no alpha, so the writer ignores the fourth channel.
    stbi_write_jpg_to_func(append, &out, int(image.width), int(image.height), 4, image.pixels.data(), quality);
    return out;
}

}  // namespace morv::image::testing
