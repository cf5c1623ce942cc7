// Paths as lists of components, compared and split the way links are: empty components ("a//b",
// a trailing "/") and "." after the first component fall away; a leading "." and every ".."
// stay. A path that starts with "/" has the root "/" as its first component.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace morv::assets_detail {

std::vector<std::string> path_components(std::string_view path);

// The components joined with "/" (the root component adds no second slash).
std::string join_components(const std::vector<std::string>& parts, std::size_t from = 0);

// When `path` lies below `root` (every component of root, in order, begins path), the rest of
// path's components joined with "/" ("" when they are the same path); none otherwise.
std::optional<std::string> strip_root(std::string_view path, std::string_view root);

// `path` made absolute against the current folder without resolving anything.
std::string absolute_spelling(const std::filesystem::path& path);

// The parent of a path's last component, "." for a lone name; "" for "/" and "".
std::filesystem::path parent_or_dot(const std::filesystem::path& path);

}  // namespace morv::assets_detail
