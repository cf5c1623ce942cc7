// The command palette's state while it is open. Its rows, matching and layout come with the
// palette itself; the chrome only holds the state and closes it.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "app/commands/command.hpp"
#include "app/commands/enabled.hpp"
#include "app/ui/fields/input_field.hpp"

namespace morv::ui {

struct CommandPalette {
    InputField query{std::string_view{}};
    std::vector<Command> rows;  // display order
    std::size_t selected = 0;
    std::size_t first_visible = 0;
    std::size_t row_count = 0;
    std::size_t visible_rows = 10;
    CommandContext context;  // taken when the palette opened
    std::shared_ptr<const std::vector<std::string>> recent_labels;
};

}  // namespace morv::ui
