// Local image decoding: the one list of image extensions, the limits that guard every decoder,
// opening an image file, and decoding it into an upright RGBA `DecodedImage` that fits the
// caller's pixel budget and longest side.
//
// One routine serves the image decode worker and the remote fetch (the view's budget) and the
// exports (a smaller one). Errors carry the texts callers show; the codecs' and the file
// system's own failures pass through with theirs.
#pragma once

#include "base/error.hpp"
#include "platform/fs/fs.hpp"
#include "view/images.hpp"
#include "view/images/image_state.hpp"  // ImageSize

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>

namespace morv {

inline constexpr std::uint64_t MAX_IMAGE_FILE_BYTES = 67'108'864;
inline constexpr std::uint64_t MAX_DECODE_PIXELS = 33'554'432;
inline constexpr std::uint32_t MAX_DECODE_SIDE = 16'384;
inline constexpr std::size_t DECODER_MEMORY_LIMIT = 268'435'456;
inline constexpr std::uint32_t DISPLAY_MAX_SIDE = 2'048;
inline constexpr std::uint64_t EXPORT_PIXEL_BUDGET = 2'000'000;

// Every image extension the program recognises, in this order; nothing else is decoded,
// imported or resolved as an image.
inline constexpr std::array<std::string_view, 8> IMAGE_EXTENSIONS = {"png", "jpg",  "jpeg", "webp",
                                                                     "gif", "jxl",  "heic", "heif"};

// The list entry matching the extension of the path's last component (ASCII case ignored), as
// the list spells it; nothing for a name without one (".png" has none, "a.tar.PNG" gives
// "png"). A trailing separator is ignored.
std::optional<std::string_view> image_extension(const std::filesystem::path& path);

// An open regular file of at most MAX_IMAGE_FILE_BYTES: "Image is not a regular file" for a
// folder, FIFO or device (opened without blocking), "Image exceeds the file size limit" when
// larger. The descriptor decides, not an earlier look at the path.
Result<fs::File> open_image_file(const std::filesystem::path& path);

// Succeeds when both sides are at least 1, neither exceeds MAX_DECODE_SIDE and the product is
// at most MAX_DECODE_PIXELS; else "Image dimensions exceed the decode limit".
Result<void> check_decode_limit(std::uint32_t width, std::uint32_t height);

// The size an image of width × height is shrunk to so that it has at most `pixel_budget`
// pixels and no side longer than `max_side`; the size itself when it fits; never a side of 0.
ImageSize fit_image_size(std::uint64_t pixel_budget, std::uint32_t max_side, std::uint32_t width,
                         std::uint32_t height);

// The image resampled (triangle filter) to its fit_image_size, or unchanged when that is its size.
DecodedImage fit_decoded_image(DecodedImage image, std::uint64_t pixel_budget, std::uint32_t max_side);

// Called once with the displayed size (after orientation) when the header has been read and
// checked, before the pixels are decoded.
using ImageDimensionsCallback = std::function<void(std::uint32_t width, std::uint32_t height)>;

// Decodes the open file in the format its extension names (a lower-case IMAGE_EXTENSIONS entry;
// the extension alone chooses the decoder) into an upright image fitted to the budget and side;
// "heic" and "heif" go through the converter of app/heic_conversion.hpp. The file is closed when
// the call returns. "Unsupported image format" for an extension no decoder serves.
Result<DecodedImage> decode_image_file(fs::File file, std::string_view extension, std::uint64_t pixel_budget,
                                       std::uint32_t max_side, const ImageDimensionsCallback& on_dimensions);

// The PNG decode with no dimension report, for pictures converted to PNG first.
Result<DecodedImage> decode_png_file(fs::File file, std::uint64_t pixel_budget, std::uint32_t max_side);

}  // namespace morv
