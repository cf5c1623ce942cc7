/*
 * Encodes a bitmap as a HEIC file with an orientation mark, using raw libheif objects. A lambda
 * does the steps and returns at the first failure, and the code after it frees whatever had been
 * created by then.
 */
#include "platform/heif/testing/encode.hpp"

#include <libheif/heif.h>

#include <cstring>

namespace morv::heif::testing {

namespace {

Result<void> check(const heif_error& e) {
    if (e.code == heif_error_Ok)
        return {};
    return fail(e.message ? e.message : "HEIF encoding failed");
}

}  // namespace

Result<void> write_heic(const image::Bitmap& stored, image::Orientation orientation,
                        const std::filesystem::path& path) {
    heif_context* context = heif_context_alloc();
    heif_encoder* encoder = nullptr;
    heif_image* picture = nullptr;
    heif_encoding_options* options = heif_encoding_options_alloc();
    auto run = [&]() -> Result<void> {
        if (auto ok = check(heif_context_get_encoder_for_format(context, heif_compression_HEVC, &encoder)); !ok)
            return ok;
        heif_encoder_set_lossy_quality(encoder, 90);
        heif_encoder_set_parameter_string(encoder, "chroma", "444");
        const int w = static_cast<int>(stored.width), h = static_cast<int>(stored.height);
        if (auto ok = check(heif_image_create(w, h, heif_colorspace_RGB, heif_chroma_interleaved_RGB, &picture)); !ok)
            return ok;
        if (auto ok = check(heif_image_add_plane(picture, heif_channel_interleaved, w, h, 8)); !ok)
            return ok;
        int stride = 0;
        std::uint8_t* plane = heif_image_get_plane(picture, heif_channel_interleaved, &stride);
        // The source has four bytes a pixel and the plane three, so alpha is dropped; pixel x = 2
        // goes from offset 8 to offset 6 of its row. Rows are placed by stride because libheif may
        // pad them.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                std::memcpy(plane + std::size_t(stride) * y + x * 3, &stored.pixels[(std::size_t(y) * w + x) * 4], 3);
        // The cast carries the number over unchanged, so the two enumerations must agree in their
        // values.
        options->image_orientation = static_cast<heif_orientation>(orientation);
        if (auto ok = check(heif_context_encode_image(context, picture, encoder, options, nullptr)); !ok)
            return ok;
        return check(heif_context_write_to_file(context, path.c_str()));
    };
    auto result = run();
    heif_encoding_options_free(options);
    // Both pointers stay null if the run failed before creating them, hence the tests.
    if (picture)
        heif_image_release(picture);
    if (encoder)
        heif_encoder_release(encoder);
    heif_context_free(context);
    return result;
}

}  // namespace morv::heif::testing
