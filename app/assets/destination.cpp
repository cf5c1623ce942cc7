/*
 * Chooses the folder new images go into and creates files there under free names.
 * open_asset_destination returns an open folder together with the prefix its links need.
 * create_unique_asset claims a name inside that folder, and copy_into_new_asset goes on to fill
 * the file and return its link. Name searches begin at a shared atomic counter, which a
 * NameCounterStart changes for its lifetime.
 */
#include "app/assets/destination.hpp"
#include "app/assets/destination_detail.hpp"
#include "app/assets/links.hpp"
#include "app/assets/path_parts.hpp"
#include "app/assets/staged.hpp"
#include "app/images.hpp"

#include <fmt/format.h>

#include <atomic>
#include <system_error>

namespace morv {
namespace {

// The folder has to exist, as canonical fails on a missing path.
AssetResult<std::filesystem::path> canonical_folder(const std::filesystem::path& folder) {
    std::error_code ec;
    auto canonical = std::filesystem::canonical(folder, ec);
    if (ec)
        return std::unexpected(from_error_code(ec));
    return canonical;
}

AssetResult<fs::File> open_folder(const std::filesystem::path& path) {
    auto opened = fs::open_folder(path);
    if (!opened)
        return std::unexpected(from_file_error(std::move(opened.error())));
    return std::move(*opened);
}

// The document's own folder must already exist; only "assets" inside it is created.
AssetResult<AssetDestination> beside_document(const std::filesystem::path& document) {
    auto folder = open_folder(assets_detail::parent_or_dot(document));
    if (!folder)
        return std::unexpected(folder.error());
    auto assets = fs::open_or_create_folder_beneath(*folder, "assets");
    if (!assets)
        return std::unexpected(from_file_error(std::move(assets.error())));
    return AssetDestination{"assets", std::move(*assets)};
}

AssetResult<AssetDestination> in_custom_folder(const std::filesystem::path& document,
                                               const std::filesystem::path& custom) {
    // The custom folder is created before it is resolved, because resolving needs an existing
    // path. The prefix is worked out from two canonical paths, so symbolic links in either
    // spelling do not distort it, and the folder opened is the one the prefix describes.
    std::error_code ec;
    std::filesystem::create_directories(custom, ec);
    if (ec)
        return std::unexpected(from_error_code(ec));
    auto custom_canonical = canonical_folder(custom);
    if (!custom_canonical)
        return std::unexpected(custom_canonical.error());
    auto document_canonical = canonical_folder(assets_detail::parent_or_dot(document));
    if (!document_canonical)
        return std::unexpected(document_canonical.error());
    auto prefix = custom_asset_prefix(*document_canonical, *custom_canonical);
    if (!prefix)
        return std::unexpected(prefix.error());
    auto folder = open_folder(*custom_canonical);
    if (!folder)
        return std::unexpected(folder.error());
    return AssetDestination{std::move(*prefix), std::move(*folder)};
}

}  // namespace

namespace assets_detail {

namespace {
// Starting at 2 makes the first file after "a.png" "a-2.png".
std::atomic<std::uint64_t> first_counter_seam{2};
}  // namespace

std::uint64_t first_name_counter() { return first_counter_seam.load(std::memory_order_relaxed); }
// Swaps in a new start and remembers the old one for the destructor. Nested instances must end in
// reverse order, or an older value is put back too early.
NameCounterStart::NameCounterStart(std::uint64_t first) : previous_(first_counter_seam.exchange(first)) {}
NameCounterStart::~NameCounterStart() { first_counter_seam.store(previous_); }

AssetResult<NewAsset> create_unique_asset_from(const AssetDestination& destination, std::string_view stem,
                                               std::string_view extension, std::uint64_t first_counter) {
    std::string name = fmt::format("{}.{}", stem, extension);
    // The plain name is tried first, and each pass prepares the name for the next. With "a.png"
    // and "a-2.png" taken and a start of 2, the third pass creates "a-3.png". Creating the file is
    // what claims the name.
    for (std::uint64_t n = first_counter;; ++n) {
        auto file = fs::open_beneath(destination.folder, name, fs::OpenMode::CreateNew);
        if (file)
            return NewAsset{std::move(name), std::move(*file)};
        if (file.error().kind != fs::FileErrorKind::AlreadyExists)
            return std::unexpected(from_file_error(std::move(file.error())));
        // Tested after the attempt, so the name carrying the highest allowed counter is still
        // tried before giving up.
        if (n > MAX_ASSET_NAME_COUNTER)
            return asset_failure(AssetErrorKind::AlreadyExists, "No available image filename");
        name = fmt::format("{}-{}.{}", stem, n, extension);
    }
}

}  // namespace assets_detail

AssetResult<AssetDestination> open_asset_destination(const std::optional<std::filesystem::path>& document,
                                                     const std::optional<std::filesystem::path>& staging,
                                                     const std::optional<std::filesystem::path>& custom_folder) {
    // A document path takes precedence over staging. For an untitled document the custom folder is
    // not used, and the prefix is "assets".
    if (document)
        return custom_folder ? in_custom_folder(*document, *custom_folder) : beside_document(*document);
    if (staging) {
        auto folder = open_staged_assets_dir(*staging, true);
        if (!folder)
            return std::unexpected(folder.error());
        return AssetDestination{"assets", std::move(*folder)};
    }
    return asset_failure(AssetErrorKind::InvalidInput, "Staging directory unavailable");
}

AssetResult<NewAsset> create_unique_asset(const AssetDestination& destination, std::string_view stem,
                                          std::string_view extension) {
    return assets_detail::create_unique_asset_from(destination, stem, extension, assets_detail::first_name_counter());
}

AssetResult<void> copy_image_limited(const fs::File& source, const fs::File& target) {
    auto copied = fs::copy_capped(source, target, MAX_IMAGE_FILE_BYTES, ASSET_COPY_CHUNK);
    if (!copied)
        return std::unexpected(from_error(std::move(copied.error())));
    // A count above the cap marks a source that is too large; exactly the cap is accepted. The
    // target may then hold partial data, and removing it is the caller's task.
    if (*copied > MAX_IMAGE_FILE_BYTES)
        return asset_failure(AssetErrorKind::InvalidInput, "Image exceeds the file size limit");
    return {};
}

AssetResult<std::string> copy_into_new_asset(const AssetDestination& destination, std::string_view stem,
                                             std::string_view extension, const fs::File& source) {
    auto asset = create_unique_asset(destination, stem, extension);
    if (!asset)
        return std::unexpected(asset.error());
    AssetResult<void> done = copy_image_limited(source, asset->file);
    // Flushing is part of success: if it fails, the file is removed just as after a failed copy,
    // so no link to it is returned.
    if (done) {
        if (auto flushed = fs::flush_file(asset->file); !flushed)
            done = std::unexpected(from_error(std::move(flushed.error())));
    }
    asset->file = fs::File();  // closed before it is kept or removed
    if (!done) {
        (void)fs::remove_file_beneath(destination.folder, asset->name);
        return std::unexpected(done.error());
    }
    return join_asset_link(destination.prefix, asset->name);
}

}  // namespace morv
