// Inside the resolver: opening below a folder whose canonical path is found only when a link
// needs it, so that the common link costs no path lookup of the folder.
#pragma once

#include "app/assets/resolve.hpp"

namespace morv::assets_detail {

// open_image_in_folder; without `canonical_root` the folder's path is read from its handle the
// first time an absolute link has to be compared with it.
AssetResult<fs::File> open_image_below(const fs::File& folder, const std::optional<std::filesystem::path>& canonical_root,
                                       const std::optional<std::filesystem::path>& spelled_root,
                                       std::string_view path);

}  // namespace morv::assets_detail
