// Inside the dialogs layer: what each back end does, and the GTK filters both the panels and the
// tests build. Only this folder includes it.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "platform/dialogs/dialogs.hpp"

namespace morv::dialogs::detail {

// The shared cell of a PendingPath: the first answer given stays.
struct PendingState {
    std::mutex mutex;
    std::condition_variable changed;
    std::optional<std::optional<std::filesystem::path>> answer;

    void give(std::optional<std::filesystem::path> path) {
        {
            std::lock_guard lock(mutex);
            if (answer)
                return;
            answer = std::move(path);
        }
        changed.notify_all();
    }
};

// A back end's panel that is still on screen; destroying it closes the panel.
class OpenPanelWindow {
public:
    virtual ~OpenPanelWindow() = default;
};

// Called only while the parent is open and the loop is not exiting.
class Backend {
public:
    virtual ~Backend() = default;
    virtual window::EventLoop& loop() const = 0;
    virtual std::optional<std::size_t> alert(const window::Window& parent, const Alert& alert) = 0;
    virtual std::optional<std::filesystem::path> open(const window::Window& parent, const OpenPanel& panel) = 0;
    virtual std::optional<std::filesystem::path> save(const window::Window& parent, const SavePanel& panel) = 0;
    // Shows the panel and returns; the answer goes into `state`. Nothing when already answered.
    virtual std::unique_ptr<OpenPanelWindow> save_async(const window::Window& parent, const SavePanel& panel,
                                                        std::shared_ptr<PendingState> state) = 0;
    virtual std::optional<std::filesystem::path> folder(const window::Window& parent, const FolderPanel& panel) = 0;
};

// The glob that matches "*.EXT" whatever the ASCII case of the name: "md" gives "*.[mM][dD]".
// GTK 3's patterns are case-sensitive, and portals take only patterns.
std::string case_insensitive_pattern(std::string_view extension);

std::shared_ptr<Backend> make_scripted_backend(window::EventLoop& loop, std::shared_ptr<Script> script);
Result<std::shared_ptr<Backend>> make_gtk_backend(window::EventLoop& loop);

}  // namespace morv::dialogs::detail
