// Inside the asset code, and for its tests: the name search from a chosen first counter, so that
// running out of names can be shown without creating four billion files.
#pragma once

#include "app/assets/destination.hpp"

namespace morv::assets_detail {

// create_unique_asset, trying "{stem}.{extension}" and then the counters from `first_counter`.
AssetResult<NewAsset> create_unique_asset_from(const AssetDestination& destination, std::string_view stem,
                                               std::string_view extension, std::uint64_t first_counter);

}  // namespace morv::assets_detail
