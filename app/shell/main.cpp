/*
 * Hands the arguments after the program's name to app_main.
 */
#include <string>
#include <vector>

#include "app/shell/entry.hpp"

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    return morv::app_main(args);
}
