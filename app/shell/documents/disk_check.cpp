// Keeping tabs in step with their files: the check against the disk, reloading a clean tab in
// place with its caret and scroll, and the conflict of a tab with changes of its own.
#include <algorithm>

#include <fmt/format.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "base/utf8.hpp"
#include "core/markdown/read.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/tab/table_widths.hpp"

namespace morv {

fs::FileResult<DiskCheck> check_disk_state(const std::filesystem::path& path, const std::optional<DiskStamp>& stamp) {
    auto times = fs::file_times(path);
    if (!times)
        return std::unexpected(std::move(times.error()));
    if (stamp && times->modified == stamp->modified && times->size == stamp->size)
        return DiskCheck{DiskCheck::Unchanged{*stamp}};
    auto read = fs::read_file_with_stamp(path);
    if (!read)
        return std::unexpected(std::move(read.error()));
    // A touched file with the same bytes is the same document.
    if (stamp && read->stamp.sha256 == stamp->sha256)
        return DiskCheck{DiskCheck::Unchanged{read->stamp}};
    Result<std::string> text = utf8::is_valid(read->bytes) ? Result<std::string>(std::move(read->bytes))
                                                            : fail("file is not valid UTF-8");
    return DiskCheck{DiskCheck::Changed{std::move(text), read->stamp}};
}

SavedCaret saved_caret(const EditorTab& tab) {
    const Document& document = tab.engine().document();
    const TextPoint& focus = tab.engine().selection().focus;
    return SavedCaret{document.index_of(focus.block).value_or(0), focus.sub, focus.offset};
}

void restore_tab_caret(EditorTab& tab, const SavedCaret& caret, double scroll) {
    const Document& document = tab.engine().document();
    std::optional<TextPoint> point;
    if (!document.blocks().empty()) {
        // The same position, not the same block: the reloaded blocks have new ids.
        const std::size_t position = std::min(caret.block_position, document.blocks().size() - 1);
        point = TextPoint{document.blocks()[position].id, caret.sub, caret.offset}.clamped(document);
    }
    tab.engine().dispatch(EditCommand::SetSelection{Selection::caret(point.value_or(TextPoint::doc_start(document)))});
    // The first layout can change block heights, so the scroll is set twice.
    for (int pass = 0; pass < 2; ++pass) {
        tab.view().scroll_to(scroll);
        tab.view().settle(tab.engine().document());
    }
}

void reload_tab(EditorWindow& window, Document document, Instant now) {
    EditorTab& tab = window.active();
    const SavedCaret caret = saved_caret(tab);
    const double scroll = tab.view().scroll();
    auto path = std::move(tab.path());
    auto stamp = tab.disk_stamp();
    load_document_into_active_tab(window, std::move(document), std::move(path), stamp, now);
    replace_tab_widths(window);
    restore_tab_caret(window.active(), caret, scroll);
    window.restart_caret(now);
    request_window_redraw(window);
}

bool sync_conflict_flag(EditorWindow& window) {
    const bool has = window.active().conflict().has_value();
    // The interface draws the banner from this flag and gives it room above the document.
    if (!window.show_conflict(has))
        return false;
    request_window_redraw(window);
    return true;
}

void reload_if_changed_on_disk(EditorWindow& window, std::size_t index, Instant now) {
    if (index >= window.tabs.size() || !window.tabs[index].path())
        return;
    EditorTab& tab = window.tabs[index];
    const bool active = index == window.tabs.active_index();
    std::optional<Document> parsed;
    auto check = check_disk_state(*tab.path(), tab.disk_stamp());
    if (!check) {
        // A file that was read and is gone now; other failures (a passing permission problem,
        // say) keep whatever state the tab is in.
        if (tab.disk_stamp() && check.error().kind == fs::FileErrorKind::NotFound)
            tab.record_disk_check(std::nullopt, DiskConflict{DiskConflict::Missing{}});
    } else if (auto* same = std::get_if<DiskCheck::Unchanged>(&check->value)) {
        tab.record_disk_check(same->stamp, std::nullopt);
    } else {
        auto& changed = std::get<DiskCheck::Changed>(check->value);
        if (!tab.engine().is_dirty() && changed.text) {
            tab.record_disk_check(changed.stamp, std::nullopt);
            parsed = tab.engine().document().plain() ? parse_plain_text(*changed.text) : parse_markdown(*changed.text);
        } else {
            // The tab's own text stays; the user chooses between the two.
            tab.record_disk_check(std::nullopt, DiskConflict{DiskConflict::ChangedOnDisk{changed.stamp}});
        }
    }
    if (parsed) {
        if (active) {
            reload_tab(window, std::move(*parsed), now);
        } else {
            const SavedCaret caret = saved_caret(tab);
            const double scroll = tab.view().scroll();
            replace_tab_document(tab, std::move(*parsed));
            restore_table_widths(tab, window.table_widths_file);
            tab.ui_state.forget_document();
            restore_tab_caret(tab, caret, scroll);
        }
    }
    if (active)
        sync_conflict_flag(window);
}

void keep_mine(EditorWindow& window) {
    EditorTab& tab = window.active();
    if (!tab.conflict())
        return;
    if (auto* changed = std::get_if<DiskConflict::ChangedOnDisk>(&tab.conflict()->value))
        tab.record_disk_check(changed->stamp, std::nullopt);  // so the next save writes over the file
    else
        tab.record_disk_check(std::optional<DiskStamp>{}, std::nullopt);
    sync_conflict_flag(window);
}

bool reload_from_disk(EditorWindow& window, Instant now) {
    EditorTab& tab = window.active();
    if (!tab.path())
        return false;
    auto loaded = load_document(*tab.path(), tab.engine().document().plain());
    if (!loaded) {
        window.dialogs->show_error(
            fmt::format("Could not reload {}: {}", utf8::repair(tab.path()->native()), loaded.error().text));
        return false;
    }
    tab.record_disk_check(loaded->stamp, std::nullopt);
    reload_tab(window, std::move(loaded->document), now);
    sync_conflict_flag(window);
    return true;
}

}  // namespace morv
