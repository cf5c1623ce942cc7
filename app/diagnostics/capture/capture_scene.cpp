// Saving the scenes of a capture command.
#include "app/diagnostics/capture/capture_scene.hpp"

#include <fmt/format.h>

namespace morv {

namespace {

// Rendering comes first and the report last, so a failed frame leaves no file and a failed save
// prints no line. The size is passed apart from the pixels and must describe the same frame.
Result<void> save_scene(CaptureSet& set, CaptureWindow& window, std::string_view name, CaptureSize size) {
    auto pixels = render_capture_window(set.gpu, window);
    if (!pixels)
        return std::unexpected(pixels.error());
    const std::filesystem::path path = set.folder / fmt::format("{}.png", name);
    if (auto saved = gpu::save_png(path, size.width, size.height, *pixels); !saved)
        return saved;
    fmt::print(set.out, "Capture: {} ({}×{}, 2×)\n", path.string(), size.width, size.height);
    // Standard output is buffered when it goes to a pipe or file; flushing gets each line out
    // before the next scene starts.
    std::fflush(set.out);
    return {};
}

}  // namespace

Result<void> capture_scene(CaptureSet& set, CaptureWindow& window, std::string_view name) {
    return save_scene(set, window, name, CaptureSize{window.pixel_width(), window.pixel_height()});
}

Result<void> capture_scene_fixed(CaptureSet& set, CaptureWindow& window, std::string_view name) {
    if (!set.size)
        return fail(fmt::format("capture scene {}: the set has no fixed size", name));
    return save_scene(set, window, name, *set.size);
}

}  // namespace morv
