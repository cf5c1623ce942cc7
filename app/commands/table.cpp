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

namespace {

// The first row of each kind, or the table's size for a kind without one. A kind's rows are
// consecutive (SetFont is the only kind with several), so a lookup reads a few rows, not the
// table: the palette looks rows up inside its sort.
constexpr std::array<std::size_t, COMMAND_KIND_COUNT> FIRST_ROW = [] {
    std::array<std::size_t, COMMAND_KIND_COUNT> first{};
    first.fill(COMMAND_TABLE.size());
    for (std::size_t i = COMMAND_TABLE.size(); i-- > 0;)
        first[std::size_t(COMMAND_TABLE[i].command.kind())] = i;
    return first;
}();

}  // namespace

const CommandSpec* find_command_spec(const Command& command) {
    const std::size_t kind = std::size_t(command.kind());
    if (kind >= FIRST_ROW.size())
        return nullptr;
    for (std::size_t i = FIRST_ROW[kind]; i < COMMAND_TABLE.size() && COMMAND_TABLE[i].command.kind() == command.kind();
         ++i)
        if (COMMAND_TABLE[i].command == command)
            return &COMMAND_TABLE[i];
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
