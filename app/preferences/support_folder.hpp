// Files of the application-support folder: where they live and the whole-file save they share.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string_view>

namespace morv {

// preferences_path with its file name replaced by `name` ("recent.conf"); none without HOME.
std::optional<std::filesystem::path> support_file_path(std::string_view name);

// Replaces `file` with `text` atomically, creating its folder and any missing parents first.
// On failure the previous file stays, no temporary is left and one line goes to standard
// error: "morv: {area}: could not save {file}: {reason}". True when the text was saved.
bool save_support_file(const std::filesystem::path& file, std::string_view text, std::string_view area);

}  // namespace morv
