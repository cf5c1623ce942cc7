// Column widths in tabs: when the widths a user dragged are taken from the table-widths file,
// replaced, and written back. The widths themselves live in each tab's view; the file only
// remembers them across runs, and only for a document whose text matches the file on disk
// (a dirty tab's tables may no longer be the tables the file describes).
#pragma once

#include <filesystem>
#include <optional>
#include <vector>

#include "core/model/block_id.hpp"

namespace morv {

class EditorTab;
class EditorWindow;

// The tab's widths from the file, once a document is in it: a clean tab takes the stored widths
// of its path (replacing what the view held), a dirty one drops what the view held. Clears
// `widths_pending`; nothing else without a file or a path.
void restore_table_widths(EditorTab& tab, const std::optional<std::filesystem::path>& file);
// restore_table_widths for the active tab with the window's file.
void replace_tab_widths(EditorWindow& window);
// Gives the active view a table's widths (none: back to the automatic ones); when the view took
// them, settles it, saves them as after a drag and asks for a redraw. False when nothing changed.
bool set_table_widths_active(EditorWindow& window, BlockId table, std::optional<std::vector<float>> widths);
// After a drag or a width command: a clean active tab's widths are written at once, a dirty one
// is marked pending.
void save_table_widths_after_resize(EditorWindow& window);
// After a save, or an edit that returned a pending tab to its saved text: the active tab's
// widths are written and nothing stays pending.
void save_table_widths_on_save(EditorWindow& window);

}  // namespace morv
