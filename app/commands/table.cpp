#include "app/commands/table.hpp"

#include <array>

#include "base/check.hpp"

namespace morv {

std::string_view menu_name(Menu menu) {
    static constexpr std::array<std::string_view, MENU_COUNT> NAMES{"File",  "Edit", "Format", "Insert",
                                                                    "Table", "View", "Window"};
    check(std::size_t(menu) < MENU_COUNT, "menu in range");
    return NAMES[std::size_t(menu)];
}

const CommandSpec* find_command_spec(const Command& command) {
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.command == command)
            return &spec;
    return nullptr;
}

const CommandSpec& command_spec(const Command& command) {
    const CommandSpec* spec = find_command_spec(command);
    if (!spec) [[unlikely]]
        fatal("every command is registered");
    return *spec;
}

std::size_t command_row_index(const CommandSpec& spec) {
    check(&spec >= COMMAND_TABLE.data() && &spec < COMMAND_TABLE.data() + COMMAND_TABLE.size(),
          "a row of the command table");
    return std::size_t(&spec - COMMAND_TABLE.data());
}

}  // namespace morv
