// Inside the asset code, and for its tests: the name search from a chosen first counter, so that
// running out of names can be shown without creating four billion files.
#pragma once

#include "app/assets/destination.hpp"

namespace morv::assets_detail {

// create_unique_asset, trying "{stem}.{extension}" and then the counters from `first_counter`.
AssetResult<NewAsset> create_unique_asset_from(const AssetDestination& destination, std::string_view stem,
                                               std::string_view extension, std::uint64_t first_counter);

// The first counter that create_unique_asset and the variant names of a Save As try: 2, or the
// value of a NameCounterStart while one lives, so that running out of names can be shown.
std::uint64_t first_name_counter();
class NameCounterStart {
public:
    explicit NameCounterStart(std::uint64_t first);
    ~NameCounterStart();
    NameCounterStart(const NameCounterStart&) = delete;
    NameCounterStart& operator=(const NameCounterStart&) = delete;

private:
    std::uint64_t previous_;
};

}  // namespace morv::assets_detail
