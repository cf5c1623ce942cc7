// Which draws of a run go through the plain pipelines (GpuShading::Plain and PlainOpaque) and
// the shadow pipeline (GpuShading::Shadow).
//
// A solid rectangle without rounded corners needs none of the scene shader's work: the plain
// fragment stage paints it with the same arithmetic, so its pixels are the same. On a GPU that
// shades on the CPU the scene shader's cost is paid per pixel whatever the kind, so a large such
// rectangle (the desk, a page, a scrim, a panel's body) is drawn on its own with the plain
// pipeline, and one of full opacity without blending, which also lets the device drop what was
// drawn before it in the tiles it covers. Small ones stay in the batches around them: a draw of
// its own would cost more than the shading it saves. A large soft shadow (a panel's, a dialog's)
// goes through the shadow pipeline, whose fragment stage is the scene shader's shadow arithmetic
// alone: a CPU device runs every branch of the scene shader for every pixel.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "view/renderer/image_residency.hpp"
#include "view/renderer/occlusion.hpp"

namespace morv {

struct ShadedDraw {
    OccludedDraw draw;
    gpu::GpuShading shading = gpu::GpuShading::Scene;
    friend bool operator==(const ShadedDraw&, const ShadedDraw&) = default;
};

// How `instance` may be shaded where it reaches over `area` pixels: Scene unless it is a large
// solid rectangle without radius or a large soft shadow (without figure holes).
gpu::GpuShading plain_shading(const gpu::Instance& instance, std::int64_t area);

// `draws` of `instances` (positions relative to `viewport`, target pixels) in the same order,
// with the large plain rectangles and shadows split out into draws of their own shading. A draw through a
// scissor keeps it; consecutive plain rectangles of one shading share a draw. A large opaque
// rectangle with rounded corners is drawn in pieces of its own: its fully covered inside plain
// (and opaque), the strips around it with the scene pipeline. A large backdrop rectangle
// without radius is drawn plain around `holes`, the target pixels where the backdrop leaves its
// figure holes, when they are known; otherwise it keeps the scene pipeline.
std::vector<ShadedDraw> split_plain_draws(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                                          std::span<const OccludedDraw> draws,
                                          std::optional<std::span<const gpu::GpuRect>> holes = std::nullopt);

// The figure holes of `rows` (each viewport row's span, from the viewport's top) as target
// rectangles, rows of the same span merged.
std::vector<gpu::GpuRect> figure_holes(std::span<const FigureRow> rows, gpu::GpuRect viewport);

}  // namespace morv
