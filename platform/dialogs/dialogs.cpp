// What both back ends share: the gate before a dialog is shown, and filter matching.
#include "platform/dialogs/dialogs.hpp"

#include "base/check.hpp"
#include "platform/dialogs/detail/backend.hpp"

namespace morv::dialogs {

namespace {

// Changes A to Z alone, whatever the locale, so the bytes of UTF-8 names pass through untouched.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

bool ends_with_ignoring_case(std::string_view s, std::string_view suffix) {
    if (suffix.size() > s.size())
        return false;
    // Leaves the tail with the suffix's length, so one index serves both strings in the loop.
    s.remove_prefix(s.size() - suffix.size());
    for (std::size_t i = 0; i < s.size(); ++i)
        if (ascii_lower(s[i]) != ascii_lower(suffix[i]))
            return false;
    return true;
}

// A dialog needs a window to belong to and a loop to nest in, before and after it is open: one
// whose window went or whose loop began to exit meanwhile answers as dismissed.
bool can_show(const detail::Backend& backend, const window::Window& parent) {
    return parent && !parent.closed() && !backend.loop().exiting();
}

void check_filters(const std::vector<FileFilter>& filters) {
    for (const auto& filter : filters)
        for (const auto& extension : filter.extensions) {
            // Extensions are given without the dot: "md", not ".md". The characters refused here
            // would change the meaning of the glob built by case_insensitive_pattern, and the dot
            // also rules out double extensions such as "tar.gz".
            check(!extension.empty(), "a file filter names an empty extension");
            check(extension.find_first_of("*?[]\\/.") == std::string::npos,
                  "a file filter's extension holds a pattern character");
        }
}

}  // namespace

bool matches(const FileFilter& filter, std::string_view file_name) {
    if (filter.extensions.empty())
        return true;
    for (const auto& extension : filter.extensions)
        if (file_name.size() > extension.size() &&
            file_name[file_name.size() - extension.size() - 1] == '.' &&
            ends_with_ignoring_case(file_name, extension))
            return true;
    return false;
}

namespace detail {

std::string case_insensitive_pattern(std::string_view extension) {
    // Only letters become a pair: "mp3" gives "*.[mM][pP]3". The result has to accept the same
    // names as matches(), which compares without a pattern.
    std::string pattern = "*.";
    for (char c : extension) {
        char lower = ascii_lower(c);
        if (lower >= 'a' && lower <= 'z') {
            pattern += '[';
            pattern += lower;
            pattern += char(lower - 'a' + 'A');
            pattern += ']';
        } else {
            pattern += c;
        }
    }
    return pattern;
}

}  // namespace detail

Result<Dialogs> Dialogs::open_gtk(window::EventLoop& loop) {
    auto backend = detail::make_gtk_backend(loop);
    if (!backend)
        return std::unexpected(backend.error());
    return Dialogs(std::move(*backend));
}

Dialogs Dialogs::open_scripted(window::EventLoop& loop, std::shared_ptr<Script> script) {
    check(script != nullptr, "a scripted dialog back end needs a script");
    return Dialogs(detail::make_scripted_backend(loop, std::move(script)));
}

std::optional<std::size_t> Dialogs::alert(const window::Window& parent, const Alert& alert) const {
    // The checks come before the gate, so a malformed alert is caught even when it could not have
    // been shown.
    check(!alert.buttons.empty(), "an alert needs a button");
    check(alert.default_button < alert.buttons.size(), "an alert's default button is one of its buttons");
    if (!can_show(*backend_, parent))
        return std::nullopt;
    auto pressed = backend_->alert(parent, alert);
    // The gate is asked again because the wait ran events that may have closed the parent or begun
    // the exit. The range test holds for any back end: with two buttons, a scripted answer of 2
    // counts as dismissed.
    if (!can_show(*backend_, parent) || !pressed || *pressed >= alert.buttons.size())
        return std::nullopt;
    return pressed;
}

std::optional<std::filesystem::path> Dialogs::open(const window::Window& parent, const OpenPanel& panel) const {
    check_filters(panel.filters);
    if (!can_show(*backend_, parent))
        return std::nullopt;
    auto chosen = backend_->open(parent, panel);
    // A path chosen while the parent was closing is dropped, so callers need not test the window
    // before they act on it.
    return can_show(*backend_, parent) ? chosen : std::nullopt;
}

std::optional<std::filesystem::path> Dialogs::save(const window::Window& parent, const SavePanel& panel) const {
    check_filters(panel.filters);
    if (!can_show(*backend_, parent))
        return std::nullopt;
    auto chosen = backend_->save(parent, panel);
    return can_show(*backend_, parent) ? chosen : std::nullopt;
}

// Blocks until an answer is given. The outer optional says whether there is one, the inner whether
// a path was chosen. The GTK panel's answer arrives through signals the event loop delivers, so
// waiting on the loop's thread would hold up the very answer it waits for.
std::optional<std::filesystem::path> PendingPath::wait() const {
    std::unique_lock lock(state_->mutex);
    state_->changed.wait(lock, [&] { return state_->answer.has_value(); });
    // Returns a copy and leaves the answer in place, so several waiters and later calls get the
    // same result.
    return *state_->answer;
}

bool PendingPath::answered() const {
    std::lock_guard lock(state_->mutex);
    return state_->answer.has_value();
}

AsyncSavePanel::AsyncSavePanel(std::shared_ptr<detail::PendingState> state,
                               std::unique_ptr<detail::OpenPanelWindow> window)
    : state_(std::move(state)), window_(std::move(window)) {}
// Moving empties both pointers of the source, so its destructor's close() finds nothing to close
// and does not dismiss the panel that was moved.
AsyncSavePanel::AsyncSavePanel(AsyncSavePanel&&) noexcept = default;
AsyncSavePanel& AsyncSavePanel::operator=(AsyncSavePanel&& other) noexcept {
    if (this != &other) {
        // The panel held so far is closed first, so anyone waiting on it is answered before its
        // state is replaced. Without the self-test above, assigning a panel to itself would
        // dismiss it.
        close();
        state_ = std::move(other.state_);
        window_ = std::move(other.window_);
    }
    return *this;
}
AsyncSavePanel::~AsyncSavePanel() { close(); }

void AsyncSavePanel::close() {
    // Dropping the window may already give the empty answer; the call below covers a panel that
    // has no window. An answer given earlier stays, so closing twice does no harm.
    window_.reset();
    if (state_)
        state_->give(std::nullopt);
}

AsyncSavePanel Dialogs::save_async(const window::Window& parent, const SavePanel& panel) const {
    check_filters(panel.filters);
    // Made even when nothing can be shown: the state is then answered at once, and a wait on it
    // returns instead of blocking.
    auto state = std::make_shared<detail::PendingState>();
    std::unique_ptr<detail::OpenPanelWindow> window;
    // Asked just once, unlike in the blocking calls, because this returns while the panel may
    // still be open.
    if (can_show(*backend_, parent))
        window = backend_->save_async(parent, panel, state);
    else
        state->give(std::nullopt);
    return AsyncSavePanel(std::move(state), std::move(window));
}

std::optional<std::filesystem::path> Dialogs::choose_folder(const window::Window& parent, const FolderPanel& panel) const {
    // A folder panel carries no filters to check; the gate before and after is the same as for the
    // file panels.
    if (!can_show(*backend_, parent))
        return std::nullopt;
    auto chosen = backend_->folder(parent, panel);
    return can_show(*backend_, parent) ? chosen : std::nullopt;
}

}  // namespace morv::dialogs
