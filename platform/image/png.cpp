// PNG through libpng. libpng reports errors by longjmp: every call into it happens inside a
// small stage function that sets the jump point and holds no object with a destructor.
#include "platform/image/detail/codecs.hpp"

#include <csetjmp>
#include <string>

#include <png.h>

namespace morv::image::detail {

namespace {

// Ancillary chunks the decode does not use: skipped unread, so a broken colour profile or a
// huge compressed text can neither fail nor bloat the decode. eXIf and tRNS stay.
constexpr png_byte IGNORED_CHUNKS[] = "bKGD\0cHRM\0gAMA\0hIST\0iCCP\0iTXt\0oFFs\0pCAL\0pHYs\0sBIT\0"
                                      "sCAL\0sPLT\0sRGB\0tEXt\0tIME\0zTXt\0";
// Has to match the names above, each four letters and a zero byte: too high a count makes libpng
// read past the array, too low a one leaves the last names unignored.
constexpr int IGNORED_CHUNK_COUNT = 16;
// The most libpng may allocate for a single chunk, 8,388,608 bytes, apart from the budget for the
// decode as a whole.
constexpr png_alloc_size_t CHUNK_MALLOC_MAX = 8 * 1024 * 1024;

// What the callbacks share. Destroying the libpng structs calls on_free, so the budget must
// outlive this object; decode_png declares it first for that reason.
struct PngDecode {
    ByteSource* source = nullptr;
    MemoryBudget* budget = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;
    std::string error;
    std::string warning;  // the first one

    ~PngDecode() {
        if (png != nullptr)
            png_destroy_read_struct(&png, info != nullptr ? &info : nullptr, nullptr);
    }
};

PngDecode& state(png_structp png) { return *static_cast<PngDecode*>(png_get_error_ptr(png)); }

// Must not return to libpng. It stores the text, then jumps to the stage now running, which
// returns false.
void on_error(png_structp png, png_const_charp message) {
    PngDecode& d = state(png);
    d.error = message != nullptr ? message : "PNG decoding failed";
    // libpng names what is wrong with a header in warnings, then fails with a general text.
    if (d.error == "Invalid IHDR data" && !d.warning.empty())
        d.error = d.warning;
    png_longjmp(png, 1);
}

void on_warning(png_structp png, png_const_charp message) {
    PngDecode& d = state(png);
    if (d.warning.empty() && message != nullptr)
        d.warning = message;
}

png_voidp on_malloc(png_structp png, png_alloc_size_t size) {
    auto* decode = static_cast<PngDecode*>(png_get_mem_ptr(png));
    return decode->budget->allocate(size);
}

void on_free(png_structp png, png_voidp address) {
    auto* decode = static_cast<PngDecode*>(png_get_mem_ptr(png));
    decode->budget->release(address);
}

// libpng expects exactly the length it asked for, so a short read is an error. The source's own
// error is preferred to the general end-of-file text.
void on_read(png_structp png, png_bytep out, size_t length) {
    ByteSource& source = *static_cast<PngDecode*>(png_get_io_ptr(png))->source;
    if (source.read(out, length) == length)
        return;
    if (!source.error().empty())
        png_error(png, source.error().c_str());
    png_error(png, "Unexpected end of PNG file");
}

struct PngInfo {
    png_uint_32 width = 0;
    png_uint_32 height = 0;
    // Points into memory owned by the libpng info struct, so it is valid only while the PngDecode
    // lives.
    png_bytep exif = nullptr;
    png_uint_32 exif_size = 0;
};

// The limits, the ignored chunks and the reader are set before png_read_info, which already
// applies them. A picture wider or higher than the limits fails here, ahead of the caller's check.
bool read_header(PngDecode& d, const CodecLimits& limits, PngInfo& out) {
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_set_user_limits(d.png, limits.max_width, limits.max_height);
    png_set_chunk_malloc_max(d.png, CHUNK_MALLOC_MAX);
    png_set_keep_unknown_chunks(d.png, PNG_HANDLE_CHUNK_NEVER, IGNORED_CHUNKS, IGNORED_CHUNK_COUNT);
    png_set_read_fn(d.png, &d, on_read);
    png_read_info(d.png, d.info);
    out.width = png_get_image_width(d.png, d.info);
    out.height = png_get_image_height(d.png, d.info);
#ifdef PNG_eXIf_SUPPORTED
    if (png_get_eXIf_1(d.png, d.info, &out.exif_size, &out.exif) == 0) {
        out.exif = nullptr;
        out.exif_size = 0;
    }
#endif
    return true;
}

// Asks for 8-bit RGBA whatever the stored format, and says whether libpng agreed.
bool set_rgba_output(PngDecode& d, bool& rgba) {
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    const int colour = png_get_color_type(d.png, d.info);
    if (colour == PNG_COLOR_TYPE_PALETTE)
        png_set_palette_to_rgb(d.png);
    if (colour == PNG_COLOR_TYPE_GRAY && png_get_bit_depth(d.png, d.info) < 8)
        png_set_expand_gray_1_2_4_to_8(d.png);
    if (png_get_valid(d.png, d.info, PNG_INFO_tRNS) != 0)
        png_set_tRNS_to_alpha(d.png);
    // Scales rather than dropping the low byte: a 16-bit 255 becomes 1, where cutting it would
    // give 0.
    if (png_get_bit_depth(d.png, d.info) == 16)
        png_set_scale_16(d.png);
    if (colour == PNG_COLOR_TYPE_GRAY || colour == PNG_COLOR_TYPE_GRAY_ALPHA)
        png_set_gray_to_rgb(d.png);
    // Adds opaque alpha only where none exists by now. A 1-bit grey pixel has become 0 or 255,
    // been repeated into three channels, and here gets its 255.
    png_set_add_alpha(d.png, 0xFF, PNG_FILLER_AFTER);
    // The pass count can be ignored because png_read_image runs the passes itself. This call has
    // to precede png_read_update_info, which settles the output format.
    png_set_interlace_handling(d.png);
    png_read_update_info(d.png, d.info);
    // The row pointers lie width * 4 bytes apart, 400 for a width of 100, so a longer row would
    // run into the next one and the last past the bitmap.
    rgba = png_get_channels(d.png, d.info) == 4 && png_get_bit_depth(d.png, d.info) == 8 &&
           png_get_rowbytes(d.png, d.info) == std::size_t{png_get_image_width(d.png, d.info)} * 4;
    return true;
}

// Needs pointers to all rows at once, since an interlaced picture is visited in several passes.
// Chunks behind the image data are not read.
bool read_rows(PngDecode& d, png_bytepp rows) {
    if (setjmp(png_jmpbuf(d.png)))
        return false;
    png_read_image(d.png, rows);
    return true;
}

}  // namespace

Result<Bitmap> decode_png(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check) {
    MemoryBudget budget(limits.max_memory);
    PngDecode d;
    d.source = &source;
    // Set before the create call, which already allocates through on_malloc.
    d.budget = &budget;
    d.png = png_create_read_struct_2(PNG_LIBPNG_VER_STRING, &d, on_error, on_warning, &d, on_malloc,
                                     on_free);
    if (d.png == nullptr)
        return fail("Out of memory for the PNG decoder");
    d.info = png_create_info_struct(d.png);
    if (d.info == nullptr)
        return fail("Out of memory for the PNG decoder");

    PngInfo info;
    if (!read_header(d, limits, info))
        return fail(d.error);
    Header header{info.width, info.height, Orientation::Upright};
    if (info.exif != nullptr)
        header.orientation = read_exif_orientation({info.exif, info.exif_size});
    // The caller sees the stored size and orientation before any pixel memory is taken. The
    // orientation is not applied here.
    if (auto ok = check(header); !ok)
        return std::unexpected(ok.error());

    bool rgba = false;
    if (!set_rgba_output(d, rgba))
        return fail(d.error);
    if (!rgba)
        return fail("Unsupported PNG pixel format");
    auto bitmap = make_bitmap(info.width, info.height);
    if (!bitmap)
        return fail("Out of memory for the PNG image");
    // Kept outside read_rows so that a longjmp cannot skip its destructor.
    std::vector<png_bytep> rows(info.height);
    // y is a size_t so that the offset is not cut to 32 bits: row 30,000 of a 40,000-wide picture
    // starts at byte 4,800,000,000.
    for (std::size_t y = 0; y < info.height; ++y)
        rows[y] = bitmap->pixels.data() + y * std::size_t{info.width} * 4;
    if (!read_rows(d, rows.data()))
        return fail(d.error);
    return std::move(*bitmap);
}

}  // namespace morv::image::detail
