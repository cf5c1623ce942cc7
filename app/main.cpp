#include <cstdio>
#include <string_view>

#include "app/usage.hpp"

int main(int argc, char** argv) {
    const std::string_view usage = morv::usage_text();
    if (argc >= 2) {
        std::string_view first = argv[1];
        if (first == "-h" || first == "--help") {
            std::printf("%.*s\n", static_cast<int>(usage.size()), usage.data());
            return 0;
        }
    }
    // The editor window arrives with the application shell; until then only --help works.
    std::fprintf(stderr, "morv: the editor window is not part of this build yet\nmorv: %.*s\n",
                 static_cast<int>(usage.size()), usage.data());
    return 1;
}
