// Tabs, their display names and the window title, and opening a document into a tab.
#include <atomic>
#include <system_error>

#include <fmt/format.h>

#include "app/preferences/paths.hpp"
#include "app/shell/editor_app.hpp"
#include "view/layout/fonts.hpp"
#include "base/utf8.hpp"
#include "core/markdown/write.hpp"
#include "platform/fs/fs.hpp"

namespace morv {

namespace {

// Process-wide and never reused, so that a reply names one tab and one loaded document.
std::atomic<std::uint64_t> next_tab_id{1};
// Taken when a tab is made and again when a loaded document replaces the one in a reused tab,
// which keeps its id.
std::atomic<std::uint64_t> next_generation{1};

// Compares spellings only and does not touch the disk, so two names of one file match only when
// links were resolved beforehand, as `open_path` does for the path it looks for.
bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.native() == b.native())
        return true;
    auto ca = path_components(a.native());
    auto cb = path_components(b.native());
    // With both ends given, std::equal also compares the lengths, so a folder does not match a
    // path below it.
    return std::equal(ca.begin(), ca.end(), cb.begin(), cb.end(),
                      [](const PathComponent& x, const PathComponent& y) { return x.text == y.text; });
}

// An untouched untitled tab: a document opened next takes its place.
bool reusable(const EditorTab& tab) {
    if (tab.path || tab.engine.is_dirty() || tab.engine.next_version() != 1)
        return false;
    // The content has to be a single empty paragraph; a document with no blocks, or with one block
    // of another kind, is not reusable.
    const auto& blocks = tab.engine.document().blocks();
    if (blocks.size() != 1)
        return false;
    auto* paragraph = std::get_if<BlockKind::Paragraph>(&blocks.front().kind.value);
    return paragraph && paragraph->text.empty();
}

// For messages only; files are reached through the path itself, whose bytes may not be valid
// UTF-8.
std::string shown(const std::filesystem::path& path) { return utf8::repair(path.native()); }

}  // namespace

namespace {

// The process's one font context, made by the first tab.
const SharedFonts& shared_fonts() {
    // A local static is built on the first call, not at program start, and the language runs that
    // once even when threads race for it.
    static const SharedFonts fonts;
    return fonts;
}

}  // namespace

// The view is laid out from the engine's document because the parameter has been moved from by
// then. Members are initialised in the order of their declaration, so `engine` has to be declared
// before `view`.
EditorTab::EditorTab(Document document)
    : engine(std::move(document)), view(EditorView::with_layout(engine.document(), TextLayout(shared_fonts()))) {}

// The constructor draws no numbers, so tabs have to be made here to get an id and a generation of
// their own.
EditorTab EditorTab::create(Document document) {
    EditorTab tab(std::move(document));
    tab.id = TabId{next_tab_id.fetch_add(1)};
    tab.document_generation = next_generation.fetch_add(1);
    return tab;
}

std::string display_name_for_path(const std::optional<std::filesystem::path>& path) {
    if (path) {
        // "/docs/a.md" gives "a.md". "/docs/" has an empty last component and falls through to
        // "Untitled", as do "." and "..".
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
    // A status that expires exactly at `now` is no longer shown. A live one follows the name and
    // the dirty mark, as in "Morv — a.md — Saved".
    if (status && status->expires > now)
        title += " — " + status->text;
    return title;
}

void sync_window_title(EditorWindow& window, Instant now) {
    if (window.bench_window) {
        window.window.set_title("Morv — GPU latency benchmark");
        return;
    }
    // The title is a snapshot of the active tab: after a change of tab, path, dirty state or
    // status it stays as it was until this is called again.
    const auto& tab = window.active();
    window.window.set_title(window_title_with_status(display_name_for_path(tab.path), tab.engine.is_dirty(), tab.status, now));
}

void sync_window_title(EditorWindow& window) { sync_window_title(window, window::Clock::now()); }

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    if (path.empty())
        return path;
    std::error_code ec;
    // Canonical resolves links but needs the file to exist. For a missing one the absolute path is
    // taken instead, with its links unresolved, and if that fails too the path comes back as
    // given.
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec)
        return canonical;
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

Result<void> open_path(EditorApp& app, window::EventLoop& loop, const std::string& text, bool allow_missing,
                       std::optional<WindowId> requested) {
    auto path = absolute_path(text);
    for (auto id : app.window_order) {
        auto* window = app.find(id);
        if (!window)
            continue;
        for (std::size_t i = 0; i < window->tabs.size(); ++i)
            if (window->tabs[i].path && same_path(*window->tabs[i].path, path)) {
                // The function returns before the file is read, so a document that is already open
                // keeps its unsaved edits.
                bump_window_mru(app, id);
                window->active_tab = i;
                sync_window_title(*window);
                refresh_window(app, loop, id);
                return {};
            }
    }

    bool plain = fs::is_plain_text_name(path);
    auto document = open_file(path);
    if (!document) {
        std::error_code ec;
        // Only a path that leads nowhere counts as missing, a dangling link included. A file that
        // exists but cannot be read still fails with the reader's error, even with
        // `allow_missing`.
        bool missing = std::filesystem::status(path, ec).type() == std::filesystem::file_type::not_found;
        if (!(allow_missing && missing))
            return fail(fmt::format("Could not open {}: {}", shown(path), document.error().text));
        document = Document::from_kinds(plain, {});
    }

    // Tabs in one window come with the window behaviour setting; every document gets a window
    // of its own unless the only window shows an untouched untitled tab.
    (void)requested;
    std::optional<WindowId> target;
    // With two or more windows, or two tabs in the only one, `target` stays empty and the document
    // gets a new window.
    if (app.windows.size() == 1 && app.active_window)
        if (auto* only = app.find(*app.active_window); only && only->tabs.size() == 1 && reusable(only->tabs[0]))
            target = *app.active_window;
    if (target) {
        auto& window = *app.find(*target);
        auto& tab = window.tabs[0];
        tab.engine = EditorEngine(std::move(*document));
        // The tab keeps its id, so only the new generation tells replies for the old document from
        // those for this one.
        tab.document_generation = next_generation.fetch_add(1);
        tab.path = path;
    } else {
        auto id = open_new_window(app, loop, std::move(*document), std::nullopt);
        if (!id)
            return std::unexpected(id.error());
        target = *id;
        // The window opens without a path and gets it only once it exists; a failure above returns
        // before anything is recorded.
        app.find(*id)->active().path = path;
    }
    auto& window = *app.find(*target);
    // Comes after both branches have set the path, since the title is made from it and would read
    // "Untitled" before.
    sync_window_title(window);
    refresh_window(app, loop, *target);
    return {};
}

}  // namespace morv
