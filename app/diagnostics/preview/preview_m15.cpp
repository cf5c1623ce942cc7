// m15: the task table with automatic and fixed column widths, a hovered column border, Classic
// pages, and the caret leaving a table that ends the document.
#include <algorithm>
#include <vector>

#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/keys.hpp"
#include "bench/fixture/stage_fixtures.hpp"

namespace morv::diagnostics {

namespace {

// Puts a window whose document holds a table into one of the table scenes. Focus, title and theme
// come first, then the first table block is looked up, and the switch adds fixed widths, a marked
// border, Classic layout or a caret move. The numbers follow the order of the names in
// parse_m15_scene, so the two lists must change together; its sixth name, number 5, has no
// enumerator here. A missing table or a failed caret move returns before finish_preview has
// settled the view.
enum M15 : std::uint8_t { AutofitLight, AutofitDark, Drag, Classic, TrailingEscape };

void put_caret(EditorWindow& window, BlockId table, std::size_t row, std::size_t col, std::size_t offset, bool visible,
               Instant now) {
    const TextPoint point{table, SubTarget::table_cell(row, col), offset, Affinity::Downstream};
    apply_edit_command(window, EditCommand::SetSelection{Selection::caret(point)}, visible, true, now,
                       DispatchMode::Plain);
}

std::vector<float> fixed_fractions() {
    return {std::begin(fixture::M15_COLUMN_RATIOS), std::end(fixture::M15_COLUMN_RATIOS)};
}

// A caret-down move from the last cell must leave the table; then a heading is typed below it.
Result<void> escape_trailing_table(EditorApp& app, EditorWindow& window, BlockId table, Instant now) {
    // The position is tied to the fixture: in a table with more rows the move would stay inside it
    // and end in the error below.
    put_caret(window, table, 2, 2, 4, true, now);
    execute_key_command(app, window, KeyAction{KeyAction::VerticalMove{true, false}}, now);
    if (window.active().engine().selection().focus.block == table)
        return fail("Down-arrow did not escape the trailing table");
    // The text goes in at the caret the move left outside the table; the heading command then acts
    // on the place where that caret stands.
    execute_key_command(app, window, KeyAction{KeyAction::Edit{EditCommand::InsertText{"Next steps"}}}, now);
    execute_key_command(app, window, KeyAction{KeyAction::RunCommand{CommandKind::Heading2}}, now);
    return {};
}

}  // namespace

Result<void> setup_preview_m15(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    (void)loop;
    EditorWindow& window = preview_window(app, id);
    window.window.focus();
    title_preview_window(window, "Harbor tasks.md");
    choose_preview_theme(window, scene == AutofitDark ? ThemeChoice::QuietDark : ThemeChoice::PaperLight);
    const Document& document = window.active().engine().document();
    auto table = std::find_if(document.blocks().begin(), document.blocks().end(),
                              [](const Block& b) { return b.kind.is<BlockKind::Table>(); });
    if (table == document.blocks().end())
        return fail("preview table");
    // Later steps use the id, not the iterator, which a change to the block list could invalidate.
    const BlockId table_id = table->id;
    EditorView& view = window.active().view();
    switch (scene) {
    case Drag: {
        put_caret(window, table_id, 1, 2, 0, false, now);
        open_preview_drawer(window, ui::DrawerTab::Format);
        const Document& doc = window.active().engine().document();
        view.set_table_widths(doc, table_id, fixed_fractions());
        view.settle(doc);
        const auto& resize = view.tables().column_resize;
        // A column resize already under way keeps its own table and border; without one, border 1
        // of the table found above is marked.
        view.set_active_border(resize ? std::pair{resize->table, resize->border} : std::pair{table_id, std::size_t(1)});
        break;
    }
    case Classic:
        view.set_layout_mode(document, LayoutMode::Classic);
        view.set_table_widths(document, table_id, fixed_fractions());
        break;
    case TrailingEscape:
        if (auto ok = escape_trailing_table(app, window, table_id, now); !ok)
            return ok;
        break;
    // The autofit scenes need nothing beyond the theme chosen above.
    default:
        break;
    }
    finish_preview(window);
    return {};
}

}  // namespace morv::diagnostics
