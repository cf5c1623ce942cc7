// Staged images: the images of an untitled document wait in a staging folder of the tab's Hot
// Exit session, "{session}/staged-images/{id}/assets", until the first save copies them beside
// the document. A staging folder is removed with discard_staged_images; while an export holds
// it (retain_staged_images), the removal waits for the export's release.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/fs/fs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morv {

// "{session folder}/staged-images/{id}", the staging folder of the tab with that session id.
std::filesystem::path staged_images_dir(const std::filesystem::path& session_folder, std::uint64_t id);

// The staged assets folder of a staging folder. The path must end in "staged-images/{decimal
// id}" under some folder, else "Invalid staged image directory" (InvalidInput). With `create`
// the session folder (with its parents), "staged-images", {id} and "assets" are created where
// missing (0777 less the umask); without it a missing folder fails (NotFound). Each folder is
// opened through the one above it and cannot lead outside it.
AssetResult<fs::File> open_staged_assets_dir(const std::filesystem::path& staging_folder, bool create);

// The staged file `name` of a staged assets folder, open for reading: a regular file of at most
// MAX_IMAGE_FILE_BYTES, never reached through a link and opened without blocking. A link or
// anything but a regular file fails with "Staged images must be regular files, not links"
// (PermissionDenied), a larger file with "Image exceeds the file size limit" (InvalidData).
AssetResult<fs::File> open_staged_file(const fs::File& staged_assets, std::string_view name);

// One reader of a staging folder. Dropping it, or handing it to release_stage_reader, releases
// it; a hold moved from holds nothing.
class StageHold {
public:
    StageHold(StageHold&& other) noexcept : folder_(std::move(other.folder_)) { other.folder_.reset(); }
    StageHold& operator=(StageHold&& other) noexcept;
    StageHold(const StageHold&) = delete;
    StageHold& operator=(const StageHold&) = delete;
    ~StageHold();

    // The staging folder held; none once released or moved from.
    const std::optional<std::filesystem::path>& folder() const { return folder_; }

private:
    friend StageHold retain_staged_images(const std::filesystem::path& staging_folder);
    friend void release_stage_reader(StageHold hold);
    explicit StageHold(std::filesystem::path folder) : folder_(std::move(folder)) {}
    void release() noexcept;

    std::optional<std::filesystem::path> folder_;
};

// Registers one more reader of the staging folder. Paths are compared component by component,
// so "a/staged-images/7/" and "a/staged-images/7" are one folder.
StageHold retain_staged_images(const std::filesystem::path& staging_folder);

// Unregisters the hold's reader; the last reader of a folder whose removal is pending removes
// it, after the registry's lock has been let go.
void release_stage_reader(StageHold hold);

// Removes the staging folder and everything in it now or, while readers hold it, marks it to be
// removed by the last of them. Removal walks the folder without following a link placed inside
// (a link is removed, what it names is left alone), touches nothing for a path that is not a
// staging folder, and reports nothing: a folder that could not be removed stays for the Hot Exit
// saver's next attempt.
void discard_staged_images(const std::filesystem::path& staging_folder);

}  // namespace morv
