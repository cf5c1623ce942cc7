// Decoration painting: a block's rounded rectangles, rings and segments, either as GPU
// instances of a block's bake or as ScenePrimitives for an export sink, and the index that finds
// the decorations of a vertical range in a block with many of them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "view/layout/block_record.hpp"
#include "view/scene/instances.hpp"
#include "view/scene/sinks.hpp"

namespace morv {

// Blocks with more decorations than this are searched through a DecorationIndex.
inline constexpr std::size_t INDEXED_DECORATIONS = 64;
// Decorations at most this tall (in points) are "short": kept sorted by their top.
inline constexpr float SHORT_DECORATION = 120.0f;

// Over one block's decoration list: the short decorations (height ≤ 120) sorted by top in the
// floating-point total order, equal tops by list position, and the tall ones (taller, or a
// height that is not a number) in list order.
class DecorationIndex {
public:
    explicit DecorationIndex(std::span<const Decoration> decorations);

    std::span<const std::uint32_t> short_list() const { return short_; }
    std::span<const std::uint32_t> tall_list() const { return tall_; }

    // Calls f(position) for every decoration with y < bottom and y + h > top: the short ones in
    // order of their tops, then the tall ones in list order. `decorations` is the list the index
    // was built over.
    template <class F>
    void for_each_overlapping(std::span<const Decoration> decorations, float top, float bottom, F&& f) const {
        auto [first, last] = short_slice(decorations, top, bottom);
        for (std::size_t i = first; i < last; ++i)
            if (overlaps(decorations[short_[i]], top, bottom))
                f(std::size_t{short_[i]});
        for (std::uint32_t i : tall_)
            if (overlaps(decorations[i], top, bottom))
                f(std::size_t{i});
    }

private:
    static bool overlaps(const Decoration& d, float top, float bottom) { return d.y < bottom && d.y + d.h > top; }
    // The positions of `short_` from the first top above top − 120 to the first top at or below
    // bottom: a short decoration outside them cannot reach the range.
    std::pair<std::size_t, std::size_t> short_slice(std::span<const Decoration> decorations, float top,
                                                    float bottom) const;

    std::vector<std::uint32_t> short_;
    std::vector<std::uint32_t> tall_;
};

// ---- The GPU scene ----

// One decoration into the bake at scale k (fragment scale × display scale): layer 0 into
// base_layer, layer 1 into fill_layer; a rounded rectangle as a snapped Rect, a ring as a
// CircleOutline and a segment as a Segment. A box that is not finite is skipped.
void emit_scene_decoration(BakeLayers& bake, const Decoration& decoration, const Palette& palette, float k);

// The decorations of a bake over the block-local range [top, bottom] (points): every one in list
// order when the bake covers the whole block or there are at most 64; otherwise only those that
// overlap the range, through `index` (built here when missing).
void emit_scene_decorations(BakeLayers& bake, std::span<const Decoration> decorations,
                            std::optional<DecorationIndex>& index, bool whole_block, float top, float bottom,
                            const Palette& palette, float k);

// ---- Export sinks ----

// The primitive of one decoration box mapped by origin (ox, oy) and scale k, or nothing: a
// rounded rectangle of no width or height, or a box that is not finite.
std::optional<ShapePrimitive> decoration_primitive(float ox, float oy, float k, float x, float y, float w, float h,
                                                   DecorationShape shape, bool rising, float stroke, Color color,
                                                   float radius);

// Sends at most one primitive of a box to the painter's sink.
template <PrimitiveSink Sink>
void emit_primitive(ExportPainter<Sink>& painter, float x, float y, float w, float h, DecorationShape shape,
                    bool rising, float stroke, Color color, float radius) {
    if (auto p = decoration_primitive(painter.x, painter.y, painter.scale, x, y, w, h, shape, rising, stroke, color,
                                      radius))
        painter.sink(ScenePrimitive{*p});
}

// Paints the decorations of one layer (false: under the text, true: over it) that meet the
// block-local range [top, bottom]. Without an index: list order, those with y < bottom and
// y + h ≥ top. With one: the indexed walk, those with y < bottom and y + h > top.
template <PrimitiveSink Sink>
void paint_decorations(ExportPainter<Sink>& painter, std::span<const Decoration> decorations,
                       const DecorationIndex* index, float top, float bottom, bool layer) {
    auto paint = [&](const Decoration& d) {
        emit_primitive(painter, d.x, d.y, d.w, d.h, d.shape, d.rising, d.stroke, painter.palette.role(d.color),
                       d.radius);
    };
    if (!index) {
        for (const Decoration& d : decorations)
            if (d.above_text == layer && d.y < bottom && d.y + d.h >= top)
                paint(d);
        return;
    }
    index->for_each_overlapping(decorations, top, bottom, [&](std::size_t i) {
        if (decorations[i].above_text == layer)
            paint(decorations[i]);
    });
}

}  // namespace morv
