// Inside the clipboard layer: building an answer from the bytes of the chosen targets, the same
// for both back ends.
#pragma once

#include <optional>
#include <string_view>

#include "platform/clipboard/clipboard.hpp"

namespace morv::clipboard::detail {

// Fills `answer` from an image reply: the image, or the error that it could not be read.
void take_image(ReadAnswer& answer, std::string_view target, std::optional<std::string_view> bytes);

}  // namespace morv::clipboard::detail
