// Large instances drawn around the later opaque rectangles that hide them.
#include "view/renderer/occlusion.hpp"

#include <algorithm>
#include <cmath>

namespace morv {

namespace {

// Below this many pixels an instance or an occluder is drawn as it is.
constexpr std::int64_t LARGE = 256 * 256;
// More pieces than this and the instance is drawn whole.
constexpr std::size_t MOST_PIECES = 8;
// and one more for each this many pixels it reaches over
constexpr std::int64_t PIXELS_PER_PIECE = 512 * 512;

struct Box {
    std::int64_t x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
    std::int64_t area() const { return empty() ? 0 : (x1 - x0) * (y1 - y0); }
};

Box intersect(const Box& a, const Box& b) {
    return {std::max(a.x0, b.x0), std::max(a.y0, b.y0), std::min(a.x1, b.x1), std::min(a.y1, b.y1)};
}

Box box_of(gpu::GpuRect r) {
    return {std::int64_t(r.x), std::int64_t(r.y), std::int64_t(r.x) + r.width, std::int64_t(r.y) + r.height};
}

// Every pixel the quad can touch (those whose centres it holds, and a margin).
Box reach_of(const gpu::Instance& in, gpu::GpuRect viewport) {
    const double x = double(viewport.x) + in.pos[0], y = double(viewport.y) + in.pos[1];
    return {std::int64_t(std::floor(x)), std::int64_t(std::floor(y)), std::int64_t(std::ceil(x + in.size[0])),
            std::int64_t(std::ceil(y + in.size[1]))};
}

// The pixels an opaque solid rectangle paints at full coverage: those whose centres lie inside
// it, away from its rounded corners by the radius and a pixel more.
std::optional<Box> hidden_by(const gpu::Instance& in, gpu::GpuRect viewport) {
    if (in.kind != std::uint16_t(gpu::InstanceKind::Rect) || in.color[3] != 255 || !finite_quad(in))
        return std::nullopt;
    const double inset = in.radius > 0 ? double(in.radius) + 1.0 : 0.0;
    const double x = double(viewport.x) + in.pos[0], y = double(viewport.y) + in.pos[1];
    Box box{std::int64_t(std::ceil(x + inset)), std::int64_t(std::ceil(y + inset)),
            std::int64_t(std::floor(x + in.size[0] - inset)), std::int64_t(std::floor(y + in.size[1] - inset))};
    return box;
}

// How many pieces an instance reaching over `reach` may be drawn in: every draw costs about the
// same to set up, and a larger instance saves more shading per hole.
std::size_t most_pieces(const Box& reach) {
    return MOST_PIECES + static_cast<std::size_t>(reach.area() / PIXELS_PER_PIECE);
}

// `pieces` less `hole`; false when that would make more than `most`.
bool subtract(std::vector<Box>& pieces, const Box& hole, std::size_t most) {
    std::vector<Box> out;
    out.reserve(pieces.size() + 4);
    for (const Box& p : pieces) {
        const Box cut = intersect(p, hole);
        if (cut.empty()) {
            out.push_back(p);
            continue;
        }
        const Box parts[] = {{p.x0, p.y0, p.x1, cut.y0},
                             {p.x0, cut.y1, p.x1, p.y1},
                             {p.x0, cut.y0, cut.x0, cut.y1},
                             {cut.x1, cut.y0, p.x1, cut.y1}};
        for (const Box& part : parts)
            if (!part.empty())
                out.push_back(part);
    }
    if (out.size() > most)
        return false;
    pieces = std::move(out);
    return true;
}

gpu::GpuRect rect_of(const Box& b) {
    return {std::uint32_t(b.x0), std::uint32_t(b.y0), std::uint32_t(b.x1 - b.x0), std::uint32_t(b.y1 - b.y0)};
}

}  // namespace

bool finite_quad(const gpu::Instance& in) {
    return std::isfinite(in.pos[0]) && std::isfinite(in.pos[1]) && std::isfinite(in.size[0]) &&
           std::isfinite(in.size[1]) && in.size[0] > 0 && in.size[1] > 0 &&
           std::abs(in.pos[0]) < 1e9f && std::abs(in.pos[1]) < 1e9f && in.size[0] < 1e9f && in.size[1] < 1e9f;
}

std::optional<gpu::GpuRect> fully_covered(const gpu::Instance& instance, gpu::GpuRect viewport, gpu::GpuRect clip) {
    const auto box = hidden_by(instance, viewport);
    if (!box)
        return std::nullopt;
    const Box inside = intersect(*box, box_of(clip));
    if (inside.empty())
        return std::nullopt;
    return rect_of(inside);
}

std::optional<std::vector<gpu::GpuRect>> cut_out(gpu::GpuRect area, std::span<const gpu::GpuRect> holes,
                                                 std::size_t most) {
    std::vector<Box> pieces;
    if (area.width > 0 && area.height > 0)
        pieces.push_back(box_of(area));
    for (const gpu::GpuRect& hole : holes)
        if (!subtract(pieces, box_of(hole), most))
            return std::nullopt;
    std::vector<gpu::GpuRect> out;
    out.reserve(pieces.size());
    for (const Box& piece : pieces)
        out.push_back(rect_of(piece));
    return out;
}

std::vector<OccludedDraw> plan_occluded_draws(std::span<const gpu::Instance> instances, gpu::GpuRect viewport,
                                              gpu::GpuRect scissor) {
    const Box clip = box_of(scissor);
    struct Occluder {
        std::size_t index;
        Box box;
    };
    std::vector<Occluder> occluders;
    for (std::size_t i = 0; i < instances.size(); ++i)
        if (auto box = hidden_by(instances[i], viewport)) {
            const Box inside = intersect(*box, clip);
            if (inside.area() >= LARGE)
                occluders.push_back({i, inside});
        }

    std::vector<OccludedDraw> draws;
    std::uint32_t run_start = 0;  // the batch of whole instances not yet drawn
    auto flush = [&](std::size_t end) {
        if (end > run_start)
            draws.push_back({run_start, std::uint32_t(end - run_start), std::nullopt});
        run_start = std::uint32_t(end);
    };
    std::vector<Box> pieces;
    for (std::size_t i = 0; i < instances.size() && !occluders.empty(); ++i) {
        if (i >= occluders.back().index)
            break;  // nothing later hides anything
        if (!finite_quad(instances[i]))
            continue;
        const Box reach = intersect(reach_of(instances[i], viewport), clip);
        if (reach.area() < LARGE)
            continue;
        pieces.assign(1, reach);
        bool hidden = false, too_many = false;
        auto later = std::ranges::upper_bound(occluders, i, {}, &Occluder::index);
        for (; later != occluders.end(); ++later) {
            if (intersect(reach, later->box).empty())
                continue;
            hidden = true;
            if (!subtract(pieces, later->box, most_pieces(reach))) {
                too_many = true;
                break;
            }
        }
        if (!hidden || too_many)
            continue;
        flush(i);
        for (const Box& piece : pieces)
            draws.push_back({std::uint32_t(i), 1, rect_of(piece)});
        run_start = std::uint32_t(i + 1);
    }
    flush(instances.size());
    return draws;
}

}  // namespace morv
