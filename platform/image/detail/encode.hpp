// What the encoders share: the check of their input.
#pragma once

#include "platform/image/image.hpp"

#include <string_view>

namespace morv::image::detail {

inline constexpr std::uint32_t MAX_ENCODE_SIDE = 65'535;

// Fails unless both sides lie in 1 to `max_side` and the buffer holds exactly the pixels.
Result<void> check_encodable(const PixelView& image, std::string_view format, std::uint32_t max_side);

}  // namespace morv::image::detail
