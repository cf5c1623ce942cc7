// Image XObjects: DeviceRGB at 8 bits per component, Flate or DCT (libjpeg-turbo), with a
// DeviceGray soft mask.
#include <cstdio>

#include <jpeglib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdlib>

#include "platform/pdf/detail/document.hpp"
#include "platform/pdf/detail/syntax.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

namespace {

// `manager` must stay the first member: libjpeg keeps a pointer to it, and jpeg_failed casts that
// pointer back to the whole struct to reach `jump`.
struct JpegErrors {
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// libjpeg requires that error_exit does not return, so control goes back to the setjmp in
// encode_jpeg.
[[noreturn]] void jpeg_failed(j_common_ptr info) { std::longjmp(reinterpret_cast<JpegErrors*>(info->err)->jump, 1); }

// Replaces the default handler, which prints messages to stderr.
void jpeg_quiet(j_common_ptr) {}

// Baseline JPEG of packed RGB rows. Nothing with a destructor lives in this frame: the library
// reports failures by a long jump.
bool encode_jpeg(const std::uint8_t* rgb, std::uint32_t width, std::uint32_t height, int quality,
                 unsigned char** out, unsigned long* size) {
    jpeg_compress_struct info;
    JpegErrors errors;
    info.err = jpeg_std_error(&errors.manager);
    errors.manager.error_exit = jpeg_failed;
    errors.manager.output_message = jpeg_quiet;
    // setjmp returns zero when first called and 1 when jpeg_failed jumps back. It has to come
    // before the first library call that can fail.
    if (setjmp(errors.jump)) {
        jpeg_destroy_compress(&info);
        return false;
    }
    jpeg_create_compress(&info);
    // With a null *out the library allocates the buffer itself with malloc, which is why
    // encode_image releases it with std::free.
    jpeg_mem_dest(&info, out, size);
    info.image_width = width;
    info.image_height = height;
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    // The defaults depend on the input colour space, so that is set first. The quality comes
    // after, as it replaces the default quantization tables; TRUE keeps their entries within
    // baseline's 8 bits.
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    while (info.next_scanline < height) {
        // The library advances next_scanline with each row written. Widening it first makes the
        // offset a size_t product, which a large image could overflow in 32 bits.
        JSAMPROW row = const_cast<JSAMPROW>(rgb + std::size_t(info.next_scanline) * width * 3);
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

}  // namespace

Result<EncodedImage> encode_image(const RgbImage& image, ImageEncoding encoding, int jpeg_quality) {
    // Computed in 64 bits: 65536 by 65536 would wrap to 0 in 32 bits and match an empty buffer. A
    // 2 by 2 image needs 12 bytes of rgb, and 4 of alpha if it has any.
    std::uint64_t pixels = std::uint64_t(image.width) * image.height;
    if (image.width == 0 || image.height == 0)
        return fail("an image needs pixels");
    if (image.rgb.size() != pixels * 3 || (!image.alpha.empty() && image.alpha.size() != pixels))
        return fail("the image's pixels do not match its size");
    EncodedImage out;
    out.width_ = image.width;
    out.height_ = image.height;
    out.jpeg_ = encoding == ImageEncoding::Jpeg;
    if (out.jpeg_) {
        if (image.width > JPEG_MAX_DIMENSION || image.height > JPEG_MAX_DIMENSION)
            return fail("the image is too large for JPEG");
        unsigned char* bytes = nullptr;
        unsigned long size = 0;
        bool done = encode_jpeg(image.rgb.data(), image.width, image.height, std::clamp(jpeg_quality, 1, 100),
                                &bytes, &size);
        if (done && bytes != nullptr)
            out.data_.assign(reinterpret_cast<const char*>(bytes), size);
        std::free(bytes);
        if (!done)
            return fail("the JPEG encoder failed");
    } else {
        out.data_ = detail::deflate(
            std::string_view(reinterpret_cast<const char*>(image.rgb.data()), image.rgb.size()));
    }
    // The mask is deflated whatever the encoding, so transparency stays exact beside a JPEG.
    if (!image.alpha.empty())
        out.mask_ = detail::deflate(
            std::string_view(reinterpret_cast<const char*>(image.alpha.data()), image.alpha.size()));
    return out;
}

// Encoding comes first, so a failure leaves the document unchanged.
Result<ImageId> Document::add_image(const RgbImage& image, ImageEncoding encoding, int jpeg_quality) {
    auto encoded = encode_image(image, encoding, jpeg_quality);
    if (!encoded)
        return std::unexpected(encoded.error());
    return add_image(std::move(*encoded));
}

// The id is the image's position in impl.images, so entries must not be removed or reordered once
// handed out. Adding the same image twice stores it twice.
ImageId Document::add_image(EncodedImage image) {
    auto& impl = *impl_;
    impl.images.push_back(detail::ImageObject{image.width_, image.height_, std::move(image.data_), image.jpeg_,
                                              std::move(image.mask_)});
    return ImageId{std::uint32_t(impl.images.size() - 1)};
}

}  // namespace morv::pdf
