// The scene names of the eleven preview options: each parser maps a whole argument, compared
// byte for byte, to the scene's number (its place in the option's list) or to the option's
// error text.
#pragma once

#include <cstdint>
#include <string_view>

#include "app/shell/command_line.hpp"
#include "base/error.hpp"

namespace morv::diagnostics {

// The one starter theme the m22 and m23 scenes name, and its display name for the error when
// the starter list lacks it.
inline constexpr std::string_view PREVIEW_STARTER_ID = "starter:winter-pine";
inline constexpr std::string_view PREVIEW_STARTER_NAME = "Winter Pine";

Result<std::uint8_t> parse_m10_scene(std::string_view name);
Result<std::uint8_t> parse_m11_scene(std::string_view name);
Result<std::uint8_t> parse_m12_scene(std::string_view name);
Result<std::uint8_t> parse_m13a_scene(std::string_view name);
Result<std::uint8_t> parse_m14_scene(std::string_view name);
Result<std::uint8_t> parse_m15_scene(std::string_view name);
Result<std::uint8_t> parse_m17_scene(std::string_view name);
Result<std::uint8_t> parse_m19_scene(std::string_view name);
Result<std::uint8_t> parse_m20_scene(std::string_view name);
Result<std::uint8_t> parse_m22_scene(std::string_view name);
Result<std::uint8_t> parse_m23_scene(std::string_view name);

// The stage's parser.
Result<std::uint8_t> parse_preview_scene(PreviewStage stage, std::string_view name);

// m15's scene that exports a PDF instead of opening a window.
inline constexpr std::uint8_t M15_PDF_SCENE = 5;

}  // namespace morv::diagnostics
