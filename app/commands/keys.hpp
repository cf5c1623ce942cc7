// The command table's shortcuts in Linux terms. The table keeps the portable modifiers; here
// Command is Ctrl, Option is Alt, Control is Super and Shift is Shift, and keys are X keysyms
// (the values GDK calls keyvals), which the menu bar's accelerators and the key handler use.
#pragma once

#include <cstdint>
#include <optional>

#include "app/commands/table.hpp"

namespace morv {

struct LinuxChord {
    std::uint32_t keysym = 0;
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    bool super = false;
    friend bool operator==(const LinuxChord&, const LinuxChord&) = default;
};

// The keysym a key value is bound to: the letter or digit itself, the named keys' keysyms (Up,
// BackSpace, backslash, Return, plus, minus, comma, Tab, bracketleft ...). None for NO_KEY or a
// value that is neither.
std::optional<std::uint32_t> keysym_of_key(std::uint32_t key);
// The key value a keysym yields, as key presses produce them: Backspace and forward Delete give
// Delete, "=", "+" and keypad plus give Plus, "-", "_", U+2212 and keypad minus give Minus, "{"
// gives BracketLeft, "}" BracketRight, Shift+Tab's ISO_Left_Tab gives Tab, an upper-case letter
// its lower-case one, another character keysym its scalar value. None for other keys.
std::optional<std::uint32_t> key_of_keysym(std::uint32_t keysym);

// The Linux chord of a row's shortcut; none for a row without one.
std::optional<LinuxChord> linux_chord(const CommandSpec& spec);

}  // namespace morv
