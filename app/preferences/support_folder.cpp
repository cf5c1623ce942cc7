/*
 * Finds the folder of preferences.conf from the environment and writes text files. The other paths
 * derive from preferences_path() by exchanging the file name, so all of them share one folder. A
 * failed save is reported on stderr and by the result false.
 */
#include "app/preferences/support_folder.hpp"
#include "app/preferences/preferences.hpp"

#include "platform/fs/fs.hpp"

#include <cstdlib>
#include <string>
#include <system_error>

#include <fmt/format.h>

namespace morv {
namespace {

// An unset variable and an empty one look the same to the caller. The view points into the
// environment and is not to be kept across a change to it.
std::string_view environment(const char* name) {
    const char* value = std::getenv(name);
    return value ? std::string_view(value) : std::string_view();
}

}  // namespace

std::optional<std::filesystem::path> preferences_path() {
    std::string_view home = environment("HOME");
    // HOME is required even if XDG_DATA_HOME alone would give the path.
    if (home.empty())
        return std::nullopt;
    // A relative XDG_DATA_HOME is to be ignored, like an unset one.
    std::string_view data = environment("XDG_DATA_HOME");
    std::filesystem::path base = !data.empty() && data.front() == '/'
                                     ? std::filesystem::path(data)
                                     : std::filesystem::path(home) / ".local" / "share";
    return base / "morv" / "preferences.conf";
}

std::optional<std::filesystem::path> support_file_path(std::string_view name) {
    std::optional<std::filesystem::path> path = preferences_path();
    if (path)
        path->replace_filename(name);
    return path;
}

bool save_support_file(const std::filesystem::path& file, std::string_view text, std::string_view area) {
    std::filesystem::path folder = file.parent_path();
    // A bare file name has an empty parent, which stands for the current folder.
    if (folder.empty())
        folder = ".";
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // A folder that already exists leaves ec clear. If creating it failed, nothing is written and
    // that error is the one reported.
    Result<void> saved = ec ? fail(ec.message()) : fs::write_file_atomic(file, text);
    if (saved)
        return true;
    fmt::print(stderr, "morv: {}: could not save {}: {}\n", area, file.native(), saved.error().text);
    return false;
}

}  // namespace morv
