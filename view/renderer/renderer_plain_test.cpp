// Large solid rectangles drawn with the plain pipelines and large shadows with the shadow one:
// which draws take them, and the frame stays the same to the byte.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/plain_draws.hpp"
#include "view/renderer/testing/quads.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using gpu::GpuShading;
using testing::RendererRig;
using testing::quad;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr gpu::GpuRect VIEW{10, 20, 1000, 800};

constexpr auto RECT = gpu::InstanceKind::Rect;

TEST(RendererPlain, OnlyLargeSquareSolidRectanglesArePlainAndOnlyLargeShadowsTakeTheShadowPipeline) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        gpu::Instance instance;
        GpuShading expected;
    };
    const Case cases[] = {
        {"an opaque desk", quad(RECT, 0, 0, 1000, 800), GpuShading::PlainOpaque},
        {"a translucent scrim", quad(RECT, 0, 0, 1000, 800, 90), GpuShading::Plain},
        {"a transparent rectangle", quad(RECT, 0, 0, 1000, 800, 0), GpuShading::Plain},
        {"just large enough", quad(RECT, 0, 0, 128, 128), GpuShading::PlainOpaque},
        {"a pixel too small", quad(RECT, 0, 0, 128, 127), GpuShading::Scene},
        {"a translucent rounded panel", quad(RECT, 0, 0, 1000, 800, 200, 12), GpuShading::Scene},
        {"a small rounded opaque panel", quad(RECT, 0, 0, 140, 140, 255, 8), GpuShading::Scene},
        {"figure holes", quad(gpu::InstanceKind::BackdropRect, 0, 0, 1000, 800), GpuShading::Scene},
        {"a shadow", quad(gpu::InstanceKind::SoftShadow, 0, 0, 1000, 800, 40, 12), GpuShading::Shadow},
        {"a shadow a pixel too small", quad(gpu::InstanceKind::SoftShadow, 0, 0, 128, 127, 40), GpuShading::Scene},
        {"a shadow with figure holes", quad(gpu::InstanceKind::BackdropShadow, 0, 0, 1000, 800, 40), GpuShading::Scene},
        {"a shadow not a number", quad(gpu::InstanceKind::SoftShadow, nan, 0, 1000, 800, 40), GpuShading::Scene},
        {"a kind beyond the known ones", quad(gpu::InstanceKind(77), 0, 0, 1000, 800), GpuShading::Scene},
        {"mostly outside the viewport", quad(RECT, 990, 0, 1000, 800), GpuShading::Scene},
        {"not a number", quad(RECT, nan, 0, 1000, 800), GpuShading::Scene},
        {"infinitely large", quad(RECT, 0, 0, std::numeric_limits<float>::infinity(), 800), GpuShading::Scene},
    };
    for (const Case& c : cases) {
        const std::vector<gpu::Instance> run = {c.instance};
        const std::vector<OccludedDraw> whole = {{0, 1, std::nullopt}};
        const auto draws = split_plain_draws(run, VIEW, whole);
        ASSERT_EQ(draws.size(), 1u) << c.what;
        EXPECT_EQ(draws[0], (ShadedDraw{{0, 1, std::nullopt}, c.expected})) << c.what;
    }
}

TEST(RendererPlain, PlainRectanglesSplitTheirBatchesInOrder) {
    const auto glyph = quad(gpu::InstanceKind::MaskGlyph, 30, 30, 10, 12);
    const std::vector<gpu::Instance> run = {
        quad(RECT, 0, 0, 1000, 800),       // 0 desk
        quad(RECT, 100, 0, 800, 800),      // 1 page
        glyph,                             // 2
        glyph,                             // 3
        quad(RECT, 0, 0, 1000, 800, 60),   // 4 scrim
        quad(RECT, 0, 0, 600, 400, 50),    // 5 another translucent layer
        quad(RECT, 200, 200, 300, 300, 255, 10),  // 6 a rounded dialog
        glyph,                             // 7
    };
    // The desk is drawn in a piece through a scissor; the rest in one batch.
    const gpu::GpuRect piece{10, 20, 100, 800};
    const std::vector<OccludedDraw> planned = {{0, 1, piece}, {1, 7, std::nullopt}};
    const auto draws = split_plain_draws(run, VIEW, planned);
    const std::vector<ShadedDraw> expected = {
        {{0, 1, piece}, GpuShading::PlainOpaque},
        {{1, 1, std::nullopt}, GpuShading::PlainOpaque},
        {{2, 2, std::nullopt}, GpuShading::Scene},
        {{4, 2, std::nullopt}, GpuShading::Plain},
        // the dialog: the strips around its fully covered inside, then the inside
        {{6, 1, gpu::GpuRect{210, 220, 300, 11}}, GpuShading::Scene},
        {{6, 1, gpu::GpuRect{210, 509, 300, 11}}, GpuShading::Scene},
        {{6, 1, gpu::GpuRect{210, 231, 11, 278}}, GpuShading::Scene},
        {{6, 1, gpu::GpuRect{499, 231, 11, 278}}, GpuShading::Scene},
        {{6, 1, gpu::GpuRect{221, 231, 278, 278}}, GpuShading::PlainOpaque},
        {{7, 1, std::nullopt}, GpuShading::Scene},
    };
    EXPECT_EQ(draws, expected);

    // A piece of a large rectangle too small to be worth a draw of its own keeps the scene pipeline.
    const std::vector<OccludedDraw> sliver = {{0, 1, gpu::GpuRect{10, 20, 1000, 4}}};
    EXPECT_EQ(split_plain_draws(run, VIEW, sliver), (std::vector<ShadedDraw>{{sliver[0], GpuShading::Scene}}));
    EXPECT_TRUE(split_plain_draws(run, VIEW, {}).empty());
}

TEST(RendererPlain, ABackdropIsDrawnPlainAroundItsFigureHolesWhenTheyAreKnown) {
    // Rows from the viewport's top: two rows of one figure, one of another, a span past the edge.
    const std::vector<FigureRow> rows = {{0, 0}, {10, 50}, {10, 50}, {20, 30}, {0, 0}, {990, 4000000000u}};
    const std::vector<gpu::GpuRect> holes = figure_holes(rows, VIEW);
    const std::vector<gpu::GpuRect> expected_holes = {{20, 21, 40, 2}, {30, 23, 10, 1}, {1000, 25, 10, 1}};
    EXPECT_EQ(holes, expected_holes);

    const std::vector<gpu::Instance> run = {quad(gpu::InstanceKind::BackdropRect, 0, 0, 1000, 800)};
    const std::vector<OccludedDraw> whole = {{0, 1, std::nullopt}};
    const auto draws = split_plain_draws(run, VIEW, whole, std::span<const gpu::GpuRect>(holes));
    // Every pixel of the viewport is drawn once, plain and opaque, except the holes' pixels.
    std::vector<int> count(std::size_t(VIEW.width) * VIEW.height, 0);
    for (const ShadedDraw& d : draws) {
        ASSERT_EQ(d.shading, GpuShading::PlainOpaque);
        ASSERT_TRUE(d.draw.scissor);
        const gpu::GpuRect s = *d.draw.scissor;
        for (std::uint32_t y = s.y; y < s.y + s.height; ++y)
            for (std::uint32_t x = s.x; x < s.x + s.width; ++x)
                ++count[std::size_t(y - VIEW.y) * VIEW.width + (x - VIEW.x)];
    }
    for (std::uint32_t y = 0; y < VIEW.height; ++y)
        for (std::uint32_t x = 0; x < VIEW.width; ++x) {
            const std::uint32_t span_start = y < rows.size() ? rows[y].start : 0;
            const std::uint32_t span_end = y < rows.size() ? rows[y].end : 0;
            const bool hole = x >= span_start && x < span_end;
            ASSERT_EQ(count[std::size_t(y) * VIEW.width + x], hole ? 0 : 1) << x << "," << y;
        }

    // Holes not known, too many holes, or a radius: the scene pipeline with its discarding.
    const ShadedDraw scene{{0, 1, std::nullopt}, GpuShading::Scene};
    EXPECT_EQ(split_plain_draws(run, VIEW, whole), std::vector<ShadedDraw>{scene});
    std::vector<gpu::GpuRect> many;
    for (std::uint32_t i = 0; i < 40; ++i)
        many.push_back({VIEW.x + 20 * i, VIEW.y + 15 * i, 10, 10});
    EXPECT_EQ(split_plain_draws(run, VIEW, whole, std::span<const gpu::GpuRect>(many)), std::vector<ShadedDraw>{scene});
    const std::vector<gpu::Instance> rounded = {quad(gpu::InstanceKind::BackdropRect, 0, 0, 1000, 800, 255, 8)};
    EXPECT_EQ(split_plain_draws(rounded, VIEW, whole, std::span<const gpu::GpuRect>(holes)),
              std::vector<ShadedDraw>{scene});
    // No holes at all: one plain draw through the backdrop's own reach.
    const auto plain = split_plain_draws(run, VIEW, whole, std::span<const gpu::GpuRect>());
    EXPECT_EQ(plain, (std::vector<ShadedDraw>{{{0, 1, gpu::GpuRect{10, 20, 1000, 800}}, GpuShading::PlainOpaque}}));
}

// A document under an interface with an opaque sidebar, a translucent scrim, a rounded panel with
// its shadow, and labels under and over them, in a target format with and without sRGB.
TEST(RendererPlain, TheFrameIsTheSameWithAndWithoutThePlainPipelines) {
    for (gpu::GpuFormat format : {gpu::GpuFormat::Rgba8Unorm, gpu::GpuFormat::Rgba8UnormSrgb}) {
        RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(30, "Words of a long paragraph that wraps"),
                        Rect{0, 0, 700, 500}, 2, format);
        const Palette& palette = rig.view.palette();
        Overlay overlay;
        overlay.push(Prim{Prim::Rect{500, 0, 200, 500, 0, palette.surface}});
        overlay.push(Prim{Prim::Text{testing::label(rig.view, "Sidebar", 15), std::nullopt, 520, 40, palette.ink}});
        overlay.push(Prim{Prim::Rect{0, 0, 700, 500, 0, Color{20, 30, 40, 77}}});
        overlay.push(Prim{Prim::Shadow{96, 84, 420, 300, 14, 24, Color{0, 0, 0, 70}}});
        overlay.push(Prim{Prim::Rect{100, 80, 420, 300, 14, palette.surface}});
        overlay.push(Prim{Prim::Rect{140, 200, 300, 120, 0, Color{200, 120, 40, 255}}});
        overlay.push(Prim{Prim::Text{testing::label(rig.view, "On the panel", 15), std::nullopt, 130, 110, palette.ink}});

        auto scene = rig.frame(&overlay);
        ASSERT_TRUE(scene) << scene.error().text;
        const auto scene_draws = rig.renderer->counters().draw_calls;
        ASSERT_TRUE(rig.renderer->use_plain_pipelines());
        auto plain = rig.frame(&overlay);
        ASSERT_TRUE(plain) << plain.error().text;
        EXPECT_GT(rig.renderer->counters().draw_calls - scene_draws, scene_draws) << "plain rectangles drawn apart";
        ASSERT_EQ(scene->pixels.size(), plain->pixels.size());
        EXPECT_TRUE(scene->pixels == plain->pixels) << "every pixel as the scene pipeline draws it";
        // And with occlusion culling off, the plain draws alone.
        rig.renderer->set_occlusion_culling(false);
        auto unculled = rig.frame(&overlay);
        ASSERT_TRUE(unculled) << unculled.error().text;
        EXPECT_TRUE(scene->pixels == unculled->pixels);
    }
}

}  // namespace
}  // namespace morv
