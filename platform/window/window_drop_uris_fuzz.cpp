// libFuzzer target for what another application drops on a window: dropped_file_paths never
// gives more paths than the list has lines, and every path is absolute and free of NUL bytes.
// fuzz-options: -max_len=16384
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/window/window.hpp"
#include "testing/fuzz/fuzz_input.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using morv::fuzz::broken;
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const auto paths = morv::window::dropped_file_paths(bytes);
    std::size_t lines = bytes.empty() ? 0 : 1;
    for (char c : bytes)
        lines += c == '\n';
    if (paths.size() > lines)
        broken("at most one path a line", bytes);
    for (const auto& path : paths) {
        if (!path.is_absolute())
            broken("a dropped path is absolute", bytes);
        if (path.native().find('\0') != std::string::npos)
            broken("a dropped path holds no NUL", bytes);
    }
    return 0;
}
