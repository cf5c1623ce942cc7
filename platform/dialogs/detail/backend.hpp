// Inside the dialogs layer: what each back end does, and the GTK filters both the panels and the
// tests build. Only this folder includes it.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs/dialogs.hpp"

namespace morv::dialogs::detail {

// Called only while the parent is open and the loop is not exiting.
class Backend {
public:
    virtual ~Backend() = default;
    virtual window::EventLoop& loop() const = 0;
    virtual std::optional<std::size_t> alert(const window::Window& parent, const Alert& alert) = 0;
    virtual std::optional<std::filesystem::path> open(const window::Window& parent, const OpenPanel& panel) = 0;
    virtual std::optional<std::filesystem::path> save(const window::Window& parent, const SavePanel& panel) = 0;
    virtual std::optional<std::filesystem::path> folder(const window::Window& parent, const FolderPanel& panel) = 0;
};

// The glob that matches "*.EXT" whatever the ASCII case of the name: "md" gives "*.[mM][dD]".
// GTK 3's patterns are case-sensitive, and portals take only patterns.
std::string case_insensitive_pattern(std::string_view extension);

std::shared_ptr<Backend> make_scripted_backend(window::EventLoop& loop, std::shared_ptr<Script> script);
Result<std::shared_ptr<Backend>> make_gtk_backend(window::EventLoop& loop);

}  // namespace morv::dialogs::detail
