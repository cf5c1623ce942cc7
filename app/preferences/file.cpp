// Loading and saving preferences.conf.
#include "app/preferences/preferences.hpp"
#include "app/preferences/support_folder.hpp"

#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"

#include <fmt/format.h>

namespace morv {
namespace {

// Far beyond any hand-edited file; a larger one is not read at all.
constexpr std::size_t MAX_PREFERENCES_BYTES = 1024 * 1024;

}  // namespace

Preferences load_preferences() {
    std::optional<std::filesystem::path> path = preferences_path();
    if (!path)
        return Preferences{};
    auto bytes = fs::read_file_capped(*path, MAX_PREFERENCES_BYTES);
    if (!bytes) {
        fmt::print(stderr, "morv: preferences: {}: {}\n", path->native(), bytes.error().text);
        return Preferences{};
    }
    if (!*bytes)
        return Preferences{};
    return parse_preferences(utf8::repair(**bytes));
}

void save_preferences(const Preferences& prefs) {
    if (std::optional<std::filesystem::path> path = preferences_path())
        save_support_file(*path, serialize_preferences(prefs), "preferences");
}

}  // namespace morv
