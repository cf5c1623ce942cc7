/*
 * Brings an image into a document's asset folder as a new file and returns the link text for it.
 * Both ways in check the image first, open the destination next and create the file last, so a
 * refused image creates nothing. A file is copied from its open handle by copy_into_new_asset,
 * while clipboard pixels are encoded, written and flushed here, with the new file removed if any
 * of that fails.
 */
#include "app/assets/import.hpp"
#include "app/assets/destination.hpp"
#include "app/assets/links.hpp"
#include "app/assets/names.hpp"
#include "app/images.hpp"
#include "platform/image/image.hpp"

#include <string_view>

namespace morv {
namespace {

// These two texts are compared with the text of the error from open_image_file, so they have to
// match it to the letter. A text that differs goes through from_error and may get another kind.
constexpr std::string_view NOT_REGULAR = "Image is not a regular file";
constexpr std::string_view TOO_LARGE = "Image exceeds the file size limit";

AssetError from_open_error(Error error) {
    if (error.text == NOT_REGULAR || error.text == TOO_LARGE)
        return AssetError{AssetErrorKind::InvalidData, std::move(error.text)};
    return from_error(std::move(error));
}

}  // namespace

AssetResult<std::string> import_image_file(const std::filesystem::path& source,
                                           const std::optional<std::filesystem::path>& document,
                                           const std::optional<std::filesystem::path>& staging,
                                           const std::optional<std::filesystem::path>& custom_folder) {
    // The list's own spelling: lower case whatever the name's case.
    const auto extension = image_extension(source);
    if (!extension)
        return asset_failure(AssetErrorKind::InvalidInput, "Unsupported image format");
    // Opened before the destination, so a bad source fails without touching the document's
    // folders. The copy then reads this same handle instead of opening the name again.
    auto file = open_image_file(source);
    if (!file)
        return std::unexpected(from_open_error(std::move(file.error())));
    auto destination = open_asset_destination(document, staging, custom_folder);
    if (!destination)
        return std::unexpected(destination.error());
    return copy_into_new_asset(*destination, asset_file_stem(source), *extension, *file);
}

AssetResult<std::string> import_clipboard_image(const clipboard::RgbaImage& image,
                                                const std::optional<std::filesystem::path>& document,
                                                const std::optional<std::filesystem::path>& staging,
                                                const std::optional<std::filesystem::path>& custom_folder) {
    if (!check_decode_limit(image.width, image.height))
        return asset_failure(AssetErrorKind::InvalidData, "Image dimensions exceed the decode limit");
    // The cast comes first so that the whole product is 64 bits wide: 32768 × 32768 × 4 is 2^32,
    // which would wrap to 0 in 32 bits. PixelView below relies on the buffer having this size.
    if (image.pixels.size() != std::uint64_t{image.width} * image.height * 4)
        return asset_failure(AssetErrorKind::InvalidInput, "Invalid clipboard image buffer");
    auto destination = open_asset_destination(document, staging, custom_folder);
    if (!destination)
        return std::unexpected(destination.error());
    auto asset = create_unique_asset(*destination, "clipboard", "png");
    if (!asset)
        return std::unexpected(asset.error());

    // Holds the first failure of encoding, writing or flushing. The chain stops there, and all
    // three share the one cleanup below.
    AssetResult<void> done;
    auto encoded = image::encode_png(image::PixelView(image.width, image.height, image.pixels));
    if (!encoded)
        done = asset_failure(AssetErrorKind::Other, encoded.error().text);
    else if (auto written = fs::write_all(asset->file, std::string_view(reinterpret_cast<const char*>(encoded->data()),
                                                                        encoded->size()));
             !written)
        done = std::unexpected(from_error(std::move(written.error())));
    else if (auto flushed = fs::flush_file(asset->file); !flushed)
        done = std::unexpected(from_error(std::move(flushed.error())));
    asset->file = fs::File();  // closed before it is kept or removed
    // The removal's own result is dropped so that the caller gets the error that caused it.
    if (!done) {
        (void)fs::remove_file_beneath(destination->folder, asset->name);
        return std::unexpected(done.error());
    }
    return join_asset_link(destination->prefix, asset->name);
}

}  // namespace morv
