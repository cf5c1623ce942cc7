// What a drop on a window names: the lines of a "text/uri-list", read with GLib's URI rules.
#include <glib.h>

#include <memory>

#include "platform/window/window.hpp"

namespace morv::window {

namespace {

struct GFreeDeleter {
    void operator()(gchar* p) const { g_free(p); }
};
using GChars = std::unique_ptr<gchar, GFreeDeleter>;

std::optional<std::filesystem::path> local_file(std::string_view uri) {
    // GLib wants a C string: a URI with a NUL in it names nothing.
    if (uri.find('\0') != std::string_view::npos)
        return std::nullopt;
    const std::string text(uri);
    gchar* host = nullptr;
    GChars path(g_filename_from_uri(text.c_str(), &host, nullptr));
    GChars owned_host(host);
    if (!path)
        return std::nullopt;
    // A file of another machine is not ours to open.
    if (owned_host && *owned_host && std::string_view(owned_host.get()) != "localhost")
        return std::nullopt;
    return std::filesystem::path(path.get());
}

}  // namespace

std::vector<std::filesystem::path> dropped_file_paths(std::string_view uri_list) {
    std::vector<std::filesystem::path> paths;
    while (!uri_list.empty()) {
        const std::size_t end = uri_list.find('\n');
        std::string_view line = uri_list.substr(0, end);
        uri_list = end == std::string_view::npos ? std::string_view() : uri_list.substr(end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ' || line.back() == '\t'))
            line.remove_suffix(1);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t'))
            line.remove_prefix(1);
        if (line.empty() || line.front() == '#')
            continue;
        if (auto path = local_file(line))
            paths.push_back(std::move(*path));
    }
    return paths;
}

}  // namespace morv::window
