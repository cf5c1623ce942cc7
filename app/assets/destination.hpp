// Where imported images are copied: the assets folder beside a saved document, the custom asset
// folder, or the staging folder of an untitled one, and the copying itself. Every file is
// created exclusively under a free name through the destination's folder handle, never over an
// existing file, copied under MAX_IMAGE_FILE_BYTES, flushed, and removed again when a step
// fails.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/fs/fs.hpp"

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace morv {

// The bytes one copy step reads and writes.
inline constexpr std::size_t ASSET_COPY_CHUNK = 8'192;
// The last counter tried for a taken name.
inline constexpr std::uint64_t MAX_ASSET_NAME_COUNTER = 4'294'967'295;

// What an import writes into: the open folder, and the link prefix of files in it as seen from
// the document's folder (possibly empty).
struct AssetDestination {
    std::string prefix;
    fs::File folder;
};

// The destination of an import; each argument is optional.
// - A document without a custom folder: "assets" in the document's folder (created, 0777 less
//   the umask, when missing; one that exists is used as it is), prefix "assets".
// - A document with a custom folder: the custom folder, created with its parents when missing;
//   both folders are resolved to canonical paths and the prefix is custom_asset_prefix of them.
// - No document, a staging folder: its staged assets folder, created when missing, prefix
//   "assets" (the custom folder is not used for untitled documents).
// - Neither: "Staging directory unavailable" (InvalidInput).
AssetResult<AssetDestination> open_asset_destination(const std::optional<std::filesystem::path>& document,
                                                     const std::optional<std::filesystem::path>& staging,
                                                     const std::optional<std::filesystem::path>& custom_folder);

// A new asset file, open for writing, and its name.
struct NewAsset {
    std::string name;
    fs::File file;
};

// Creates "{stem}.{extension}" in the destination, or the first free "{stem}-{n}.{extension}"
// for n = 2, 3 ... MAX_ASSET_NAME_COUNTER: each created exclusively, so an existing file (or
// link) is never opened. Past the last counter: "No available image filename" (AlreadyExists);
// any other failure to create ends the search with that failure. Files are 0666 less the umask.
AssetResult<NewAsset> create_unique_asset(const AssetDestination& destination, std::string_view stem,
                                          std::string_view extension);

// Copies an open source into an open target in ASSET_COPY_CHUNK steps, reading at most
// MAX_IMAGE_FILE_BYTES + 1 bytes; more than MAX_IMAGE_FILE_BYTES fails with "Image exceeds the
// file size limit" (InvalidInput).
AssetResult<void> copy_image_limited(const fs::File& source, const fs::File& target);

// Copies the source into a new asset named from the stem and extension (create_unique_asset),
// flushes it to the disk and returns its link, join_asset_link of the prefix and the name. On
// any failure the new file is removed again and the error returned.
AssetResult<std::string> copy_into_new_asset(const AssetDestination& destination, std::string_view stem,
                                             std::string_view extension, const fs::File& source);

}  // namespace morv
