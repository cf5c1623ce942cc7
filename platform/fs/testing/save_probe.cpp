// Tests only: saves argv[2] atomically to argv[1] and exits 0 on success, printing the error
// otherwise; run under the call-trace preload.
#include <cstdio>

#include "platform/fs/fs.hpp"

int main(int argc, char** argv) {
    if (argc != 3)
        return 2;
    auto saved = morv::fs::write_file_atomic(argv[1], argv[2]);
    if (!saved) {
        std::fprintf(stderr, "%s\n", saved.error().text.c_str());
        return 1;
    }
    return 0;
}
