// WebP through libwebp and its demuxer. The file is read into memory (within the memory
// limit), the first frame is decoded straight into the canvas: for an animation that is what
// the first frame shows over the transparent canvas.
#include "platform/image/detail/codecs.hpp"

#include <webp/decode.h>
#include <webp/demux.h>

namespace morv::image::detail {

namespace {

// Must not be called with VP8_STATUS_OK, which would fall into the default and be reported as a
// failure.
std::unexpected<Error> status_error(VP8StatusCode status) {
    switch (status) {
    case VP8_STATUS_OUT_OF_MEMORY: return fail("WebP decoder ran out of memory");
    case VP8_STATUS_BITSTREAM_ERROR: return fail("Corrupt WebP data");
    case VP8_STATUS_UNSUPPORTED_FEATURE: return fail("Unsupported WebP feature");
    case VP8_STATUS_NOT_ENOUGH_DATA: return fail("Incomplete WebP data");
    default: return fail("WebP decoding failed");
    }
}

// Frees the demuxer on every return from decode_webp. It must be declared before the
// IteratorCloser, so that the frame iterator is released first.
struct DemuxCloser {
    WebPDemuxer* demux = nullptr;
    ~DemuxCloser() { WebPDemuxDelete(demux); }
};

struct IteratorCloser {
    WebPIterator* iterator = nullptr;
    ~IteratorCloser() {
        if (iterator != nullptr)
            WebPDemuxReleaseIterator(iterator);
    }
};

// Reads the file up to the end that its RIFF header names, which must be within `limit`.
Result<std::vector<std::uint8_t>> read_file(ByteSource& source, std::size_t limit) {
    std::vector<std::uint8_t> data(12);
    // Shrinks to what was actually read, so a file shorter than the 12-byte header is caught by
    // the size test below.
    data.resize(source.read(data.data(), data.size()));
    if (!source.error().empty())
        return fail(source.error());
    if (data.size() < 12 || std::memcmp(data.data(), "RIFF", 4) != 0 ||
        std::memcmp(data.data() + 8, "WEBP", 4) != 0)
        return fail("Not a valid WebP file");
    // The size is little-endian and excludes the tag and the size field itself, hence the 8 added
    // below: bytes 36, 0, 0, 0 mean a file of 44 bytes. Widening before the shift keeps a large
    // top byte out of an int's sign bit.
    const std::size_t riff = std::size_t{data[4]} | std::size_t{data[5]} << 8 |
                             std::size_t{data[6]} << 16 | std::size_t{data[7]} << 24;
    if (riff + 8 > limit)
        return fail("WebP file exceeds the decoder's memory limit");
    const std::size_t total = riff + 8;
    // Takes no more than the named total, leaving later bytes in the source. A file that ends
    // early is returned short without an error here; decode_webp then finds out whether its first
    // frame is whole.
    while (data.size() < total && source.fill()) {
        auto chunk = source.available();
        std::size_t n = std::min(chunk.size(), total - data.size());
        data.insert(data.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(n));
        source.take(n);
    }
    if (!source.error().empty())
        return fail(source.error());
    return data;
}

}  // namespace

Result<Bitmap> decode_webp(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check) {
    auto data = read_file(source, limits.max_memory);
    if (!data)
        return std::unexpected(data.error());
    // The demuxer and its iterators point into this buffer without copying it, so data must stay
    // alive and unchanged until decoding is done.
    WebPData bytes{data->data(), data->size()};
    WebPDemuxState state = WEBP_DEMUX_PARSE_ERROR;
    // Partial parsing accepts a truncated file: an animation cut off after its first frame can
    // still be decoded, while one cut within the header fails below.
    DemuxCloser demux{WebPDemuxPartial(&bytes, &state)};
    if (demux.demux == nullptr || state == WEBP_DEMUX_PARSE_ERROR)
        return fail("Not a valid WebP file");
    if (state == WEBP_DEMUX_PARSING_HEADER)
        return fail("Incomplete WebP data");
    const std::uint32_t width = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_WIDTH);
    const std::uint32_t height = WebPDemuxGetI(demux.demux, WEBP_FF_CANVAS_HEIGHT);
    if (width > limits.max_width || height > limits.max_height)
        return fail("WebP image is larger than the decoder accepts");

    Header header{width, height, Orientation::Upright};
    WebPChunkIterator exif{};
    if ((WebPDemuxGetI(demux.demux, WEBP_FF_FORMAT_FLAGS) & EXIF_FLAG) != 0 &&
        WebPDemuxGetChunk(demux.demux, "EXIF", 1, &exif)) {
        // The payload is read before the iterator is released. The orientation only travels in the
        // header given to the check; the pixels are returned as stored, not turned.
        header.orientation = read_exif_orientation({exif.chunk.bytes, exif.chunk.size});
        WebPDemuxReleaseChunkIterator(&exif);
    }
    // Runs before the canvas is allocated, so the caller can refuse a picture by its size at
    // little cost.
    if (auto ok = check(header); !ok)
        return std::unexpected(ok.error());

    WebPIterator frame{};
    if (!WebPDemuxGetFrame(demux.demux, 1, &frame))
        return fail("Incomplete WebP data");
    IteratorCloser closer{&frame};
    // With partial parsing a frame may be found whose data is still cut short.
    if (!frame.complete)
        return fail("Incomplete WebP data");
    // Keeps the write below inside the canvas. The sums are made in 64 bits so they cannot wrap:
    // on a canvas 100 wide, offset 60 with width 50 gives 110 and is refused.
    if (frame.width <= 0 || frame.height <= 0 || frame.x_offset < 0 || frame.y_offset < 0 ||
        static_cast<std::uint64_t>(frame.x_offset) + static_cast<std::uint64_t>(frame.width) > width ||
        static_cast<std::uint64_t>(frame.y_offset) + static_cast<std::uint64_t>(frame.height) > height)
        return fail("WebP frame lies outside its canvas");
    // The file's bytes stay in memory during decoding, so the canvas gets only what they leave of
    // the limit; 1000 × 1000 pixels need 4,000,000 bytes.
    if (std::size_t{width} * height * 4 > limits.max_memory - data->size())
        return fail("WebP image exceeds the decoder's memory limit");

    WebPDecoderConfig config;
    if (!WebPInitDecoderConfig(&config))
        return fail("WebP decoding failed");
    VP8StatusCode status = WebPGetFeatures(frame.fragment.bytes, frame.fragment.size, &config.input);
    if (status != VP8_STATUS_OK)
        return status_error(status);
    // The bounds above were checked with the container's frame size, but the decoder writes by the
    // bitstream's size, so the two must agree.
    if (config.input.width != frame.width || config.input.height != frame.height)
        return fail("WebP frame does not match its header");
    auto bitmap = make_bitmap(width, height);
    if (!bitmap)
        return fail("Out of memory for the WebP image");
    const std::size_t stride = std::size_t{width} * 4;
    // Byte position of the frame's top-left pixel: on a canvas 100 wide the stride is 400, and a
    // frame at x 2, y 4 starts at 4 * 400 + 2 * 4 = 1608.
    const std::size_t offset = static_cast<std::size_t>(frame.y_offset) * stride +
                               static_cast<std::size_t>(frame.x_offset) * 4;
    config.output.colorspace = MODE_RGBA;
    // Makes libwebp write into the bitmap itself. The stride is the canvas's, so a narrower frame
    // leaves the pixels beside it untouched, and the size counts only the bytes from the offset
    // on.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = bitmap->pixels.data() + offset;
    config.output.u.RGBA.stride = static_cast<int>(stride);
    config.output.u.RGBA.size = bitmap->pixels.size() - offset;
    status = WebPDecode(frame.fragment.bytes, frame.fragment.size, &config);
    // Called on success and failure alike; external memory is not freed by it, so the bitmap keeps
    // its pixels.
    WebPFreeDecBuffer(&config.output);
    if (status != VP8_STATUS_OK)
        return status_error(status);
    return std::move(*bitmap);
}

}  // namespace morv::image::detail
