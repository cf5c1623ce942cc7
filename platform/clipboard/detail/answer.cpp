/*
 * Turns the reply for a chosen image target into either an image or an error; a missing reply
 * becomes an error of its own, without any decoding.
 */
#include "platform/clipboard/detail/answer.hpp"

#include <fmt/format.h>

namespace morv::clipboard::detail {

void take_image(ReadAnswer& answer, std::string_view target, std::optional<std::string_view> bytes) {
    if (!bytes) {
        answer.error = Error{fmt::format("the clipboard owner did not send the {} it offered", target)};
        return;
    }
    Result<RgbaImage> image = decode_image_flavour(target, *bytes);
    if (image)
        answer.image = std::move(*image);
    else
        answer.error = image.error();
}

}  // namespace morv::clipboard::detail
