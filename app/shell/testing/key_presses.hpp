// Key presses as the window layer reports them, for the shell's tests.
#pragma once

#include <cstdint>
#include <string>

#include "platform/window/window.hpp"

namespace morv::testing {

inline constexpr window::Modifiers NO_MODIFIERS{}, SHIFT{true, false, false, false}, CTRL{false, true, false, false},
    CTRL_SHIFT{true, true, false, false}, ALT{false, false, true, false}, CTRL_ALT{false, true, true, false};

// A press of a keysym with its character and evdev code; it types its character unless Ctrl,
// Alt or Super is held.
inline window::KeyboardInput press(std::uint32_t keyval, std::string key_text, window::Modifiers m = NO_MODIFIERS,
                                   std::uint32_t scancode = 0) {
    window::KeyboardInput k;
    k.keyval = keyval;
    k.key_text = key_text;
    k.scancode = scancode;
    k.modifiers = m;
    if (!m.ctrl && !m.alt && !m.super)
        k.text = key_text;
    return k;
}
inline window::KeyboardInput named(std::uint32_t keyval, window::Modifiers m = NO_MODIFIERS) {
    return press(keyval, "", m);
}
inline window::KeyboardInput letter(char c, window::Modifiers m = NO_MODIFIERS) {
    return press(std::uint32_t(c), std::string(1, c), m);
}

}  // namespace morv::testing
