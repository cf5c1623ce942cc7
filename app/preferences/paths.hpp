// Paths as the settings files compare and name them, by components: the root "/" of an
// absolute path, then its names, where repeated separators, a trailing separator and "."
// components (except a leading one) do not count.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

namespace morv {

struct PathComponent {
    std::string_view text;  // "/", ".", ".." or a name
    std::size_t offset;     // where it starts in the path
};

std::vector<PathComponent> path_components(std::string_view path);

// The last component when it is a name (not the root, "." or ".."); none otherwise.
std::optional<std::string_view> normal_file_name(std::string_view path);

// The path without its last component, without the separators and "." components that then
// end it ("/a/b/" gives "/a", "/a" gives "/"); none for a path with no components or the root
// alone.
std::optional<std::string_view> parent_text(std::string_view path);

}  // namespace morv
