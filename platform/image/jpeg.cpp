// JPEG through libjpeg-turbo. Its error manager longjmps back into the stage that called it;
// warnings that mean the image data is damaged end the decode as errors.
#include "platform/image/detail/codecs.hpp"

#include <csetjmp>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include <jpeglib.h>
// after jpeglib.h, whose configuration decides which messages exist
#include <jerror.h>

namespace morv::image::detail {

namespace {

constexpr int MAX_SCANS = 1000;
constexpr std::size_t EXIF_MAX_BYTES = 65533;  // one APP1 segment

// One decode's whole state. The libjpeg structs point at one another and, through client_data,
// back at this object, so it must stay at one address. The ByteSource is borrowed, and error holds
// the text that the failed stage left behind.
struct JpegDecode {
    jpeg_decompress_struct cinfo{};
    jpeg_error_mgr errors{};
    jpeg_source_mgr source_manager{};
    jpeg_progress_mgr progress{};
    std::jmp_buf jump{};
    ByteSource* source = nullptr;
    std::string error;
    std::vector<std::uint8_t> exif;  // the first Exif APP1 segment
    bool exif_done = false;
    bool created = false;

    ~JpegDecode() {
        if (created)
            jpeg_destroy_decompress(&cinfo);
    }
};

JpegDecode& state(j_common_ptr cinfo) { return *static_cast<JpegDecode*>(cinfo->client_data); }
JpegDecode& state(j_decompress_ptr cinfo) { return *static_cast<JpegDecode*>(cinfo->client_data); }

// Copies the text before jumping, because it may lie in the caller's frame. The jump skips
// destructors on its way to the stage that last called setjmp, so it may only run while that stage
// is active.
[[noreturn]] void raise(j_common_ptr cinfo, const char* text) {
    JpegDecode& d = state(cinfo);
    d.error = text;
    std::longjmp(d.jump, 1);
}

void on_error_exit(j_common_ptr cinfo) {
    char text[JMSG_LENGTH_MAX];
    (*cinfo->err->format_message)(cinfo, text);
    raise(cinfo, text);
}

// Levels below zero are warnings. The listed ones end the decode through on_error_exit; the others
// are dropped without being counted or printed.
void on_message(j_common_ptr cinfo, int level) {
    if (level >= 0)
        return;  // trace messages
    switch (cinfo->err->msg_code) {
    case JWRN_HIT_MARKER:
    case JWRN_HUFF_BAD_CODE:
    case JWRN_ARITH_BAD_CODE:
    case JWRN_JPEG_EOF:
    case JWRN_MUST_RESYNC:
    case JWRN_TOO_MUCH_DATA:
        // Does not return, so the case cannot fall through to default.
        on_error_exit(cinfo);
    default:
        break;  // metadata oddities that leave the picture intact
    }
}

// A progressive file can hold a great many tiny scans, each costing a pass over the picture. Scan
// 1,000 is still accepted; scan 1,001 ends the decode.
void on_progress(j_common_ptr cinfo) {
    if (cinfo->is_decompressor &&
        reinterpret_cast<j_decompress_ptr>(cinfo)->input_scan_number > MAX_SCANS)
        raise(cinfo, "JPEG has too many scans");
}

void init_source(j_decompress_ptr) {}
void term_source(j_decompress_ptr) {}

// Gives back the span handed out last time, then lends libjpeg the source's next one without
// copying it. It never returns FALSE, so the decoder never suspends, and next_byte and
// skip_input_data can ignore the result.
boolean fill_input_buffer(j_decompress_ptr cinfo) {
    static const JOCTET END_OF_IMAGE[2] = {0xFF, JPEG_EOI};
    JpegDecode& d = state(cinfo);
    ByteSource& source = *d.source;
    source.take(source.available().size());
    if (!source.fill()) {
        if (!source.error().empty())
            raise(reinterpret_cast<j_common_ptr>(cinfo), source.error().c_str());
        // The usual ending: a warning (an error here) and a fake end marker.
        WARNMS(cinfo, JWRN_JPEG_EOF);
        cinfo->src->next_input_byte = END_OF_IMAGE;
        cinfo->src->bytes_in_buffer = 2;
        return TRUE;
    }
    cinfo->src->next_input_byte = source.available().data();
    cinfo->src->bytes_in_buffer = source.available().size();
    return TRUE;
}

void skip_input_data(j_decompress_ptr cinfo, long count) {
    if (count <= 0)
        return;
    auto n = static_cast<std::size_t>(count);
    // Skipping 100 bytes with 30 in the buffer leaves 70 to skip after the refill. A skip that
    // ends exactly at the buffer's end does not refill, so it cannot fail for want of data nobody
    // has asked for yet.
    while (n > cinfo->src->bytes_in_buffer) {
        n -= cinfo->src->bytes_in_buffer;
        cinfo->src->bytes_in_buffer = 0;
        fill_input_buffer(cinfo);
    }
    cinfo->src->next_input_byte += n;
    cinfo->src->bytes_in_buffer -= n;
}

int next_byte(j_decompress_ptr cinfo) {
    if (cinfo->src->bytes_in_buffer == 0)
        fill_input_buffer(cinfo);
    --cinfo->src->bytes_in_buffer;
    return *cinfo->src->next_input_byte++;
}

// APP1: the first segment that starts with "Exif\0\0" is kept, every other one skipped, so
// that no number of segments can make the decode hold more than one.
boolean read_app1(j_decompress_ptr cinfo) {
    JpegDecode& d = state(cinfo);
    // The length is big-endian and counts its own two bytes: 0x01 0x0A is 266, which leaves 264 to
    // read.
    int length = next_byte(cinfo) << 8;
    length |= next_byte(cinfo);
    if (length < 2)
        return TRUE;
    std::size_t rest = static_cast<std::size_t>(length - 2);
    if (d.exif_done) {
        skip_input_data(cinfo, static_cast<long>(rest));
        return TRUE;
    }
    static constexpr std::uint8_t PREFIX[] = {'E', 'x', 'i', 'f', 0, 0};
    std::uint8_t head[sizeof PREFIX] = {};
    std::size_t got = 0;
    // Stops at the segment's end if that comes first, so a short segment does not eat into the
    // next marker.
    for (; got < sizeof PREFIX && got < rest; ++got)
        head[got] = static_cast<std::uint8_t>(next_byte(cinfo));
    rest -= got;
    if (got < sizeof PREFIX || std::memcmp(head, PREFIX, sizeof PREFIX) != 0) {
        skip_input_data(cinfo, static_cast<long>(rest));
        return TRUE;
    }
    d.exif_done = true;
    // At most 65,535 - 2 - 6 = 65,527 bytes can remain here, so the cap never cuts a segment and
    // nothing is left over to skip. The prefix itself is not stored.
    d.exif.resize(std::min(rest, EXIF_MAX_BYTES));
    for (auto& byte : d.exif)
        byte = static_cast<std::uint8_t>(next_byte(cinfo));
    return TRUE;
}

// First stage: creates the decoder and reads up to the start of the image data. Each stage sets
// the jump point anew, since one set by a function that has returned must not be jumped to.
bool read_header(JpegDecode& d, std::size_t max_memory) {
    if (setjmp(d.jump))
        return false;
    jpeg_create_decompress(&d.cinfo);
    // Set only after creation has returned, so the destructor never destroys a decoder that was
    // not made.
    d.created = true;
    d.cinfo.client_data = &d;
    d.cinfo.mem->max_memory_to_use = static_cast<long>(max_memory);
    // The progress and source pointers have to follow jpeg_create_decompress, which clears the
    // struct except for err and client_data.
    d.cinfo.progress = &d.progress;
    d.cinfo.src = &d.source_manager;
    jpeg_set_marker_processor(&d.cinfo, JPEG_APP0 + 1, read_app1);
    jpeg_read_header(&d.cinfo, TRUE);
    return true;
}

bool start(JpegDecode& d, bool cmyk) {
    if (setjmp(d.jump))
        return false;
    // Must come after the header, which sets a default output space, and before the start, which
    // fixes it. libjpeg turns YCCK into CMYK but neither into RGB, so read_rows finishes those by
    // hand.
    d.cinfo.out_color_space = cmyk ? JCS_CMYK : JCS_EXT_RGBA;
    jpeg_start_decompress(&d.cinfo);
    return true;
}

bool read_rows(JpegDecode& d, std::uint8_t* pixels, std::uint8_t* cmyk_row) {
    if (setjmp(d.jump))
        return false;
    const std::size_t stride = std::size_t{d.cinfo.output_width} * 4;
    while (d.cinfo.output_scanline < d.cinfo.output_height) {
        // Worked out before the read, because jpeg_read_scanlines advances output_scanline.
        std::uint8_t* row = pixels + std::size_t{d.cinfo.output_scanline} * stride;
        JSAMPROW target = cmyk_row != nullptr ? cmyk_row : row;
        if (jpeg_read_scanlines(&d.cinfo, &target, 1) != 1)
            raise(reinterpret_cast<j_common_ptr>(&d.cinfo), "Premature end of JPEG file");
        if (cmyk_row == nullptr)
            continue;
        // Adobe's files store CMYK inverted; others as printed ink.
        const bool inverted = d.cinfo.saw_Adobe_marker;
        for (std::size_t x = 0; x < d.cinfo.output_width; ++x) {
            unsigned c = cmyk_row[x * 4], m = cmyk_row[x * 4 + 1], y = cmyk_row[x * 4 + 2],
                     k = cmyk_row[x * 4 + 3];
            if (!inverted) {
                c = 255 - c;
                m = 255 - m;
                y = 255 - y;
                k = 255 - k;
            }
            // Here 255 means no ink, so colour times black gives the light left, rounded to
            // nearest. Printed ink c = 55, k = 155 becomes 200 and 100, and (20,000 + 127) / 255
            // gives 78.
            row[x * 4] = static_cast<std::uint8_t>((c * k + 127) / 255);
            row[x * 4 + 1] = static_cast<std::uint8_t>((m * k + 127) / 255);
            row[x * 4 + 2] = static_cast<std::uint8_t>((y * k + 127) / 255);
            row[x * 4 + 3] = 255;
        }
    }
    return true;
}

}  // namespace

// Runs the stages in order, with the size limits and the caller's check between header and start,
// so a refused picture costs no pixel memory. The orientation is only reported to the check;
// pixels come back in stored order.
Result<Bitmap> decode_jpeg(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check) {
    JpegDecode d;
    d.source = &source;
    d.cinfo.err = jpeg_std_error(&d.errors);
    // Replaces a default that would end the process. The overrides have to follow jpeg_std_error,
    // which fills in the whole table.
    d.errors.error_exit = on_error_exit;
    d.errors.emit_message = on_message;
    d.progress.progress_monitor = on_progress;
    d.source_manager.init_source = init_source;
    d.source_manager.fill_input_buffer = fill_input_buffer;
    d.source_manager.skip_input_data = skip_input_data;
    d.source_manager.resync_to_restart = jpeg_resync_to_restart;
    d.source_manager.term_source = term_source;

    if (!read_header(d, limits.max_memory))
        return fail(d.error);
    const std::uint32_t width = d.cinfo.image_width;
    const std::uint32_t height = d.cinfo.image_height;
    if (width > limits.max_width || height > limits.max_height)
        return fail("JPEG image is larger than the decoder accepts");
    Header header{width, height, Orientation::Upright};
    if (!d.exif.empty())
        header.orientation = read_exif_orientation(d.exif);
    if (auto ok = check(header); !ok)
        return std::unexpected(ok.error());

    const bool cmyk = d.cinfo.jpeg_color_space == JCS_CMYK || d.cinfo.jpeg_color_space == JCS_YCCK;
    if (!start(d, cmyk))
        return fail(d.error);
    // read_rows writes width * 4 bytes a row into a bitmap of this size, so any other output shape
    // has to be refused first.
    if (d.cinfo.output_width != width || d.cinfo.output_height != height ||
        d.cinfo.output_components != 4)
        return fail("Unsupported JPEG pixel format");
    auto bitmap = make_bitmap(width, height);
    if (!bitmap)
        return fail("Out of memory for the JPEG image");
    // Lives here rather than in read_rows, where a longjmp would skip its destructor. It stays
    // empty for pictures that decode straight into the bitmap.
    std::vector<std::uint8_t> cmyk_row(cmyk ? std::size_t{width} * 4 : 0);
    if (!read_rows(d, bitmap->pixels.data(), cmyk ? cmyk_row.data() : nullptr))
        return fail(d.error);
    return std::move(*bitmap);
}

}  // namespace morv::image::detail
