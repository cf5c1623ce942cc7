// Resolving an export's image links: local ones as the view resolves them (resolve_local_image),
// remote ones from the remote image cache only, so that an export never opens a connection.
#pragma once

#include "app/assets/resolve.hpp"

#include <filesystem>
#include <optional>
#include <string_view>

namespace morv {

// The file an export embeds for a link: a remote link (images::is_remote_image) without a cache,
// or not in it, fails with "Remote image not in the local cache" (NotFound); one the address
// policy refuses with the policy's text (Other); any other link as resolve_local_image has it.
AssetResult<ResolvedImage> resolve_export_image(std::string_view link, const std::optional<std::filesystem::path>& document,
                                                const std::optional<std::filesystem::path>& staging,
                                                const std::optional<std::filesystem::path>& custom_folder,
                                                const std::optional<std::filesystem::path>& remote_cache);

}  // namespace morv
