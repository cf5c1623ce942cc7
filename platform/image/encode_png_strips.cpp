// PNG with the Up filter, its rows compressed in strips on several threads: each strip is a raw
// deflate stream ended on a byte boundary (a sync flush), the last one finished, so that one
// after the other they form the single zlib stream PNG asks for; the strips' Adler-32 sums
// combine into the stream's. The file holds the same pixels as libpng's with the same filter.
#include "platform/image/detail/encode.hpp"

#include <zlib.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <future>
#include <span>
#include <string_view>

namespace morv::image::detail {

namespace {

// A caller that waits for its last file waits for the slowest strip: strips this short keep a
// many-core machine's threads busy on a frame of a couple of thousand rows, for files of about
// the same size.
constexpr std::uint32_t ROWS_PER_STRIP = 128;
constexpr std::uint32_t MOST_STRIPS = 16;
constexpr int LEVEL = 3;  // as the libpng encoder

struct Strip {
    std::vector<std::uint8_t> deflated;
    std::uint32_t adler = 1;
    std::size_t filtered_bytes = 0;
    bool ok = false;
};

// Rows [first, end) filtered Up and deflated; the last strip finishes the stream. Rows go in
// one at a time through a row-sized buffer and the stream comes out in small chunks: zlib's
// output does not depend on how its input is handed over, and no buffer the size of the strip
// is zeroed and faulted in.
Strip deflate_strip(const PixelView& image, std::uint32_t first, std::uint32_t end, bool last) {
    Strip strip;
    const std::size_t row = std::size_t{image.width} * 4;
    strip.filtered_bytes = (row + 1) * (end - first);
    z_stream z{};
    if (deflateInit2(&z, LEVEL, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        return strip;
    std::vector<std::uint8_t> line(row + 1);
    std::vector<std::uint8_t> chunk(std::size_t{1} << 16);
    std::uint32_t adler = 1;
    int done = Z_OK;
    for (std::uint32_t y = first; y < end && done != Z_STREAM_ERROR; ++y) {
        const std::uint8_t* in = image.pixels.data() + row * y;
        line[0] = 2;  // Up
        if (y == 0) {
            std::memcpy(line.data() + 1, in, row);  // the row above the first is zero
        } else {
            const std::uint8_t* above = in - row;
            for (std::size_t i = 0; i < row; ++i)
                line[1 + i] = static_cast<std::uint8_t>(in[i] - above[i]);
        }
        adler = static_cast<std::uint32_t>(adler32_z(adler, line.data(), line.size()));
        const int flush = y + 1 < end ? Z_NO_FLUSH : last ? Z_FINISH : Z_SYNC_FLUSH;
        z.next_in = line.data();
        z.avail_in = static_cast<uInt>(line.size());
        // until the row is taken in (and at the end, until the stream is flushed or finished)
        do {
            z.next_out = chunk.data();
            z.avail_out = static_cast<uInt>(chunk.size());
            done = deflate(&z, flush);
            strip.deflated.insert(strip.deflated.end(), chunk.data(), chunk.data() + (chunk.size() - z.avail_out));
        } while (done != Z_STREAM_ERROR && (z.avail_out == 0 || (flush == Z_FINISH && done != Z_STREAM_END)));
    }
    strip.adler = adler;
    // a flush that ended exactly at a chunk's end answers the call after it with "no progress"
    strip.ok = (last ? done == Z_STREAM_END : done == Z_OK || done == Z_BUF_ERROR) && z.avail_in == 0;
    deflateEnd(&z);
    return strip;
}

void put_u32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    const std::array<std::uint8_t, 4> bytes{std::uint8_t(v >> 24), std::uint8_t(v >> 16), std::uint8_t(v >> 8),
                                            std::uint8_t(v)};
    out.insert(out.end(), bytes.begin(), bytes.end());
}

void put_chunk(std::vector<std::uint8_t>& out, std::string_view type, std::span<const std::uint8_t> data) {
    put_u32(out, static_cast<std::uint32_t>(data.size()));
    const std::size_t start = out.size();
    out.insert(out.end(), type.begin(), type.end());
    out.insert(out.end(), data.begin(), data.end());
    put_u32(out, static_cast<std::uint32_t>(crc32_z(0, out.data() + start, out.size() - start)));
}

}  // namespace

bool fits_png_strips(const PixelView& image) { return image.height >= 2 * ROWS_PER_STRIP; }

Result<std::vector<std::uint8_t>> encode_png_up_strips(const PixelView& image) {
    const std::uint32_t count = std::min(MOST_STRIPS, (image.height + ROWS_PER_STRIP - 1) / ROWS_PER_STRIP);
    std::vector<std::future<Strip>> running;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint32_t first = std::uint32_t(std::uint64_t{image.height} * i / count);
        const std::uint32_t end = std::uint32_t(std::uint64_t{image.height} * (i + 1) / count);
        const bool last = i + 1 == count;
        running.push_back(i + 1 == count ? std::async(std::launch::deferred, deflate_strip, image, first, end, last)
                                         : std::async(std::launch::async, deflate_strip, image, first, end, last));
    }
    std::vector<Strip> strips;
    for (auto& strip : running)
        strips.push_back(strip.get());  // the last one on this thread
    std::vector<std::uint8_t> stream{0x78, 0x5e};  // deflate, 32 KiB window, default-ish level
    std::uint32_t adler = 1;
    for (const Strip& strip : strips) {
        if (!strip.ok)
            return fail("PNG compression failed");
        stream.insert(stream.end(), strip.deflated.begin(), strip.deflated.end());
        adler = static_cast<std::uint32_t>(adler32_combine(adler, strip.adler, static_cast<z_off_t>(strip.filtered_bytes)));
    }
    put_u32(stream, adler);

    std::vector<std::uint8_t> out{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    out.reserve(stream.size() + 64);
    std::vector<std::uint8_t> header;
    put_u32(header, image.width);
    put_u32(header, image.height);
    header.insert(header.end(), {8, 6, 0, 0, 0});  // 8-bit RGBA, deflate, adaptive filtering, no interlace
    put_chunk(out, "IHDR", header);
    constexpr std::size_t MOST_IDAT = std::size_t{1} << 30;  // a chunk holds less than 2 GiB
    for (std::size_t at = 0; at < stream.size(); at += MOST_IDAT)
        put_chunk(out, "IDAT", std::span(stream).subspan(at, std::min(MOST_IDAT, stream.size() - at)));
    put_chunk(out, "IEND", {});
    return out;
}

}  // namespace morv::image::detail
