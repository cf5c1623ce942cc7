// The system's own dialogs: alerts with buttons, open panels, save panels and folder panels. No GTK, GDK or
// X11 type appears here.
//
// Every dialog but the asynchronous save panel (save_async) is modal and transient for a window of the window layer, and runs inside that
// layer's nested loop (EventLoop::run_nested): while it is open, window events and user events
// are held and nothing reaches the loop's handler, so the application is never re-entered in
// the middle of the operation that asked. A dialog whose window is closed while it is open,
// or that is asked for while the window is closed or the loop is exiting, answers as dismissed.
//
// Two back ends share this interface. The GTK one shows a GtkMessageDialog for alerts and a
// GtkFileChooserNative for panels; it needs the window layer's X11 loop. The scripted one shows
// nothing: it takes the answers a test queued in a Script, in order, and records what was asked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "base/error.hpp"
#include "platform/window/window.hpp"

namespace morv::dialogs {

enum class AlertLevel : std::uint8_t { Warning, Error };

struct Alert {
    AlertLevel level = AlertLevel::Warning;
    std::string title;
    std::string message;
    std::vector<std::string> buttons;  // in order; at least one
    std::size_t default_button = 0;    // pressed by Return

    friend bool operator==(const Alert&, const Alert&) = default;
};

// A named file-type filter; a file matches when its extension (after the last ".") is one of
// these, ignoring ASCII case. No extensions: every file matches.
struct FileFilter {
    std::string name;
    std::vector<std::string> extensions;  // without the dot

    friend bool operator==(const FileFilter&, const FileFilter&) = default;
};

// For one existing file.
struct OpenPanel {
    std::string title;
    std::vector<FileFilter> filters;              // the first is selected
    std::optional<std::filesystem::path> folder;  // none: the system's default folder

    friend bool operator==(const OpenPanel&, const OpenPanel&) = default;
};

// For one file name to write. The panel asks before it answers with a file that exists.
struct SavePanel {
    std::string title;
    std::vector<FileFilter> filters;
    std::string default_name;
    std::optional<std::filesystem::path> folder;

    friend bool operator==(const SavePanel&, const SavePanel&) = default;
};

// For one existing folder.
struct FolderPanel {
    std::string title;
    std::optional<std::filesystem::path> folder;  // where it opens; none: the system's default

    friend bool operator==(const FolderPanel&, const FolderPanel&) = default;
};

// Whether `file_name` matches the filter as the panels match it.
bool matches(const FileFilter& filter, std::string_view file_name);

// What a scripted dialog answers: the index of the pressed button (alerts) or the chosen path
// (panels); none is a dismissal. `while_open` runs while the dialog is open, inside the loop's
// nested level: it may close the parent window or queue window events, as a user could.
struct ScriptedAnswer {
    std::variant<std::optional<std::size_t>, std::optional<std::filesystem::path>> answer;
    std::function<void()> while_open;

    static ScriptedAnswer button(std::optional<std::size_t> index, std::function<void()> while_open = {}) {
        return {index, std::move(while_open)};
    }
    static ScriptedAnswer path(std::optional<std::filesystem::path> chosen, std::function<void()> while_open = {}) {
        return {std::move(chosen), std::move(while_open)};
    }
};

// The test's side of the scripted back end, shared with it.
class Script {
public:
    struct Shown {
        std::variant<Alert, OpenPanel, SavePanel, FolderPanel> dialog;
        window::WindowId parent;
        int modal_depth = 0;  // the loop's nesting while the dialog was open
        bool answered = false;  // a queued answer of the right kind was taken
    };

    // Answers for the next dialogs, in order. A dialog that finds none left, or an answer of the
    // other kind (a button for a panel, a path for an alert), is dismissed.
    void push(ScriptedAnswer answer) { answers_.push_back(std::move(answer)); }
    std::size_t pending() const { return answers_.size(); }
    // Every dialog shown, in order.
    const std::vector<Shown>& shown() const { return shown_; }

private:
    friend class ScriptedAccess;
    std::deque<ScriptedAnswer> answers_;
    std::vector<Shown> shown_;
};

namespace detail {
class Backend;
struct PendingState;
class OpenPanelWindow;
}  // namespace detail

// The one answer of a save panel that does not hold the loop: given once, on the main thread, by
// the panel's response or by its closing (none), and waited for on any thread. Copies share it.
class PendingPath {
public:
    // Blocks until the answer is given; the chosen file, or none when cancelled or closed.
    std::optional<std::filesystem::path> wait() const;
    bool answered() const;

private:
    friend class Dialogs;
    friend class AsyncSavePanel;
    explicit PendingPath(std::shared_ptr<detail::PendingState> state) : state_(std::move(state)) {}
    std::shared_ptr<detail::PendingState> state_;
};

// A save panel shown without a nested loop: every window goes on receiving its events while it is
// open. Destroying it (its tab or window closed) closes the panel and answers none if it had not
// answered. Main thread only.
class AsyncSavePanel {
public:
    AsyncSavePanel(AsyncSavePanel&&) noexcept;
    AsyncSavePanel& operator=(AsyncSavePanel&&) noexcept;
    ~AsyncSavePanel();

    PendingPath answer() const { return PendingPath(state_); }

private:
    friend class Dialogs;
    AsyncSavePanel(std::shared_ptr<detail::PendingState> state, std::unique_ptr<detail::OpenPanelWindow> window);
    void close();
    std::shared_ptr<detail::PendingState> state_;
    std::unique_ptr<detail::OpenPanelWindow> window_;
};

// A handle of one back end; copies share it. Main thread only. The loop must stay where it is
// (not moved) for as long as the handle is used.
class Dialogs {
public:
    // Fails unless the loop is the window layer's X11 loop.
    static Result<Dialogs> open_gtk(window::EventLoop& loop);
    static Dialogs open_scripted(window::EventLoop& loop, std::shared_ptr<Script> script);

    // The index of the pressed button; none when the alert was dismissed otherwise (Escape,
    // closed by the window manager, its window closed).
    std::optional<std::size_t> alert(const window::Window& parent, const Alert& alert) const;
    // The chosen file; none when cancelled.
    std::optional<std::filesystem::path> open(const window::Window& parent, const OpenPanel& panel) const;
    std::optional<std::filesystem::path> save(const window::Window& parent, const SavePanel& panel) const;
    // The same panel, not modal: it returns at once and the answer arrives later. A parent that
    // is closed, or a loop that is exiting, answers none at once. The scripted back end answers
    // from the script at once (the queued path, or none) and records the panel at depth 0.
    AsyncSavePanel save_async(const window::Window& parent, const SavePanel& panel) const;
    // The chosen folder; none when cancelled.
    std::optional<std::filesystem::path> choose_folder(const window::Window& parent, const FolderPanel& panel) const;

private:
    explicit Dialogs(std::shared_ptr<detail::Backend> backend) : backend_(std::move(backend)) {}
    std::shared_ptr<detail::Backend> backend_;
};

}  // namespace morv::dialogs
