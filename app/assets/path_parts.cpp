/*
 * Splits paths into lists of components and answers questions about them by comparing or dropping
 * list entries, so doubled or trailing slashes make no difference. path_components does the
 * splitting and join_components turns what remains back into text. Only absolute_spelling consults
 * the system, for the current folder.
 */
#include "app/assets/path_parts.hpp"

#include <optional>

namespace morv::assets_detail {

std::vector<std::string> path_components(std::string_view path) {
    std::vector<std::string> parts;
    // The root is added here because the loop sees just an empty part before the first slash and
    // skips it.
    if (path.starts_with('/'))
        parts.emplace_back("/");
    while (!path.empty()) {
        const std::size_t slash = path.find('/');
        const std::string_view part = path.substr(0, slash);
        // Only a relative path's first "." means anything: "./a" is not "a" to a link.
        if (!part.empty() && (part != "." || parts.empty()))
            parts.emplace_back(part);
        if (slash == std::string_view::npos)
            break;
        path.remove_prefix(slash + 1);
    }
    return parts;
}

std::string join_components(const std::vector<std::string>& parts, std::size_t from) {
    std::string out;
    for (std::size_t i = from; i < parts.size(); ++i) {
        // The root already ends in a slash: "/" and "a" give "/a", not "//a".
        if (!out.empty() && out != "/")
            out += '/';
        out += parts[i];
    }
    return out;
}

std::optional<std::string> strip_root(std::string_view path, std::string_view root) {
    const auto p = path_components(path);
    const auto r = path_components(root);
    if (r.size() > p.size())
        return std::nullopt;
    // Whole components are compared, so "/docs-old/a" is not below "/docs", though the text begins
    // the same.
    for (std::size_t i = 0; i < r.size(); ++i)
        if (p[i] != r[i])
            return std::nullopt;
    return join_components(p, r.size());
}

std::string absolute_spelling(const std::filesystem::path& path) {
    if (path.native().starts_with('/'))
        return path.native();
    std::error_code ec;
    std::filesystem::path here = std::filesystem::current_path(ec);
    // Without a current folder the relative path comes back unchanged, so the result is not
    // absolute in every case.
    if (ec)
        return path.native();
    return (here / path).native();
}

std::filesystem::path parent_or_dot(const std::filesystem::path& path) {
    const auto parts = path_components(path.native());
    if (parts.empty() || (parts.size() == 1 && parts[0] == "/"))
        return {};
    if (parts.size() == 1)
        return ".";
    std::vector<std::string> up(parts.begin(), parts.end() - 1);
    return join_components(up);
}

}  // namespace morv::assets_detail
