// GIF through giflib, written to memory. The palette is the image's own colours, so nothing is
// dithered or approximated: an image with more colours than GIF holds is refused.
#include "platform/image/detail/encode.hpp"

#include <memory>
#include <new>
#include <unordered_map>

#include <gif_lib.h>

namespace morv::image {

namespace {

constexpr std::uint32_t TRANSPARENT_KEY = 0xff000000;  // above every 24-bit colour

struct Palette {
    std::vector<std::uint32_t> colours;  // 0xRRGGBB, or TRANSPARENT_KEY, in order of appearance
    std::vector<GifByteType> indices;    // one per pixel
    int transparent = NO_TRANSPARENT_COLOR;
};

// Gives each distinct colour the next free index when it first appears. Fully transparent pixels
// share one key whatever their colour bytes hold, so together they use up one of the 256 entries.
Result<Palette> build_palette(const PixelView& image) {
    Palette palette;
    std::unordered_map<std::uint32_t, GifByteType> index_of;
    try {
        palette.indices.resize(std::size_t{image.width} * image.height);
    } catch (const std::bad_alloc&) {
        return fail("Out of memory for the GIF");
    }
    const std::uint8_t* p = image.pixels.data();
    // No key can equal this value, so the first pixel always reaches the map; after that, a run of
    // equal pixels skips the lookup.
    std::uint32_t last_key = 0xffffffff;
    GifByteType last_index = 0;
    for (std::size_t i = 0; i < palette.indices.size(); ++i, p += 4) {
        if (p[3] != 0 && p[3] != 255)
            return fail("GIF cannot keep partial transparency");
        const std::uint32_t key = p[3] == 0 ? TRANSPARENT_KEY : (std::uint32_t{p[0]} << 16) | (p[1] << 8) | p[2];
        if (key != last_key) {
            // With 256 colours already held, the cast wraps a new index to 0, but the check below
            // returns before that index is used.
            auto [at, added] = index_of.try_emplace(key, static_cast<GifByteType>(palette.colours.size()));
            if (added) {
                if (palette.colours.size() == 256)
                    return fail("GIF holds at most 256 colours");
                palette.colours.push_back(key);
                if (key == TRANSPARENT_KEY)
                    palette.transparent = at->second;
            }
            last_key = key;
            last_index = at->second;
        }
        palette.indices[i] = last_index;
    }
    return palette;
}

struct GifOutput {
    std::vector<std::uint8_t> bytes;
    bool failed = false;
};

// Receives giflib's output; a return value short of the length makes the library report a write
// error. The exception is caught here because it must not unwind through C code, and the flag lets
// encode_gif report the shortage of memory as such.
int on_write(GifFileType* gif, const GifByteType* data, int length) {
    auto* out = static_cast<GifOutput*>(gif->UserData);
    try {
        out->bytes.insert(out->bytes.end(), data, data + length);
    } catch (const std::bad_alloc&) {
        out->failed = true;
        return 0;
    }
    return length;
}

struct MapFree {
    void operator()(ColorMapObject* map) const { GifFreeMapObject(map); }
};

// GifErrorString gives null for a code it does not know, hence the fallback text.
Result<void> fail_gif(int code) {
    const char* text = GifErrorString(code);
    return fail(text ? text : "GIF encoding failed");
}

// The calls follow the order of the format: screen descriptor with the global palette, control
// extension for the image after it, image descriptor, then the rows from top to bottom. The
// version has to be set first, since the file's signature goes out with the screen descriptor.
Result<void> write_gif(GifFileType* gif, const PixelView& image, const Palette& palette, ColorMapObject* map) {
    if (palette.transparent != NO_TRANSPARENT_COLOR) {
        EGifSetGifVersion(gif, true);  // GIF89a for the graphic control extension
    }
    if (EGifPutScreenDesc(gif, static_cast<int>(image.width), static_cast<int>(image.height), map->BitsPerPixel,
                          0, map) == GIF_ERROR)
        return fail_gif(gif->Error);
    if (palette.transparent != NO_TRANSPARENT_COLOR) {
        GraphicsControlBlock control{};
        control.DisposalMode = DISPOSAL_UNSPECIFIED;
        control.DelayTime = 0;
        control.TransparentColor = palette.transparent;
        GifByteType extension[4];
        const std::size_t length = EGifGCBToExtension(&control, extension);
        if (EGifPutExtension(gif, GRAPHICS_EXT_FUNC_CODE, static_cast<int>(length), extension) == GIF_ERROR)
            return fail_gif(gif->Error);
    }
    if (EGifPutImageDesc(gif, 0, 0, static_cast<int>(image.width), static_cast<int>(image.height), false,
                         nullptr) == GIF_ERROR)
        return fail_gif(gif->Error);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // giflib asks for a mutable row. The cast is allowed because the Palette that encode_gif
        // passes in is not itself a const object.
        auto* row = const_cast<GifByteType*>(palette.indices.data() + std::size_t{y} * image.width);
        if (EGifPutLine(gif, row, static_cast<int>(image.width)) == GIF_ERROR)
            return fail_gif(gif->Error);
    }
    return {};
}

}  // namespace

Result<std::vector<std::uint8_t>> encode_gif(PixelView image) {
    if (auto ok = detail::check_encodable(image, "GIF", detail::MAX_ENCODE_SIDE); !ok)
        return std::unexpected(ok.error());
    auto palette = build_palette(image);
    if (!palette)
        return std::unexpected(palette.error());
    // The format stores the table size as a power of two, so 5 colours get 8 entries and 256 stay
    // at 256. The surplus entries are black, and no pixel refers to them.
    int entries = 2;  // GIF's smallest table
    while (entries < static_cast<int>(palette->colours.size()))
        entries *= 2;
    std::vector<GifColorType> colours(static_cast<std::size_t>(entries), GifColorType{0, 0, 0});
    for (std::size_t i = 0; i < palette->colours.size(); ++i) {
        // The key's top byte is a marker and not part of a colour, so the transparent entry is
        // stored as black.
        const std::uint32_t c = palette->colours[i] == TRANSPARENT_KEY ? 0 : palette->colours[i];
        colours[i] = GifColorType{static_cast<GifByteType>(c >> 16), static_cast<GifByteType>(c >> 8),
                                  static_cast<GifByteType>(c)};
    }
    // GifMakeMapObject also returns null for a count that is not a power of two, which the
    // rounding above rules out.
    std::unique_ptr<ColorMapObject, MapFree> map(GifMakeMapObject(entries, colours.data()));
    if (!map)
        return fail("Out of memory for the GIF");
    // The callback writes here through UserData until the file is closed, so this must outlive the
    // handle.
    GifOutput out;
    int error = 0;
    GifFileType* gif = EGifOpen(&out, on_write, &error);
    if (!gif)
        return std::unexpected(fail_gif(error).error());
    auto written = write_gif(gif, image, *palette, map.get());
    // Closing comes even after a failed write, because it frees the handle; it also writes the
    // trailer, so its own result matters. write_gif has already turned the handle's error code
    // into text by then.
    const bool closed = EGifCloseFile(gif, &error) != GIF_ERROR;
    // Checked first because a failed allocation also shows up as a plain write error in the
    // results below.
    if (out.failed)
        return fail("Out of memory for the GIF");
    if (!written)
        return std::unexpected(written.error());
    if (!closed)
        return std::unexpected(fail_gif(error).error());
    return std::move(out.bytes);
}

}  // namespace morv::image
