// Tabs, their display names and the window title.
#include <atomic>
#include <system_error>

#include <fmt/format.h>

#include "app/preferences/paths.hpp"
#include "app/shell/editor_app.hpp"
#include "view/layout/fonts.hpp"
#include "base/utf8.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/fs.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {

namespace {

// Process-wide and never reused, so that a reply names one tab and one loaded document.
std::atomic<std::uint64_t> next_tab_id{1};
std::atomic<std::uint64_t> next_generation{1};

}  // namespace

// The fonts are built on the first call and shared from then on; initialisation of a
// function-local static is thread-safe, so concurrent first calls still build one set.
const std::shared_ptr<const SharedFonts>& process_fonts() {
    static const auto fonts = std::make_shared<const SharedFonts>();
    return fonts;
}

// fetch_add returns the value from before the increment, so the first caller gets 1 and the next
// 2.
std::uint64_t take_document_generation() { return next_generation.fetch_add(1); }

// The view is laid out from the document already moved into engine_, so engine_ has to be
// initialised before view_. No id or generation is drawn here; create() does that.
EditorTab::EditorTab(Document document)
    : engine_(std::move(document)), view_(EditorView::with_layout(engine_.document(), TextLayout(*process_fonts()))) {}

EditorTab EditorTab::create(Document document) {
    EditorTab tab(std::move(document));
    tab.id_ = TabId{next_tab_id.fetch_add(1)};
    tab.document_generation_ = take_document_generation();
    return tab;
}

EditorTab EditorTab::create(Document document, const SharedSettings& settings) {
    EditorTab tab = create(std::move(document));
    tab.view_.set_spelling_enabled(settings.spellcheck);
    return tab;
}

// Swaps in another document while the tab keeps its id, path and disk stamp. The temporary tab
// comes from the bare constructor, so no tab id is used up on it.
void EditorTab::replace_document(Document document) {
    const auto viewport = view_.viewport();
    const float dpr = view_.dpr();
    const bool spelling = view_.spelling().enabled;
    EditorTab fresh(std::move(document));
    fresh.view_.set_spelling_enabled(spelling);
    engine_ = std::move(fresh.engine_);
    // The document changes, not how the window shows it.
    const ViewPresentation presentation = ViewPresentation::of(view_);
    // The old view's presentation must be captured before this assignment overwrites it. The calls
    // after it pass engine_.document(), which by now is the new document.
    view_ = std::move(fresh.view_);
    presentation.apply(view_, engine_.document());
    view_.set_geometry(engine_.document(), viewport, dpr);
    renew_document_generation();
}

void EditorTab::renew_document_generation() {
    document_generation_ = take_document_generation();
    // Replies to the requests in flight name the old generation and are dropped: their places
    // are free again.
    image_requests.clear();
}

void EditorTab::bind_file(std::optional<std::filesystem::path> path, std::optional<DiskStamp> stamp) {
    path_ = std::move(path);
    disk_stamp_ = std::move(stamp);
    conflict_.reset();
}

// An empty outer optional leaves the stored stamp alone, while an outer one holding nullopt clears
// it. The conflict is replaced either way, so passing nullopt ends an earlier one.
void EditorTab::record_disk_check(std::optional<std::optional<DiskStamp>> stamp,
                                  std::optional<DiskConflict> conflict) {
    if (stamp)
        disk_stamp_ = std::move(*stamp);
    conflict_ = std::move(conflict);
}

std::string display_name_for_path(const std::optional<std::filesystem::path>& path) {
    if (path) {
        // A path ending in a slash, such as "/docs/", has an empty filename and falls through to
        // "Untitled".
        auto name = path->filename().native();
        if (!name.empty() && name != "." && name != "..")
            return utf8::repair(name);
    }
    return "Untitled";
}

std::string window_title(std::string_view name, bool dirty) {
    return fmt::format("Morv — {}{}", name, dirty ? " \u25CF" : "");
}

std::string window_title_with_status(std::string_view name, bool dirty, const std::optional<EditorTab::Status>& status,
                                     Instant now) {
    std::string title = window_title(name, dirty);
    // A status expiring exactly at now is already left out.
    if (status && status->expires > now)
        title += " — " + status->text;
    return title;
}

void sync_window_title(EditorWindow& window, Instant now) {
    if (window.bench_window()) {
        window.window.set_title("Morv — GPU latency benchmark");
        return;
    }
    const auto& tab = window.active();
    window.window.set_title(window_title_with_status(display_name_for_path(tab.path()), tab.engine().is_dirty(), tab.status(), now));
}

void sync_window_title(EditorWindow& window) { sync_window_title(window, window::Clock::now()); }

}  // namespace morv
