// Resolving the image links of a document to open files, for the view's image worker and for
// exports. Only a file the document may reach is ever opened: one below the document's folder
// (a relative link may climb with leading ".." as far as the root), below the custom asset
// folder, or in the tab's staging folder. Every open goes through a folder handle that the file
// system keeps it inside; a symbolic link with an absolute target is followed only when that
// target lies below the same root, at most 40 times for one image; nothing blocks on a FIFO.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/fs/fs.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// An open image: a regular file of at most MAX_IMAGE_FILE_BYTES, read-only, and the format its
// link's extension names (an IMAGE_EXTENSIONS entry).
struct ResolvedImage {
    fs::File file;
    std::string_view format;
};

// The file a link names for the view. `document` is the tab's document file (none when
// untitled), `staging` its staging folder, `custom_folder` the window's custom asset folder.
//   - the link is decoded with decode_image_link, whose failures pass unchanged; a path without
//     an image extension fails with "Unsupported image format" (InvalidInput);
//   - an absolute path must lie below the document's folder or else the custom folder, each
//     taken canonical or as spelled ("Image path is outside the document or asset folder");
//   - a relative path of a document is opened from its canonical folder after its leading "."
//     and ".." (split_leading_parents); a link that climbs higher once decoded than as written
//     fails with "Encoded traversal in an image path";
//   - a relative path of an untitled document must be "assets/{name}" ("Image path is outside
//     staging") and opens that staged file; without a staging folder: "Save the document to
//     resolve relative images" (InvalidInput).
// Refusals are PermissionDenied; the file system's failures keep their own text.
AssetResult<ResolvedImage> resolve_local_image(std::string_view link, const std::optional<std::filesystem::path>& document,
                                               const std::optional<std::filesystem::path>& staging,
                                               const std::optional<std::filesystem::path>& custom_folder);

// A relative path's leading "." and ".." applied to `base`: the new base and the rest of the
// path from its first plain name on, as written. A ".." above "/" fails with "Image path walks
// above the filesystem root"; a path of only "." and "..", an empty one or an absolute one with
// "Not a relative image file path" (both PermissionDenied).
struct LeadingParents {
    std::filesystem::path base;
    std::string rest;
};
AssetResult<LeadingParents> split_leading_parents(const std::filesystem::path& base, std::string_view path);

// Opens the relative `path` for reading through `folder`, whose canonical path is
// `canonical_root`; `spelled_root` is the same folder as the document path spells it, when
// known. Links that stay inside are followed by the confined open itself; where it would leave
// the folder, the path is walked to its first link, and a link with an absolute target below
// either root is rewritten to the target's part below it ("Image link is outside the document
// or asset folder" otherwise, "Too many image symlinks" after 40 rewrites).
AssetResult<fs::File> open_image_in_folder(const fs::File& folder, const std::filesystem::path& canonical_root,
                                           const std::optional<std::filesystem::path>& spelled_root,
                                           std::string_view path);

}  // namespace morv
