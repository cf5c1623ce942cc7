// A key as the drawn interface receives it first: typed text or a named key, with the Shift,
// Command and Option flags of the press.
#pragma once

#include <cstdint>
#include <string>

namespace morv::ui {

enum class KeyName : std::uint8_t { Text, Enter, Escape, Backspace, Delete, Left, Right, Up, Down, Home, End, Tab };

struct ChromeKey {
    KeyName name = KeyName::Text;
    std::string text;  // what was typed, for KeyName::Text
    bool shift = false;
    bool command = false;
    bool option = false;

    static ChromeKey typed(std::string text, bool command = false) {
        ChromeKey k;
        k.text = std::move(text);
        k.command = command;
        return k;
    }
    static ChromeKey named(KeyName name, bool shift = false, bool command = false, bool option = false) {
        ChromeKey k;
        k.name = name;
        k.shift = shift;
        k.command = command;
        k.option = option;
        return k;
    }
};

}  // namespace morv::ui
