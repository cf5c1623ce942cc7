// Inside the staged images code: a staging folder's path taken apart, and its "staged-images"
// folder opened.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/fs/fs.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace morv::assets_detail {

struct StagingPath {
    std::filesystem::path session;  // "." when the path names none
    std::string id;                 // the decimal id as written
};

// None unless the path ends in "staged-images/{decimal id}".
std::optional<StagingPath> parse_staging_path(const std::filesystem::path& staging_folder);

// The session folder's "staged-images", created with its parents when `create` is set.
AssetResult<fs::File> open_staged_images_root(const StagingPath& staging, bool create);

}  // namespace morv::assets_detail
