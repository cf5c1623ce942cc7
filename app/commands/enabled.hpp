// Whether a command may run now: the menu bar greys items out with it and the palette leaves
// disabled commands out.
#pragma once

#include <cstdint>

#include "app/commands/command.hpp"

namespace morv {

// Filled by the window code for the focused window and its active tab; the palette keeps its
// own copy.
struct CommandContext {
    std::uint64_t tab_count = 0;
    std::uint64_t window_count = 1;
    bool has_document = false;
    bool rich_text = false;
    bool in_table = false;
    bool can_undo = false;
    bool can_redo = false;
    bool has_selection = false;
    bool find_open = false;
    bool source_at_caret = false;
    bool math_at_caret = false;
    bool image_at_caret = false;
    bool inline_insert = false;
    bool footnote_at_caret = false;
    bool merge_allowed = false;
    friend bool operator==(const CommandContext&, const CommandContext&) = default;
};

bool command_enabled(const CommandContext& context, const Command& command);

}  // namespace morv
