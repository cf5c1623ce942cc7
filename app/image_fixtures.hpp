// The self-tests' fixture images: one small picture per format the program decodes by itself
// (PNG, JPEG, WebP, GIF and JPEG XL), 256 × 104 pixels with a background, a shape in an accent
// colour and a dot-matrix label, and the check that a decoded fixture shows its format's
// background at the probe pixel. All but JPEG XL are drawn and encoded here; the JPEG XL one is
// a stored codestream.
#pragma once

#include "app/images.hpp"

#include <filesystem>
#include <vector>

namespace morv {

inline constexpr std::uint32_t FIXTURE_WIDTH = 256;
inline constexpr std::uint32_t FIXTURE_HEIGHT = 104;
inline constexpr std::uint32_t FIXTURE_PROBE_X = 16;
inline constexpr std::uint32_t FIXTURE_PROBE_Y = 16;

// Creates `folder` and its missing parents and writes "fixture.png", "fixture.jpg",
// "fixture.webp", "fixture.gif" and "fixture.jxl" into it, returning their paths in that order;
// the first failure of creating or writing ends the call.
Result<std::vector<std::filesystem::path>> write_image_fixtures(const std::filesystem::path& folder);
// The same function under the name the self-tests use.
inline constexpr auto& write_fixture_images = write_image_fixtures;

// True when the path's extension names a fixture format and `image` is 256 × 104 with its
// probe pixel within 4 of that format's background in each colour channel and alpha above 250.
bool fixture_pixel_matches(const std::filesystem::path& path, const DecodedImage& image);

// The drawn fixture of a format other than "jxl", as RGBA (fully opaque).
std::vector<std::uint8_t> draw_image_fixture(std::string_view extension);

}  // namespace morv
