/*
 * Raw deflate in both directions and CRC-32, each fed to zlib in slices because its counters are
 * narrower than size_t. Both compression loops keep their own input position, hand zlib a fresh
 * pair of pointers on every pass and let the return code together with the room left decide
 * whether to go on, grow the buffer or stop. Once a stream has been initialised, each way out of
 * its function ends it, so zlib's state is released on errors too.
 */
#include "platform/zip/detail/deflate.hpp"

#include <zlib.h>

#include <algorithm>
#include <limits>

#include "platform/zip/zip.hpp"

namespace morv::zip {

namespace {

// zlib counts in uInt; larger inputs go through in slices.
constexpr std::size_t SLICE = std::size_t(1) << 30;

const Bytef* bytes_of(std::string_view s) { return reinterpret_cast<const Bytef*>(s.data()); }

// Prefers the message zlib left in the stream, then names an allocation failure, and uses the
// caller's wording last. The text is returned as a string of its own, so it outlives the stream.
std::string zlib_reason(const z_stream& z, int code, std::string_view fallback) {
    if (z.msg != nullptr)
        return z.msg;
    if (code == Z_MEM_ERROR)
        return "out of memory";
    return std::string(fallback);
}

}  // namespace

std::uint32_t crc32_of(std::string_view data) {
    uLong crc = ::crc32(0L, Z_NULL, 0);
    // Each slice continues from the previous value, so the result equals one pass over the whole
    // input. Empty data skips the loop and gives 0.
    for (std::size_t at = 0; at < data.size(); at += SLICE) {
        std::size_t n = std::min(SLICE, data.size() - at);
        crc = ::crc32(crc, bytes_of(data) + at, static_cast<uInt>(n));
    }
    return static_cast<std::uint32_t>(crc);
}

namespace detail {

Result<std::optional<std::string>> deflate_if_smaller(std::string_view data) {
    z_stream z{};
    int code = deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (code != Z_OK)
        return fail(zlib_reason(z, code, "the compressor could not start"));
    // A first guess that doubles up to the input's length: 300 input bytes start with 164 bytes of
    // room and then get 300.
    std::string out(data.size() / 3 + 64, '\0');
    std::size_t in_at = 0;
    for (;;) {
        std::size_t in_n = std::min(SLICE, data.size() - in_at);
        // Set again on each pass because resizing can move the output buffer. The cast only
        // satisfies zlib's non-const pointer; deflate does not write to its input.
        z.next_in = const_cast<Bytef*>(bytes_of(data) + in_at);
        z.avail_in = static_cast<uInt>(in_n);
        std::size_t out_room = std::min(SLICE, out.size() - z.total_out);
        z.next_out = reinterpret_cast<Bytef*>(out.data()) + z.total_out;
        z.avail_out = static_cast<uInt>(out_room);
        bool last = in_at + in_n == data.size();
        // Finishing is requested only with the slice that reaches the end of the data; sooner
        // would close the stream early.
        code = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
        in_at += in_n - z.avail_in;
        if (code == Z_STREAM_END)
            break;
        if (code != Z_OK && code != Z_BUF_ERROR) {
            std::string reason = zlib_reason(z, code, "the compressor failed");
            deflateEnd(&z);
            return fail(reason);
        }
        if (z.avail_out == 0) {
            // Output as long as the input is no gain: stop here and store.
            if (out.size() >= data.size()) {
                deflateEnd(&z);
                return std::optional<std::string>{};
            }
            out.resize(std::min(out.size() * 2, data.size()));
        }
    }
    std::size_t produced = z.total_out;
    deflateEnd(&z);
    // The small first buffer can exceed the input, so the length is compared again here. Empty
    // input ends up here as well, since even an empty stream takes bytes.
    if (produced >= data.size())
        return std::optional<std::string>{};
    out.resize(produced);
    return std::optional<std::string>(std::move(out));
}

Result<Inflated> inflate_capped(std::string_view compressed, std::uint64_t limit) {
    z_stream z{};
    int code = inflateInit2(&z, -15);
    if (code != Z_OK)
        return fail(zlib_reason(z, code, "the decompressor could not start"));
    Inflated result;
    // Grown as output arrives rather than reserved from the declared size, which is untrusted.
    std::uint64_t cap = limit + 1;
    result.data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, 65536)));
    std::size_t in_at = 0, out_at = 0;
    std::string error;
    for (;;) {
        std::size_t in_n = std::min(SLICE, compressed.size() - in_at);
        z.next_in = const_cast<Bytef*>(bytes_of(compressed) + in_at);
        z.avail_in = static_cast<uInt>(in_n);
        std::size_t out_n = std::min(SLICE, result.data.size() - out_at);
        z.next_out = reinterpret_cast<Bytef*>(result.data.data()) + out_at;
        z.avail_out = static_cast<uInt>(out_n);
        code = inflate(&z, Z_NO_FLUSH);
        in_at += in_n - z.avail_in;
        out_at += out_n - z.avail_out;
        // Tested before the end of the stream, so output of exactly limit + 1 bytes also counts as
        // over. This is a flagged success, not an error.
        if (out_at > limit) {
            result.over_limit = true;
            break;
        }
        if (code == Z_STREAM_END) {
            if (in_at != compressed.size())
                error = "data after the end of the deflate stream";
            break;
        }
        // No progress with the input used up and output room left means the stream was cut. With a
        // full buffer, more output may still be pending.
        if (code == Z_BUF_ERROR && in_at == compressed.size() && z.avail_out != 0) {
            error = "unexpected end of deflate data";
            break;
        }
        if (code != Z_OK && code != Z_BUF_ERROR) {
            error = zlib_reason(z, code, "corrupt deflate data");
            break;
        }
        if (out_at == result.data.size())
            result.data.resize(static_cast<std::size_t>(std::min<std::uint64_t>(cap, result.data.size() * 2)));
    }
    inflateEnd(&z);
    if (!error.empty())
        return fail(error);
    result.data.resize(out_at);
    return result;
}

}  // namespace detail
}  // namespace morv::zip
