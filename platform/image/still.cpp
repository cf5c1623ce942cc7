/*
 * Wraps the reader in a ByteSource that lives for this one call and passes it, with the limits and
 * the header check, to the decoder for the codec.
 */
#include "platform/image/detail/codecs.hpp"

namespace morv::image {

Result<Bitmap> decode_still(Codec codec, const Reader& reader, const CodecLimits& limits,
                            const HeaderCheck& check) {
    detail::ByteSource source(reader);
    switch (codec) {
    case Codec::Png: return detail::decode_png(source, limits, check);
    case Codec::Jpeg: return detail::decode_jpeg(source, limits, check);
    case Codec::Gif: return detail::decode_gif(source, limits, check);
    case Codec::WebP: return detail::decode_webp(source, limits, check);
    }
    // Reached by a value outside the four cases.
    return fail("Unsupported image format");
}

}  // namespace morv::image
