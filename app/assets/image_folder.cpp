// Opening an image below a folder, with absolute links inside the folder rewritten.
#include "app/assets/path_parts.hpp"
#include "app/assets/resolve.hpp"
#include "app/assets/resolve_detail.hpp"
#include "app/images.hpp"

#include <vector>

namespace morv {
namespace {

constexpr std::string_view OUTSIDE = "Image path is outside the document or asset folder";
constexpr std::string_view LINK_OUTSIDE = "Image link is outside the document or asset folder";
constexpr std::string_view NOT_REGULAR = "Image is not a regular file";
constexpr std::string_view NOT_RELATIVE = "Not a relative image file path";
// Rewrites of absolute links for one image; the next one fails.
constexpr int MAX_IMAGE_LINK_REWRITES = 40;

// The file system's failure as the resolver reports it.
AssetError image_file_error(fs::FileError error) {
    // A path that leaves the folder is reported as a refusal, not as a missing file. Callers see
    // the same error whether the path climbs out by ".." or runs through a link.
    if (error.kind == fs::FileErrorKind::LeavesFolder)
        return AssetError{AssetErrorKind::PermissionDenied, std::string(OUTSIDE)};
    // The kind alone covers other bad input too, so the exact text picks this case out. If the
    // file layer's wording changes, the error falls through to from_file_error.
    if (error.kind == fs::FileErrorKind::InvalidInput && error.text == "not a regular file")
        return AssetError{AssetErrorKind::InvalidInput, std::string(NOT_REGULAR)};
    return from_file_error(std::move(error));
}

// Such an ending asks for a folder, so a link reached this way cannot stand for an image:
// "pic.png/" and "sub/." count, "sub/pic.png" does not.
bool names_a_folder(std::string_view path) { return path.ends_with('/') || path.ends_with("/.") || path == "."; }

// Backslashes count too, so that a target written as a Windows network path is recognised.
bool is_separator(char c) { return c == '/' || c == '\\'; }

// One component of the walked path and where its text ends.
struct Step {
    std::string name;
    // Offset just past the name in the walked path, so that path.substr(end) is the unwalked rest
    // with its leading slash.
    std::size_t end = 0;
};

// Empty components are dropped but offsets still refer to the original text: "a//b/" gives "a"
// ending at 1 and "b" ending at 4.
std::vector<Step> steps_of(std::string_view path) {
    std::vector<Step> steps;
    std::size_t at = 0;
    while (at < path.size()) {
        std::size_t slash = path.find('/', at);
        if (slash == std::string_view::npos)
            slash = path.size();
        if (slash > at)
            steps.push_back({std::string(path.substr(at, slash - at)), slash});
        at = slash + 1;
    }
    return steps;
}

// Drops one leading slash of `b`, also when `a` is empty, so a remainder such as "/pic.png" joined
// to the folder itself becomes the relative "pic.png".
std::string join(std::string_view a, std::string_view b) {
    if (a.empty())
        return std::string(b.starts_with('/') ? b.substr(1) : b);
    if (b.empty())
        return std::string(a);
    std::string out(a);
    if (!out.ends_with('/'))
        out += '/';
    out += b.starts_with('/') ? b.substr(1) : b;
    return out;
}

// Walks `path` to its first symbolic link and gives the path rewritten through it; none when
// the walk meets no link.
AssetResult<std::optional<std::string>> rewrite_first_link(const fs::File& folder,
                                                           const std::optional<std::filesystem::path>& known_root,
                                                           const std::optional<std::filesystem::path>& spelled_root,
                                                           std::string_view path) {
    if (path.starts_with('/'))
        return asset_failure(AssetErrorKind::PermissionDenied, NOT_RELATIVE);
    const std::vector<Step> steps = steps_of(path);
    std::string so_far;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const Step& step = steps[i];
        const std::string before = so_far;
        so_far = join(so_far, step.name);
        // These cannot be links, but they stay in so_far, because later components are looked up
        // through them.
        if (step.name == "." || step.name == "..")
            continue;
        // The earlier components were already found not to be links, so only the last one of
        // so_far is in question here.
        auto link = fs::read_link_beneath(folder, so_far);
        if (!link)
            return std::unexpected(image_file_error(std::move(link.error())));
        if (!*link)
            continue;
        const std::string& target = **link;
        const std::string_view after = path.substr(step.end);  // "" or "/..."
        // Only the last component must be a file. A link in the middle may well point to a folder,
        // even one written with a trailing slash.
        if (i + 1 == steps.size() && (names_a_folder(path) || names_a_folder(target)))
            return asset_failure(AssetErrorKind::InvalidInput, NOT_REGULAR);
        // Must come before the absolute case below, since "//host/a.png" also starts with a slash.
        if (target.size() >= 2 && is_separator(target[0]) && is_separator(target[1]))
            return asset_failure(AssetErrorKind::PermissionDenied, "Network image paths are not fetched");
        std::string start;
        if (target.starts_with('/')) {
            std::filesystem::path canonical_root;
            if (known_root) {
                canonical_root = *known_root;
            } else {
                // Without a known root the path is asked of the open folder, and only once an
                // absolute target makes it necessary.
                auto path = fs::canonical_path(folder);
                if (!path)
                    return std::unexpected(from_file_error(std::move(path.error())));
                canonical_root = std::move(*path);
            }
            auto below = assets_detail::strip_root(target, canonical_root.native());
            // A target may spell the folder as the user did, through links of its own, and so not
            // match the canonical path. The second try compares it with that spelling.
            if (!below && spelled_root)
                below = assets_detail::strip_root(target, assets_detail::absolute_spelling(*spelled_root));
            if (!below)
                return asset_failure(AssetErrorKind::PermissionDenied, LINK_OUTSIDE);
            start = *below;
        } else {
            // A relative target counts from the folder holding the link: "assets/a.png" pointing
            // to "../b.png" gives "assets/../b.png".
            start = join(before, target);
        }
        std::string rewritten = join(start, after);
        // Happens when the link leads to the folder itself. "." keeps the path relative and
        // non-empty for the next open.
        if (rewritten.empty() || rewritten == "/")
            rewritten = ".";
        return std::optional<std::string>(std::move(rewritten));
    }
    return std::optional<std::string>();
}

}  // namespace

AssetResult<fs::File> open_image_in_folder(const fs::File& folder, const std::filesystem::path& canonical_root,
                                           const std::optional<std::filesystem::path>& spelled_root,
                                           std::string_view path) {
    return assets_detail::open_image_below(folder, canonical_root, spelled_root, path);
}

namespace assets_detail {

// Tries the confined open first and walks the path only when that reports leaving the folder, as
// it can for an absolute link whose target is inside. The walk only produces text: each rewritten
// path goes through open_regular_beneath again, which decides anew.
AssetResult<fs::File> open_image_below(const fs::File& folder, const std::optional<std::filesystem::path>& canonical_root,
                                       const std::optional<std::filesystem::path>& spelled_root,
                                       std::string_view path) {
    std::string current = path.empty() ? std::string(".") : std::string(path);
    for (int rewrites = 0;;) {
        // The open itself refuses anything but a regular file and reports its size.
        auto file = fs::open_regular_beneath(folder, current);
        if (file) {
            if (file->size > MAX_IMAGE_FILE_BYTES)
                return asset_failure(AssetErrorKind::InvalidData, "Image exceeds the file size limit");
            return std::move(file->file);
        }
        if (file.error().kind != fs::FileErrorKind::LeavesFolder)
            return std::unexpected(image_file_error(std::move(file.error())));
        auto rewritten = rewrite_first_link(folder, canonical_root, spelled_root, current);
        if (!rewritten)
            return std::unexpected(rewritten.error());
        // No link explains the refusal, so the first error stands, for example when ".." climbs
        // out.
        if (!*rewritten)
            return std::unexpected(image_file_error(std::move(file.error())));
        // Forty rewrites are followed and the forty-first fails, which ends a cycle of absolute
        // links.
        if (++rewrites > MAX_IMAGE_LINK_REWRITES)
            return asset_failure(AssetErrorKind::PermissionDenied, "Too many image symlinks");
        current = std::move(**rewritten);
    }
}

}  // namespace assets_detail
}  // namespace morv
