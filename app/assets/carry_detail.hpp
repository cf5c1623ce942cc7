// Inside the saves that carry images: the record of what one save created, removed again when
// the save fails, and the steps both saves share.
#pragma once

#include "app/assets/asset_error.hpp"
#include "core/engine/engine.hpp"
#include "platform/fs/fs.hpp"

#include <filesystem>
#include <optional>
#include <string_view>
#include <string>
#include <vector>

namespace morv::assets_detail {

// The asset a Save As carries for a link: the decoded path without one leading "./", when it is
// "assets/" followed by one or more plain names; none for any other link ("../", absolute, a
// URL), which is neither copied nor rewritten.
std::optional<std::string> asset_reference_key(std::string_view link);

// The link of a relative asset path: each component as UTF-8 (bad bytes replaced) and
// percent-encoded, joined with "/".
std::string relative_asset_link(std::string_view relative);

// Files and folders one save created below a folder, by their paths relative to it. Rolling
// back removes the files in the order of creation, then the folders, the most recent first,
// each through the handle of the folder that holds it; failures are ignored, and a folder that
// is no longer empty stays.
class CreatedEntries {
public:
    explicit CreatedEntries(const fs::File& root) : root_(root) {}
    void add_file(std::string relative) { files_.push_back(std::move(relative)); }
    void add_folder(std::string relative) { folders_.push_back(std::move(relative)); }
    void roll_back() const;

private:
    const fs::File& root_;
    std::vector<std::string> files_;
    std::vector<std::string> folders_;
};

// The folders of `folder` and its ancestors that do not exist yet, deepest first: what creating
// it with its parents would make.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder);
// Removes such folders again while they are empty, deepest first.
void remove_empty_folders(const std::vector<std::filesystem::path>& folders);

// Copies the source into the new file under the size cap, flushes it and closes it.
AssetResult<void> fill_new_file(const fs::File& source, fs::File target);

// The document written to `path` atomically: the live one when no pair changes anything, else a
// copy with the pairs applied. The live document is not touched.
AssetResult<void> save_with_pairs(const EditorEngine& engine, const std::filesystem::path& path,
                                  const std::vector<ImagePathPair>& pairs);

// After that save: the pairs applied to the live engine, which is marked saved at its new
// revision; the rewrite's outcome.
DispatchOutcome apply_saved_pairs(EditorEngine& engine, const std::vector<ImagePathPair>& pairs);

}  // namespace morv::assets_detail
