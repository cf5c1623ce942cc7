/*
 * Splits paths as text, without touching the file system, and answers questions about their parts.
 * path_components does the splitting and the other functions build on it, so repeated slashes,
 * trailing slashes and inner "." parts do not matter to them, while ".." is kept as it is. The
 * results are views into the caller's text, which has to outlive them.
 */
#include "app/preferences/paths.hpp"
#include "app/preferences/preferences.hpp"

namespace morv {

std::vector<PathComponent> path_components(std::string_view path) {
    std::vector<PathComponent> out;
    std::size_t at = 0;
    if (!path.empty() && path.front() == '/') {
        out.push_back({path.substr(0, 1), 0});
        at = 1;
    }
    while (at < path.size()) {
        std::size_t end = path.find('/', at);
        if (end == std::string_view::npos)
            end = path.size();
        std::string_view name = path.substr(at, end - at);
        // Only a relative path's very first "." is significant.
        if (!name.empty() && (name != "." || (at == 0 && out.empty())))
            out.push_back({name, at});
        at = end + 1;
    }
    return out;
}

std::optional<std::string_view> normal_file_name(std::string_view path) {
    std::vector<PathComponent> parts = path_components(path);
    if (parts.empty())
        return std::nullopt;
    std::string_view last = parts.back().text;
    // "a/b/." still gives "b", because the splitting has already dropped the final ".".
    if (last == "/" || last == "." || last == "..")
        return std::nullopt;
    return last;
}

std::optional<std::string_view> parent_text(std::string_view path) {
    std::vector<PathComponent> parts = path_components(path);
    if (parts.empty() || (parts.size() == 1 && parts[0].text == "/"))
        return std::nullopt;
    // A single relative name such as "a" has offset 0 and so gives an empty parent, not nothing.
    std::string_view parent = path.substr(0, parts.back().offset);
    for (;;) {
        // For "a/./b" the cut leaves "a/./", which shrinks to "a/.", "a/" and "a". The size check
        // keeps the root "/" whole.
        if (parent.size() > 1 && parent.back() == '/')
            parent.remove_suffix(1);
        else if (parent.size() > 1 && parent.ends_with("/."))
            parent.remove_suffix(1);
        else
            break;
    }
    return parent;
}

bool paths_equal(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.native() == b.native())
        return true;
    std::vector<PathComponent> x = path_components(a.native());
    std::vector<PathComponent> y = path_components(b.native());
    if (x.size() != y.size())
        return false;
    for (std::size_t i = 0; i < x.size(); ++i)
        if (x[i].text != y[i].text)
            return false;
    return true;
}

}  // namespace morv
