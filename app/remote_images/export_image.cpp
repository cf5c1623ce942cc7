/*
 * Finds the open file for an export's image link. Local links go straight to resolve_local_image;
 * remote ones are validated, looked up in the cache, and have their errors translated into asset
 * errors.
 */
#include "app/remote_images/export_image.hpp"
#include "app/remote_images/address_policy.hpp"
#include "app/remote_images/cache.hpp"
#include "view/images/image_state.hpp"

namespace morv {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view NOT_CACHED = "Remote image not in the local cache";

}  // namespace

AssetResult<ResolvedImage> resolve_export_image(std::string_view link, const std::optional<stdfs::path>& document,
                                                const std::optional<stdfs::path>& staging,
                                                const std::optional<stdfs::path>& custom_folder,
                                                const std::optional<stdfs::path>& remote_cache) {
    if (!images::is_remote_image(link))
        return resolve_local_image(link, document, staging, custom_folder);
    if (!remote_cache)
        return asset_failure(AssetErrorKind::NotFound, NOT_CACHED);
    auto url = validate_image_reference(link);
    if (!url)
        return asset_failure(AssetErrorKind::Other, remote_image_message(url.error()));
    // The key is the validated URL's href(), the text the fetch stores under, not the link as
    // written. The hit is not marked as used, so an export leaves the eviction order alone.
    auto hit = lookup_remote_image_cache(*remote_cache, url->href());
    if (!hit) {
        // A plain miss gets the same text as having no cache; other failures keep their own text.
        if (hit.error().kind() == IoErrorKind::NotFound)
            return asset_failure(AssetErrorKind::NotFound, NOT_CACHED);
        return asset_failure(hit.error().kind() == IoErrorKind::InvalidData ? AssetErrorKind::InvalidData
                                                                            : AssetErrorKind::Other,
                             hit.error().text());
    }
    return ResolvedImage{std::move(hit->file), hit->extension};
}

}  // namespace morv
