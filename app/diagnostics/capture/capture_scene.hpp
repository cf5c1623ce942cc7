// The scenes of a capture command: a capture window rendered and saved as "{name}.png" in the
// command's folder, with the line "Capture: {path} ({width}×{height}, 2×)\n" on `out`.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <string_view>

#include "app/diagnostics/capture/capture_window.hpp"
#include "app/diagnostics/capture/offscreen_gpu.hpp"
#include "base/error.hpp"

namespace morv {

struct CaptureSize {
    std::uint32_t width = 0, height = 0;
};

// What the scenes of one capture command share.
struct CaptureSet {
    OffscreenGpu& gpu;
    std::filesystem::path folder;
    // The pixel size of every scene, for the commands that fix one.
    std::optional<CaptureSize> size;
    std::FILE* out = stdout;
};

// The frame at twice the window's size.
Result<void> capture_scene(CaptureSet& set, CaptureWindow& window, std::string_view name);
// The same, with the set's fixed size in the file and the line; the frame is still twice the
// window's size, so a set whose size differs (or has none) fails and writes nothing.
Result<void> capture_scene_fixed(CaptureSet& set, CaptureWindow& window, std::string_view name);

}  // namespace morv
