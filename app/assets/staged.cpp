// The staging folders of untitled documents and the files in them.
#include "app/assets/staged.hpp"
#include "app/assets/path_parts.hpp"
#include "app/assets/staged_paths.hpp"
#include "app/images.hpp"
#include "app/session/session.hpp"

#include <sys/stat.h>

#include <cerrno>
#include <charconv>
#include <system_error>
#include <string>

namespace morv {
namespace {

constexpr std::string_view NOT_REGULAR = "Staged images must be regular files, not links";

// Whether the name can stand for a direct child of a folder. A slash would step into another
// folder, and a NUL would cut the name short once it is passed on as a C string.
bool is_plain_name(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

AssetResult<fs::File> open_child(const fs::File& folder, std::string_view name, bool create) {
    auto opened = create ? fs::open_or_create_folder_beneath(folder, name)
                         : fs::open_beneath(folder, std::string(name), fs::OpenMode::Folder);
    if (!opened)
        return std::unexpected(from_file_error(std::move(opened.error())));
    return std::move(*opened);
}

}  // namespace

namespace assets_detail {

// Reads the path from its end: the id, then the fixed folder name, and whatever is left is the
// session folder. "s/staged-images/7/" gives session "s" and id "7"; with nothing in front the
// session is ".".
std::optional<StagingPath> parse_staging_path(const std::filesystem::path& staging_folder) {
    const auto parts = path_components(staging_folder.native());
    if (parts.size() < 2)
        return std::nullopt;
    const std::string& id = parts.back();
    std::uint64_t value = 0;
    const char* end = id.data() + id.size();
    // The whole component must be digits that fit 64 bits: from_chars takes no sign or space for
    // an unsigned value, reports overflow in `ec`, and leaves `stop` before `end` for "7a". The
    // number itself is then dropped; the id keeps its spelling, so "007" still names the folder
    // "007".
    auto [stop, ec] = std::from_chars(id.data(), end, value);
    if (id.empty() || ec != std::errc() || stop != end)
        return std::nullopt;
    if (parts[parts.size() - 2] != SESSION_STAGED_IMAGES_NAME)
        return std::nullopt;
    std::vector<std::string> session(parts.begin(), parts.end() - 2);
    StagingPath out;
    out.session = session.empty() ? std::filesystem::path(".") : std::filesystem::path(join_components(session));
    out.id = id;
    return out;
}

AssetResult<fs::File> open_staged_images_root(const StagingPath& staging, bool create) {
    if (create) {
        std::error_code ec;
        std::filesystem::create_directories(staging.session, ec);
        if (ec)
            return std::unexpected(from_error_code(ec));
    }
    auto session = fs::open_folder(staging.session);
    if (!session)
        return std::unexpected(from_file_error(std::move(session.error())));
    // Opened relative to the session handle rather than by a second path lookup, so it belongs to
    // the very folder just opened.
    return open_child(*session, SESSION_STAGED_IMAGES_NAME, create);
}

}  // namespace assets_detail

// The id is written in decimal, the form parse_staging_path accepts back.
std::filesystem::path staged_images_dir(const std::filesystem::path& session_folder, std::uint64_t id) {
    return session_folder / SESSION_STAGED_IMAGES_NAME / std::to_string(id);
}

// Goes down one level at a time, each folder opened through the handle of the one before. With
// `create` false the first level that cannot be opened ends the walk, and its error is returned.
AssetResult<fs::File> open_staged_assets_dir(const std::filesystem::path& staging_folder, bool create) {
    const auto staging = assets_detail::parse_staging_path(staging_folder);
    if (!staging)
        return asset_failure(AssetErrorKind::InvalidInput, "Invalid staged image directory");
    auto root = assets_detail::open_staged_images_root(*staging, create);
    if (!root)
        return root;
    auto tab = open_child(*root, staging->id, create);
    if (!tab)
        return tab;
    return open_child(*tab, "assets", create);
}

AssetResult<fs::File> open_staged_file(const fs::File& staged_assets, std::string_view name) {
    if (!is_plain_name(name))
        return asset_failure(AssetErrorKind::InvalidInput, "Invalid image path");
    auto file = fs::open_beneath(staged_assets, std::string(name), fs::OpenMode::ReadRegular, fs::Links::Refuse);
    if (!file) {
        // These two kinds get the one message about links and irregular files; others, such as a
        // missing file, keep their own error.
        const fs::FileErrorKind kind = file.error().kind;
        if (kind == fs::FileErrorKind::SymbolicLink || kind == fs::FileErrorKind::InvalidInput)
            return asset_failure(AssetErrorKind::PermissionDenied, NOT_REGULAR);
        return std::unexpected(from_file_error(std::move(file.error())));
    }
    // The size is asked of the open descriptor, so it describes the file being returned even if
    // the name has since been given to another.
    struct stat st {};
    if (::fstat(file->fd(), &st) != 0)
        return asset_failure(AssetErrorKind::Other, std::system_category().message(errno));
    // A file of exactly the limit passes. The cast matches the signed st_size to an unsigned
    // comparison.
    if (static_cast<std::uint64_t>(st.st_size) > MAX_IMAGE_FILE_BYTES)
        return asset_failure(AssetErrorKind::InvalidData, "Image exceeds the file size limit");
    return std::move(*file);
}

}  // namespace morv
