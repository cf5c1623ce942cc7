/*
 * Turns a picture from its stored order into the order it is shown in, by walking the output pixel
 * by pixel and looking up the stored pixel for each place. swaps_sides decides the output's shape,
 * and the lookup relies on that shape to stay in range.
 */
#include "platform/image/image.hpp"

#include <cstring>

namespace morv::image {

bool swaps_sides(Orientation orientation) {
    switch (orientation) {
    case Orientation::Transpose:
    case Orientation::TurnRight:
    case Orientation::Transverse:
    case Orientation::TurnLeft:
        return true;
    default:
        return false;
    }
}

// Expects four bytes a pixel with no row padding. An upright picture is handed back without
// visiting its pixels.
Bitmap apply_orientation(Bitmap stored, Orientation orientation) {
    if (orientation == Orientation::Upright)
        return stored;
    const std::size_t w = stored.width;
    const std::size_t h = stored.height;
    Bitmap out;
    out.width = swaps_sides(orientation) ? stored.height : stored.width;
    out.height = swaps_sides(orientation) ? stored.width : stored.height;
    out.pixels.resize(w * h * 4);
    const std::size_t ow = out.width;
    const std::size_t oh = out.height;
    // For every displayed pixel (x, y), the stored pixel it shows.
    auto source = [&](std::size_t x, std::size_t y) -> std::size_t {
        // In the four side-swapping cases x runs below h and y below w, so the subtractions cannot
        // wrap. For a stored 3 × 2 picture, TurnRight fills (0, 0) from (2 - 1 - 0) * 3 + 0 = 3,
        // the stored bottom-left pixel.
        switch (orientation) {
        case Orientation::MirrorLeftRight: return y * w + (w - 1 - x);
        case Orientation::Turn180: return (h - 1 - y) * w + (w - 1 - x);
        case Orientation::MirrorTopBottom: return (h - 1 - y) * w + x;
        case Orientation::Transpose: return x * w + y;
        case Orientation::TurnRight: return (h - 1 - x) * w + y;
        case Orientation::Transverse: return (h - 1 - x) * w + (w - 1 - y);
        case Orientation::TurnLeft: return x * w + (w - 1 - y);
        case Orientation::Upright: break;
        }
        return y * w + x;
    };
    const std::uint8_t* in = stored.pixels.data();
    std::uint8_t* o = out.pixels.data();
    for (std::size_t y = 0; y < oh; ++y)
        for (std::size_t x = 0; x < ow; ++x)
            std::memcpy(o + (y * ow + x) * 4, in + source(x, y) * 4, 4);
    return out;
}

}  // namespace morv::image
