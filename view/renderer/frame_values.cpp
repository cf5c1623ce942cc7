// Viewport rounding, the globals and the instance buffer's growth.
#include "view/renderer/frame_values.hpp"

#include <bit>
#include <cmath>

namespace morv {

std::optional<gpu::GpuRect> device_viewport(Rect viewport, float dpr) {
    const double s = dpr;
    const double x = viewport.x, y = viewport.y, w = viewport.width, h = viewport.height;
    if (!std::isfinite(s) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h))
        return std::nullopt;
    // Pixels past the unsigned 32-bit range are not a viewport either.
    auto edge = [](double v) -> std::optional<std::uint32_t> {
        // std::round turns -0.4 into -0.0, which passes the test below and becomes 0, while -0.5
        // becomes -1 and is refused. The range is tested before the cast because converting a
        // double outside it is undefined.
        const double r = std::round(v);
        if (!(r >= 0) || r > 4294967295.0)
            return std::nullopt;
        return static_cast<std::uint32_t>(r);
    };
    // The edges are rounded, not the size: x 10.4 and width 10.2 at scale 1 give edges 10 and 21,
    // so 11 pixels, where the width alone would round to 10. Viewports with a common edge thus
    // meet without gap or overlap.
    const auto left = edge(x * s), top = edge(y * s), right = edge((x + w) * s), bottom = edge((y + h) * s);
    if (!left || !top || !right || !bottom || *right <= *left || *bottom <= *top)
        return std::nullopt;
    // The test above leaves right and bottom the larger, so neither subtraction wraps.
    return gpu::GpuRect{*left, *top, *right - *left, *bottom - *top};
}

GlobalsKey globals_key(const Palette& palette, gpu::GpuRect viewport) {
    Color ring = palette.accent;
    ring.a = RING_ALPHA;
    return GlobalsKey{viewport, palette.paper, palette.shade, palette.border, ring};
}

gpu::Globals globals_of(const GlobalsKey& key) {
    gpu::Globals g;
    g.size[0] = static_cast<float>(key.viewport.width);
    g.size[1] = static_cast<float>(key.viewport.height);
    g.origin[0] = static_cast<float>(key.viewport.x);
    g.origin[1] = static_cast<float>(key.viewport.y);
    auto put = [](float out[4], Color c) {
        out[0] = c.r / 255.0f;
        out[1] = c.g / 255.0f;
        out[2] = c.b / 255.0f;
        out[3] = c.a / 255.0f;
    };
    put(g.paper, key.paper);
    put(g.shade, key.shade);
    put(g.edge, key.border);
    put(g.ring, key.ring);
    return g;
}

std::uint64_t instance_capacity_for(std::uint64_t count, std::uint64_t current) {
    if (count <= current)
        return current;
    if (count < 2)
        return 1;
    // With 16384 in hand, 16385 instances give 32768; a smaller count later keeps that capacity.
    return std::bit_ceil(count);
}

}  // namespace morv
