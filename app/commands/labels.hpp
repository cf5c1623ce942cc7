// What the drawn interface and the menus write for commands: shortcut labels in Linux terms
// ("Ctrl+Shift+S"), the compact labels of buttons and the hover texts of interface elements.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/commands/table.hpp"

namespace morv {

// "Ctrl+", then "Alt+" (Option), "Shift+" and "Super+" (Control), each when set, then the key: a
// letter upper-case, a named key by its name ("Up", "Backspace", "Enter", "\", "+", "[" ...),
// any other scalar as itself. Only called for rows that have a key.
std::string shortcut_label(std::uint32_t key, bool shift, bool option, bool control);
// The label of a row's shortcut; empty for a row without one.
std::string shortcut_label(const CommandSpec& spec);

// The compact label of toolbar buttons and tooltips: a fixed one for a few commands, else the
// row title without its trailing "…". Stops like command_spec for a command without a row.
std::string command_short_label(const Command& command);

// The elements of the drawn interface that may show a hover text.
namespace tooltip {
struct CommandButton {
    Command command;
};
struct HeadingsButton {};
struct ListButton {};
// A block-kind button by its position 0-12 in the interface's list of block kinds (Paragraph,
// Heading 1 ... Heading 6, Block Quote, Callout (Note), Bullet List, Ordered List, Task List,
// Code Block).
struct BlockKindButton {
    std::uint64_t position = 0;
};
struct LinkButton {};
// A configurable quick-action button: a command, a block kind (by position) or the table action.
struct QuickCommand {
    Command command;
};
struct QuickBlockKind {
    std::uint64_t position = 0;
};
struct QuickTable {};
// The notice shown when a sixth quick icon is switched on.
struct QuickIconLimit {};
struct Other {};
}  // namespace tooltip

using TooltipElement =
    std::variant<tooltip::CommandButton, tooltip::HeadingsButton, tooltip::ListButton, tooltip::BlockKindButton,
                 tooltip::LinkButton, tooltip::QuickCommand, tooltip::QuickBlockKind, tooltip::QuickTable,
                 tooltip::QuickIconLimit, tooltip::Other>;

// The hover text of an element: its label, then " · " and the shortcut when its command has one.
std::optional<std::string> command_tooltip(const TooltipElement& element);

}  // namespace morv
