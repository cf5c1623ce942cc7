// GIF through giflib, record by record: only the first frame is decoded, then reading stops
// (the whole-file slurp is never used). The picture is the logical screen, transparent where
// the first frame does not cover it; the frame is clipped to the screen.
#include "platform/image/detail/codecs.hpp"

#include <gif_lib.h>

namespace morv::image::detail {

namespace {

// giflib takes a count shorter than asked as a read error. A length of zero or less is answered
// here, since a negative one would become huge as size_t.
int on_read(GifFileType* gif, GifByteType* out, int length) {
    auto* source = static_cast<ByteSource*>(gif->UserData);
    return length <= 0 ? 0 : static_cast<int>(source->read(out, static_cast<std::size_t>(length)));
}

// Closing also frees the colour maps and the image description that decode_gif points into, so the
// closer has to outlive their use.
struct GifCloser {
    GifFileType* gif = nullptr;
    ~GifCloser() {
        if (gif != nullptr) {
            int ignored = 0;
            DGifCloseFile(gif, &ignored);
        }
    }
};

// The source's own error comes first, because giflib sees only a short read and would report
// something less exact.
std::unexpected<Error> gif_error(const ByteSource& source, int code) {
    if (!source.error().empty())
        return fail(source.error());
    const char* text = GifErrorString(code);
    return fail(text != nullptr ? text : "GIF decoding failed");
}

}  // namespace

Result<Bitmap> decode_gif(ByteSource& source, const CodecLimits& limits, const HeaderCheck& check) {
    int code = 0;
    GifCloser closer;
    // Opening already reads the logical screen descriptor, so the screen size is known before any
    // record is read.
    closer.gif = DGifOpen(&source, on_read, &code);
    GifFileType* gif = closer.gif;
    if (gif == nullptr)
        return gif_error(source, code);
    const std::uint32_t width = static_cast<std::uint32_t>(std::max(gif->SWidth, 0));
    const std::uint32_t height = static_cast<std::uint32_t>(std::max(gif->SHeight, 0));
    if (auto ok = check(Header{width, height, Orientation::Upright}); !ok)
        return std::unexpected(ok.error());

    // Kept across records: the last graphics control block before the image applies to it.
    // NO_TRANSPARENT_COLOR is negative and so equals no pixel index.
    int transparent = NO_TRANSPARENT_COLOR;
    for (;;) {
        GifRecordType record = UNDEFINED_RECORD_TYPE;
        if (DGifGetRecordType(gif, &record) == GIF_ERROR)
            return gif_error(source, gif->Error);
        if (record == TERMINATE_RECORD_TYPE)
            return fail("GIF file has no image");
        if (record == EXTENSION_RECORD_TYPE) {
            int function = 0;
            GifByteType* block = nullptr;
            if (DGifGetExtension(gif, &function, &block) == GIF_ERROR)
                return gif_error(source, gif->Error);
            if (function == GRAPHICS_EXT_FUNC_CODE && block != nullptr) {
                GraphicsControlBlock control{};
                // block[0] is the length of the sub-block and its data starts one byte later.
                if (DGifExtensionToGCB(block[0], block + 1, &control) == GIF_OK)
                    transparent = control.TransparentColor;
            }
            // The remaining sub-blocks must be read up to the terminator, which giflib reports as
            // a null block; otherwise the next record type would be read from the middle of the
            // extension.
            while (block != nullptr)
                if (DGifGetExtensionNext(gif, &block) == GIF_ERROR)
                    return gif_error(source, gif->Error);
            continue;
        }
        if (record == IMAGE_DESC_RECORD_TYPE)
            break;
    }

    if (DGifGetImageDesc(gif) == GIF_ERROR)
        return gif_error(source, gif->Error);
    const GifImageDesc& frame = gif->Image;
    // The header check saw only the screen, and a frame may be larger than that. The line buffer
    // and the row order are sized by the frame, so it needs its own limits.
    if (frame.Width <= 0 || frame.Height <= 0 || static_cast<std::uint32_t>(frame.Width) > limits.max_width ||
        static_cast<std::uint32_t>(frame.Height) > limits.max_height)
        return fail("GIF frame is larger than the decoder accepts");
    // The frame's own table takes precedence over the global one.
    const ColorMapObject* colours = frame.ColorMap != nullptr ? frame.ColorMap : gif->SColorMap;
    if (colours == nullptr || colours->Colors == nullptr)
        return fail("GIF frame has no color table");

    auto bitmap = make_bitmap(width, height);
    if (!bitmap)
        return fail("Out of memory for the GIF image");
    std::vector<GifPixelType> line(static_cast<std::size_t>(frame.Width));
    const auto left = static_cast<std::size_t>(frame.Left);
    const auto top = static_cast<std::size_t>(frame.Top);
    const std::size_t frame_height = static_cast<std::size_t>(frame.Height);
    // Rows of the frame below the screen are never shown: reading stops after the last row
    // that is (in the frame's row order, which interlacing shuffles).
    auto visible = [&](std::size_t row) { return top + row < height; };
    // Interlaced rows arrive in four passes. A frame of 10 rows comes as 0, 8, then 4, then 2, 6,
    // then 1, 3, 5, 7, 9.
    static constexpr std::size_t PASS_START[] = {0, 4, 2, 1};
    static constexpr std::size_t PASS_STEP[] = {8, 8, 4, 2};
    std::vector<std::size_t> order;
    if (frame.Interlace) {
        for (int pass = 0; pass < 4; ++pass)
            for (std::size_t row = PASS_START[pass]; row < frame_height; row += PASS_STEP[pass])
                order.push_back(row);
    } else {
        order.resize(frame_height);
        for (std::size_t row = 0; row < frame_height; ++row)
            order[row] = row;
    }
    // Ends up one past the last position in the file's order whose row is on screen. For those 10
    // interlaced rows at top 0 on a screen 4 high, row 3 comes seventh, so needed is 7. A frame
    // wholly below the screen gives 0, and no line is read.
    std::size_t needed = 0;
    for (std::size_t i = 0; i < order.size(); ++i)
        if (visible(order[i]))
            needed = i + 1;
    for (std::size_t i = 0; i < needed; ++i) {
        if (DGifGetLine(gif, line.data(), frame.Width) == GIF_ERROR)
            return gif_error(source, gif->Error);
        const std::size_t y = top + order[i];
        // The line had to be decoded all the same: the LZW data is one sequence, and later rows
        // cannot be reached without it.
        if (y >= height)
            continue;
        std::uint8_t* out = bitmap->pixels.data() + y * std::size_t{width} * 4;
        // Clips at the right edge: with left 6 and width 8, only x 0 and 1 are drawn.
        for (std::size_t x = 0; x < line.size() && left + x < width; ++x) {
            const int index = line[x];
            // The second test also keeps an index beyond a short colour table from reading past
            // its end.
            if (index == transparent || index >= colours->ColorCount)
                continue;  // stays transparent
            const GifColorType& c = colours->Colors[index];
            std::uint8_t* p = out + (left + x) * 4;
            p[0] = c.Red;
            p[1] = c.Green;
            p[2] = c.Blue;
            p[3] = 255;
        }
    }
    // Without the move, the dereferenced value would be copied, pixels included.
    return std::move(*bitmap);
}

}  // namespace morv::image::detail
