// What a frame changed against the frame drawn before it into the same target, as a few
// rectangles of target pixels, so that only they are drawn again.
//
// A frame is compared by what decides its pixels: the viewport, the globals, the glyph atlas's
// generation, the figures with their pictures and holes, and the instance list in draw order.
// Any difference in the first three redraws everything. The instance lists are compared as
// sequences, the document's part and the interface's part each on its own: the common start and
// end are skipped (and again past a few changed instances at the end, such as the caret drawn
// over everything), the rest is cut into chunks at instances chosen by their content (so that
// an insertion does not move every later cut), and chunks are matched in order. A pixel that no unmatched chunk, changed figure or changed hole row touches
// is painted by the same instances in the same order in both frames, so it keeps its colour;
// every other pixel lies inside the damage.
//
// Runs the scene copied unchanged from the frame compared with are matched as they stand, and
// only what lies between them is compared.
//
// The damage is then merged into at most MAX_DAMAGE_RECTS rectangles; when they would cover
// more than half of the viewport, or an instance has a position that is not a finite number,
// the frame is drawn whole.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/gpu.hpp"
#include "platform/gpu/instance.hpp"
#include "view/renderer/frame_values.hpp"
#include "view/renderer/image_residency.hpp"
#include "view/scene/reuse.hpp"

namespace morv {

inline constexpr std::size_t MAX_DAMAGE_RECTS = 8;

// What decides the pixels of one frame inside its viewport.
struct FrameContent {
    gpu::GpuRect viewport;
    GlobalsKey globals;
    std::uint64_t atlas_generation = 0;
    std::vector<gpu::Instance> instances;  // everything but the figures, in draw order
    // Instances from here on are the window's interface, drawn over the document: the two parts
    // are compared apart, so that a change in one leaves the other's common ends to be skipped.
    std::size_t overlay_start = 0;
    std::vector<DrawImage> figures;        // in draw order
    std::vector<FigureRow> rows;           // the hole of each viewport row
    // Which frame this is (0 for one without a name), and the runs of the document's part known
    // to equal runs of the frame named `same_base`: against that frame they are matched unread.
    std::uint64_t serial = 0, same_base = 0;
    std::vector<SameRun> same;
};

// The pixels of `current` that may differ from `previous`, in target pixels, inside the
// viewport.
gpu::FrameDamage frame_damage(const FrameContent& previous, const FrameContent& current);

// The pixels an instance may paint, in target pixels, cut to `viewport`; none when it paints
// none there. False in `finite` when its position or size is not a finite number.
struct PixelBox {
    std::int64_t left = 0, top = 0, right = 0, bottom = 0;
    bool empty() const { return right <= left || bottom <= top; }
};
PixelBox instance_box(const gpu::Instance& instance, gpu::GpuRect viewport, bool& finite);

// `boxes` merged into at most `limit` rectangles covering all of them.
std::vector<gpu::GpuRect> merge_boxes(std::vector<PixelBox> boxes, std::size_t limit);

// Whether an instance's box meets any of `rects`.
bool touches(const gpu::Instance& instance, gpu::GpuRect viewport, std::span<const gpu::GpuRect> rects);

// The instances that touch any of `rects`, in order, appended to `out`.
void append_touching(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                     std::span<const gpu::GpuRect> rects, std::vector<gpu::Instance>& out);

}  // namespace morv
