// Resolving local and export image links.
#include "app/assets/resolve.hpp"
#include "app/assets/resolve_detail.hpp"
#include "app/assets/links.hpp"
#include "app/assets/path_parts.hpp"
#include "app/assets/staged.hpp"
#include "app/images.hpp"

#include <system_error>
#include <utility>

#include <sys/stat.h>

namespace morv {
namespace {

namespace stdfs = std::filesystem;

constexpr std::string_view NOT_RELATIVE = "Not a relative image file path";

AssetResult<fs::File> open_root(const stdfs::path& folder) {
    auto opened = fs::open_folder(folder);
    if (!opened)
        return std::unexpected(from_file_error(std::move(opened.error())));
    return std::move(*opened);
}

// A folder opened, and its canonical path: the path of that very descriptor, so that the folder
// checked is the folder used.
struct CanonicalFolder {
    fs::File handle;
    stdfs::path path;
};

AssetResult<CanonicalFolder> open_canonical(const stdfs::path& folder) {
    auto handle = open_root(folder);
    if (!handle)
        return std::unexpected(handle.error());
    if (auto path = fs::canonical_path(*handle))
        return CanonicalFolder{std::move(*handle), std::move(*path)};
    std::error_code ec;
    stdfs::path canonical = stdfs::canonical(folder, ec);
    if (ec)
        return std::unexpected(from_error_code(ec));
    return CanonicalFolder{std::move(*handle), std::move(canonical)};
}

bool begins_with(const stdfs::path& path, const stdfs::path& start) {
    return assets_detail::strip_root(path.native(), start.native()).has_value();
}

AssetResult<fs::File> open_absolute(std::string_view decoded, const std::optional<stdfs::path>& document,
                                    const std::optional<stdfs::path>& custom_folder) {
    std::optional<stdfs::path> candidates[2];
    if (document)
        candidates[0] = assets_detail::parent_or_dot(*document);
    candidates[1] = custom_folder;
    for (const auto& candidate : candidates) {
        if (!candidate)
            continue;
        auto canonical = open_canonical(*candidate);
        if (!canonical)
            return std::unexpected(canonical.error());
        auto rest = assets_detail::strip_root(decoded, canonical->path.native());
        if (!rest)
            rest = assets_detail::strip_root(decoded, assets_detail::absolute_spelling(*candidate));
        if (!rest)
            continue;
        return open_image_in_folder(canonical->handle, canonical->path, *candidate, *rest);
    }
    return asset_failure(AssetErrorKind::PermissionDenied, "Image path is outside the document or asset folder");
}

// Whether a relative path starts with "." or "..".
bool climbs(std::string_view path) {
    const std::string_view first = path.substr(0, path.find('/'));
    return first == "." || first == "..";
}

// The leading "." and ".." of a relative path as split_leading_parents applies them: how many
// ".." there are and the rest from the first plain name on; none when no plain name follows.
struct LeadingCount {
    std::size_t parents = 0;
    std::string_view rest;
};

std::optional<LeadingCount> count_leading_parents(std::string_view path) {
    LeadingCount count;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            ++count.parents;
        } else if (!part.empty() && part != ".") {
            count.rest = path.substr(at);
            return count;
        }
        at = slash + 1;
    }
    return std::nullopt;
}

// The folder `parents` levels above `folder`, walked by the kernel: the same folder as the
// canonical path of `folder` with that many components taken off, without reading that path.
// None when the walk fails or ends at the root, where a ".." too many would have stopped
// unnoticed; the caller then takes the canonical path to tell.
std::optional<fs::File> open_ancestor_below_root(const stdfs::path& folder, std::size_t parents) {
    std::string path = folder.native();
    for (std::size_t i = 0; i < parents; ++i)
        path += "/..";
    auto opened = fs::open_folder(path);
    if (!opened)
        return std::nullopt;
    static const std::optional<std::pair<dev_t, ino_t>> root = []() -> std::optional<std::pair<dev_t, ino_t>> {
        struct stat st {};
        if (::stat("/", &st) != 0)
            return std::nullopt;
        return std::pair{st.st_dev, st.st_ino};
    }();
    struct stat st {};
    if (!root || ::fstat(opened->fd(), &st) != 0 || (st.st_dev == root->first && st.st_ino == root->second))
        return std::nullopt;
    return std::move(*opened);
}

AssetResult<fs::File> open_relative(std::string_view link, std::string_view decoded, const stdfs::path& document) {
    const stdfs::path folder = assets_detail::parent_or_dot(document);
    if (!climbs(decoded)) {
        // Then the link as written does not climb either (a literal "." or ".." decodes to
        // itself), and the base is the document's folder itself, whose canonical path is read
        // only if an absolute link inside needs it.
        auto root = open_root(folder);
        if (!root)
            return std::unexpected(root.error());
        return assets_detail::open_image_below(*root, std::nullopt, folder, decoded);
    }
    // A link that climbs no higher decoded than written, and not to the root: its base is
    // opened directly and its canonical path read only if an absolute link inside needs it.
    // Everything else, failures included, takes the canonical path first.
    const auto climbed = count_leading_parents(decoded);
    const auto written_climb = count_leading_parents(link);
    if (climbed && written_climb && climbed->parents <= written_climb->parents) {
        if (climbed->parents == 0) {
            auto root = open_root(folder);
            if (!root)
                return std::unexpected(root.error());
            return assets_detail::open_image_below(*root, std::nullopt, folder, climbed->rest);
        }
        if (auto base = open_ancestor_below_root(folder, climbed->parents))
            return assets_detail::open_image_below(*base, std::nullopt, std::nullopt, climbed->rest);
    }
    auto canonical = open_canonical(folder);
    if (!canonical)
        return std::unexpected(canonical.error());
    auto split = split_leading_parents(canonical->path, decoded);
    if (!split)
        return std::unexpected(split.error());
    // The link as written climbs no higher than this; decoding must not take it further.
    auto written = split_leading_parents(canonical->path, link);
    if (!written)
        return std::unexpected(written.error());
    if (!begins_with(split->base, written->base))
        return asset_failure(AssetErrorKind::PermissionDenied, "Encoded traversal in an image path");
    if (split->base == canonical->path)
        return open_image_in_folder(canonical->handle, split->base, folder, split->rest);
    auto root = open_root(split->base);
    if (!root)
        return std::unexpected(root.error());
    return open_image_in_folder(*root, split->base, std::nullopt, split->rest);
}

AssetResult<fs::File> open_staged(std::string_view decoded, const std::optional<stdfs::path>& staging) {
    if (!staging)
        return asset_failure(AssetErrorKind::InvalidInput, "Save the document to resolve relative images");
    const auto name = staged_asset_name(decoded);
    if (!name)
        return asset_failure(AssetErrorKind::PermissionDenied, "Image path is outside staging");
    auto folder = open_staged_assets_dir(*staging, false);
    if (!folder)
        return std::unexpected(folder.error());
    return open_staged_file(*folder, *name);
}

}  // namespace

AssetResult<LeadingParents> split_leading_parents(const stdfs::path& base, std::string_view path) {
    if (path.starts_with('/'))
        return asset_failure(AssetErrorKind::PermissionDenied, NOT_RELATIVE);
    std::vector<std::string> parts = assets_detail::path_components(base.native());
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        const std::string_view part = path.substr(at, slash - at);
        if (part == "..") {
            // The root and a lone relative name have no parent.
            if (parts.empty() || (parts.size() == 1 && parts[0] == "/"))
                return asset_failure(AssetErrorKind::PermissionDenied, "Image path walks above the filesystem root");
            parts.pop_back();
        } else if (!part.empty() && part != ".") {
            stdfs::path new_base = parts.empty() ? stdfs::path(".") : stdfs::path(assets_detail::join_components(parts));
            return LeadingParents{std::move(new_base), std::string(path.substr(at))};
        }
        at = slash + 1;
    }
    return asset_failure(AssetErrorKind::PermissionDenied, NOT_RELATIVE);
}

AssetResult<ResolvedImage> resolve_local_image(std::string_view link, const std::optional<stdfs::path>& document,
                                               const std::optional<stdfs::path>& staging,
                                               const std::optional<stdfs::path>& custom_folder) {
    auto decoded = decode_image_link(link);
    if (!decoded)
        return std::unexpected(decoded.error());
    const auto format = image_extension(*decoded);
    if (!format)
        return asset_failure(AssetErrorKind::InvalidInput, "Unsupported image format");
    AssetResult<fs::File> file = decoded->starts_with('/') ? open_absolute(*decoded, document, custom_folder)
                                 : document                ? open_relative(link, *decoded, *document)
                                                           : open_staged(*decoded, staging);
    if (!file)
        return std::unexpected(file.error());
    return ResolvedImage{std::move(*file), *format};
}

}  // namespace morv
