// What a panel answers when it takes a key or a choice: whether it took it and what the shell
// should run afterwards. The panels never edit the document themselves; an edit, a command or
// copied text leaves them as one of these actions.
#pragma once

#include <string>
#include <variant>
#include <vector>

#include "app/commands/command.hpp"
#include "core/engine/edit_command.hpp"

namespace morv::ui {

namespace panel_action {
// An edit through the engine, typically a selection.
struct Edit {
    EditCommand command;
};
// An edit, after which the math editor opens when the edit inserted a formula.
struct EditThenOpenMath {
    EditCommand command;
};
struct RunCommand {
    Command command;
};
struct CopyText {
    std::string text;
};
}  // namespace panel_action

using PanelAction =
    std::variant<panel_action::Edit, panel_action::EditThenOpenMath, panel_action::RunCommand, panel_action::CopyText>;

struct PanelResponse {
    bool taken = false;
    std::vector<PanelAction> actions;

    static PanelResponse passed() { return {}; }
    static PanelResponse took() { return {true, {}}; }
    static PanelResponse with(PanelAction action) {
        PanelResponse r{true, {}};
        r.actions.push_back(std::move(action));
        return r;
    }
};

// A scrolled list of rows (the palette's and the slash menu's): keeps `selected` inside the
// `visible` rows that start at `first`.
struct ListWindow {
    std::size_t& selected;
    std::size_t& first;
    std::size_t count;
    std::size_t visible;
};

// Moves the selection by one with wrap-around and scrolls it into view; false with no rows.
bool list_step(ListWindow list, bool down);
// After the number of visible rows changed: the first row limited to the rows, then moved so
// that the selection stays visible.
void list_keep_visible(ListWindow list);

}  // namespace morv::ui
