// Pasted images into RGBA. PNG, JPEG, GIF and WebP go through our own decoders, which check the
// size before they allocate; TIFF, which those do not read, through gdk-pixbuf's loader.
#include <gdk-pixbuf/gdk-pixbuf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "platform/clipboard/clipboard.hpp"
#include "platform/image/image.hpp"

namespace morv::clipboard {
namespace {

// Passed to our decoders as their memory limit, next to the limits on each side.
constexpr std::size_t DECODER_MEMORY = 256 * 1024 * 1024;

// The sides are tested before the product, so the 64-bit multiplication only ever sees bounded
// factors and can't wrap around. A zero side is refused too.
Result<void> check_size(std::uint64_t width, std::uint64_t height) {
    if (width == 0 || height == 0 || width > MAX_IMAGE_SIDE || height > MAX_IMAGE_SIDE ||
        width * height > MAX_IMAGE_PIXELS)
        return fail(fmt::format("image of {} × {} pixels exceeds the paste limit", width, height));
    return {};
}

Result<RgbaImage> decode_ours(image::Codec codec, std::string_view bytes) {
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
    image::CodecLimits limits{MAX_IMAGE_SIDE, MAX_IMAGE_SIDE, DECODER_MEMORY};
    image::Orientation orientation = image::Orientation::Upright;
    Result<image::Bitmap> bitmap =
        image::decode_still(codec, image::memory_reader(data), limits, [&](const image::Header& header) {
            // The orientation is noted here because the bitmap is turned only after decoding, when
            // the header is no longer at hand.
            orientation = header.orientation;
            return check_size(header.width, header.height);
        });
    if (!bitmap)
        return std::unexpected(bitmap.error());
    image::Bitmap upright = image::apply_orientation(std::move(*bitmap), orientation);
    // The size comes from the turned bitmap, not the header: a quarter turn makes 4 × 3 into 3 ×
    // 4.
    return RgbaImage{upright.width, upright.height, std::move(upright.pixels)};
}

// The pixbuf is borrowed from the loader, so the loader is released only after the last pixel is
// copied, and on every early return once it exists.
Result<RgbaImage> decode_pixbuf(std::string_view target, std::string_view bytes) {
    GError* error = nullptr;
    GdkPixbufLoader* loader = gdk_pixbuf_loader_new_with_mime_type(std::string(target).c_str(), &error);
    if (!loader) {
        // The error may be unset even on failure, hence the fixed text. The message is copied
        // before g_clear_error frees it.
        std::string text = error ? error->message : "no loader";
        g_clear_error(&error);
        return fail(text);
    }
    bool ok = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar*>(bytes.data()), bytes.size(), &error);
    // A loader must be closed before it is released, even after a failed write, so the close
    // stands left of the &&. After a failed write it gets no error slot, because the first error
    // already fills it.
    ok = gdk_pixbuf_loader_close(loader, ok ? &error : nullptr) && ok;
    GdkPixbuf* pixbuf = ok ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
    if (!pixbuf) {
        std::string text = error ? error->message : "not an image";
        g_clear_error(&error);
        g_object_unref(loader);
        return fail(text);
    }
    int width = gdk_pixbuf_get_width(pixbuf), height = gdk_pixbuf_get_height(pixbuf);
    // Clamped before the cast, as a negative int would turn into a huge unsigned number; as 0 it
    // is refused.
    Result<void> size = check_size(static_cast<std::uint64_t>(std::max(width, 0)),
                                   static_cast<std::uint64_t>(std::max(height, 0)));
    if (!size) {
        g_object_unref(loader);
        return std::unexpected(size.error());
    }
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar* pixels = gdk_pixbuf_read_pixels(pixbuf);
    // Guards the copy below, which reads one byte per sample, three samples per pixel and a fourth
    // when there is alpha.
    if (gdk_pixbuf_get_bits_per_sample(pixbuf) != 8 || channels < 3 + (alpha ? 1 : 0)) {
        g_object_unref(loader);
        return fail("unexpected pixel format");
    }
    RgbaImage out{static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), {}};
    // Widened before multiplying, so the product isn't computed in int.
    out.pixels.resize(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        // Rows may be padded: three RGB pixels fill 9 bytes but can take 12, so the source steps
        // by stride while the output is packed at 4 bytes per pixel.
        const guchar* row = pixels + static_cast<std::size_t>(y) * static_cast<std::size_t>(stride);
        std::uint8_t* dst = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(width) * 4;
        for (int x = 0; x < width; ++x) {
            const guchar* p = row + static_cast<std::size_t>(x) * static_cast<std::size_t>(channels);
            dst[x * 4 + 0] = p[0];
            dst[x * 4 + 1] = p[1];
            dst[x * 4 + 2] = p[2];
            // Without alpha the pixel is made opaque; p[3] would then belong to the next pixel or
            // the padding.
            dst[x * 4 + 3] = alpha ? p[3] : 255;
        }
    }
    g_object_unref(loader);
    return out;
}

}  // namespace

Result<RgbaImage> decode_image_flavour(std::string_view target, std::string_view bytes) {
    // Refused by size before any decoder sees the bytes.
    if (bytes.size() > MAX_IMAGE_FLAVOUR_BYTES)
        return fail(fmt::format("{} of {} bytes exceeds the paste limit", target, bytes.size()));
    // The lambda collects every failure in one place, so the prefix naming the target is added
    // once below, for unknown targets as well.
    Result<RgbaImage> image = [&]() -> Result<RgbaImage> {
        if (target == "image/png")
            return decode_ours(image::Codec::Png, bytes);
        if (target == "image/jpeg")
            return decode_ours(image::Codec::Jpeg, bytes);
        if (target == "image/gif")
            return decode_ours(image::Codec::Gif, bytes);
        if (target == "image/webp")
            return decode_ours(image::Codec::WebP, bytes);
        if (target == "image/tiff")
            return decode_pixbuf(target, bytes);
        return fail(fmt::format("{} is not an image target", target));
    }();
    if (!image)
        return fail(fmt::format("cannot read {}: {}", target, image.error().text));
    return image;
}

}  // namespace morv::clipboard
