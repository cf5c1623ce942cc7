// The menu bar built from the command table: the menus in table order, the identifiers its
// items carry, the enablement and heading shortcuts that follow the focused window, and the
// Open Recent submenu.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "app/commands/enabled.hpp"
#include "app/commands/table.hpp"
#include "app/shell/app_event.hpp"
#include "platform/menu/menu.hpp"

namespace morv {

class EditorApp;

// The submenu name of Open Recent, and the identifier of its placeholder item.
inline constexpr std::string_view OPEN_RECENT_SUBMENU = "OpenRecentMenu";
inline constexpr std::string_view NO_RECENT_DOCUMENTS = "No Recent Documents";
inline constexpr std::size_t MAX_RECENT_MENU_ITEMS = 10;

// What the application keeps of its menu bar.
struct MenuState {
    // The commands of the items built from the table, in build order.
    std::vector<Command> commands;
    // Entries at the top of the Open Recent submenu.
    std::size_t recent_count = 1;
    std::optional<CommandContext> applied;
};

// The identifier list of the menu-event handler: every row's command in table order but
// ClearRecentFiles, then OpenRecent(0) ... OpenRecent(9), then ClearRecentFiles.
const std::vector<std::pair<std::string, Command>>& menu_identifiers();
// The first pair with this text; none for an identifier of nothing (standard items, strays).
std::optional<Command> command_for_identifier(std::string_view id);

// The row's shortcut as a menu accelerator in Linux terms; none for a row without a key.
std::optional<menu::Accelerator> menu_accelerator(const CommandSpec& spec);
// An item of a command's row: its identifier, the title, the row's accelerator.
menu::Entry build_menu_item(const Command& command, std::string_view title);

// The menus of the bar, left to right: "Morv", File, Edit, Format, Insert, Table, View, Window;
// with the commands of the items built from the table, in build order.
struct MenuModel {
    std::vector<menu::Entry> menus;
    std::vector<Command> commands;
};
MenuModel menu_bar_model();

// The callback of the menu layer: maps the chosen identifier to its command and posts it as a
// MenuCommand; unknown identifiers are ignored, a post after the loop ended is dropped.
menu::MenuBar::Activate install_menu_event_forwarder(AppProxy proxy);

// Applies a new context: every item's enablement, and the heading shortcuts (removed with two
// or more tabs) when the fewer-than-two-tabs state changed. An equal context changes nothing.
void update_menu_state(menu::MenuBar& bar, MenuState& state, const CommandContext& context);
// The recent labels at the top of Open Recent (at most ten), "Clear Menu" enabled with them;
// no labels: a disabled "No Recent Documents".
void rebuild_open_recent_menu(menu::MenuBar& bar, MenuState& state, std::span<const std::string> labels);

// The command context of the focused window (none: no document).
CommandContext command_context(const EditorApp& app);
// Builds the menu bar (full application only) and shows it in every open window.
void build_menu_bar(EditorApp& app, window::EventLoop& loop);
// Follows the focused window: update_menu_state with its context, when there is a menu bar.
void refresh_menu_state(EditorApp& app);
// After every change of the recent list: the Open Recent submenu (and, with the interface, every
// window's palette copy), each window redrawn.
void rebuild_recent_menu(EditorApp& app);

}  // namespace morv
