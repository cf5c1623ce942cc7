/*
 * Supplies the steps the image-carrying saves share, and the plain save they fall back on. A
 * carrying save records its new files in a CreatedEntries, fills them, then writes the document
 * through save_with_pairs. Only after that write succeeds does apply_saved_pairs change the live
 * engine; on failure roll_back, and remove_empty_folders where the destination had to be made,
 * undo the work on disk.
 */
#include "app/assets/carry.hpp"
#include "app/assets/carry_detail.hpp"
#include "app/assets/destination.hpp"
#include "app/assets/path_parts.hpp"
#include "core/markdown/write.hpp"

#include <algorithm>

namespace morv {

namespace assets_detail {

namespace {

// Removes `relative` below the root through the handle of the folder that holds it.
void remove_below(const fs::File& root, const std::string& relative, bool folder) {
    auto remove = [&](const fs::File& holder, std::string_view name) {
        (void)(folder ? fs::remove_empty_folder_beneath(holder, name) : fs::remove_file_beneath(holder, name));
    };
    // For "assets/sub/a.png" the holder is "assets/sub" and the name "a.png"; a path without a
    // slash lies in the root itself.
    const std::size_t slash = relative.rfind('/');
    if (slash == std::string::npos) {
        remove(root, relative);
        return;
    }
    auto holder = fs::open_beneath(root, relative.substr(0, slash), fs::OpenMode::Folder, fs::Links::Refuse);
    if (holder)
        remove(*holder, std::string_view(relative).substr(slash + 1));
}

}  // namespace

// Files go first because a folder is removed only when empty; reverse order takes "assets/sub"
// before "assets".
void CreatedEntries::roll_back() const {
    for (const std::string& file : files_)
        remove_below(root_, file, false);
    for (auto it = folders_.rbegin(); it != folders_.rend(); ++it)
        remove_below(root_, *it, true);
}

// Must run before the folders are created. With only "/docs" present, "/docs/x/assets" gives
// "/docs/x/assets", then "/docs/x". A dangling link counts as existing, since links are not
// followed, and a status error also ends the walk.
std::vector<std::filesystem::path> missing_folders(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> missing;
    std::filesystem::path at = folder;
    while (!at.empty()) {
        std::error_code ec;
        const auto status = std::filesystem::symlink_status(at, ec);
        if (status.type() != std::filesystem::file_type::not_found)
            break;
        missing.push_back(at);
        const std::filesystem::path parent = parent_or_dot(at);
        if (parent == "." || parent == at)
            break;
        at = parent;
    }
    return missing;
}

void remove_empty_folders(const std::vector<std::filesystem::path>& folders) {
    for (const auto& folder : folders) {
        auto parent = fs::open_folder(parent_or_dot(folder));
        if (!parent)
            continue;
        const auto parts = path_components(folder.native());
        if (!parts.empty())
            (void)fs::remove_empty_folder_beneath(*parent, parts.back());
    }
}

AssetResult<void> fill_new_file(const fs::File& source, fs::File target) {
    AssetResult<void> done = copy_image_limited(source, target);
    if (done)
        if (auto flushed = fs::flush_file(target); !flushed)
            done = std::unexpected(from_error(std::move(flushed.error())));
    return done;
}

AssetResult<void> save_with_pairs(const EditorEngine& engine, const std::filesystem::path& path,
                                  const std::vector<ImagePathPair>& pairs) {
    // A pair may map a link to itself; if all do, the document need not be copied.
    const bool changes = std::any_of(pairs.begin(), pairs.end(), [](const auto& p) { return p.first != p.second; });
    Result<std::vector<BlockId>> saved = [&] {
        if (!changes)
            return save_file_atomic(path, engine.document());
        Document copy = engine.document();
        rewrite_image_paths(copy, pairs);
        return save_file_atomic(path, copy);
    }();
    if (!saved)
        return std::unexpected(from_error(std::move(saved.error())));
    return {};
}

DispatchOutcome apply_saved_pairs(EditorEngine& engine, const std::vector<ImagePathPair>& pairs) {
    DispatchOutcome outcome = engine.rewrite_image_paths(pairs);
    // The revision is read after the rewrite, so the rewrite itself does not leave the document
    // looking unsaved.
    engine.mark_saved(engine.document().revision());
    return outcome;
}

}  // namespace assets_detail

AssetResult<void> save_document_plainly(EditorEngine& engine, const std::filesystem::path& path) {
    const std::uint64_t revision = engine.document().revision();
    auto saved = save_file_atomic(path, engine.document());
    if (!saved)
        return std::unexpected(from_error(std::move(saved.error())));
    engine.mark_saved(revision);
    return {};
}

}  // namespace morv
