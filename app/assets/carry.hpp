// Carrying images along when a save moves a document away from its assets: the first save of
// an untitled document, whose images still lie in its staging folder, and a Save As into another
// folder. Both copy the images beside the new location first, write the document (with the links
// of copies that had to take another name rewritten) through the atomic save, and only then
// rewrite the live document and mark the engine saved. All or nothing: when any step fails,
// every file and folder the save created is removed again, and the document in memory, the disk
// and the staging folder are left as they were. Files that existed before are never overwritten.
#pragma once

#include "app/assets/asset_error.hpp"
#include "core/engine/engine.hpp"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace morv {

// The most symbolic links followed on the new path of a Save As.
inline constexpr int MAX_DOCUMENT_SYMLINKS = 40;

// The first save of an untitled document with a staging folder, to `new_path`. Each staged image
// the document links as "assets/{name}" (with or without percent-encoding) is copied into the
// assets folder beside the new path, or the custom folder, under the first free name; a staged
// image that cannot be read ends the save (it is the only copy). Without staged images it is the
// plain save. On success the staging folder is discarded (deferred while an export holds it) and
// the outcome of the link rewrite (possibly empty) is returned for the view.
AssetResult<DispatchOutcome> commit_staged_images(EditorEngine& engine, const std::filesystem::path& new_path,
                                                  const std::filesystem::path& staging,
                                                  const std::optional<std::filesystem::path>& custom_folder);

struct CarriedAssets {
    // The asset paths that could not be opened and were left out, "/" as the separator.
    std::vector<std::string> skipped;
    // The link rewrite applied to the live document (empty when no copy was renamed).
    DispatchOutcome rewrite;
};

// The save of a document that has a path to another path. The new path's links are followed
// (more than MAX_DOCUMENT_SYMLINKS fail with "Too many document symlinks"); into the same folder,
// or the same folder once canonical, it is the plain save. Otherwise every link
// "[./]assets/{path}" is copied to the same place below the new folder: identical bytes already
// there are reused, other bytes get "{stem}-{n}.{ext}" and the links are rewritten; a source
// that cannot be opened is skipped and reported. "../" and absolute links are left alone. A copy
// that fails ends the save with "Cannot copy image asset {key}: {reason}".
AssetResult<CarriedAssets> copy_assets_on_save(EditorEngine& engine, const std::filesystem::path& old_path,
                                               const std::filesystem::path& new_path);

// The plain save: the document written atomically, the engine marked saved at what was written.
AssetResult<void> save_document_plainly(EditorEngine& engine, const std::filesystem::path& path);

}  // namespace morv
