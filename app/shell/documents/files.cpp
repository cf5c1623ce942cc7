// Opening documents: the canonical path, the tab that already shows it, reading with the stamp,
// the place the document opens in, and the recent list.
#include "app/shell/documents/files.hpp"
#include "app/shell/documents/preload.hpp"
#include "app/shell/tab/table_widths.hpp"

#include <algorithm>
#include <system_error>
#include <utility>

#include <fmt/format.h>

#include "app/preferences/paths.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/tab/spelling.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

// Native path bytes need not be UTF-8, so they are repaired before they go into a message.
std::string shown(const std::filesystem::path& path) { return utf8::repair(path.native()); }

// What every document that arrived in a window ends with.
void show_document(EditorApp& app, window::EventLoop& loop, WindowId id) {
    auto* window = app.find(id);
    if (!window)
        return;
    const EditorTab& tab = window->active();
    // An untitled tab has no path and never reaches the recent list. Before the first frame, paths
    // only queue up, and note_recent_after_first_frame takes them over later in the same order.
    // After it, the menu is rebuilt only when the list really changed.
    if (tab.path() && app.recent) {
        if (!app.first_frame_presented)
            app.recent_after_first_frame.push_back(*tab.path());
        else if (note_recent_document(*app.recent, *tab.path()))
            rebuild_recent_menu(app);
    }
    sync_conflict_flag(*window);
    sync_window_title(*window, loop.now());
    refresh_window(app, loop, id);
}

}  // namespace

std::filesystem::path absolute_path(const std::filesystem::path& path) {
    if (path.empty())
        return path;
    std::error_code ec;
    auto canonical = std::filesystem::canonical(path, ec);
    if (!ec)
        return canonical;
    // canonical fails for a missing file, which open_path may still open as an empty document.
    // absolute only puts the working folder in front and leaves symlinks and ".." as they are. The
    // call resets ec, so the test below speaks of this call alone, and if it fails too the path
    // comes back as given.
    auto absolute = std::filesystem::absolute(path, ec);
    return ec ? path : absolute;
}

bool same_path(const std::filesystem::path& a, const std::filesystem::path& b) {
    if (a.native() == b.native())
        return true;
    auto ca = path_components(a.native());
    auto cb = path_components(b.native());
    // With both ends given, the lengths must match as well: "/a/b/" equals "/a//b", but "/a" does
    // not equal "/a/b". Only text is compared and the disk is not asked, so two links to one file
    // differ here unless absolute_path resolved them before.
    return std::equal(ca.begin(), ca.end(), cb.begin(), cb.end(),
                      [](const PathComponent& x, const PathComponent& y) { return x.text == y.text; });
}

bool tab_reusable(const EditorTab& tab) {
    // next_version counts every edit ever applied, so a character typed and deleted again counts.
    if (tab.path() || tab.engine().is_dirty() || tab.engine().next_version() != 1)
        return false;
    const auto& blocks = tab.engine().document().blocks();
    if (blocks.size() != 1)
        return false;
    // A single empty block of another kind, such as a heading, does not count as untouched.
    auto* paragraph = std::get_if<BlockKind::Paragraph>(&blocks.front().kind.value);
    return paragraph && paragraph->text.empty();
}

fs::FileResult<LoadedDocument> load_document(const std::filesystem::path& path, bool plain) {
    // No look at the path before the open: the reader refuses FIFOs and devices on the
    // descriptor itself, so a name swapped in between cannot block the main thread.
    auto read = fs::read_file_with_stamp(path);
    // The error is passed on whole because open_path looks at its kind to tell a missing file from
    // other failures.
    if (!read)
        return std::unexpected(std::move(read.error()));
    if (!utf8::is_valid(read->bytes))
        return std::unexpected(fs::FileError{"file is not valid UTF-8", fs::FileErrorKind::InvalidData});
    // The text parsed and the stamp returned come from the same read, so the stamp describes
    // exactly this document even if the file changes meanwhile.
    Document document = plain ? parse_plain_text(read->bytes) : parse_markdown(read->bytes);
    return LoadedDocument{std::move(document), read->stamp};
}

void replace_tab_document(EditorTab& tab, Document document) {
    tab.replace_document(std::move(document));
    // Block ids and revisions start again: answers for the old document must not land here.
    reset_tab_spell_state(tab);
}

void load_document_into_active_tab(EditorWindow& window, Document document,
                                   std::optional<std::filesystem::path> path, std::optional<DiskStamp> stamp,
                                   Instant now) {
    // Drags end while the tab still holds the document they began in.
    end_pointer_drags(window);
    EditorTab& tab = window.active();
    replace_tab_document(tab, std::move(document));
    // replace_tab_document leaves path and stamp alone, so without this the new text would stay
    // tied to the former file, and a save would go there. It also precedes the title update below.
    tab.bind_file(std::move(path), stamp);
    // The find bar, popovers and drawer figures pointed into the old document.
    if (window.chrome)
        window.chrome->reset_for_tab();
    window.restart_caret(now);
    window.mark_ime_area_stale();
    sync_window_title(window, now);
    request_window_redraw(window);
}

Result<void> open_path(EditorApp& app, window::EventLoop& loop, const std::string& text, bool allow_missing,
                       std::optional<WindowId> requested) {
    // Resolved before the search below, so a link and its target lead to the same open tab.
    const auto path = absolute_path(text);
    const Instant now = loop.now();

    // Already open: that tab comes to the front and nothing is read.
    for (auto id : app.window_order) {
        auto* window = app.find(id);
        if (!window)
            continue;
        for (std::size_t i = 0; i < window->tabs.size(); ++i)
            if (window->tabs[i].path() && same_path(*window->tabs[i].path(), path)) {
                bump_window_mru(app, id);
                switch_tab(*window, i, now);
                // Its window comes back from the dock and to the front.
                if (window->window.minimized())
                    window->window.set_minimized(false);
                window->window.focus();
                show_document(app, loop, id);
                return {};
            }
    }

    // Judged by the resolved name: a link "notes" to "notes.txt" is tested as "notes.txt".
    const bool plain = fs::is_plain_text_name(path);
    std::optional<fs::FileResult<LoadedDocument>> preloaded;
    // A value comes back only when path and kind both match the preloaded ones. A mismatch leaves
    // it empty and the file is read below.
    if (app.preload)
        preloaded = app.preload->take(path, plain);
    std::optional<LoadedDocument> loaded;
    // A preloaded failure is used like a fresh one and the file is not tried again. A missing file
    // with allow_missing set passes both branches and leaves loaded empty.
    if (auto read = preloaded ? std::move(*preloaded) : load_document(path, plain))
        loaded = std::move(*read);
    else if (!(allow_missing && read.error().kind == fs::FileErrorKind::NotFound))
        return fail(fmt::format("Could not open {}: {}", shown(path), read.error().text));
    // For a missing file the stamp stays empty while the path is still bound.
    // reload_if_changed_on_disk reports a file as Missing only when the tab has a stamp, so such a
    // tab is not flagged before its file exists.
    std::optional<DiskStamp> stamp;
    Document document = Document::from_kinds(plain, {});
    if (loaded) {
        stamp = loaded->stamp;
        document = std::move(loaded->document);
    }

    std::optional<WindowId> target;
    const bool tabs_in_one_window =
        app.preferences && app.preferences->window_behavior == WindowBehavior::TabsInOneWindow;
    if (tabs_in_one_window) {
        // A requested window that has closed since is ignored. Then a sole window takes the
        // document, but with two or more and no valid request target stays empty and a new window
        // opens below.
        if (requested && std::ranges::find(app.window_order, *requested) != app.window_order.end())
            target = requested;
        else if (app.window_order.size() == 1)
            target = app.window_order.front();
        if (target) {
            auto& window = *app.find(*target);
            if (tab_reusable(window.active())) {
                load_document_into_active_tab(window, std::move(document), path, stamp, now);
                replace_tab_widths(window);
            } else {
                EditorTab tab = EditorTab::create(std::move(document), *window.settings);
                // The tab is still a local here, so a failed binding returns with the window
                // unchanged. Path, widths and view settings are all applied before append_tab
                // takes the tab over.
                if (auto bound = bind_tab_session(app, tab); !bound)
                    return std::unexpected(bound.error());
                tab.bind_file(path, stamp);
                restore_table_widths(tab, window.table_widths_file);
                apply_window_view_settings(app, window, tab);
                append_tab(window, std::move(tab), now);
            }
            bump_window_mru(app, *target);
        }
    } else if (app.windows.size() == 1 && app.active_window()) {
        // The untouched window of the start-up takes the first document.
        if (auto* only = app.find(*app.active_window()); only && only->tabs.size() == 1 && tab_reusable(only->tabs[0])) {
            // Set only when the tab can be reused; otherwise the document has not been moved from
            // and goes to a new window below.
            target = *app.active_window();
            load_document_into_active_tab(*only, std::move(document), path, stamp, now);
            replace_tab_widths(*only);
        }
    }
    if (!target) {
        auto id = open_new_window(app, loop, std::move(document), std::nullopt);
        if (!id)
            return std::unexpected(id.error());
        target = *id;
        EditorWindow& window = *app.find(*id);
        // The new window opens without a path. It is bound here, before the table widths are
        // replaced, as in the branches above.
        window.active().bind_file(path, stamp);
        replace_tab_widths(window);
    }
    show_document(app, loop, *target);
    return {};
}

void open_path_with_alert(EditorApp& app, window::EventLoop& loop, const std::string& path,
                          std::optional<WindowId> requested) {
    // The false makes a missing file a failure here, not a new empty document.
    auto opened = open_path(app, loop, path, false, requested);
    if (opened)
        return;
    // The alert belongs to a window; before the first one exists the message still reaches
    // standard error.
    EditorWindow* parent = app.active_window() ? app.find(*app.active_window()) : nullptr;
    // With no active window, the last one in window_order carries the alert.
    if (!parent && !app.window_order.empty())
        parent = app.find(app.window_order.back());
    if (parent && parent->dialogs)
        parent->dialogs->show_error(opened.error().text);
    else
        fmt::print(app.env ? app.env->err : stderr, "morv: {}\n", opened.error().text);
}

bool note_recent_document(RecentDocuments& recent, const std::filesystem::path& path) {
    return update_recent_documents(recent, path);
}

void note_recent_after_first_frame(EditorApp& app) {
    // Set even without a recent list, since show_document reads it to choose between queueing a
    // path and noting it at once.
    app.first_frame_presented = true;
    if (!app.recent)
        return;
    bool changed = false;
    // The exchange empties the queue, so a second call adds nothing twice. The call stands left of
    // the ||: the other way round, the first change would short-circuit it and the remaining paths
    // would never be noted.
    for (const auto& path : std::exchange(app.recent_after_first_frame, {}))
        changed = note_recent_document(*app.recent, path) || changed;
    if (changed)
        rebuild_recent_menu(app);
}

void flush_pending_recent(EditorApp& app, WindowId id) {
    auto* window = app.find(id);
    if (!window || !app.recent)
        return;
    bool changed = false;
    // As above, the call comes first so that each path is noted, and the menu is rebuilt once at
    // most.
    for (const auto& path : window->take_saved_paths())
        changed = note_recent_document(*app.recent, path) || changed;
    if (changed)
        rebuild_recent_menu(app);
}

}  // namespace morv
