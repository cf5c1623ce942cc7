// The command palette: its state while open, how its rows are found and ordered, its keys and
// its panel. The palette lists the offered commands of the command table and, while a query is
// typed, the recent documents; choosing a row answers the command for the shell to run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/command.hpp"
#include "app/commands/enabled.hpp"
#include "app/commands/table.hpp"
#include "app/ui/chrome_key.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/redraw.hpp"

namespace morv {
struct EditorSnapshot;
}

namespace morv::ui {

struct Painter;

using RecentLabels = std::shared_ptr<const std::vector<std::string>>;

struct CommandPalette {
    InputField query{std::string_view{}};
    std::vector<Command> rows;  // display order
    std::size_t selected = 0;
    std::size_t first_visible = 0;
    std::size_t row_count = 0;
    std::size_t visible_rows = 10;
    CommandContext context;  // taken when the palette opened
    RecentLabels recent_labels;
};

// Full Unicode lower-casing (no locale).
std::string palette_lower(std::string_view text);

// Ranks 0 (best) to 3, or none. `query` is already lower-cased; `multi` says it has more than
// one character.
std::optional<std::uint8_t> match_command(std::string_view query, bool multi, const CommandSpec& row);
std::optional<std::uint8_t> match_recent(std::string_view query, std::string_view label);

// The rows for a query: offered, enabled table rows and (with a query) recent documents, by
// rank, then table position (recent entry i at 109 + i).
std::vector<Command> palette_rows(std::string_view query, const CommandContext& context,
                                  std::span<const std::string> recent);

// The facts of the window and application that the snapshot does not hold.
struct PaletteWindowFacts {
    std::uint64_t tab_count = 1;
    std::uint64_t window_count = 1;
    bool merge_allowed = false;
};
// The palette's context: the snapshot's flags, the window's counts (at least 1), a document, no
// open find bar.
CommandContext palette_context(const EditorSnapshot& snapshot, const PaletteWindowFacts& facts);

// An empty palette for a context, its rows built from the labels.
CommandPalette new_command_palette(const CommandContext& context, RecentLabels labels);
// Stores the labels and rebuilds the rows for the query; selection and scroll back to 0.
void build_command_rows(CommandPalette& palette, RecentLabels labels);
// The rows again for the current query and labels.
void refresh_palette_rows(CommandPalette& palette);

// The command of the row, when the row exists (a recent entry whose label vanished does not).
std::optional<Command> palette_row_command(const CommandPalette& palette, std::size_t row);

// A key while the palette has the focus: Up and Down move, Return runs the selected row,
// Escape closes, other keys edit the query.
UiResponse palette_handle_key(std::optional<CommandPalette>& slot, Redraw& redraw, const ChromeKey& key);
// After the query's text changed (typed, pasted, cut, undone): redraw and rebuild the rows.
UiResponse after_palette_edit(std::optional<CommandPalette>& slot, Redraw& redraw);
// A press on a row: closes the palette and runs the row when it exists.
UiResponse palette_press_row(std::optional<CommandPalette>& slot, Redraw& redraw, std::size_t row);

// The panel's geometry for a window.
struct PaletteGeometry {
    float top = 0;                // T
    std::size_t visible = 1;      // V
    float width = 176;            // P
    float x = 0;
};
PaletteGeometry palette_geometry(float width, float height);
// Stores the number of visible rows and keeps the selection in view.
void apply_palette_visible_rows(CommandPalette& palette, std::size_t visible);

// Lays out and paints the open palette, pushing its hit regions; answers the panel's box and
// the query field's rectangle.
std::pair<Rect, Rect> layout_command_palette(CommandPalette& palette, Painter& p, float width, float height,
                                             bool caret_phase);

}  // namespace morv::ui
