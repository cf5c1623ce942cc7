// Saving the active tab: Save, Save As, the refusal to write over a file changed outside, the
// atomic write and the stamp of what was written.
#include <fmt/format.h>

#include "app/assets/carry.hpp"
#include "app/preferences/paths.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/tab/table_widths.hpp"
#include "base/utf8.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {

namespace {

inline constexpr std::string_view CHANGED_ON_DISK_REFUSAL =
    "The file changed on disk. Choose Keep Mine before saving over it.";

std::optional<std::filesystem::path> folder_of(const std::optional<std::filesystem::path>& path) {
    if (!path)
        return std::nullopt;
    auto parent = parent_text(path->native());
    if (!parent)
        return std::nullopt;
    return std::filesystem::path(std::string(*parent));
}

bool same_folder(const std::optional<std::filesystem::path>& a, const std::optional<std::filesystem::path>& b) {
    if (!a || !b)
        return !a && !b;
    return same_path(*a, *b);
}

// "Saved — skipped …" for the assets a Save As left out; empty when none was.
std::string skipped_assets_message(const std::vector<std::string>& skipped) {
    if (skipped.empty())
        return {};
    if (skipped.size() == 1)
        return fmt::format("Saved — skipped 1 missing or unreadable image asset ({})", skipped.front());
    return fmt::format("Saved — skipped {} missing or unreadable image assets", skipped.size());
}

// Writes the tab's document to `destination`, carrying its images along when the save moves it
// away from them: the first save of an untitled tab with a staging folder takes its staged
// images, a save of a saved tab to another path its assets. The changed links are laid out
// again. Gives the status message to show, possibly empty.
AssetResult<std::string> write_tab(EditorWindow& window, EditorTab& tab, const std::filesystem::path& destination) {
    if (!tab.path() && tab.staging_folder) {
        auto outcome = commit_staged_images(tab.engine(), destination, *tab.staging_folder, window.custom_asset_folder);
        if (!outcome)
            return std::unexpected(outcome.error());
        tab.view().sync_dirty(tab.engine().document(), *outcome);
        return std::string();
    }
    if (!tab.path() || same_path(*tab.path(), destination)) {
        if (auto saved = save_document_plainly(tab.engine(), destination); !saved)
            return std::unexpected(saved.error());
        return std::string();
    }
    auto carried = copy_assets_on_save(tab.engine(), *tab.path(), destination);
    if (!carried)
        return std::unexpected(carried.error());
    tab.view().sync_dirty(tab.engine().document(), carried->rewrite);
    return skipped_assets_message(carried->skipped);
}

}  // namespace

std::string suggested_save_name(const EditorTab& tab) {
    if (tab.path())
        if (auto name = normal_file_name(tab.path()->native()))
            return utf8::repair(*name);
    return tab.engine().document().plain() ? "Untitled.txt" : "Untitled.md";
}

bool save_tab_as(EditorWindow& window, Instant now) {
    const EditorTab& tab = window.active();
    auto chosen = window.dialogs->pick_save_path(suggested_save_name(tab), folder_of(tab.path()));
    if (!chosen)
        return false;
    return save_tab(window, *chosen, now);
}

bool save_tab(EditorWindow& window, const std::filesystem::path& chosen, Instant now) {
    const auto destination = absolute_path(chosen);
    const bool own_file = window.active().path() && same_path(*window.active().path(), destination);
    // A clean tab picks up an outside change first; a dirty one gets its conflict.
    if (own_file)
        reload_if_changed_on_disk(window, window.tabs.active_index(), now);
    EditorTab& tab = window.active();
    if (own_file && tab.conflict()) {
        window.dialogs->show_error(CHANGED_ON_DISK_REFUSAL);
        return false;
    }

    // Staged images and the assets of a Save As elsewhere are copied with the document.
    auto written = write_tab(window, tab, destination);
    if (!written) {
        window.dialogs->show_error(
            fmt::format("Could not save {}: {}", utf8::repair(destination.native()), written.error().text));
        return false;
    }

    // A failed read-back leaves no stamp: the next check then counts the file as changed.
    auto stamp = fs::stamp_file(destination);
    tab.count_changes(1);

    const auto old_folder = folder_of(tab.path());
    tab.bind_file(absolute_path(destination), stamp ? std::optional<DiskStamp>(*stamp) : std::nullopt);
    const bool folder_changed = !same_folder(old_folder, folder_of(tab.path()));
    if (window.interactive())
        window.note_saved_path(*tab.path());
    sync_conflict_flag(window);
    save_table_widths_on_save(window);
    if (folder_changed) {
        // Relative images resolve against the new folder.
        tab.renew_document_generation();
        tab.view().clear_images(tab.engine().document());
    }
    sync_window_title(window, now);
    request_window_redraw(window);
    if (!written->empty())
        show_status_message(stderr, window, std::move(*written), now);
    return true;
}

bool save_active_tab(EditorWindow& window, Instant now) {
    const EditorTab& tab = window.active();
    if (!tab.path())
        return save_tab_as(window, now);
    return save_tab(window, *tab.path(), now);
}

bool save_active_tab(EditorWindow& window) { return save_active_tab(window, window::Clock::now()); }

}  // namespace morv
