// Key presses: who takes one, the key map's actions and bracket pairing.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// ---- keys and commands ----

// Who takes a key press: the drawn interface, the footnote return on Escape, then the key map's
// action. True when the window must be drawn now.
bool handle_key(EditorApp& app, EditorWindow& window, const window::KeyboardInput& key, Instant now);
// Ends pointer drags, dims the interface for typed text, and hands the action on.
void execute_key_command(EditorApp& app, EditorWindow& window, KeyAction action, Instant now);
// Bracket pairing, the way out past an atomic first or last block, and the dispatch mode of
// every edit of a key.
void handle_auto_pair(EditorApp& app, EditorWindow& window, KeyAction action, Instant now);
// The end of a field, white space and ! " ' ) , . : ; ? ] }.
bool is_pair_boundary(std::optional<char32_t> c);

}  // namespace morv
