// For the dialog tests under X: one window titled "Morv — probe.md" on the X11 loop, and one of
// the shell's native dialogs transient for it, asked from the loop's handler as the shell asks.
// The answer is printed on standard output; the window stays until SIGTERM.
//
//   morv-dialog-probe open | save DEFAULT_NAME FOLDER | folder START | unsaved NAME | error TEXT
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fmt/format.h>

#include "app/shell/native_dialogs.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "platform/window/window.hpp"

namespace {

using namespace morv;

// The switch has no default, so a compiler can warn when UnsavedChoice gains a value; the last
// return covers a number outside the enumerators.
const char* choice_name(UnsavedChoice choice) {
    switch (choice) {
    case UnsavedChoice::Save:
        return "Save";
    case UnsavedChoice::DontSave:
        return "DontSave";
    case UnsavedChoice::Cancel:
        return "Cancel";
    }
    return "?";
}

std::string shown(const std::optional<std::filesystem::path>& path) { return path ? path->string() : "(cancelled)"; }

// Asks its one question from about_to_wait and leaves the other handlers empty. main must fill
// argv and service before the loop runs, as both are used here without a test.
struct Probe : window::EventHandler {
    int argc = 0;
    char** argv = nullptr;
    window::Window window;
    std::optional<dialogs::Dialogs> service;
    bool asked = false;

    void resumed(window::EventLoop&) override {}
    void user_event(window::EventLoop&, std::unique_ptr<window::UserEvent>) override {}
    void window_event(window::EventLoop&, window::WindowId, const window::WindowEvent&) override {}
    void loop_exiting(window::EventLoop&) override {}

    void about_to_wait(window::EventLoop& loop) override {
        // Sleeps until the next event instead of spinning, since nothing here runs on a timer.
        loop.set_control_flow(window::ControlFlow::wait());
        if (asked)
            return;
        // The handler runs each time the loop is about to wait. The flag goes up before the dialog
        // opens, so a call arriving while the dialog is up would return above instead of asking
        // twice.
        asked = true;
        auto dialogs = make_native_dialogs(*service, window);
        // main has refused argc below 2, so argv[1] exists. The counts below include the program
        // name and the mode: save with a name and a folder makes 4.
        std::string mode = argv[1];
        if (mode == "open")
            fmt::print("open: {}\n", shown(dialogs->pick_open_path()));
        else if (mode == "folder" && argc == 3)
            fmt::print("folder: {}\n", shown(dialogs->pick_assets_folder(std::filesystem::path(argv[2]))));
        else if (mode == "save" && argc == 4)
            fmt::print("save: {}\n", shown(dialogs->pick_save_path(argv[2], std::filesystem::path(argv[3]))));
        else if (mode == "unsaved" && argc == 3)
            fmt::print("unsaved: {}\n", choice_name(dialogs->ask_save_changes(argv[2])));
        else if (mode == "error" && argc == 3) {
            dialogs->show_error(argv[2]);
            fmt::print("error: shown\n");
        } else {
            // A known mode with another argument count lands here as well. The loop is told to
            // exit only on this branch.
            fmt::print(stderr, "morv-dialog-probe: unknown mode {}\n", mode);
            loop.exit();
        }
        // Output to a pipe or a file is block buffered, so without the flush a waiting test might
        // not see the answer while the window stays open.
        std::fflush(stdout);
    }
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs("usage: morv-dialog-probe open | save NAME FOLDER | folder START | unsaved NAME | error TEXT\n", stderr);
        return 2;
    }
    auto loop = window::EventLoop::open_x11();
    if (!loop) {
        fmt::print(stderr, "morv: {}\n", loop.error().text);
        return 1;
    }
    window::WindowAttributes attributes;
    attributes.title = "Morv \u2014 probe.md";
    attributes.width = 640;
    attributes.height = 480;
    auto window = loop->create_window(attributes);
    if (!window) {
        fmt::print(stderr, "morv: {}\n", window.error().text);
        return 1;
    }
    auto service = dialogs::Dialogs::open_gtk(*loop);
    if (!service) {
        fmt::print(stderr, "morv: {}\n", service.error().text);
        return 1;
    }
    Probe probe;
    probe.argc = argc;
    probe.argv = argv;
    probe.window = *window;
    probe.service = *service;
    loop->run(probe);
    return 0;
}
