// What the encoders share: the check of their input.
#pragma once

#include "platform/image/image.hpp"

#include <string_view>

namespace morv::image::detail {

inline constexpr std::uint32_t MAX_ENCODE_SIDE = 65'535;

// Fails unless both sides lie in 1 to `max_side` and the buffer holds exactly the pixels.
Result<void> check_encodable(const PixelView& image, std::string_view format, std::uint32_t max_side);

// The Up-filtered RGBA PNG compressed in strips on several threads, for images tall enough to
// gain from it (checked input, no ancillary chunks).
bool fits_png_strips(const PixelView& image);
Result<std::vector<std::uint8_t>> encode_png_up_strips(const PixelView& image);

}  // namespace morv::image::detail
