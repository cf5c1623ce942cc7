// Large solid rectangles split out of the scene shader's draws.
#include "view/renderer/plain_draws.hpp"

#include <algorithm>
#include <cmath>

namespace morv {

namespace {

// Below this many pixels a rectangle stays in its batch.
constexpr std::int64_t LARGE = 128 * 128;
// A backdrop cut into more pieces than this around its holes keeps the scene pipeline.
constexpr std::size_t MOST_BACKDROP_PIECES = 32;

// Widened before multiplying: 65536 by 65536 would wrap to 0 in 32 bits.
std::int64_t area_of(gpu::GpuRect r) { return std::int64_t(r.width) * r.height; }

// The pixels the quad can touch inside `clip` (target pixels).
std::optional<gpu::GpuRect> reach_inside(const gpu::Instance& in, gpu::GpuRect viewport, gpu::GpuRect clip) {
    const double x = double(viewport.x) + in.pos[0], y = double(viewport.y) + in.pos[1];
    // Clamped as doubles, before the cast to unsigned, because a quad may start left of or above
    // the target. With the viewport and clip at 0, position -3.5 and size 10 floor to -4, clamp to
    // 0 and end at 7.
    const double x0 = std::max(std::floor(x), double(clip.x)), y0 = std::max(std::floor(y), double(clip.y));
    const double x1 = std::min(std::ceil(x + in.size[0]), double(clip.x) + clip.width);
    const double y1 = std::min(std::ceil(y + in.size[1]), double(clip.y) + clip.height);
    if (!(x1 > x0 && y1 > y0))
        return std::nullopt;
    return gpu::GpuRect{std::uint32_t(x0), std::uint32_t(y0), std::uint32_t(x1 - x0), std::uint32_t(y1 - y0)};
}

// Says nothing about radius or opacity; callers test those themselves.
bool solid_rect(const gpu::Instance& in) { return in.kind == std::uint16_t(gpu::InstanceKind::Rect) && finite_quad(in); }

bool backdrop_rect(const gpu::Instance& in) {
    return in.kind == std::uint16_t(gpu::InstanceKind::BackdropRect) && in.radius == 0 && finite_quad(in);
}

gpu::GpuShading by_opacity(const gpu::Instance& in) {
    // Only an alpha of exactly 255 may skip blending; 254 still lets what lies under it through.
    return in.color[3] == 255 ? gpu::GpuShading::PlainOpaque : gpu::GpuShading::Plain;
}

// `reach` less `hole` (which lies inside it): the strips above, below, left and right.
std::vector<gpu::GpuRect> around(gpu::GpuRect reach, gpu::GpuRect hole) {
    std::vector<gpu::GpuRect> strips;
    const std::uint32_t right = reach.x + reach.width, bottom = reach.y + reach.height;
    const std::uint32_t hole_right = hole.x + hole.width, hole_bottom = hole.y + hole.height;
    auto add = [&](std::uint32_t x0, std::uint32_t y0, std::uint32_t x1, std::uint32_t y1) {
        if (x1 > x0 && y1 > y0)
            strips.push_back({x0, y0, x1 - x0, y1 - y0});
    };
    // The strips never overlap, so a partly covered edge pixel is not blended twice. A reach of
    // 100 by 100 around a hole from 20 to 80 gives two strips of 100 by 20 and two of 20 by 60;
    // where the hole meets an edge, add drops the empty strip.
    add(reach.x, reach.y, right, hole.y);
    add(reach.x, hole_bottom, right, bottom);
    add(reach.x, hole.y, hole.x, hole_bottom);
    add(hole_right, hole.y, right, hole_bottom);
    return strips;
}

}  // namespace

gpu::GpuShading plain_shading(const gpu::Instance& instance, std::int64_t area) {
    // An area of 0, which split_plain_draws passes for a quad without a reach, ends here as Scene.
    if (area < LARGE || !finite_quad(instance))
        return gpu::GpuShading::Scene;
    if (instance.kind == std::uint16_t(gpu::InstanceKind::SoftShadow))
        return gpu::GpuShading::Shadow;
    if (!solid_rect(instance) || instance.radius != 0)
        return gpu::GpuShading::Scene;
    return by_opacity(instance);
}

std::vector<gpu::GpuRect> figure_holes(std::span<const FigureRow> rows, gpu::GpuRect viewport) {
    std::vector<gpu::GpuRect> holes;
    for (std::size_t y = 0; y < rows.size();) {
        // the shader compares viewport columns: nothing past the viewport's width is a hole
        const FigureRow span{std::min(rows[y].start, viewport.width), std::min(rows[y].end, viewport.width)};
        std::size_t end = y + 1;
        // Merges equal neighbours into one hole: rows (0, 0), (10, 50), (10, 50) in a viewport at
        // (100, 20) give a single hole at (110, 21), 40 wide and 2 high. The empty first row gives
        // none.
        while (end < rows.size() && rows[end].start == rows[y].start && rows[end].end == rows[y].end)
            ++end;
        if (span.end > span.start)
            holes.push_back({viewport.x + span.start, viewport.y + std::uint32_t(y), span.end - span.start,
                             std::uint32_t(end - y)});
        y = end;
    }
    return holes;
}

std::vector<ShadedDraw> split_plain_draws(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                                          std::span<const OccludedDraw> draws,
                                          std::optional<std::span<const gpu::GpuRect>> holes) {
    std::vector<ShadedDraw> out;
    out.reserve(draws.size());
    for (const OccludedDraw& draw : draws) {
        // Used only to measure; the batches keep the draw's own optional scissor.
        const gpu::GpuRect clip = draw.scissor.value_or(viewport);
        std::uint32_t start = draw.first;
        gpu::GpuShading shading = gpu::GpuShading::Scene;
        // Emits the instances gathered since `start` with the current shading, so it has to run
        // before `shading` changes. An empty batch emits nothing.
        auto flush = [&](std::uint32_t end) {
            if (end > start)
                out.push_back({{start, end - start, draw.scissor}, shading});
            start = end;
        };
        for (std::uint32_t i = draw.first; i < draw.first + draw.count; ++i) {
            const gpu::Instance& in = instances[i];
            // A backdrop: drawn plain around its holes, which then need no discarding.
            if (holes && backdrop_rect(in)) {
                // When the backdrop is too small or needs too many pieces, it falls through and
                // plain_shading returns Scene for its kind. An empty list of pieces is still an
                // answer: the holes cover the whole reach and nothing is drawn.
                const auto reach = reach_inside(in, viewport, clip);
                const auto pieces = reach && area_of(*reach) >= LARGE
                                        ? cut_out(*reach, *holes, MOST_BACKDROP_PIECES)
                                        : std::nullopt;
                if (pieces) {
                    // What came before is emitted first to keep the painting order, and the next
                    // batch starts after this instance.
                    flush(i);
                    for (const gpu::GpuRect& piece : *pieces)
                        out.push_back({{i, 1, piece}, by_opacity(in)});
                    start = i + 1;
                    shading = gpu::GpuShading::Scene;
                    continue;
                }
            }
            const bool shadow = in.kind == std::uint16_t(gpu::InstanceKind::SoftShadow) && finite_quad(in);
            const auto reach = solid_rect(in) || shadow ? reach_inside(in, viewport, clip) : std::nullopt;
            // An opaque rounded panel: its fully covered inside drawn plain, the rest around it.
            if (reach && !shadow && in.radius != 0 && in.color[3] == 255) {
                // With everything at 0 and inside the clip, a 400 by 300 panel of radius 12 has an
                // inset of 13, so its inside runs from 13 to 387 and from 13 to 287: 374 by 274
                // pixels, well over LARGE.
                const auto inside = fully_covered(in, viewport, clip);
                if (inside && area_of(*inside) >= LARGE) {
                    flush(i);
                    for (const gpu::GpuRect& strip : around(*reach, *inside))
                        out.push_back({{i, 1, strip}, gpu::GpuShading::Scene});
                    out.push_back({{i, 1, *inside}, gpu::GpuShading::PlainOpaque});
                    start = i + 1;
                    shading = gpu::GpuShading::Scene;
                    continue;
                }
            }
            const gpu::GpuShading s = plain_shading(in, reach ? area_of(*reach) : 0);
            // A batch ends only where the shading changes, so neighbours of one shading share a
            // draw.
            if (s != shading) {
                flush(i);
                shading = s;
            }
        }
        flush(draw.first + draw.count);
    }
    return out;
}

}  // namespace morv
