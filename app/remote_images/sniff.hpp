// Recognising the image formats a remote image may have from its first bytes. Only PNG, JPEG,
// GIF, WebP and JPEG XL are accepted; TIFF, BMP, HTML pages and everything else are refused
// before any decoder sees them.
#pragma once

#include "app/remote_images/io_error.hpp"
#include "platform/fs/fs.hpp"

#include <cstddef>
#include <optional>
#include <string_view>

namespace morv {

// How many bytes recognition looks at.
inline constexpr std::size_t SNIFF_BYTES = 64;

// The extension ("png", "jpg", "gif", "webp" or "jxl") of the format whose signature starts
// `prefix`, or nothing.
std::optional<std::string_view> recognise_remote_image(std::string_view prefix);

// Reads up to SNIFF_BYTES from the file's position and moves it back to the start. A refusal is
// an invalid-data error carrying `Format`; a failing read or seek carries the system's text.
IoResult<std::string_view> sniff_remote_image(const fs::File& file);

}  // namespace morv
