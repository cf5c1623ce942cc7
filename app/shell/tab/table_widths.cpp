/*
 * Column widths pass between a tab's view and the widths file here, and the engine's dirty flag
 * decides whether they may. A resize in a dirty tab only sets the pending flag; the later save
 * writes whatever the view holds by then, so several resizes can end in one write. Restoring and
 * saving both clear that flag.
 */
#include "app/shell/tab/table_widths.hpp"

#include "app/shell/editor_app.hpp"
#include "app/shell/window/windows.hpp"
#include "app/table_widths/table_widths.hpp"

namespace morv {

namespace {

// Dereferences the tab's path unchecked, so callers test it first.
void write_tab_widths(const std::filesystem::path& file, const EditorTab& tab) {
    save_table_widths(file, *tab.path(), tab.engine().document(), tab.view().export_table_widths());
}

}  // namespace

void restore_table_widths(EditorTab& tab, const std::optional<std::filesystem::path>& file) {
    tab.set_widths_pending(false);
    if (!file || !tab.path())
        return;
    EditorView& view = tab.view();
    const Document& document = tab.engine().document();
    const bool view_holds = !view.export_table_widths().empty();
    if (!tab.engine().is_dirty()) {
        const TableWidthsMap stored = restore_document_table_widths(*file, *tab.path(), document);
        // An empty result still replaces widths the view holds, which clears them; only when both
        // sides are empty is the settle skipped.
        if (stored.empty() && !view_holds)
            return;
        view.replace_table_widths(document, stored);
    } else {
        if (!view_holds)
            return;
        view.replace_table_widths(document, {});
    }
    view.settle(document);
}

void replace_tab_widths(EditorWindow& window) { restore_table_widths(window.active(), window.table_widths_file); }

bool set_table_widths_active(EditorWindow& window, BlockId table, std::optional<std::vector<float>> widths) {
    EditorTab& tab = window.active();
    if (!tab.view().set_table_widths(tab.engine().document(), table, std::move(widths)))
        return false;
    tab.view().settle(tab.engine().document());
    save_table_widths_after_resize(window);
    request_window_redraw(window);
    return true;
}

void save_table_widths_after_resize(EditorWindow& window) {
    EditorTab& tab = window.active();
    if (!window.table_widths_file || !tab.path())
        return;
    if (tab.engine().is_dirty()) {
        tab.set_widths_pending(true);
        return;
    }
    write_tab_widths(*window.table_widths_file, tab);
    tab.set_widths_pending(false);
}

// Does not look at the dirty flag itself, so call it only once the text matches the file on disk.
void save_table_widths_on_save(EditorWindow& window) {
    EditorTab& tab = window.active();
    tab.set_widths_pending(false);
    if (window.table_widths_file && tab.path())
        write_tab_widths(*window.table_widths_file, tab);
}

}  // namespace morv
