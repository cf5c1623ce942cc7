// Test support: HEIC files whose primary image carries a rotation or mirroring (irot/imir),
// which Debian's heif-enc does not write.
#pragma once

#include "platform/image/image.hpp"

#include <filesystem>

namespace morv::heif::testing {

// `stored` encoded with x265 at quality 90, 4:4:4, marked so that a reader turns it upright
// with `orientation`.
Result<void> write_heic(const image::Bitmap& stored, image::Orientation orientation, const std::filesystem::path& path);

}  // namespace morv::heif::testing
