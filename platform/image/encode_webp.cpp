// Lossless WebP through libwebp's advanced API, which can keep the colour under transparent
// pixels ("exact") where the simple one would tidy it away.
#include "platform/image/detail/encode.hpp"

#include <new>

#include <webp/encode.h>

namespace morv::image {

namespace {

// Serves both calls that leave their reason in the picture's error_code, the import and the
// encode.
const char* picture_error(WebPEncodingError code) {
    switch (code) {
    case VP8_ENC_ERROR_OUT_OF_MEMORY:
    case VP8_ENC_ERROR_BITSTREAM_OUT_OF_MEMORY:
        return "Out of memory for the WebP";
    case VP8_ENC_ERROR_BAD_DIMENSION:
        return "WebP cannot hold an image of that size";
    case VP8_ENC_ERROR_FILE_TOO_BIG:
        return "WebP file would be too big";
    default:
        return "WebP encoding failed";
    }
}

// Holds the two libwebp objects so that each early return releases them. The writer is initialised
// in the constructor and can be cleared at any point; the picture is freed only once
// WebPPictureInit has succeeded.
struct WebPEncodeState {
    WebPPicture picture{};
    WebPMemoryWriter writer{};
    bool picture_ready = false;

    WebPEncodeState() { WebPMemoryWriterInit(&writer); }
    ~WebPEncodeState() {
        if (picture_ready)
            WebPPictureFree(&picture);
        WebPMemoryWriterClear(&writer);
    }
};

}  // namespace

Result<std::vector<std::uint8_t>> encode_webp_lossless(PixelView image) {
    // With sides capped at 16,383, the casts to int below fit and the stride is at most 65,532
    // bytes.
    if (auto ok = detail::check_encodable(image, "WebP", WEBP_MAX_DIMENSION); !ok)
        return std::unexpected(ok.error());
    WebPConfig config;
    if (!WebPConfigInit(&config))
        return fail("Could not start the WebP encoder");
    config.lossless = 1;
    config.exact = 1;
    if (!WebPValidateConfig(&config))
        return fail("Could not start the WebP encoder");
    WebPEncodeState s;
    if (!WebPPictureInit(&s.picture))
        return fail("Could not start the WebP encoder");
    s.picture_ready = true;
    // Must be set before the import: otherwise the import converts the pixels to subsampled YUV,
    // and the samples could no longer be kept exactly.
    s.picture.use_argb = 1;
    s.picture.width = static_cast<int>(image.width);
    s.picture.height = static_cast<int>(image.height);
    if (!WebPPictureImportRGBA(&s.picture, image.pixels.data(), static_cast<int>(image.width * 4)))
        return fail(picture_error(s.picture.error_code));
    // WebPMemoryWrite finds its WebPMemoryWriter through custom_ptr, so the two fields have to be
    // set together.
    s.picture.writer = WebPMemoryWrite;
    s.picture.custom_ptr = &s.writer;
    if (!WebPEncode(&config, &s.picture))
        return fail(picture_error(s.picture.error_code));
    try {
        // The writer's memory belongs to libwebp and goes away with s, hence the copy.
        return std::vector<std::uint8_t>(s.writer.mem, s.writer.mem + s.writer.size);
    } catch (const std::bad_alloc&) {
        return fail("Out of memory for the WebP");
    }
}

}  // namespace morv::image
