/*
 * Turns a picture file into upright pixels no larger than the caller asks for. A path goes through
 * image_extension for its format and open_image_file for a bounded regular file; decode_image_file
 * then picks the decoder from the extension. The PNG, JPEG, GIF, WebP and JPEG XL decoders are
 * handed a callback that runs check_header, so an oversized picture is refused and the displayed
 * size reported before the pixels exist. Their bitmaps end in fit_decoded_image, while HEIC and
 * HEIF go to the converter. No state is kept between calls.
 */
#include "app/images.hpp"
#include "app/heic_conversion.hpp"
#include "base/utf8.hpp"
#include "platform/image/image.hpp"

#include <cmath>
#include <utility>

namespace morv {

namespace {

constexpr char LIMIT_TEXT[] = "Image dimensions exceed the decode limit";

// Folds A to Z by arithmetic, independent of the locale; any other byte, UTF-8 sequences included,
// has to match exactly.
bool equal_ignoring_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size())
        return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i]))
            return false;
    }
    return true;
}

// Expects the lower-case spelling. "jxl", "heic" and "heif" yield nothing here, because
// decode_image_file sends them elsewhere before asking.
std::optional<image::Codec> codec_for(std::string_view extension) {
    if (extension == "png")
        return image::Codec::Png;
    if (extension == "jpg" || extension == "jpeg")
        return image::Codec::Jpeg;
    if (extension == "gif")
        return image::Codec::Gif;
    if (extension == "webp")
        return image::Codec::WebP;
    return std::nullopt;
}

// The side limits alone would admit 16,384 × 16,384 = 268,435,456 pixels; the bound of 33,554,432
// on the product comes from check_header.
constexpr image::CodecLimits CODEC_LIMITS{MAX_DECODE_SIDE, MAX_DECODE_SIDE, DECODER_MEMORY_LIMIT};

// Checks the stored size, then reports the displayed one.
Result<void> check_header(const image::Header& header, const ImageDimensionsCallback& on_dimensions) {
    // The limit treats both sides alike, so the stored size can be tested before any swap, and a
    // refused picture never reaches the callback.
    if (auto ok = check_decode_limit(header.width, header.height); !ok)
        return ok;
    const bool swap = image::swaps_sides(header.orientation);
    // decode_png_file passes an empty function, and calling one would throw. With swapped sides, a
    // stored 4000 × 3000 is reported as 3000 × 4000.
    if (on_dimensions)
        on_dimensions(swap ? header.height : header.width, swap ? header.width : header.height);
    return {};
}

DecodedImage to_decoded(image::Bitmap bitmap) {
    return DecodedImage{bitmap.width, bitmap.height, std::move(bitmap.pixels)};
}

// The codec path: PNG, JPEG, GIF and WebP, turned upright after decoding.
Result<DecodedImage> decode_still_file(fs::File file, image::Codec codec, std::uint64_t pixel_budget,
                                       std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions) {
    // Written by the check below while decode_still runs, and read after the decode has succeeded.
    image::Orientation orientation = image::Orientation::Upright;
    auto check = [&](const image::Header& header) {
        orientation = header.orientation;
        return check_header(header, on_dimensions);
    };
    auto stored = image::decode_still(codec, image::file_reader(file), CODEC_LIMITS, check);
    if (!stored)
        return std::unexpected(stored.error());
    // Turning comes before fitting, so the width and height that fit_decoded_image scales are the
    // displayed ones.
    DecodedImage upright = to_decoded(image::apply_orientation(std::move(*stored), orientation));
    return fit_decoded_image(std::move(upright), pixel_budget, max_side);
}

Result<DecodedImage> decode_jxl_file(fs::File file, std::uint64_t pixel_budget, std::uint32_t max_side,
                                     const ImageDimensionsCallback& on_dimensions) {
    // These limits cover file bytes and decoder memory, not sides, so check_header is what bounds
    // the dimensions here. The bitmap is used as upright: no apply_orientation follows.
    const image::JxlLimits limits{MAX_IMAGE_FILE_BYTES, DECODER_MEMORY_LIMIT};
    auto check = [&](const image::Header& header) { return check_header(header, on_dimensions); };
    auto upright = image::decode_jxl(image::file_reader(file), limits, check);
    if (!upright)
        return std::unexpected(upright.error());
    return fit_decoded_image(to_decoded(std::move(*upright)), pixel_budget, max_side);
}

}  // namespace

std::optional<std::string_view> image_extension(const std::filesystem::path& path) {
    std::string_view text = path.native();
    // Stopping at one character keeps "/" itself, which then leaves an empty name and no
    // extension. "/a/b.PNG/" becomes "/a/b.PNG" and gives "png".
    while (text.size() > 1 && text.back() == '/')
        text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view name = slash == std::string_view::npos ? text : text.substr(slash + 1);
    if (name.empty() || name == "." || name == "..")
        return std::nullopt;
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot == 0)
        return std::nullopt;
    const std::string_view extension = name.substr(dot + 1);
    if (!utf8::is_valid(extension))
        return std::nullopt;
    // Returns the list's entry rather than a view into the path, so the result stays valid after
    // the path is gone.
    for (std::string_view entry : IMAGE_EXTENSIONS)
        if (equal_ignoring_ascii_case(extension, entry))
            return entry;
    return std::nullopt;
}

Result<fs::File> open_image_file(const std::filesystem::path& path) {
    auto opened = image::open_for_reading(path);
    if (!opened)
        return std::unexpected(opened.error());
    if (!opened->regular)
        return fail("Image is not a regular file");
    if (opened->size > MAX_IMAGE_FILE_BYTES)
        return fail("Image exceeds the file size limit");
    // The file is a member of the result, not a local variable, so it has to be moved out
    // explicitly.
    return std::move(opened->file);
}

Result<void> check_decode_limit(std::uint32_t width, std::uint32_t height) {
    // 8,192 × 4,096 is exactly 33,554,432 pixels and passes; one more row fails.
    if (width == 0 || height == 0 || width > MAX_DECODE_SIDE || height > MAX_DECODE_SIDE ||
        std::uint64_t{width} * height > MAX_DECODE_PIXELS)
        return fail(LIMIT_TEXT);
    return {};
}

ImageSize fit_image_size(std::uint64_t pixel_budget, std::uint32_t max_side, std::uint32_t width,
                         std::uint32_t height) {
    const std::uint64_t w = width, h = height;
    const std::uint64_t longest = std::max(w, h);
    if (w * h <= pixel_budget && longest <= max_side)
        return {width, height};
    std::uint64_t new_width = 0, new_height = 0;
    // Relies on the size having passed check_decode_limit: the pixels then already fit, so the
    // longest side must be what is too long. 4096 × 1001 with a side of 2048 gives 2048 × 501,
    // from 500.5.
    if (pixel_budget == MAX_DECODE_PIXELS) {
        // The view's budget: only the side binds, in integers, halves rounded up.
        new_width = (w * max_side + longest / 2) / longest;
        new_height = (h * max_side + longest / 2) / longest;
    } else {
        // The tighter of the two ratios wins, and flooring keeps the product within the budget.
        // 4000 × 3000 with a budget of 2,000,000 and a side of 2048 scales by 0.408, not 0.512, to
        // 1632 × 1224 = 1,997,568 pixels.
        const double s = std::min(static_cast<double>(max_side) / static_cast<double>(longest),
                                  std::sqrt(static_cast<double>(pixel_budget) / static_cast<double>(w * h)));
        new_width = static_cast<std::uint64_t>(std::floor(s * static_cast<double>(w)));
        new_height = static_cast<std::uint64_t>(std::floor(s * static_cast<double>(h)));
    }
    // Thin strips can scale to 0: 16,384 × 1 with a side of 2048 computes a height of 0 and is
    // given 1.
    return {static_cast<std::uint32_t>(std::max<std::uint64_t>(new_width, 1)),
            static_cast<std::uint32_t>(std::max<std::uint64_t>(new_height, 1))};
}

DecodedImage fit_decoded_image(DecodedImage image, std::uint64_t pixel_budget, std::uint32_t max_side) {
    const ImageSize size = fit_image_size(pixel_budget, max_side, image.width, image.height);
    if (size == ImageSize{image.width, image.height})
        return image;
    std::vector<std::uint8_t> pixels = image::resample(image.pixels, image.width, image.height, size.width, size.height);
    return DecodedImage{size.width, size.height, std::move(pixels)};
}

Result<DecodedImage> decode_image_file(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                       std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions) {
    // The comparisons are case-sensitive, so the caller passes the spelling image_extension
    // returned, not the one in the file name.
    if (extension == "heic" || extension == "heif")
        return convert_heic_image(std::move(file), extension, pixel_budget, max_side, on_dimensions);
    if (extension == "jxl")
        return decode_jxl_file(std::move(file), pixel_budget, max_side, on_dimensions);
    const auto codec = codec_for(extension);
    if (!codec)
        return fail("Unsupported image format");
    return decode_still_file(std::move(file), *codec, pixel_budget, max_side, on_dimensions);
}

Result<DecodedImage> decode_png_file(fs::File file, std::uint64_t pixel_budget, std::uint32_t max_side) {
    return decode_still_file(std::move(file), image::Codec::Png, pixel_budget, max_side, {});
}

}  // namespace morv
