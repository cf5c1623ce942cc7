// Text that reaches a window without a key press of its own: an input method's commit and the
// toolkit's text-input hook (a virtual keyboard, a paste from an input method). Both go one
// way: into the interface field that holds the keyboard, else into the active document. Keys
// that type go through the key map (bracket pairing and input rules), and ask `CommitEcho`
// whether they only repeat a commit.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "platform/window/window.hpp"

namespace morv {

class EditorApp;
class EditorWindow;

enum class TextOrigin : std::uint8_t {
    Composition,  // an input method's commit
    Hook,         // the text-input hook
};

// The input method's last commit. Some input methods commit a character and then let the key
// press that produced it through as well; a typed text equal to the commit within 40 ms of it
// is that echo, not a second character.
class CommitEcho {
public:
    void note(window::Instant at, std::string text) { last_ = std::pair{at, std::move(text)}; }
    void forget() { last_.reset(); }
    // Whether a key typing `typed` (none: a key that types nothing) only repeats the last
    // commit. Every key asks once: the commit is forgotten afterwards either way.
    bool swallows(window::Instant now, const std::string* typed);

private:
    std::optional<std::pair<window::Instant, std::string>> last_;
};

// Delivers committed or hooked text to the window: the interface field that holds the
// keyboard takes it first, else the active document (a commit also ends its composition; an
// empty commit only ends it). Draws the window at once when anything changed.
void deliver_text(EditorApp& app, window::EventLoop& loop, window::WindowId id, EditorWindow& window,
                  TextOrigin origin, std::string text, window::Instant now);

}  // namespace morv
