// Decoration painting: the index over many decorations, the export primitives of each shape, and
// the GPU instances of a bake, whole or partial.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "view/scene/decorations.hpp"

namespace morv {
namespace {

// Each ordered comparison with it is false, which is what keeps a decoration with such a top out
// of overlapping() below.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

// Leaves the shape at Decoration's default, which the tests expect to be painted as a rectangle.
// The defaults put it below the text, in the shade colour, with square corners.
Decoration rect(float x, float y, float w, float h, bool above = false, ColorRole color = color_role::SHADE,
                float radius = 0) {
    Decoration d;
    d.x = x, d.y = y, d.w = w, d.h = h;
    d.above_text = above;
    d.color = color;
    d.radius = radius;
    return d;
}

// Builds on rect() with above_text set and the accent colour, so a bake puts these shapes in
// fill_layer and the expected export primitives use palette.accent.
Decoration shaped(DecorationShape shape, float x, float y, float w, float h, float stroke, bool rising = false) {
    Decoration d = rect(x, y, w, h, true, color_role::ACCENT);
    d.shape = shape;
    d.stroke = stroke;
    d.rising = rising;
    return d;
}

// Keeps the primitives in the order they arrive. std::get throws if the painter sends anything but
// a ShapePrimitive, so a wrong kind of primitive fails the test instead of being passed over.
struct Recorder {
    std::vector<ShapePrimitive> painted;
    void operator()(const ScenePrimitive& p) { painted.push_back(std::get<ShapePrimitive>(p)); }
};

// The recorder has to be declared before the painter: members are initialised in declaration order
// and the painter is built from it. Tests paint through the painter and then read
// recorder.painted.
struct Export {
    Recorder recorder;
    ExportPainter<Recorder> painter;
    Export(float x, float y, float scale) : painter{recorder, base_palette(Theme::PaperLight), x, y, scale} {}
};

// The decorations a list walk paints, by position, as a reference for the indexed walk.
std::vector<std::size_t> overlapping(const std::vector<Decoration>& ds, float top, float bottom) {
    // Both comparisons are strict, so a box that only touches the range is left out: top 90 and
    // height 10 end at 100 and miss a range that starts at 100. An empty range such as 300..300
    // still meets a box that reaches across 300.
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < ds.size(); ++i)
        if (ds[i].y < bottom && ds[i].y + ds[i].h > top)
            out.push_back(i);
    return out;
}

TEST(SceneDecorationIndex, SplitsAtOneHundredTwentyPointsAndSortsShortOnesByTop) {
    // The tops by position are 50, 40, 10, 40, 0 and -5. Positions 1 and 3 share the top 40 and
    // must not swap. The tall list keeps list order instead of sorting: position 0 with top 50
    // stands before position 4 with top 0.
    std::vector<Decoration> ds = {rect(0, 50, 10, 120.5f), rect(0, 40, 10, 120), rect(0, 10, 10, 5),
                                  rect(0, 40, 10, 2),      rect(0, 0, 10, NaN),  rect(0, -5, 10, 1)};
    DecorationIndex index(ds);
    // 120 is short, 120.5 and a height that is not a number are tall; equal tops keep list order.
    EXPECT_EQ(std::vector<std::uint32_t>(index.short_list().begin(), index.short_list().end()),
              (std::vector<std::uint32_t>{5, 2, 1, 3}));
    EXPECT_EQ(std::vector<std::uint32_t>(index.tall_list().begin(), index.tall_list().end()),
              (std::vector<std::uint32_t>{0, 4}));
    DecorationIndex empty(std::span<const Decoration>{});
    EXPECT_TRUE(empty.short_list().empty());
    EXPECT_TRUE(empty.tall_list().empty());
}

TEST(SceneDecorationIndex, FindsExactlyTheOverlappingDecorationsOfHundreds) {
    // The fixed seed gives the engine the same sequence on each run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> top(-50, 5000), height(0, 300);
    std::vector<Decoration> ds;
    // Every fiftieth is 2000 tall, which makes 14 of the 700. The other heights spread from 0 to
    // 300 and so fall on both sides of the 120-point split, which fills both lists of the index.
    for (int i = 0; i < 700; ++i)
        ds.push_back(rect(0, top(rng), 10, i % 50 == 0 ? 2000 : height(rng)));
    ds.push_back(rect(0, NaN, 10, 5));  // a top that is not a number meets no range
    // Its bottom is infinite, so it meets each range below that ends past 100, however far down
    // the range starts.
    ds.push_back(rect(0, 100, 10, INF));
    DecorationIndex index(ds);
    // The ranges cover the start of the list, a narrow slice, one that runs past the last random
    // top, one above the tops, where nothing may be found, and one of no height.
    for (auto [a, b] : {std::pair{0.f, 800.f}, {1234.5f, 1300.f}, {4990.f, 6000.f}, {-100.f, -60.f}, {300.f, 300.f}}) {
        std::vector<std::size_t> got;
        index.for_each_overlapping(ds, a, b, [&](std::size_t i) { got.push_back(i); });
        // The index does not visit in list order, so the positions are sorted before they are
        // compared with the list walk.
        std::vector<std::size_t> sorted = got;
        std::ranges::sort(sorted);
        EXPECT_EQ(sorted, overlapping(ds, a, b)) << a << ".." << b;
        EXPECT_EQ(std::ranges::adjacent_find(sorted), sorted.end()) << "each decoration once";
    }
}

TEST(ScenePaintDecorations, ShapesBecomePrimitivesInTheSinksUnits) {
    // An empty want means that nothing may be painted.
    struct Case {
        const char* name;
        Decoration decoration;
        std::optional<ShapePrimitive> want;
    };
    const Palette palette = base_palette(Theme::PaperLight);
    const Color accent = palette.accent, shade = palette.shade;
    // A coordinate becomes origin + scale × value: the square's x is 100 + 2 × 1 = 102 and its
    // width 2 × 3 = 6. Rounded rectangles, outlines and lines put the scaled radius or stroke
    // first, so a stroke of 1.5 gives 3, while a plain rectangle starts with x and ends in an
    // unused 0. A rectangle without area vanishes, but an empty ring and a segment of no length
    // are still painted.
    const Case cases[] = {
        // Radius 10 at scale 2 in an 8 × 30 box: half of W = 16.
        {"rounded", rect(0, 0, 8, 30, false, color_role::SHADE, 10),
         ShapePrimitive{PrimitiveShape::RoundedRect, {8, 100, 200, 16, 60}, shade}},
        {"square", rect(1, 2, 3, 4), ShapePrimitive{PrimitiveShape::Rect, {102, 204, 6, 8, 0}, shade}},
        {"no width", rect(1, 2, 0, 4), std::nullopt},
        {"no height", rect(1, 2, 3, -1), std::nullopt},
        {"ring", shaped(DecorationShape::Ring, 5, 5, 10, 10, 1.5f),
         ShapePrimitive{PrimitiveShape::EllipseOutline, {3, 110, 210, 20, 20}, accent}},
        {"empty ring", shaped(DecorationShape::Ring, 5, 5, 0, 0, 1),
         ShapePrimitive{PrimitiveShape::EllipseOutline, {2, 110, 210, 0, 0}, accent}},
        // The rising segment (0, 0, 10, 5) at (100, 200), scale 2: from (100, 210) to (120, 200).
        {"rising", shaped(DecorationShape::Segment, 0, 0, 10, 5, 1, true),
         ShapePrimitive{PrimitiveShape::Line, {2, 100, 210, 120, 200}, accent}},
        {"falling", shaped(DecorationShape::Segment, 0, 0, 10, 5, 1, false),
         ShapePrimitive{PrimitiveShape::Line, {2, 100, 200, 120, 210}, accent}},
        {"dot", shaped(DecorationShape::Segment, 3, 3, 0, 0, 1),
         ShapePrimitive{PrimitiveShape::Line, {2, 106, 206, 106, 206}, accent}},
        {"not a number", rect(NaN, 0, 10, 10), std::nullopt},
        {"infinite", shaped(DecorationShape::Segment, 0, 0, INF, 5, 1), std::nullopt},
    };
    for (const Case& c : cases) {
        Export e(100, 200, 2);
        // The range is wide enough to hold the cases, and the layer asked for is the decoration's
        // own. The two cases with a bad number have a finite top and height, so it is the x or the
        // width that drops them, not the range.
        paint_decorations(e.painter, std::span(&c.decoration, 1), nullptr, -1000, 1000, c.decoration.above_text);
        SCOPED_TRACE(c.name);
        if (!c.want) {
            EXPECT_TRUE(e.recorder.painted.empty());
            continue;
        }
        ASSERT_EQ(e.recorder.painted.size(), 1u);
        EXPECT_EQ(e.recorder.painted[0], *c.want);
    }
}

TEST(ScenePaintDecorations, LayersRangesAndOrderWithAndWithoutIndex) {
    std::vector<Decoration> ds = {rect(0, 300, 10, 10, false), rect(0, 90, 10, 10, false),   // bottom on the top
                                  rect(0, 0, 10, 400, false),  rect(0, 150, 10, 10, true),
                                  rect(0, 120, 10, 20, false), rect(0, 500, 10, 10, false)};
    // values[1] is the y only for a plain rectangle, whose values start with x. A radius in the
    // list above would shift the values and break this helper.
    auto tops = [](const Export& e) {
        std::vector<float> out;
        for (auto& p : e.recorder.painted)
            out.push_back(p.values[1]);
        return out;
    };
    // Origin 0 and scale 1 make the recorded tops equal to the ones in the list.
    Export plain(0, 0, 1);
    paint_decorations(plain.painter, ds, nullptr, 100, 400, false);
    // List order; the one whose bottom lies on the range's top counts.
    EXPECT_EQ(tops(plain), (std::vector<float>{300, 90, 0, 120}));
    DecorationIndex index(ds);
    // By top, the short ones are 90, 120, 150, 300 and 500. The first ends at 100, 150 belongs
    // above the text and 500 starts past 400, which leaves 120 and 300. The one 400 tall comes
    // from the tall list.
    Export indexed(0, 0, 1);
    paint_decorations(indexed.painter, ds, &index, 100, 400, false);
    // Short ones by their top, then the tall one; the touching one does not count.
    EXPECT_EQ(tops(indexed), (std::vector<float>{120, 300, 0}));
    // The same index serves both layers, so above_text has to be checked for the entries it
    // yields.
    Export above(0, 0, 1);
    paint_decorations(above.painter, ds, &index, 100, 400, true);
    EXPECT_EQ(tops(above), (std::vector<float>{150}));
}

// ---- GPU instances ----

TEST(SceneDecorationInstances, EachShapeAsItsKind) {
    const Palette palette = base_palette(Theme::PaperLight);
    // The rectangle lies below the text and goes to base_layer. The three shapes lie above it and
    // go to fill_layer in the order of the calls, which the indices below rely on.
    BakeLayers bake;
    emit_scene_decoration(bake, rect(1.3f, 2.25f, 10, 0.1f, false, color_role::SHADE, 4), palette, 2);
    emit_scene_decoration(bake, shaped(DecorationShape::Ring, 5, 5, 10, 10, 1.5f), palette, 2);
    emit_scene_decoration(bake, shaped(DecorationShape::Segment, 0, 0, 10, 5, 0.001f, true), palette, 2);
    emit_scene_decoration(bake, shaped(DecorationShape::Segment, 0, 0, 10, 5, 1000, false), palette, 2);
    ASSERT_EQ(bake.base_layer.size(), 1u);
    ASSERT_EQ(bake.fill_layer.size(), 3u);
    const gpu::Instance& r = bake.base_layer[0];
    EXPECT_EQ(r.kind, std::uint16_t(gpu::InstanceKind::Rect));
    // Snapped: round(2.6) = 3, round(4.5) = 5; a height of 0.2 px is still one pixel.
    EXPECT_EQ(r.pos[0], 3);
    EXPECT_EQ(r.pos[1], 5);
    EXPECT_EQ(r.size[0], 20);  // round(22.6) − 3
    EXPECT_EQ(r.size[1], 1);
    // The radius is only scaled, 4 × 2, and not cut to half of the one-pixel height, unlike the
    // radius of an export primitive.
    EXPECT_EQ(r.radius, 8);
    EXPECT_EQ(r.color[0], palette.shade.r);
    const gpu::Instance& ring = bake.fill_layer[0];
    EXPECT_EQ(ring.kind, std::uint16_t(gpu::InstanceKind::CircleOutline));
    // The box has a margin of one pixel on each side: 5 × 2 − 1 = 9, and 10 × 2 + 2 = 22 for the
    // size.
    EXPECT_EQ(ring.pos[0], 9);
    EXPECT_EQ(ring.size[0], 22);
    EXPECT_EQ(ring.uv[0], 48);  // 1.5 × 2 × 16
    const gpu::Instance& thin = bake.fill_layer[1];
    EXPECT_EQ(thin.kind, std::uint16_t(gpu::InstanceKind::Segment));
    EXPECT_EQ(thin.uv[0], 1);  // clamped to 1/16 px
    // The direction of the segment: 1 for the rising one, 0 for the falling one below.
    EXPECT_EQ(thin.uv[1], 1);
    // The box grows by half the stroke plus one pixel on each side. It uses the clamped stroke of
    // 0.0625 px, not the 0.001 × 2 = 0.002 px asked for.
    EXPECT_FLOAT_EQ(thin.pos[0], -(0.0625f / 2 + 1));
    EXPECT_FLOAT_EQ(thin.size[0], 20 + 0.0625f + 2);
    const gpu::Instance& thick = bake.fill_layer[2];
    EXPECT_EQ(thick.uv[0], 255 * 16);  // clamped to 255 px
    EXPECT_EQ(thick.uv[1], 0);
}

TEST(SceneDecorationInstances, BadBoxesAreSkipped) {
    const Palette palette = base_palette(Theme::PaperLight);
    BakeLayers bake;
    // Each of these has one bad number among x, y, w and h, which is enough to drop the whole
    // decoration.
    for (auto d : {rect(NaN, 0, 1, 1), rect(0, INF, 1, 1), rect(0, 0, -INF, 1), shaped(DecorationShape::Ring, 0, 0, NaN, 1, 1),
                   shaped(DecorationShape::Segment, 0, 0, 1, INF, 1)})
        emit_scene_decoration(bake, d, palette, 2);
    EXPECT_TRUE(bake.base_layer.empty());
    EXPECT_TRUE(bake.fill_layer.empty());
    // A radius or stroke that is not a number does not poison the instance.
    emit_scene_decoration(bake, rect(0, 0, 5, 5, false, color_role::SHADE, NaN), palette, 2);
    emit_scene_decoration(bake, shaped(DecorationShape::Segment, 0, 0, 5, 5, NaN), palette, 2);
    ASSERT_EQ(bake.base_layer.size(), 1u);
    EXPECT_EQ(bake.base_layer[0].radius, 0);
    ASSERT_EQ(bake.fill_layer.size(), 1u);
    // Such a stroke ends at the lower clamp of 1/16 px, stored as 1, like the very thin segment in
    // the test above.
    EXPECT_EQ(bake.fill_layer[0].uv[0], 1);
}

// A list of n decorations 40 points apart, each 10 tall.
std::vector<Decoration> ladder(std::size_t n) {
    std::vector<Decoration> ds;
    for (std::size_t i = 0; i < n; ++i)
        ds.push_back(rect(0, 40.f * i, 10, 10, i % 2 == 1));
    return ds;
}

// Both layers have to be counted, because above_text splits the decorations between them.
std::size_t emitted(const BakeLayers& bake) { return bake.base_layer.size() + bake.fill_layer.size(); }

TEST(SceneDecorationInstances, SixtyFourAreAllEmittedSixtyFiveOnlyWhereThePartialBakeReaches) {
    const Palette palette = base_palette(Theme::PaperLight);
    const float top = 400, bottom = 800;  // meets the decorations at 400 .. 760: ten of them, the one at 400 included
    {
        // At 64 the range is ignored: ten decorations lie in 400..800, yet the whole list is
        // emitted and the index stays unbuilt.
        auto ds = ladder(64);
        std::optional<DecorationIndex> index;
        BakeLayers bake;
        emit_scene_decorations(bake, ds, index, false, top, bottom, palette, 1);
        EXPECT_EQ(emitted(bake), 64u);
        EXPECT_FALSE(index) << "no index for 64";
    }
    auto ds = ladder(65);
    std::optional<DecorationIndex> index;
    // A whole bake needs no search, so even 65 decorations leave the index unbuilt.
    BakeLayers whole;
    emit_scene_decorations(whole, ds, index, true, top, bottom, palette, 1);
    EXPECT_EQ(emitted(whole), 65u);
    EXPECT_FALSE(index);
    BakeLayers part;
    emit_scene_decorations(part, ds, index, false, top, bottom, palette, 1);
    ASSERT_TRUE(index) << "built on first need and kept";
    EXPECT_EQ(emitted(part), 10u);
    // The ten alternate between the layers, so the tops are gathered from both and sorted before
    // the ends are checked. At scale 1 they equal the tops in the list.
    std::vector<float> ys;
    for (auto* layer : {&part.base_layer, &part.fill_layer})
        for (auto& i : *layer)
            ys.push_back(i.pos[1]);
    std::ranges::sort(ys);
    EXPECT_EQ(ys.front(), 400);
    EXPECT_EQ(ys.back(), 760);
    // Layers follow above_text: the odd ones are drawn over the text.
    EXPECT_EQ(part.fill_layer.size(), 5u);
}

TEST(SceneDecorationInstances, HundredsOfDecorationsInAPartialBakeMatchTheListWalk) {
    const Palette palette = base_palette(Theme::PaperLight);
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> top(0, 8000), height(1, 400);
    std::vector<Decoration> ds;
    for (int i = 0; i < 900; ++i)
        ds.push_back(rect(float(i % 7), top(rng), 5, height(rng)));
    // Lives outside the loop so that the later ranges use the index built for the first one. That
    // holds only while ds stays unchanged, since the index refers to decorations by position.
    std::optional<DecorationIndex> index;
    for (auto [a, b] : {std::pair{0.f, 1200.f}, {3100.f, 4400.f}, {7900.f, 9000.f}}) {
        BakeLayers bake;
        emit_scene_decorations(bake, ds, index, false, a, b, palette, 2);
        // The reference emits one by one what overlapping() picks. The range stays in points for
        // both, and scale 2 applies to the instances alone.
        BakeLayers reference;
        for (std::size_t i : overlapping(ds, a, b))
            emit_scene_decoration(reference, ds[i], palette, 2);
        // The two bakes may differ in order, so instances are reduced to a sortable key of y, x
        // and height and compared as sorted lists. base_layer is enough, as rect() puts these
        // below the text.
        auto key = [](const gpu::Instance& i) { return std::tuple(i.pos[1], i.pos[0], i.size[1]); };
        std::vector<std::tuple<float, float, float>> got, want;
        for (auto& i : bake.base_layer)
            got.push_back(key(i));
        for (auto& i : reference.base_layer)
            want.push_back(key(i));
        std::ranges::sort(got);
        std::ranges::sort(want);
        EXPECT_EQ(got, want);
    }
}

}  // namespace
}  // namespace morv
