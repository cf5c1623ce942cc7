// The key map: what a key press means before anyone acts on it. A press and the held modifiers
// become the key value the command table is searched with, the key the drawn interface is
// offered first, and the one action the editor takes for it (a command, an engine edit or a
// caret motion the view resolves).
//
// Modifiers use the portable names of the command table: on Linux Ctrl is Command, Alt is
// Option and Super is Control.
//
// The text keys follow GTK's text views rather than the Command-key rows of the design:
//
//   Left / Right             a character         Ctrl+Left / Right     a word (Alt too)
//   Up / Down                a line              Ctrl+Up / Down        a paragraph (Alt too)
//   Home / End               the line's ends     Ctrl+Home / End       the document's ends
//   Page Up / Down           a page              Ctrl+Page Up / Down   the previous / next tab
//   Backspace / Delete       a character         Ctrl+Backspace / Del  a word (or the selection)
//
// With Shift each motion extends the selection. Every other Command row stays on Ctrl
// (Ctrl+B, Ctrl+S, Ctrl+T a new tab, Ctrl+N a new window …).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "app/commands/command.hpp"
#include "app/ui/chrome_key.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "platform/window/window.hpp"

namespace morv {

// The held modifiers as a bit set.
namespace modifier {
inline constexpr std::uint32_t SHIFT = 0x4;
inline constexpr std::uint32_t CONTROL = 0x20;
inline constexpr std::uint32_t OPTION = 0x100;
inline constexpr std::uint32_t COMMAND = 0x800;
}  // namespace modifier

std::uint32_t modifier_bits(const window::Modifiers& modifiers);

// The command table's key value of a press (a scalar, a named key or NO_KEY): the logical key
// first, then the physical key's US position, so shortcuts work on layouts whose letters are
// not Latin.
std::uint32_t key_value(const window::KeyboardInput& key);

// What the interface is offered first; none for releases and keys it has no use for.
std::optional<ui::ChromeKey> chrome_key(const window::KeyboardInput& key, std::uint32_t modifiers);

struct KeyAction {
    struct Edit {
        EditCommand command;
    };
    struct VerticalMove {
        bool down = false;
        bool extend = false;
    };
    struct VisualLineEdge {
        bool forward = false;
        bool extend = false;
    };
    struct PageMove {
        bool down = false;
        bool extend = false;
    };
    // Ctrl+Backspace and Ctrl+Delete: the selection, or the word before or after the caret.
    struct DeleteWord {
        bool forward = false;
    };
    struct RunCommand {
        Command command;
    };
    std::variant<Edit, VerticalMove, VisualLineEdge, PageMove, DeleteWord, RunCommand> value;
};

// The one action of a press; none for releases and keys that mean nothing here.
std::optional<KeyAction> key_action(const window::KeyboardInput& key, std::uint32_t modifiers,
                                    const Document& document, const Selection& selection, bool several_tabs);

// X keysyms the key handling names.
namespace keysym {
inline constexpr std::uint32_t BACKSPACE = 0xff08, TAB = 0xff09, RETURN = 0xff0d, ESCAPE = 0xff1b, HOME = 0xff50,
                               LEFT = 0xff51, UP = 0xff52, RIGHT = 0xff53, DOWN = 0xff54, PAGE_UP = 0xff55,
                               PAGE_DOWN = 0xff56, END = 0xff57, KP_ENTER = 0xff8d, KP_HOME = 0xff95,
                               KP_LEFT = 0xff96, KP_UP = 0xff97, KP_RIGHT = 0xff98, KP_DOWN = 0xff99,
                               KP_PAGE_UP = 0xff9a, KP_PAGE_DOWN = 0xff9b, KP_END = 0xff9c, KP_DELETE = 0xff9f,
                               DELETE = 0xffff, ISO_LEFT_TAB = 0xfe20, SPACE = 0x20, KP_SPACE = 0xff80;
}  // namespace keysym

}  // namespace morv
