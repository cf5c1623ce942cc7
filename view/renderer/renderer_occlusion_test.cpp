// What later opaque rectangles hide is left out of the draws, and the frame stays the same.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/occlusion.hpp"
#include "view/renderer/testing/quads.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using testing::RendererRig;
using testing::quad;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr gpu::GpuRect VIEW{10, 20, 1000, 800};

constexpr auto RECT = gpu::InstanceKind::Rect;
constexpr auto SHADOW = gpu::InstanceKind::SoftShadow;

// Per target pixel of the run's area: how many times a draw shades it for instance `index`.
std::vector<int> shaded(const std::vector<gpu::Instance>& run, const std::vector<OccludedDraw>& draws,
                        std::size_t index) {
    std::vector<int> count(std::size_t(VIEW.width) * VIEW.height, 0);
    for (const OccludedDraw& d : draws) {
        if (index < d.first || index >= d.first + d.count)
            continue;
        const gpu::GpuRect s = d.scissor.value_or(VIEW);
        const gpu::Instance& in = run[index];
        for (std::uint32_t y = 0; y < VIEW.height; ++y)
            for (std::uint32_t x = 0; x < VIEW.width; ++x) {
                const std::uint32_t tx = VIEW.x + x, ty = VIEW.y + y;
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;  // viewport coordinates
                const bool inside = cx >= in.pos[0] && cx < in.pos[0] + in.size[0] && cy >= in.pos[1] &&
                                    cy < in.pos[1] + in.size[1];
                if (inside && tx >= s.x && tx < s.x + s.width && ty >= s.y && ty < s.y + s.height)
                    ++count[std::size_t(y) * VIEW.width + x];
            }
    }
    return count;
}

// Every instance is drawn, in order, each either in one batch or in pieces of its own.
void expect_in_order(const std::vector<OccludedDraw>& draws, std::size_t size) {
    std::size_t next = 0;
    for (const OccludedDraw& d : draws) {
        ASSERT_GT(d.count, 0u);
        if (d.scissor) {
            ASSERT_EQ(d.count, 1u);
            ASSERT_TRUE(d.first == next || d.first + 1 == next) << "pieces of one instance follow each other";
            next = d.first + 1;
            EXPECT_GE(d.scissor->x, VIEW.x);
            EXPECT_GE(d.scissor->y, VIEW.y);
            EXPECT_LE(d.scissor->x + d.scissor->width, VIEW.x + VIEW.width);
            EXPECT_LE(d.scissor->y + d.scissor->height, VIEW.y + VIEW.height);
        } else {
            ASSERT_EQ(d.first, next);
            next = d.first + d.count;
        }
    }
    EXPECT_LE(next, size);
}

TEST(RendererOcclusion, AShadowUnderAnOpaquePanelIsShadedOnlyAroundIt) {
    const std::vector<gpu::Instance> run = {
        quad(RECT, 0, 0, 1000, 800),                // the desk
        quad(SHADOW, 90, 90, 620, 520, 40, 12),     // the panel's shadow
        quad(gpu::InstanceKind::MaskGlyph, 300, 300, 20, 20),  // a small glyph under the panel
        quad(RECT, 100, 100, 600, 500, 255, 12),    // the panel
    };
    const auto draws = plan_occluded_draws(run, VIEW, VIEW);
    expect_in_order(draws, run.size());
    // Pixel by pixel: shaded once, unless inside the panel's fully covered part (the radius and
    // a pixel in from each side), where it is not shaded at all.
    for (std::size_t index : {std::size_t(0), std::size_t(1)}) {
        const auto count = shaded(run, draws, index);
        std::size_t left_out = 0;
        for (std::uint32_t y = 0; y < VIEW.height; ++y)
            for (std::uint32_t x = 0; x < VIEW.width; ++x) {
                const gpu::Instance& in = run[index];
                const float cx = float(x) + 0.5f, cy = float(y) + 0.5f;
                const bool in_quad = cx >= in.pos[0] && cx < in.pos[0] + in.size[0] && cy >= in.pos[1] &&
                                     cy < in.pos[1] + in.size[1];
                const bool hidden = x >= 113 && x < 687 && y >= 113 && y < 587;
                const int c = count[std::size_t(y) * VIEW.width + x];
                if (!in_quad) {
                    ASSERT_EQ(c, 0);
                } else if (hidden) {
                    ASSERT_LE(c, 1);
                    left_out += c == 0;
                } else {
                    ASSERT_EQ(c, 1) << "instance " << index << " at " << x << "," << y;
                }
            }
        EXPECT_EQ(left_out, std::size_t(574) * 474) << "instance " << index;
    }
    // The small glyph and the panel itself are drawn whole.
    EXPECT_EQ(shaded(run, draws, 2)[310 * VIEW.width + 310], 1);
    EXPECT_EQ(shaded(run, draws, 3)[300 * VIEW.width + 300], 1);
}

TEST(RendererOcclusion, WhatHidesNothingLeavesOneDraw) {
    struct Case {
        const char* what;
        std::vector<gpu::Instance> run;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const std::vector<Case> cases = {
        {"a translucent panel", {quad(RECT, 0, 0, 1000, 800), quad(RECT, 100, 100, 600, 500, 254)}},
        {"a panel with the figure holes", {quad(RECT, 0, 0, 1000, 800),
                                           quad(gpu::InstanceKind::BackdropRect, 100, 100, 600, 500)}},
        {"an opaque panel drawn first", {quad(RECT, 100, 100, 600, 500), quad(SHADOW, 0, 0, 1000, 800, 40, 8)}},
        {"a small panel", {quad(RECT, 0, 0, 1000, 800), quad(RECT, 100, 100, 200, 200)}},
        {"a small instance under a panel", {quad(SHADOW, 200, 200, 100, 100, 40, 4), quad(RECT, 100, 100, 600, 500)}},
        {"a panel outside the viewport", {quad(RECT, 0, 0, 1000, 800), quad(RECT, 1200, 0, 600, 600)}},
        {"not a number", {quad(RECT, nan, 0, 1000, 800), quad(RECT, 100, 100, 600, nan), quad(RECT, 0, 0, 1e30f, 1e30f)}},
        {"nothing", {}},
    };
    for (const Case& c : cases) {
        const auto draws = plan_occluded_draws(c.run, VIEW, VIEW);
        if (c.run.empty()) {
            EXPECT_TRUE(draws.empty()) << c.what;
            continue;
        }
        ASSERT_EQ(draws.size(), 1u) << c.what;
        EXPECT_EQ(draws[0], (OccludedDraw{0, std::uint32_t(c.run.size()), std::nullopt})) << c.what;
    }
}

TEST(RendererOcclusion, AnInstanceHiddenWholeIsNotDrawnAndManyHolesDrawItWhole) {
    // The page's shadow lies wholly inside the page: no draw for it.
    std::vector<gpu::Instance> run = {quad(SHADOW, 200, 200, 400, 400, 40, 8), quad(RECT, 100, 100, 700, 600)};
    auto draws = plan_occluded_draws(run, VIEW, VIEW);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0], (OccludedDraw{1, 1, std::nullopt}));

    // Panels in a grid over the desk would cut it into too many pieces: it is drawn whole.
    run.assign(1, quad(RECT, 0, 0, 1000, 800));
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            run.push_back(quad(RECT, 20 + column * 330.0f, 20 + row * 260.0f, 300, 258));
    draws = plan_occluded_draws(run, VIEW, VIEW);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].count, run.size());
}

// A frame-sized desk may be cut into more pieces than a small one: the same grid of panels that
// leaves a 1000 × 800 desk whole cuts one of 2560 × 1640 around every panel, and each of its
// pixels is then shaded once unless a panel hides it.
TEST(RendererOcclusion, ALargerInstanceMayBeDrawnInMorePieces) {
    constexpr gpu::GpuRect FRAME{0, 0, 2560, 1640};
    std::vector<gpu::Instance> run = {quad(RECT, 0, 0, 2560, 1640)};
    for (int row = 0; row < 3; ++row)
        for (int column = 0; column < 3; ++column)
            run.push_back(quad(RECT, 40 + column * 840.0f, 40 + row * 540.0f, 760, 500));
    const auto draws = plan_occluded_draws(run, FRAME, FRAME);
    std::vector<int> count(std::size_t(FRAME.width) * FRAME.height, 0);
    std::size_t pieces = 0;
    for (const OccludedDraw& d : draws) {
        if (d.first != 0) {
            continue;
        }
        ASSERT_TRUE(d.scissor) << "the desk is drawn in pieces";
        ASSERT_EQ(d.count, 1u);
        ++pieces;
        for (std::uint32_t y = d.scissor->y; y < d.scissor->y + d.scissor->height; ++y)
            for (std::uint32_t x = d.scissor->x; x < d.scissor->x + d.scissor->width; ++x)
                ++count[std::size_t(y) * FRAME.width + x];
    }
    EXPECT_GT(pieces, 8u);
    for (std::uint32_t y = 0; y < FRAME.height; ++y)
        for (std::uint32_t x = 0; x < FRAME.width; ++x) {
            const bool hidden = (x % 840) >= 40 && (x % 840) < 800 && x < 2520 && (y % 540) >= 40 &&
                                (y % 540) < 540 && y < 1620;
            ASSERT_EQ(count[std::size_t(y) * FRAME.width + x], hidden ? 0 : 1) << x << "," << y;
        }
    // The panels themselves follow, each drawn whole.
    ASSERT_FALSE(draws.empty());
    EXPECT_EQ(draws.back(), (OccludedDraw{1, 9, std::nullopt}));
}

TEST(RendererOcclusion, TheFrameIsTheSameWithAndWithoutCulling) {
    // A document under an interface with a large panel over part of it, a shadow and labels
    // under and on the panel.
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(30, "Words of a long paragraph that wraps"),
                    Rect{0, 0, 700, 500}, 2);
    const Palette& palette = rig.view.palette();
    Overlay overlay;
    overlay.push(Prim{Prim::Rect{0, 0, 700, 500, 0, Color{0, 0, 0, 50}}});
    overlay.push(Prim{Prim::Shadow{96, 84, 420, 300, 14, 24, Color{0, 0, 0, 70}}});
    overlay.push(Prim{Prim::Text{testing::label(rig.view, "Under the panel", 15), std::nullopt, 150, 150, palette.ink}});
    overlay.push(Prim{Prim::Rect{100, 80, 420, 300, 14, palette.surface}});
    overlay.push(Prim{Prim::Text{testing::label(rig.view, "On the panel", 15), std::nullopt, 130, 110, palette.ink}});

    rig.renderer->set_occlusion_culling(false);
    auto whole = rig.frame(&overlay);
    ASSERT_TRUE(whole) << whole.error().text;
    const auto whole_draws = rig.renderer->counters().draw_calls;
    rig.renderer->set_occlusion_culling(true);
    auto culled = rig.frame(&overlay);
    ASSERT_TRUE(culled) << culled.error().text;
    const auto culled_draws = rig.renderer->counters().draw_calls - whole_draws;
    EXPECT_GT(culled_draws, whole_draws) << "the scrim and the shadow were drawn in pieces";
    ASSERT_EQ(whole->pixels.size(), culled->pixels.size());
    EXPECT_TRUE(whole->pixels == culled->pixels) << "every pixel as drawn whole";
}

}  // namespace
}  // namespace morv
