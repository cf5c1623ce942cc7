// JPEG through libjpeg-turbo, written to memory by its own destination manager. Its error
// manager longjmps back into the one function that drives the encode.
#include "platform/image/detail/encode.hpp"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <jpeglib.h>

namespace morv::image {

namespace {

// It lives in the frame of encode_jpeg, above the setjmp in write_jpeg, so a longjmp out of
// libjpeg passes over neither it nor its destructor.
struct JpegEncode {
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr errors{};
    std::jmp_buf jump{};
    std::string error;
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    // Turns true only after jpeg_create_compress returns; if creation itself fails, the destructor
    // skips the destroy.
    bool created = false;

    ~JpegEncode() {
        if (created)
            jpeg_destroy_compress(&cinfo);
        std::free(buffer);  // jpeg_mem_dest's buffer outlives the compressor
    }
};

void on_error_exit(j_common_ptr cinfo) {
    auto* e = static_cast<JpegEncode*>(cinfo->client_data);
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    e->error = text;
    // libjpeg requires error_exit not to return. The message is copied into the struct first
    // because the local array dies with this frame.
    std::longjmp(e->jump, 1);
}

// Replaces the default handler, which would print warnings to stderr.
void on_message(j_common_ptr, int) {}

bool write_jpeg(JpegEncode& e, const PixelView& image, int quality) {
    if (setjmp(e.jump))
        return false;
    jpeg_create_compress(&e.cinfo);
    e.created = true;
    // A null buffer with size 0 makes the library allocate the output and grow it as needed.
    jpeg_mem_dest(&e.cinfo, &e.buffer, &e.size);
    e.cinfo.image_width = image.width;
    e.cinfo.image_height = image.height;
    e.cinfo.input_components = 4;
    e.cinfo.in_color_space = JCS_EXT_RGBA;
    // Reads in_color_space, so that must be set before it; it also resets quality and
    // optimize_coding, so those must follow.
    jpeg_set_defaults(&e.cinfo);
    jpeg_set_quality(&e.cinfo, quality, TRUE);
    e.cinfo.optimize_coding = TRUE;
    jpeg_start_compress(&e.cinfo, TRUE);
    while (e.cinfo.next_scanline < e.cinfo.image_height) {
        // Widening to size_t keeps the offset from wrapping: row 30,000 at width 40,000 starts at
        // byte 4,800,000,000.
        auto* row = const_cast<JSAMPLE*>(image.pixels.data() + std::size_t{e.cinfo.next_scanline} * image.width * 4);
        jpeg_write_scanlines(&e.cinfo, &row, 1);
    }
    jpeg_finish_compress(&e.cinfo);
    return true;
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_jpeg(PixelView image, int quality) {
    if (auto ok = detail::check_encodable(image, "JPEG", detail::MAX_ENCODE_SIDE); !ok)
        return std::unexpected(ok.error());
    if (quality < 1 || quality > 100)
        return fail("JPEG quality must lie between 1 and 100");
    JpegEncode e;
    e.cinfo.err = jpeg_std_error(&e.errors);
    e.errors.error_exit = on_error_exit;
    e.errors.emit_message = on_message;
    // jpeg_create_compress clears the struct but keeps err and client_data, so even an error
    // raised during creation reaches on_error_exit with a valid pointer.
    e.cinfo.client_data = &e;
    if (!write_jpeg(e, image, quality))
        return fail(e.error);
    try {
        return std::vector<std::uint8_t>(e.buffer, e.buffer + e.size);
    } catch (const std::bad_alloc&) {
        return fail("Out of memory for the JPEG");
    }
}

}  // namespace morv::image
