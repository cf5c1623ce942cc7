// Importing images into a document: a dropped or chosen image file, or a picture pasted from
// the clipboard, is copied into the document's asset destination (the assets folder beside it,
// the custom asset folder, or the staging folder of an untitled document) and the link to insert
// is returned. The document then refers only to its own copy; the file the user gave is never
// linked and never changed. An import leaves exactly one new file, or nothing.
//
// The arguments after the image are those of open_asset_destination: the tab's document file
// (none when untitled), its staging folder, and the window's custom asset folder.
#pragma once

#include "app/assets/asset_error.hpp"
#include "platform/clipboard/clipboard.hpp"

#include <filesystem>
#include <optional>
#include <string>

namespace morv {

// Copies the image file at `source` under a new name from asset_file_stem and the lower-case
// canonical extension. A name without an image extension fails with "Unsupported image format"
// (InvalidInput) before the file system is touched; the source must be a regular file ("Image
// is not a regular file") of at most MAX_IMAGE_FILE_BYTES ("Image exceeds the file size limit"),
// both InvalidData. The format comes from the name alone: a text file named "x.png" is copied,
// and fails later, when the view decodes it.
AssetResult<std::string> import_image_file(const std::filesystem::path& source,
                                           const std::optional<std::filesystem::path>& document,
                                           const std::optional<std::filesystem::path>& staging,
                                           const std::optional<std::filesystem::path>& custom_folder);

// Writes a pasted picture as "clipboard.png" (then "clipboard-2.png" ...), 8-bit RGBA. Sides of 0,
// over MAX_DECODE_SIDE or more than MAX_DECODE_PIXELS pixels fail with "Image dimensions exceed
// the decode limit" (InvalidData), a buffer that is not exactly width × height × 4 bytes with
// "Invalid clipboard image buffer" (InvalidInput), both before anything is created; a failed
// encoding (Other, the encoder's text) or write removes the new file again.
AssetResult<std::string> import_clipboard_image(const clipboard::RgbaImage& image,
                                                const std::optional<std::filesystem::path>& document,
                                                const std::optional<std::filesystem::path>& staging,
                                                const std::optional<std::filesystem::path>& custom_folder);

}  // namespace morv
