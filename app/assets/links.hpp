// Asset links: the relative link text a document stores for an image in its assets folder, the
// percent-encoding of link components, and decoding a link read from a document back into the
// path it stands for, refusing network paths and URLs.
#pragma once

#include "app/assets/asset_error.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// The prefix, "/", the name; the name alone when the prefix is empty. "/" on every platform.
std::string join_asset_link(std::string_view prefix, std::string_view name);

// One path component with the bytes 0x00 to 0x1F, 0x7F, "#", "%", "?", "\" and every byte from
// 0x80 up written as "%" and two upper-case hex digits; everything else, a space too, as it is.
// "Café" gives "Caf%C3%A9".
std::string encode_link_component(std::string_view component);

// The path a link stands for: every "%" with two hex digits after it becomes that byte (any
// other "%" stays), and the result must be UTF-8 ("invalid UTF-8 at byte {}", Other), not empty
// and free of control characters ("Invalid image path", InvalidInput), not start with two
// slashes or backslashes ("Network image paths are not fetched", PermissionDenied) and have no
// ":" before its first "/" or "\" ("Image URLs are not fetched", PermissionDenied).
AssetResult<std::string> decode_image_link(std::string_view link);

// The file name of "assets/{name}": the path must be exactly those two components, the first
// the name "assets" and the second a plain name; none otherwise ("./assets/x.png",
// "assets/sub/x.png" and "x.png" give none).
std::optional<std::string> staged_asset_name(std::string_view path);

// The link prefix of a custom asset folder seen from a document's folder, both canonical and
// absolute: one ".." per component of the document folder below their common part, then the
// custom folder's remaining components percent-encoded, joined with "/"; empty for the same
// folder. A remaining component that is not UTF-8 fails with "Asset folder is not valid UTF-8"
// (InvalidInput).
AssetResult<std::string> custom_asset_prefix(const std::filesystem::path& document_folder,
                                             const std::filesystem::path& custom_folder);

}  // namespace morv
