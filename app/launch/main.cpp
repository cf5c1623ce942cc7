// The program: the shell's entry with the developer modes filled in.
#include <string>
#include <vector>

#include "app/diagnostics/developer_modes.hpp"
#include "app/shell/entry.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return morv::app_main(args, {}, morv::diagnostics::developer_modes());
}
