// PNG through libpng, written to memory. libpng reports errors by longjmp, so every call into it
// sits below the one setjmp of the encode, with nothing there that needs a destructor.
#include "platform/image/detail/encode.hpp"

#include <csetjmp>
#include <new>
#include <string>

#include <png.h>

namespace morv::image {

namespace {

struct PngEncode {
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::vector<std::uint8_t>* out = nullptr;
    std::string error;

    ~PngEncode() {
        if (png)
            png_destroy_write_struct(&png, info ? &info : nullptr);
    }
};

void on_error(png_structp png, png_const_charp message) {
    auto* e = static_cast<PngEncode*>(png_get_error_ptr(png));
    e->error = message ? message : "PNG encoding failed";
    png_longjmp(png, 1);
}

void on_warning(png_structp, png_const_charp) {}

void on_write(png_structp png, png_bytep data, png_size_t length) {
    auto* e = static_cast<PngEncode*>(png_get_io_ptr(png));
    bool stored = true;
    try {
        e->out->insert(e->out->end(), data, data + length);
    } catch (const std::bad_alloc&) {
        stored = false;
    }
    if (!stored)  // never longjmp out of a handler
        png_error(png, "Out of memory for the PNG");
}

void on_flush(png_structp) {}

// Runs libpng; a false return leaves the reason in e.error.
bool write_png(PngEncode& e, const PixelView& image, const PngOptions& options, const png_const_bytep* rows) {
    if (setjmp(png_jmpbuf(e.png)))
        return false;
    png_set_write_fn(e.png, &e, on_write, on_flush);
    png_set_user_limits(e.png, detail::MAX_ENCODE_SIDE, detail::MAX_ENCODE_SIDE);
    // zlib level 3 (greedy matching) with the Sub/Up/Paeth filters: on photographs a third of
    // level 6's time for files about an eighth larger, and still smaller than stb's.
    png_set_compression_level(e.png, 3);
    png_set_filter(e.png, PNG_FILTER_TYPE_BASE,
                   options.filter == PngFilter::Up ? PNG_FILTER_UP
                                                   : PNG_FILTER_SUB | PNG_FILTER_UP | PNG_FILTER_PAETH);
    const bool rgb = options.channels == PngChannels::Rgb;
    png_set_IHDR(e.png, e.info, image.width, image.height, 8, rgb ? PNG_COLOR_TYPE_RGB : PNG_COLOR_TYPE_RGBA,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (options.pixels_per_metre != 0)
        png_set_pHYs(e.png, e.info, options.pixels_per_metre, options.pixels_per_metre, PNG_RESOLUTION_METER);
    png_write_info(e.png, e.info);
    if (rgb)
        png_set_filler(e.png, 0, PNG_FILLER_AFTER);  // on writing: drops the fourth byte
    png_write_rows(e.png, const_cast<png_bytepp>(rows), image.height);
    png_write_end(e.png, e.info);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_png(PixelView image, const PngOptions& options) {
    if (auto ok = detail::check_encodable(image, "PNG", detail::MAX_ENCODE_SIDE); !ok)
        return std::unexpected(ok.error());
    if (options.pixels_per_metre > 0x7fffffff)
        return fail("PNG cannot hold that many pixels per metre");
    if (options.filter == PngFilter::Up && options.channels == PngChannels::Rgba && options.pixels_per_metre == 0 &&
        detail::fits_png_strips(image))
        return detail::encode_png_up_strips(image);
    std::vector<std::uint8_t> out;
    std::vector<png_const_bytep> rows;
    try {
        rows.resize(image.height);
        out.reserve(image.pixels.size() / 4 + 1024);
    } catch (const std::bad_alloc&) {
        return fail("Out of memory for the PNG");
    }
    for (std::uint32_t y = 0; y < image.height; ++y)
        rows[y] = image.pixels.data() + std::size_t{y} * image.width * 4;
    PngEncode e;
    e.out = &out;
    e.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &e, on_error, on_warning);
    if (!e.png)
        return fail("Could not start the PNG encoder");
    e.info = png_create_info_struct(e.png);
    if (!e.info)
        return fail("Could not start the PNG encoder");
    if (!write_png(e, image, options, rows.data()))
        return fail(e.error);
    return out;
}

}  // namespace morv::image
