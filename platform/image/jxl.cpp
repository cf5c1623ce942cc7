// JPEG XL through libjxl's incremental decoder. The file is fed through one 8,192-byte buffer:
// while the header is incomplete each read asks for twice as much as the one before, starting
// at 32 bytes, so a small file is never read further than it must be; whatever the decoder
// leaves unconsumed moves to the front of the buffer.
#include "platform/image/detail/codecs.hpp"

#include <array>
#include <cstring>
#include <memory>

#include "platform/image/detail/jxl_library.hpp"

namespace morv::image {

namespace {

constexpr std::size_t BUFFER_BYTES = 8192;
constexpr std::size_t FIRST_READ_BYTES = 32;

void* budget_alloc(void* opaque, std::size_t size) {
    return static_cast<detail::MemoryBudget*>(opaque)->allocate(size);
}

void budget_free(void* opaque, void* address) { static_cast<detail::MemoryBudget*>(opaque)->release(address); }

struct DecoderDeleter {
    decltype(&JxlDecoderDestroy) destroy;
    void operator()(JxlDecoder* decoder) const { destroy(decoder); }
};

// libjxl 0.7 takes most of its working memory outside the memory manager it is given, so what
// a decode will need is judged from the header before any pixel is asked for. Measured on that
// version with the RGBA output buffer below: a still image renders in a stream of groups, under
// 2 bytes a pixel beyond the output in its own colours (and as much again for extra channels)
// and about 3 in XYB; an animation (whose frames may be kept as references) or an XYB image with
// extra channels holds whole frames of floats, up to about 70 bytes a pixel. The figures below,
// in half bytes a pixel with the output's 4 bytes included, leave a margin over the measures.
constexpr std::uint64_t FIXED_WORKING_BYTES = std::uint64_t{8} << 20;

std::uint64_t half_bytes_per_pixel(const JxlBasicInfo& info) {
    const std::uint64_t extra = info.num_extra_channels;
    const bool xyb = !info.uses_original_profile;
    if (info.have_animation || (xyb && extra > 0))
        return 2 * (4 + (3 + extra) * (xyb ? 24 : 12));
    return xyb ? 15 : 2 * (6 + extra);
}

bool fits_memory_limit(const JxlBasicInfo& info, std::size_t limit) {
    const std::uint64_t pixels = std::uint64_t{info.xsize} * info.ysize;
    const std::uint64_t halves = half_bytes_per_pixel(info);
    // Sides are below 2^32 and extra channels few, but a product past 2^60 is refused before it
    // can overflow whatever the header says.
    if (pixels > (std::uint64_t{1} << 60) / halves)
        return false;
    return FIXED_WORKING_BYTES + pixels * halves / 2 <= limit;
}

bool has_black_channel(const detail::JxlLibrary& jxl, JxlDecoder* decoder, const JxlBasicInfo& info) {
    for (std::uint32_t i = 0; i < info.num_extra_channels; ++i) {
        JxlExtraChannelInfo extra{};
        if (jxl.get_extra_channel_info(decoder, i, &extra) == JXL_DEC_SUCCESS &&
            extra.type == JXL_CHANNEL_BLACK)
            return true;
    }
    return false;
}

}  // namespace

Result<Bitmap> decode_jxl(const Reader& reader, const JxlLimits& limits, const HeaderCheck& check) {
    auto library = detail::jxl_library();
    if (!library)
        return std::unexpected(library.error());
    const detail::JxlLibrary& jxl = **library;
    detail::MemoryBudget budget(limits.max_memory);
    const JxlMemoryManager manager{&budget, budget_alloc, budget_free};
    std::unique_ptr<JxlDecoder, DecoderDeleter> owner(jxl.create(&manager), DecoderDeleter{jxl.destroy});
    JxlDecoder* decoder = owner.get();
    if (decoder == nullptr)
        return fail("Out of memory for the JPEG XL decoder");
    if (jxl.subscribe_events(decoder, JXL_DEC_BASIC_INFO | JXL_DEC_COLOR_ENCODING | JXL_DEC_FULL_IMAGE) !=
            JXL_DEC_SUCCESS ||
        jxl.set_keep_orientation(decoder, JXL_FALSE) != JXL_DEC_SUCCESS ||
        jxl.set_unpremultiply_alpha(decoder, JXL_TRUE) != JXL_DEC_SUCCESS)
        return fail("JPEG XL decoder refused its settings");

    std::array<std::uint8_t, BUFFER_BYTES> buffer{};
    std::size_t held = 0;  // undecoded bytes at the front of the buffer
    std::size_t allowance = limits.max_read_bytes;
    std::size_t ask = FIRST_READ_BYTES;
    bool header_done = false;

    // Reads the next bytes after what is held; false with `error` set when nothing came.
    auto read_more = [&]() -> Result<void> {
        const char* incomplete = header_done ? "Incomplete JPEG XL frame" : "Incomplete JPEG XL header";
        std::size_t want = buffer.size() - held;
        if (!header_done)
            want = std::min(want, ask);
        want = std::min(want, allowance);
        if (want == 0)
            return fail(incomplete);
        auto got = reader(std::span<std::uint8_t>(buffer.data() + held, want));
        if (!got)
            return std::unexpected(got.error());
        if (*got == 0)
            return fail(incomplete);
        const std::size_t n = std::min(*got, want);
        held += n;
        allowance -= n;
        if (!header_done)
            ask = std::min(ask * 2, buffer.size());
        return {};
    };

    Bitmap image;
    std::uint32_t shown_width = 0, shown_height = 0, channels = 0;
    JxlBasicInfo info{};

    if (auto ok = read_more(); !ok)
        return std::unexpected(ok.error());
    if (jxl.set_input(decoder, buffer.data(), held) != JXL_DEC_SUCCESS)
        return fail("JPEG XL decoder refused its input");
    for (;;) {
        const JxlDecoderStatus status = jxl.process_input(decoder);
        switch (status) {
        case JXL_DEC_NEED_MORE_INPUT: {
            const std::size_t left = jxl.release_input(decoder);
            std::memmove(buffer.data(), buffer.data() + (held - left), left);
            held = left;
            if (auto ok = read_more(); !ok)
                return std::unexpected(ok.error());
            if (jxl.set_input(decoder, buffer.data(), held) != JXL_DEC_SUCCESS)
                return fail("JPEG XL decoder refused its input");
            break;
        }
        case JXL_DEC_BASIC_INFO: {
            if (jxl.get_basic_info(decoder, &info) != JXL_DEC_SUCCESS)
                return fail("Invalid JPEG XL header");
            const auto raw = static_cast<int>(info.orientation);
            // The format allows only 1 to 8; a decoder that says otherwise fails this decode.
            if (raw < 1 || raw > 8)
                return fail("Unexpected JPEG XL frame dimensions");
            const Header header{info.xsize, info.ysize, static_cast<Orientation>(raw)};
            const bool swap = swaps_sides(header.orientation);
            shown_width = swap ? info.ysize : info.xsize;
            shown_height = swap ? info.xsize : info.ysize;
            header_done = true;
            if (auto ok = check(header); !ok)
                return std::unexpected(ok.error());
            if (!fits_memory_limit(info, limits.max_memory))
                return fail("JPEG XL image exceeds the decoder's memory limit");
            break;
        }
        case JXL_DEC_COLOR_ENCODING: {
            // Only a preference: images stored in their own colour space keep it.
            JxlColorEncoding srgb{};
            jxl.color_encoding_set_to_srgb(&srgb, info.num_color_channels == 1 ? JXL_TRUE : JXL_FALSE);
            jxl.set_preferred_color_profile(decoder, &srgb);
            break;
        }
        case JXL_DEC_NEED_IMAGE_OUT_BUFFER: {
            const std::uint32_t colour = info.num_color_channels;
            channels = colour + (info.alpha_bits > 0 ? 1 : 0);
            if ((colour != 1 && colour != 3) || channels < 1 || channels > 4 || has_black_channel(jxl, decoder, info))
                return fail("Unexpected JPEG XL color channels");
            // Always RGBA straight into the image: libjxl widens grey and adds opaque alpha
            // itself, and only with an output buffer does it render without whole-frame copies.
            const JxlPixelFormat format{4, JXL_TYPE_UINT8, JXL_NATIVE_ENDIAN, 0};
            std::size_t size = 0;
            if (jxl.image_out_buffer_size(decoder, &format, &size) != JXL_DEC_SUCCESS ||
                size != std::size_t{shown_width} * shown_height * 4)
                return fail("Unexpected JPEG XL frame dimensions");
            auto made = detail::make_bitmap(shown_width, shown_height);
            if (!made)
                return fail("Out of memory for the JPEG XL image");
            image = std::move(*made);
            if (jxl.set_image_out_buffer(decoder, &format, image.pixels.data(), image.pixels.size()) !=
                JXL_DEC_SUCCESS)
                return fail("Unexpected JPEG XL color channels");
            break;
        }
        case JXL_DEC_FULL_IMAGE:
            if (channels == 0)
                return fail("Incomplete JPEG XL pixels");
            return image;
        case JXL_DEC_SUCCESS:
            return fail(header_done ? "Incomplete JPEG XL frame" : "Incomplete JPEG XL header");
        case JXL_DEC_ERROR:
            return fail("Invalid JPEG XL data");
        default:
            return fail("Unexpected JPEG XL decoder event");
        }
    }
}

}  // namespace morv::image
