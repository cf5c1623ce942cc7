// The draws of one run of instances with what later opaque rectangles hide left out.
//
// A solid rectangle of full opacity overwrites every pixel under its inside, whatever was drawn
// there before: the blend is ONE, ONE_MINUS_SRC_ALPHA and its alpha is 1. So a large instance
// drawn before such a rectangle (the desk under a page, a page's shadow, a panel's shadow under
// the panel) need not be shaded inside it: it is drawn through scissor rectangles around the
// hidden part instead. The pixels come out the same; a GPU that shades on the CPU, as lavapipe
// does, shades far fewer of them.
//
// Only large instances and large occluders take part (a small one costs more in draws than it
// saves), and an instance whose visible part would need too many pieces for its size is drawn
// whole.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"

namespace morv {

// `count` instances from `first` (an index into the run), drawn through `scissor`, or through
// the run's own scissor when none.
struct OccludedDraw {
    std::uint32_t first = 0, count = 0;
    std::optional<gpu::GpuRect> scissor;
    friend bool operator==(const OccludedDraw&, const OccludedDraw&) = default;
};

// Whether the quad's position and size are finite, positive and within reach of a target.
bool finite_quad(const gpu::Instance& instance);

// The pixels inside `clip` (target pixels) that `instance`, an opaque solid rectangle, paints at
// full coverage whatever lies under it: those whose centres lie inside it, away from its rounded
// corners by the radius and a pixel more. None for any other instance, or when none are inside.
std::optional<gpu::GpuRect> fully_covered(const gpu::Instance& instance, gpu::GpuRect viewport, gpu::GpuRect clip);

// `area` less `holes` (target pixels) as rectangles that do not overlap, or none when that takes
// more than `most` of them.
std::optional<std::vector<gpu::GpuRect>> cut_out(gpu::GpuRect area, std::span<const gpu::GpuRect> holes,
                                                 std::size_t most);

// The draws of `instances` in order. Their positions are relative to `viewport` (target pixels);
// `scissor` is the run's scissor in target pixels, which every piece stays inside.
std::vector<OccludedDraw> plan_occluded_draws(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                                              gpu::GpuRect scissor);

}  // namespace morv
