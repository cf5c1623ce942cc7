// The themes folder and theme loading: custom themes are files "{id}.toml" in the
// folder "themes" of the application-support folder, read safely (by name beneath the folder,
// never through a link, never blocking, at most 64 KiB, UTF-8); starter themes load by their ids.
// The shell decides when to load, apply, reload and drop themes; everything here runs on the main
// thread and keeps nothing but the stamp inside the LoadedTheme it hands out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/custom_themes/theme_file.hpp"
#include "base/error.hpp"
#include "platform/fs/fs.hpp"

namespace morv {

inline constexpr std::size_t MAX_THEME_FILE_BYTES = 65536;
inline constexpr std::size_t MAX_LISTED_THEMES = 64;

// The kinds the shell tells apart: a not-found error means the theme is gone (a missing file, or
// one that is no longer a regular file), invalid-data a file too large or not UTF-8,
// invalid-input an id that is not a theme name.
enum class ThemeErrorKind : std::uint8_t { Other, NotFound, InvalidData, InvalidInput };

struct ThemeError {
    std::string text;
    ThemeErrorKind kind = ThemeErrorKind::Other;

    friend bool operator==(const ThemeError&, const ThemeError&) = default;
};

template <class T>
using ThemeResult = std::expected<T, ThemeError>;

// A theme as loaded by id: the file's path and stamp (the modification time, when the system's
// can be expressed in nanoseconds, and the size, both of the descriptor it was read from), or
// neither for a starter theme.
struct LoadedTheme {
    std::string id;
    ThemeFile theme;
    std::optional<std::filesystem::path> path;
    std::optional<fs::EntryStamp> stamp;
};

// The parent of preferences_path joined with "themes"; none without HOME.
std::optional<std::filesystem::path> themes_dir();

// Reads one theme file: `expected_size` is the size the caller saw in the entry's metadata.
// "Theme exceeds 64 KiB" (invalid-data) for more than 65,536 bytes, claimed, found or read;
// "Theme is not a regular file" (not-found) for a link, a folder, a FIFO ...; a path without a
// folder or a file name gives invalid-input; bytes that are not UTF-8 invalid-data with the place
// of the first bad byte. The parent folder is opened, then the file by name beneath it.
ThemeResult<LoadedTheme> read_theme_file(const std::filesystem::path& path, std::string_view id,
                                         std::uint64_t expected_size);

// A starter by its exact id ("starter:" and anything else is not-found), or the file "{id}.toml"
// in `folder`: an id that is not a valid theme name is invalid-input and never touches the disk,
// no folder (no HOME) is not-found.
ThemeResult<LoadedTheme> load_theme(const std::optional<std::filesystem::path>& folder, std::string_view id);

// The themes of the folder for the pickers: the entries "{name}.toml" whose name is a valid theme
// name, in byte order of their names, loaded until 64 have loaded (failures skipped silently),
// then sorted by display name and id. A folder that cannot be read gives the empty list.
std::vector<LoadedTheme> list_custom_themes(const std::filesystem::path& folder);

// The focus-time check of the active theme: a starter is unchanged; so is a file whose
// modification time (to the nanosecond) and size both equal the recorded stamp (one fstatat);
// otherwise it is read again, and on success the theme and the stamp in `active` are replaced
// and the new theme returned. None means unchanged. A file that is gone or no longer a regular
// file is a not-found error.
ThemeResult<std::optional<ThemeFile>> theme_file_changed(LoadedTheme& active);

// Creates the folder (with its parents) and shows it in the file manager through xdg-open,
// started without waiting for it; fails when the folder cannot be made or the launcher not
// started ("xdg-open is not installed" or the system's text).
Result<void> open_themes_folder(const std::filesystem::path& folder);

}  // namespace morv
