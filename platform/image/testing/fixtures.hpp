// Test support: images made by the Debian encoders, the reference decoders' pixels read back
// from Netpbm output, and small builders of damaged files.
#pragma once

#include "platform/image/image.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace morv::image::testing {

// The real ImageMagick, whatever else is on PATH.
inline constexpr std::string_view CONVERT = "/usr/bin/convert";

// Runs a shell command and returns what it wrote on standard output, or nothing when it
// failed (its standard error then goes to the test's).
std::optional<std::string> run(const std::string& command);
// The command with every path quoted for the shell.
std::string quoted(const std::filesystem::path& path);

// A picture with gradients, hard edges and an asymmetric mark, so that a wrong turn, mirror or
// channel order shows; with `alpha`, a transparency ramp as well.
Bitmap test_pattern(std::uint32_t width, std::uint32_t height, bool alpha);
// A photograph-like opaque picture: the test pattern with some fixed noise, so that no codec
// gets a trivially compressible input.
Bitmap test_photo(std::uint32_t width, std::uint32_t height);

// Netpbm: P5/P6 (8 or 16 bit) and P7 (GRAYSCALE, GRAYSCALE_ALPHA, RGB, RGB_ALPHA) to RGBA.
std::optional<Bitmap> read_netpbm(std::string_view bytes);
// RGBA as a P7 RGB_ALPHA file, which ImageMagick reads.
std::string write_pam(const Bitmap& image);

// The largest channel difference between two images of the same size, where pixels that are
// fully transparent in both count only by their alpha; nothing when the sizes differ.
std::optional<int> max_difference(const Bitmap& a, const Bitmap& b);

// ---- PNG surgery ----

std::uint32_t crc32(std::string_view bytes);
// One chunk: length, type, data, CRC.
std::string png_chunk(std::string_view type, std::string_view data);
// The chunks of a PNG after its signature, as (type, data) pairs; nothing when malformed.
std::optional<std::vector<std::pair<std::string, std::string>>> png_chunks(std::string_view png);
std::string png_from_chunks(const std::vector<std::pair<std::string, std::string>>& chunks);

// ---- JPEG XL ----

// A lossless JPEG XL image of width × height whose colour channels carry a black extra channel
// (CMYK), which cjxl cannot make.
std::optional<std::string> cmyk_jxl(std::uint32_t width, std::uint32_t height);

// ---- Files ----

std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, std::string_view bytes);

}  // namespace morv::image::testing
