// The interface overlay converted to instances by value (over an in-memory atlas), and the
// globals a frame writes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/editor/testing/view_fixture.hpp"
#include "view/math/layout.hpp"
#include "view/renderer/frame_values.hpp"
#include "view/renderer/overlay_convert.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using testing::Painter;

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
const Color INK{20, 30, 40, 255};

// Pairs a painter, which holds the atlas, upload and fonts, with the instances of the latest
// conversion. The painter outlives each run, so glyphs placed by one conversion can stay in the
// atlas for the next.
struct Converted {
    Painter painter;
    std::vector<gpu::Instance> out;

    // An empty result means the whole list was converted; a value says that an atlas had no room,
    // and is what apply_full takes. Clearing `out` first makes the counts belong to this run
    // alone, which matters when a list is converted again after the atlas was full.
    AtlasPush run(std::vector<Prim> prims, OverlayPlacement at = {}) {
        out.clear();
        return convert_overlay(prims, at, painter.atlas, painter.upload, painter.fonts, out);
    }
};

std::shared_ptr<const UiLabel> label(std::string_view text, float size = 13) {
    // Built on the first call and shared by later ones, so labels are shaped with the same layout
    // throughout.
    static TextLayout layout = testing::builtin_text_layout();
    LabelStyle style;
    // The line height follows the size: 13 gives 16.25.
    style.size = size;
    style.line_height = size * 1.25f;
    return std::make_shared<const UiLabel>(shape_label(layout, text, style));
}

TEST(RendererOverlay, ALineBecomesASegmentBetweenOppositeCorners) {
    Converted c;
    ASSERT_FALSE(c.run({Prim{Prim::Line{0, 10, 10, 0, 1, INK}}}));
    ASSERT_EQ(c.out.size(), 1u);
    const gpu::Instance& s = c.out[0];
    EXPECT_EQ(s.kind, std::uint16_t(gpu::InstanceKind::Segment));
    // The quad reaches past the end points by half the thickness and one pixel more: 0 - (0.5 + 1)
    // = -1.5, and a side of 10 + 2 · 1.5 = 13.
    EXPECT_FLOAT_EQ(s.pos[0], -1.5f);
    EXPECT_FLOAT_EQ(s.pos[1], -1.5f);
    EXPECT_FLOAT_EQ(s.size[0], 13);
    EXPECT_FLOAT_EQ(s.size[1], 13);
    // The thickness travels in sixteenths of a pixel, so 1 px is 16. That is also why the thinnest
    // line below, 1/16 px, is stored as 1 and the thickest, 255 px, as 4080.
    EXPECT_EQ(s.uv[0], 16);
    EXPECT_EQ(s.uv[1], 1) << "it rises";
    EXPECT_EQ(s.radius, 0);
    EXPECT_EQ(s.color[0], INK.r);

    // Expected values are in target pixels relative to the viewport origin. In the first case x is
    // 1.25 · 2 = 2.5, less 2 for half of the scaled thickness plus a pixel, less the origin's 3,
    // which gives -2.5.
    struct Case {
        Prim::Line line;
        OverlayPlacement at;
        float x, y, w, h;
        std::uint16_t uv0, uv1;
    };
    const Case cases[] = {
        // Falling, at scale 2 with the viewport origin taken off; positions are not snapped.
        {{1.25f, 2, 11.25f, 7, 1, INK}, {2, 3, 4}, 2.5f - 2 - 3, 4 - 2 - 4, 20 + 4, 10 + 4, 32, 0},
        // Thickness clamped to 1/16 px and to 255 px.
        {{0, 0, 10, 0, 0, INK}, {}, -1.03125f, -1.03125f, 12.0625f, 2.0625f, 1, 0},
        {{0, 0, 10, 0, 1000, INK}, {}, -128.5f, -128.5f, 267, 257, 4080, 0},
    };
    for (const Case& k : cases) {
        ASSERT_FALSE(c.run({Prim{k.line}}, k.at));
        ASSERT_EQ(c.out.size(), 1u);
        EXPECT_FLOAT_EQ(c.out[0].pos[0], k.x);
        EXPECT_FLOAT_EQ(c.out[0].pos[1], k.y);
        EXPECT_FLOAT_EQ(c.out[0].size[0], k.w);
        EXPECT_FLOAT_EQ(c.out[0].size[1], k.h);
        EXPECT_EQ(c.out[0].uv[0], k.uv0);
        EXPECT_EQ(c.out[0].uv[1], k.uv1);
    }
}

TEST(RendererOverlay, RectanglesAndShadowsSnapToDevicePixels) {
    Converted c;
    const OverlayPlacement at{2, 4, 6};
    ASSERT_FALSE(c.run({Prim{Prim::Rect{10.3f, 20.7f, 30.2f, 0, 3.3f, INK}},
                        Prim{Prim::Rect{0, 0, 10, 10, 40000, INK}},
                        Prim{Prim::Shadow{10, 20, 100, 50, 8, 6, INK}},
                        Prim{Prim::Shadow{10, 20, 100, 50, 8, 0, INK}},
                        Prim{Prim::Shadow{10, 20, 100, 50, 8, -3, INK}}},
                       at));
    ASSERT_EQ(c.out.size(), 5u);
    // left round(20.6) = 21, right round(81) = 81; a zero height becomes one pixel.
    EXPECT_FLOAT_EQ(c.out[0].pos[0], 21 - 4);
    // Top is round(41.4) = 41, and the bottom rounds to the same row, hence the single pixel of
    // height below.
    EXPECT_FLOAT_EQ(c.out[0].pos[1], 41 - 6);
    EXPECT_FLOAT_EQ(c.out[0].size[0], 60);
    EXPECT_FLOAT_EQ(c.out[0].size[1], 1);
    // The radius is scaled before it is rounded: 3.3 · 2 = 6.6, so 7.
    EXPECT_EQ(c.out[0].radius, 7);
    EXPECT_EQ(c.out[0].kind, std::uint16_t(gpu::InstanceKind::Rect));
    EXPECT_EQ(c.out[1].radius, 65535) << "capped";
    const gpu::Instance& shadow = c.out[2];
    EXPECT_EQ(shadow.kind, std::uint16_t(gpu::InstanceKind::SoftShadow));
    // The quad grows by the scaled blur, 6 · 2 = 12, on each side, while uv[0] carries the blur
    // itself and the radius stays that of the casting rectangle, 8 · 2 = 16.
    EXPECT_FLOAT_EQ(shadow.pos[0], 20 - 12 - 4);
    EXPECT_FLOAT_EQ(shadow.pos[1], 40 - 12 - 6);
    EXPECT_FLOAT_EQ(shadow.size[0], 200 + 24);
    EXPECT_FLOAT_EQ(shadow.size[1], 100 + 24);
    EXPECT_EQ(shadow.uv[0], 12);
    EXPECT_EQ(shadow.radius, 16);
    // The minimum applies to the stored blur only: the quad keeps its width of 200 and is not
    // grown by that pixel.
    EXPECT_EQ(c.out[3].uv[0], 1) << "a blur of at least one pixel";
    EXPECT_FLOAT_EQ(c.out[3].size[0], 200);
    EXPECT_FLOAT_EQ(c.out[4].size[0], 200) << "a negative blur grows nothing";
}

TEST(RendererOverlay, BadPrimitivesDrawNothing) {
    Converted c;
    auto math = layout_formula("x^2", 1, false);
    // Each entry spoils one input of an otherwise ordinary primitive: a coordinate, extent, blur,
    // thickness, clip or size that is unusable, or a missing or empty label or formula. The
    // shadow's width is -100 + 2 · 4 = -92 even after its blur is added.
    const std::vector<Prim> bad = {
        Prim{Prim::Rect{NaN, 0, 10, 10, 0, INK}},
        Prim{Prim::Rect{0, 0, std::numeric_limits<float>::infinity(), 10, 0, INK}},
        Prim{Prim::Shadow{0, 0, 10, 10, 0, NaN, INK}},
        Prim{Prim::Shadow{0, 0, -100, 10, 0, 4, INK}},  // no area left
        Prim{Prim::Line{0, 0, NaN, 5, 1, INK}},
        Prim{Prim::Line{0, 0, 5, 5, NaN, INK}},
        Prim{Prim::Text{nullptr, std::nullopt, 0, 0, INK}},
        Prim{Prim::Text{label(""), std::nullopt, 0, 0, INK}},
        Prim{Prim::Text{label("text"), std::nullopt, NaN, 0, INK}},
        Prim{Prim::Text{label("text"), Rect{NaN, 0, 10, 10}, 0, 0, INK}},
        Prim{Prim::Formula{nullptr, std::nullopt, 0, 0, 12, {INK, INK, INK, INK}}},
        Prim{Prim::Formula{math, std::nullopt, NaN, 0, 12, {INK, INK, INK, INK}}},
        Prim{Prim::Formula{math, std::nullopt, 0, 0, 0, {INK, INK, INK, INK}}},
    };
    for (std::size_t i = 0; i < bad.size(); ++i) {
        // A skipped primitive must not be reported as a full atlas either, since a caller would
        // then try to make room for something that is never drawn.
        EXPECT_FALSE(c.run({bad[i]}));
        EXPECT_TRUE(c.out.empty()) << "primitive " << i;
    }
    EXPECT_FALSE(c.run({Prim{Prim::Rect{0, 0, 10, 10, 0, INK}}}, {NaN, 0, 0}));
    EXPECT_TRUE(c.out.empty()) << "a scale that is not a number";
    // A zero-size rectangle is a single pixel, and an empty list nothing.
    EXPECT_FALSE(c.run({Prim{Prim::Rect{5, 5, 0, 0, 0, INK}}}));
    ASSERT_EQ(c.out.size(), 1u);
    EXPECT_FLOAT_EQ(c.out[0].size[0], 1);
    EXPECT_FALSE(c.run({}));
    EXPECT_TRUE(c.out.empty());
}

TEST(RendererOverlay, LabelsAreCutToTheHorizontalExtentOfTheirClip) {
    Converted c;
    const auto text = label("Clipped label text", 16);
    const OverlayPlacement at{2, 10, 0};
    ASSERT_FALSE(c.run({Prim{Prim::Text{text, std::nullopt, 10.3f, 20, INK}}}, at));
    const std::vector<gpu::Instance> whole = c.out;
    // Guards the later comparison: with many glyphs in the uncut label, a clip that removes some
    // can still leave others.
    ASSERT_GT(whole.size(), 10u);
    for (const auto& g : whole) {
        EXPECT_EQ(g.kind, std::uint16_t(gpu::InstanceKind::MaskGlyph));
        EXPECT_EQ(g.color[0], INK.r);
    }
    // The label's origin lands on a whole pixel: round(20.6) = 21, less the origin.
    EXPECT_GE(whole[0].pos[0], 21 - 10 - 2);
    EXPECT_LE(whole[0].pos[0], 21 - 10 + 4);

    // The clip's rows lie far above the text at y = 20, so using them would leave nothing and fail
    // the check that follows.
    const Rect clip{30, -1000, 40, 1};  // its vertical extent is not used
    ASSERT_FALSE(c.run({Prim{Prim::Text{text, clip, 10.3f, 20, INK}}}, at));
    ASSERT_FALSE(c.out.empty());
    EXPECT_LT(c.out.size(), whole.size());
    for (const auto& g : c.out) {
        // Adding the origin's 10 back gives target pixels, where the clip spans 2 · 30 = 60 to 2 ·
        // 70 = 140. Half a pixel is allowed for rounding at either edge.
        EXPECT_GE(g.pos[0] + 10, 2 * 30 - 0.5f);
        EXPECT_LE(g.pos[0] + 10 + g.size[0], 2 * 70 + 0.5f);
    }
}

TEST(RendererOverlay, FormulasTakeTheirColoursByIndexAndTheirClip) {
    Converted c;
    auto math = layout_formula("\\frac{a}{b} + \\sqrt{x}", 1, true);
    ASSERT_FALSE(math->rules.empty());
    ASSERT_FALSE(math->glyphs.empty());
    // The red components 1 to 4 identify which of the four colours an instance took.
    const std::array<Color, 4> colors{Color{1, 0, 0, 255}, Color{2, 0, 0, 255}, Color{3, 0, 0, 255}, Color{4, 0, 0, 255}};
    ASSERT_FALSE(c.run({Prim{Prim::Formula{math, std::nullopt, 40, 50, 20, colors}}}, {2, 0, 0}));
    std::size_t rects = 0, glyphs = 0;
    for (const auto& i : c.out) {
        EXPECT_EQ(i.color[0], 1) << "ink is colour 0";
        rects += i.kind == std::uint16_t(gpu::InstanceKind::Rect) || i.kind == std::uint16_t(gpu::InstanceKind::Segment);
        glyphs += i.kind == std::uint16_t(gpu::InstanceKind::MaskGlyph);
    }
    EXPECT_GE(rects, 1u);
    // At least a, b, the plus sign and x. The radical is not counted on, so its form may change.
    EXPECT_GE(glyphs, 4u);
    // The fraction bar: at s · (origin + e · p), snapped.
    const BoxRule& bar = *std::find_if(math->rules.begin(), math->rules.end(),
                                       [](const BoxRule& r) { return r.kind == BoxRule::Kind::Bar; });
    // Rule positions are in ems, scaled here by the size 20 and then by 2. The viewport origin is
    // zero, so nothing is subtracted, and snapping to whole pixels is what lets the floats be
    // compared exactly.
    EXPECT_TRUE(std::any_of(c.out.begin(), c.out.end(), [&](const gpu::Instance& i) {
        return i.kind == 0 && i.pos[0] == std::round(2 * (40 + 20 * bar.x)) && i.pos[1] == std::round(2 * (50 + 20 * bar.y));
    }));

    // A clip far from the formula keeps nothing; colour indices past 2 take the fourth colour.
    ASSERT_FALSE(c.run({Prim{Prim::Formula{math, Rect{1000, 1000, 10, 10}, 40, 50, 20, colors}}}, {2, 0, 0}));
    EXPECT_TRUE(c.out.empty());
    // Tones are changed on a copy, so the layout behind `math` stays as it was.
    auto toned = std::make_shared<MathLayout>(*math);
    for (auto& g : toned->glyphs)
        g.tone = 7;
    for (auto& r : toned->rules)
        r.tone = 2;
    // Tone 7 on the glyphs is beyond the palette and falls back to index 3, red 4; tone 2 on the
    // rules is still used as it is, red 3.
    ASSERT_FALSE(c.run({Prim{Prim::Formula{toned, std::nullopt, 40, 50, 20, colors}}}, {2, 0, 0}));
    for (const auto& i : c.out)
        EXPECT_EQ(i.color[0], i.kind == std::uint16_t(gpu::InstanceKind::MaskGlyph) ? 4 : 3);
}

TEST(RendererOverlay, AFullAtlasStopsTheConversionUntilItHasRoom) {
    Converted c;
    // A small atlas, which the glyphs of a label at size 120 do not fit at first.
    c.painter = Painter(64, 64, 4096);
    const std::vector<Prim> prims = {Prim{Prim::Rect{0, 0, 5, 5, 0, INK}},
                                     Prim{Prim::Text{label("Wide", 120), std::nullopt, 0, 0, INK}}};
    c.painter.atlas.begin_frame();
    auto full = c.run(prims);
    ASSERT_TRUE(full);
    EXPECT_EQ(full->atlas, 0u);
    EXPECT_EQ(c.painter.atlas.apply_full(*full, c.painter.upload), AtlasRemedy::Grown);
    int builds = 1;
    // A stopped conversion is started over from the first primitive once room is made, not
    // resumed.
    while ((full = c.run(prims))) {
        c.painter.atlas.apply_full(*full, c.painter.upload);
        // Bounds the retries: six more full results are accepted and the seventh fails, so an
        // atlas that never gains room cannot loop forever.
        ASSERT_LT(++builds, 8);
    }
    // Only the last, complete run counts; instances left from stopped runs would make this more
    // than five.
    EXPECT_EQ(c.out.size(), 5u) << "the rectangle and four glyphs";
}

TEST(RendererGlobals, EightyBytesFromThePalette) {
    const Palette p = base_palette(Theme::WarmSepia);
    // The globals are made from the key alone, so equal keys stand for equal globals. Position and
    // size have four different values here, so a mix-up between them shows.
    const GlobalsKey key = globals_key(p, gpu::GpuRect{21, 3, 201, 100});
    const gpu::Globals g = globals_of(key);
    // Room for twenty four-byte values: the size and origin pairs and four colours of four
    // components. A change of size stops the build.
    static_assert(sizeof g == 80);
    EXPECT_EQ(g.size[0], 201);
    EXPECT_EQ(g.size[1], 100);
    EXPECT_EQ(g.origin[0], 21);
    EXPECT_EQ(g.origin[1], 3);
    EXPECT_FLOAT_EQ(g.paper[0], p.paper.r / 255.0f);
    EXPECT_FLOAT_EQ(g.paper[3], 1);
    EXPECT_FLOAT_EQ(g.shade[1], p.shade.g / 255.0f);
    EXPECT_FLOAT_EQ(g.edge[2], p.border.b / 255.0f);
    EXPECT_FLOAT_EQ(g.ring[0], p.accent.r / 255.0f);
    // The ring's opacity is checked against a fixed 184/255, unlike its red, which comes from the
    // accent.
    EXPECT_FLOAT_EQ(g.ring[3], 0.72156864f);
    // A different theme or one pixel of height must change the key, and building it again from the
    // same input must not.
    EXPECT_FALSE(key == globals_key(base_palette(Theme::PaperLight), gpu::GpuRect{21, 3, 201, 100}));
    EXPECT_FALSE(key == globals_key(p, gpu::GpuRect{21, 3, 201, 101}));
    EXPECT_TRUE(key == globals_key(p, gpu::GpuRect{21, 3, 201, 100}));
}

}  // namespace
}  // namespace morv
