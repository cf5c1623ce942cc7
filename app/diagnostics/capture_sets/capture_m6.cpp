// --capture-m6: the M6 showcase in Paper Light and Quiet Dark at 1,100 × 960 points.
#include <cmath>

#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "core/markdown/read.hpp"

namespace morv {

namespace {

// Doubled by pixels() for the set's picture size: 1100 by 960 points gives 2200 by 1920 pixels.
constexpr float WIDTH = 1100, HEIGHT = 960;

// 2 × points, halves away from zero.
std::uint32_t pixels(float points) { return std::uint32_t(std::lround(2.0 * double(points))); }

}  // namespace

Result<void> capture_m6(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    auto gpu = capture_sets::start(dir, out, options);
    if (!gpu)
        return std::unexpected(gpu.error());
    // The size is derived from the same constants the windows use, so the two cannot drift apart.
    capture_sets::SceneSet set{*gpu, dir, CaptureSize{pixels(WIDTH), pixels(HEIGHT)},
                               capture_sets::LineForm::CapturedPlain, capture_sets::SceneWriter(out)};
    // Each theme gets a newly parsed document and its own window, so nothing carries over from
    // light to dark.
    for (auto [name, theme] : {std::pair{"m6-light", Theme::PaperLight}, std::pair{"m6-dark", Theme::QuietDark}}) {
        CaptureWindow window(parse_markdown(m6_showcase_fixture()), theme, WIDTH, HEIGHT);
        // front() needs at least one block, so the showcase must not be empty.
        const Block& first = window.engine.document().blocks().front();
        capture_sets::caret_at(window, TextPoint{first.id, SubTarget::body(), 0, Affinity::Downstream});
        if (auto saved = capture_sets::capture(set, window, name); !saved)
            return saved;
    }
    // Reached only when both themes were captured; an earlier failure returns from the loop.
    return capture_sets::finish(set);
}

}  // namespace morv
