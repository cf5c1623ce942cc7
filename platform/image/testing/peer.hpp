// The peer that benchmarks run beside ours: the stb single-file libraries (decoders, encoders
// and their triangle-filter resizer), wrapped so that no caller sees their headers.
#pragma once

#include "platform/image/image.hpp"

#include <optional>
#include <string>

namespace morv::image::testing {

// Decodes a PNG or JPEG held in memory to RGBA (no orientation, no limits).
std::optional<Bitmap> peer_decode(std::span<const std::uint8_t> bytes);
// Resizes RGBA with the peer's triangle filter, every channel alike (straight alpha, no
// colour-space conversion), as ours does.
std::vector<std::uint8_t> peer_resample(const Bitmap& image, std::uint32_t new_width, std::uint32_t new_height);
// Encodes RGBA as PNG, or as JPEG at the given quality.
std::string peer_encode_png(const Bitmap& image);
std::string peer_encode_jpeg(const Bitmap& image, int quality);

}  // namespace morv::image::testing
