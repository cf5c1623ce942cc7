/*
 * Reads the primary image of a HEIF file through libheif, either its size alone or its pixels as
 * tightly packed RGBA rows. Both entry points get a context and handle from open_primary and pass
 * the handle to size_of for a range-checked Size. decode then holds that size to the caller's
 * pixel limit, decodes, and tests the picture that came out once more before copying it. The
 * libheif objects sit in owning pointers, so the early returns release them.
 */
#include "platform/heif/heif.hpp"

#include <libheif/heif.h>

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace morv::heif {

namespace {

struct ContextFree {
    void operator()(heif_context* c) const { heif_context_free(c); }
};
struct HandleRelease {
    void operator()(heif_image_handle* h) const { heif_image_handle_release(h); }
};
struct ImageRelease {
    void operator()(heif_image* i) const { heif_image_release(i); }
};
struct OptionsFree {
    void operator()(heif_decoding_options* o) const { heif_decoding_options_free(o); }
};

using Context = std::unique_ptr<heif_context, ContextFree>;
using Handle = std::unique_ptr<heif_image_handle, HandleRelease>;

std::unexpected<Error> fail_heif(const heif_error& error) {
    // The message can be null or empty; the fixed text stands in then, so an error has something
    // to show.
    return fail(error.message && *error.message ? error.message : "HEIF decoding failed");
}

// Members are destroyed in reverse order, so the handle is released before the context it came
// from.
struct Primary {
    Context context;
    Handle handle;
};

Result<Primary> open_primary(const std::filesystem::path& path) {
    Primary p;
    p.context.reset(heif_context_alloc());
    if (!p.context)
        return fail("Out of memory for the HEIF reader");
    // Set before the read, so that the limit is in force while the file is parsed.
    heif_context_set_maximum_image_size_limit(p.context.get(), static_cast<int>(MAX_HEIF_SIDE));
    if (heif_error e = heif_context_read_from_file(p.context.get(), path.c_str(), nullptr); e.code != heif_error_Ok)
        return fail_heif(e);
    heif_image_handle* handle = nullptr;
    if (heif_error e = heif_context_get_primary_image_handle(p.context.get(), &handle); e.code != heif_error_Ok)
        return fail_heif(e);
    p.handle.reset(handle);
    return p;
}

Result<Size> size_of(const heif_image_handle* handle) {
    const int w = heif_image_handle_get_width(handle);
    const int h = heif_image_handle_get_height(handle);
    // Sides that pass lie in 1 to 16384, so the casts to unsigned below lose nothing.
    if (w <= 0 || h <= 0 || w > static_cast<int>(MAX_HEIF_SIDE) || h > static_cast<int>(MAX_HEIF_SIDE))
        return fail("HEIF image has no usable size");
    return Size{static_cast<std::uint32_t>(w), static_cast<std::uint32_t>(h)};
}

}  // namespace

Result<Size> read_size(const std::filesystem::path& path) {
    auto primary = open_primary(path);
    if (!primary)
        return std::unexpected(primary.error());
    return size_of(primary->handle.get());
}

Result<image::Bitmap> decode(const std::filesystem::path& path, std::uint64_t max_pixels) {
    auto primary = open_primary(path);
    if (!primary)
        return std::unexpected(primary.error());
    auto size = size_of(primary->handle.get());
    if (!size)
        return std::unexpected(size.error());
    // Tested on the declared size, so an oversized image costs no decoding.
    if (std::uint64_t{size->width} * size->height > max_pixels)
        return fail("HEIF image has too many pixels");
    std::unique_ptr<heif_decoding_options, OptionsFree> options(heif_decoding_options_alloc());
    if (!options)
        return fail("Out of memory for the HEIF reader");
    heif_image* raw = nullptr;
    if (heif_error e = heif_decode_image(primary->handle.get(), &raw, heif_colorspace_RGB,
                                         heif_chroma_interleaved_RGBA, options.get());
        e.code != heif_error_Ok)
        return fail_heif(e);
    std::unique_ptr<heif_image, ImageRelease> decoded(raw);
    const int w = heif_image_get_width(decoded.get(), heif_channel_interleaved);
    const int h = heif_image_get_height(decoded.get(), heif_channel_interleaved);
    int stride = 0;
    const std::uint8_t* plane = heif_image_get_plane_readonly(decoded.get(), heif_channel_interleaved, &stride);
    // From here on the picture's own dimensions count, so the limit is applied to them too. A
    // stride below w * 4 would make the row copies read past their rows.
    if (plane == nullptr || w <= 0 || h <= 0 || stride < w * 4 ||
        std::uint64_t(w) * std::uint64_t(h) > max_pixels)
        return fail("HEIF decoder gave no usable pixels");
    image::Bitmap bitmap;
    bitmap.width = static_cast<std::uint32_t>(w);
    bitmap.height = static_cast<std::uint32_t>(h);
    // Rows are packed in the bitmap but may be padded in the plane: with w = 3 and a stride of 16,
    // each copy takes 12 bytes and the source then moves on by 16.
    const std::size_t row = std::size_t(w) * 4;
    try {
        bitmap.pixels.resize(row * static_cast<std::size_t>(h));
    } catch (const std::bad_alloc&) {
        return fail("Out of memory for the HEIF pixels");
    }
    for (int y = 0; y < h; ++y)
        std::memcpy(bitmap.pixels.data() + row * static_cast<std::size_t>(y), plane + std::size_t(stride) * y, row);
    return bitmap;
}

}  // namespace morv::heif
