// The themes folder: reading one theme file safely, loading by id, listing, the change check and
// showing the folder.
#include "app/custom_themes/theme_folder.hpp"

#include "app/custom_themes/theme_template.hpp"
#include "app/preferences/preferences.hpp"
#include "app/preferences/support_folder.hpp"
#include "base/utf8.hpp"

#include <algorithm>

#include <fmt/format.h>

namespace morv {
namespace {

// Turns theme ids and paths into parsed themes, with each failure expressed as a ThemeError.
// Loading by id and listing both open the folder once and go through load_beneath, which checks
// the entry's size before read_beneath reads, validates and parses it. Reading by path joins at
// read_beneath with a size its caller already knows. The path and stamp kept in a LoadedTheme are
// what theme_file_changed later compares with the disk.
constexpr std::string_view TOO_LARGE = "Theme exceeds 64 KiB";
constexpr std::string_view NOT_REGULAR = "Theme is not a regular file";
constexpr std::string_view EXTENSION = ".toml";

std::unexpected<ThemeError> theme_error(std::string_view text, ThemeErrorKind kind) {
    return std::unexpected(ThemeError{std::string(text), kind});
}

// The file layer's failure in the kinds of the themes.
ThemeError from_file_error(fs::FileError error) {
    switch (error.kind) {
    case fs::FileErrorKind::NotFound: return {std::move(error.text), ThemeErrorKind::NotFound};
    case fs::FileErrorKind::TooLarge: return {std::string(TOO_LARGE), ThemeErrorKind::InvalidData};
    case fs::FileErrorKind::InvalidInput:
        // This case is recognised by its exact text, so the string must match the file layer's
        // wording; otherwise the error stays InvalidInput instead of NotFound.
        if (error.text == "not a regular file")
            return {std::string(NOT_REGULAR), ThemeErrorKind::NotFound};
        return {std::move(error.text), ThemeErrorKind::InvalidInput};
    case fs::FileErrorKind::InvalidData: return {std::move(error.text), ThemeErrorKind::InvalidData};
    default: return {std::move(error.text), ThemeErrorKind::Other};
    }
}

// Where the bytes stop being UTF-8, for the decoding error.
std::size_t first_invalid_byte(std::string_view bytes) {
    // The step is the decoded size, not one. For the bytes 61 FF 62, the first decodes with size
    // 1, then FF at index 1 gives a replacement of size 1, so 1 is returned.
    for (std::size_t at = 0; at < bytes.size();) {
        const utf8::Decoded d = utf8::decode(bytes, at);
        // An ill-formed sequence decodes one byte at a time; a real U+FFFD takes three.
        if (d.cp == utf8::REPLACEMENT && d.size != 3)
            return at;
        at += d.size;
    }
    return bytes.size();
}

// Reads the file `name` beneath the open folder into a theme with that id.
ThemeResult<LoadedTheme> read_beneath(const fs::File& folder, const std::filesystem::path& path,
                                      std::string_view name, std::string_view id) {
    // The limit is passed again although callers compare a size first, because the file can grow
    // between that query and this read.
    auto read = fs::read_regular_beneath(folder, name, MAX_THEME_FILE_BYTES);
    if (!read)
        return std::unexpected(from_file_error(std::move(read.error())));
    if (!utf8::is_valid(read->bytes))
        return theme_error(fmt::format("invalid UTF-8 at byte {}", first_invalid_byte(read->bytes)),
                           ThemeErrorKind::InvalidData);
    // The stamp comes from the same read as the bytes, so it describes the content that was
    // parsed. The path is only stored here; the read itself used the folder handle and the name.
    return LoadedTheme{std::string(id), parse_theme_file(id, read->bytes), path, read->stamp};
}

// The file theme `id` of an open folder: its entry queried without following a link, then read.
ThemeResult<LoadedTheme> load_beneath(const fs::File& folder, const std::filesystem::path& folder_path,
                                      std::string_view id) {
    const std::string name = std::string(id) + std::string(EXTENSION);
    auto entry = fs::regular_entry_stamp(folder, name);
    if (!entry)
        return std::unexpected(from_file_error(std::move(entry.error())));
    // A size equal to the limit passes.
    if (entry->size > MAX_THEME_FILE_BYTES)
        return theme_error(TOO_LARGE, ThemeErrorKind::InvalidData);
    return read_beneath(folder, folder_path / name, name, id);
}

ThemeResult<fs::File> open_theme_folder(const std::filesystem::path& folder) {
    auto opened = fs::open_folder(folder);
    if (!opened) {
        // The folder's own absence is the theme's.
        auto exists = fs::entry_exists(folder);
        // Only a query that succeeds and answers no counts as missing. If the query fails too, the
        // kind is Other, while the text is still that of the failed open.
        const bool missing = exists && !*exists;
        return theme_error(opened.error().text, missing ? ThemeErrorKind::NotFound : ThemeErrorKind::Other);
    }
    return std::move(*opened);
}

}  // namespace

std::optional<std::filesystem::path> themes_dir() { return support_file_path("themes"); }

ThemeResult<LoadedTheme> read_theme_file(const std::filesystem::path& path, std::string_view id,
                                         std::uint64_t expected_size) {
    // An early refusal by the size the caller saw.
    if (expected_size > MAX_THEME_FILE_BYTES)
        return theme_error(TOO_LARGE, ThemeErrorKind::InvalidData);
    const std::filesystem::path parent = path.parent_path();
    const std::string name = path.filename().native();
    // A bare "night.toml" has an empty parent and "themes/" an empty file name; neither gives a
    // folder to open and an entry to read in it.
    if (parent.empty() || name.empty() || name == "." || name == "..")
        return theme_error("Theme path has no folder or no file name", ThemeErrorKind::InvalidInput);
    auto folder = open_theme_folder(parent);
    if (!folder)
        return std::unexpected(std::move(folder.error()));
    return read_beneath(*folder, path, name, id);
}

ThemeResult<LoadedTheme> load_theme(const std::optional<std::filesystem::path>& folder, std::string_view id) {
    // Starters come before the name and folder checks, so they load even when there is no themes
    // folder. They carry no path and no stamp, which makes theme_file_changed report no change for
    // them.
    if (id.starts_with("starter:")) {
        for (const ThemeFile& starter : starter_themes())
            if (starter.id == id)
                return LoadedTheme{std::string(id), starter, std::nullopt, std::nullopt};
        return theme_error(fmt::format("No starter theme {}", id), ThemeErrorKind::NotFound);
    }
    // The id becomes a file name, so it must pass the name rule before the folder is touched.
    if (!is_valid_theme_name(id))
        return theme_error("Invalid theme id", ThemeErrorKind::InvalidInput);
    if (!folder)
        return theme_error("No themes folder (HOME is not set)", ThemeErrorKind::NotFound);
    auto opened = open_theme_folder(*folder);
    if (!opened)
        return std::unexpected(std::move(opened.error()));
    return load_beneath(*opened, *folder, id);
}

std::vector<LoadedTheme> list_custom_themes(const std::filesystem::path& folder) {
    std::vector<LoadedTheme> themes;
    auto opened = fs::open_folder(folder);
    if (!opened)
        return themes;
    auto names = fs::folder_entry_names(*opened);
    if (!names)
        return themes;
    // Sorted before loading so that, when the limit cuts the list short, the themes kept depend on
    // file names and not on directory order.
    std::sort(names->begin(), names->end());
    for (const std::string& name : *names) {
        // Only "{stem}.toml": the stem is what load_theme turns back into this very name.
        if (name.size() <= EXTENSION.size() || !name.ends_with(EXTENSION))
            continue;
        const std::string_view stem = std::string_view(name).substr(0, name.size() - EXTENSION.size());
        if (!is_valid_theme_name(stem))
            continue;
        // A file that fails to load is skipped without a report and does not count toward the
        // limit.
        if (auto loaded = load_beneath(*opened, folder, stem)) {
            themes.push_back(std::move(*loaded));
            if (themes.size() == MAX_LISTED_THEMES)
                break;
        }
    }
    // Display names can repeat, so the id, unique within the folder, settles ties and keeps the
    // order stable between calls.
    std::sort(themes.begin(), themes.end(), [](const LoadedTheme& a, const LoadedTheme& b) {
        if (a.theme.name != b.theme.name)
            return a.theme.name < b.theme.name;
        return a.id < b.id;
    });
    return themes;
}

// An empty optional means nothing to do, a theme means the file was read again, even if its
// content turns out equal. On an error `active` keeps its old theme and stamp, so the next call
// compares against them again.
ThemeResult<std::optional<ThemeFile>> theme_file_changed(LoadedTheme& active) {
    if (!active.path)
        return std::optional<ThemeFile>();
    auto now = fs::regular_entry_stamp(*active.path);
    if (!now)
        return std::unexpected(from_file_error(std::move(now.error())));
    // Skipping the read needs a known modification time and equality of both time and size; a
    // theme without a stamp or time is read on each call.
    if (active.stamp && active.stamp->modified && active.stamp->modified == now->modified &&
        active.stamp->size == now->size)
        return std::optional<ThemeFile>();
    auto read = read_theme_file(*active.path, active.id, now->size);
    if (!read)
        return std::unexpected(std::move(read.error()));
    // Taken from the read and not from `now`, since the file may have changed between the two.
    active.stamp = read->stamp;
    // Copied before the move below, which would otherwise leave `active` with an emptied theme.
    active.theme = read->theme;
    return std::optional<ThemeFile>(std::move(read->theme));
}

Result<void> open_themes_folder(const std::filesystem::path& folder) {
    // Created first so that the file manager has a folder to show; if that fails, nothing is
    // opened.
    if (auto made = fs::create_dir_durably(folder); !made)
        return made;
    return fs::open_in_file_manager(folder);
}

}  // namespace morv
