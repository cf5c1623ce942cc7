// Image codecs: PNG, JPEG, GIF, WebP and JPEG XL decoders that turn a file into 8-bit RGBA,
// the EXIF orientation reader, the orientation transforms, the triangle-filter resampler and
// the PNG, JPEG, lossless WebP and GIF encoders.
//
// Every decoder pulls its bytes through a `Reader`, checks the header against the caller's
// limits before it allocates a single pixel, and reports every failure as a value: no codec's
// own error handler can end the process. Nothing here applies colour profiles; samples are
// used as they are decoded.
#pragma once

#include "base/error.hpp"
#include "platform/fs/fs.hpp"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <span>
#include <vector>

namespace morv::image {

// 8-bit RGBA: rows top to bottom, pixels left to right, alpha not premultiplied, no padding.
struct Bitmap {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::vector<std::uint8_t> pixels;  // width × height × 4
};

// ---- Byte sources ----

// Fills the front of `buffer` with the next bytes of the file and says how many; 0 at the end.
using Reader = std::function<Result<std::size_t>(std::span<std::uint8_t> buffer)>;

// Reads `file` from its current position, retrying interrupted reads. The file must outlive
// the reader.
Reader file_reader(const fs::File& file);
// Reads from memory; `bytes` must outlive the reader.
Reader memory_reader(std::span<const std::uint8_t> bytes);

// An open file with what its descriptor says about it.
struct OpenedFile {
    fs::File file;
    bool regular = false;
    std::uint64_t size = 0;  // bytes; meaningful for a regular file
};

// Opens `path` for reading without waiting on a FIFO or a device, and describes what was
// opened (not what the path named a moment earlier). The descriptor is left blocking.
Result<OpenedFile> open_for_reading(const std::filesystem::path& path);

// ---- Orientation ----

// The EXIF orientations: how the stored rows must be turned to stand upright.
enum class Orientation : std::uint8_t {
    Upright = 1,
    MirrorLeftRight = 2,
    Turn180 = 3,
    MirrorTopBottom = 4,
    Transpose = 5,   // mirrored along the top-left to bottom-right diagonal
    TurnRight = 6,   // the stored image turned a quarter clockwise stands upright
    Transverse = 7,  // mirrored along the top-right to bottom-left diagonal
    TurnLeft = 8,    // a quarter anticlockwise
};

// True for the orientations that exchange rows and columns (5 to 8).
bool swaps_sides(Orientation orientation);

// The orientation in EXIF data: an optional "Exif\0\0" prefix, a TIFF header, IFD0's tag 0x0112
// as one SHORT of 1 to 8. Anything else, including every offset that leaves the data, gives
// Upright.
Orientation read_exif_orientation(std::span<const std::uint8_t> exif);

// The stored image turned upright; for 5 to 8 width and height trade places.
Bitmap apply_orientation(Bitmap stored, Orientation orientation);

// ---- Resampling ----

// RGBA resampled to new_width × new_height (each at least 1) with a separable triangle filter
// whose support is max(1, source / destination) pixels per axis, accumulated in floats, alpha
// filtered like the colour channels.
std::vector<std::uint8_t> resample(std::span<const std::uint8_t> rgba, std::uint32_t width,
                                   std::uint32_t height, std::uint32_t new_width,
                                   std::uint32_t new_height);

// ---- Decoders ----

enum class Codec { Png, Jpeg, Gif, WebP };

struct CodecLimits {
    std::uint32_t max_width = 0;
    std::uint32_t max_height = 0;
    std::size_t max_memory = 0;  // working memory of one decode
};

// What a header says: the stored size and the orientation.
struct Header {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    Orientation orientation = Orientation::Upright;
};

// Called once the header has been read, before any pixel is allocated or decoded; a failure
// ends the decode with that error.
using HeaderCheck = std::function<Result<void>(const Header& header)>;

// Decodes the first (or only) picture of a PNG, JPEG, GIF or WebP stream into RGBA of the
// stored size and orientation. PNG reads its orientation from eXIf, JPEG from the Exif APP1
// segment, WebP from its EXIF chunk; GIF is always upright. Grey becomes red = green = blue,
// missing alpha 255, 16-bit samples are scaled to 8 bits. An animated GIF or WebP gives its
// first frame on the transparent canvas; an APNG its default image.
Result<Bitmap> decode_still(Codec codec, const Reader& reader, const CodecLimits& limits,
                            const HeaderCheck& check);

struct JxlLimits {
    std::size_t max_read_bytes = 0;  // all reads together
    std::size_t max_memory = 0;      // the decoder's working memory
};

// Decodes the first frame of a JPEG XL stream incrementally (at most 8,192 undecoded bytes
// held), rendered upright in sRGB where the decoder can convert; the header check sees the
// stored size and the codestream's orientation. An image whose decode would need more than
// `max_memory` bytes, output included, as judged from its header, fails with "JPEG XL image
// exceeds the decoder's memory limit" right after the header check. Fails otherwise with
// "Incomplete JPEG XL header", "Incomplete JPEG XL frame", "Unexpected JPEG XL frame
// dimensions", "Unexpected JPEG XL color channels", "Incomplete JPEG XL pixels" or the
// decoder's own failure.
Result<Bitmap> decode_jxl(const Reader& reader, const JxlLimits& limits, const HeaderCheck& check);

// ---- Encoders ----
//
// Each encoder takes 8-bit RGBA as a `PixelView` and returns the whole file in memory. Sides of
// 0 or beyond the format's reach (65,535; 16,383 for WebP) and a pixel buffer that is not
// exactly width × height × 4 bytes are refused with an error, as is every failure of the codec.

// RGBA that the caller owns: rows top to bottom, packed, alpha not premultiplied.
struct PixelView {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::span<const std::uint8_t> pixels;

    PixelView() = default;
    PixelView(std::uint32_t w, std::uint32_t h, std::span<const std::uint8_t> rgba)
        : width(w), height(h), pixels(rgba) {}
    PixelView(const Bitmap& bitmap) : width(bitmap.width), height(bitmap.height), pixels(bitmap.pixels) {}
};

enum class PngChannels { Rgba, Rgb };

// How rows are filtered before compression. Adaptive tries Sub, Up and Paeth on every row and
// keeps the smallest-looking; Up alone suits screenshots, whose flat areas and repeated rows it
// compresses within a few percent of Adaptive in about a third of the time. A tall RGBA image
// without pHYs is then compressed in strips on several threads.
enum class PngFilter { Adaptive, Up };

struct PngOptions {
    PngChannels channels = PngChannels::Rgba;  // Rgb leaves the alpha channel out
    std::uint32_t pixels_per_metre = 0;        // written as pHYs on both axes when not 0
    PngFilter filter = PngFilter::Adaptive;
};

// 8-bit PNG, not interlaced, no other ancillary chunks.
Result<std::vector<std::uint8_t>> encode_png(PixelView image, const PngOptions& options = {});

// Baseline JPEG (4:2:0, optimised Huffman tables) at `quality` 1 to 100; alpha is ignored.
Result<std::vector<std::uint8_t>> encode_jpeg(PixelView image, int quality);

// Lossless WebP that keeps every sample, the colour under transparent pixels too.
Result<std::vector<std::uint8_t>> encode_webp_lossless(PixelView image);

// A single-frame GIF whose global palette holds exactly the image's colours (rounded up to a
// power of two entries); fully transparent pixels share one transparent entry. Fails for more
// than 256 entries and for alpha other than 0 and 255, which GIF cannot keep.
Result<std::vector<std::uint8_t>> encode_gif(PixelView image);

}  // namespace morv::image
