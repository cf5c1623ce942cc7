// Classic pages placed by hand, rendered off screen on the GPU (validation layer on) and read
// back: two sheets on the matte canvas, a code block split over them with its background cut
// square at the cut on both pages, nothing of it in the bottom margin or between the pages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <string>

#include "core/markdown/read.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"
#include "view/scene/bake.hpp"

namespace morv {
namespace {

using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr double A4_W = 793.7008, A4_H = 1122.5198;
constexpr double CONTENT_H = A4_H - 144;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb at(const OffscreenFrame& f, const gpu::OffscreenTarget& t, double x, double y) {
    const std::uint8_t* p = RendererRig::pixel(f, t, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return {p[0], p[1], p[2]};
}

bool near(Rgb a, Rgb b, int tolerance = 1) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

::testing::AssertionResult same(Rgb a, Rgb b) {
    if (near(a, b))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "(" << a.r << ", " << a.g << ", " << a.b << ") vs (" << b.r << ", " << b.g
                                         << ", " << b.b << ")";
}

TEST(ScenePagesPixels, TwoSheetsWithABlockSplitBetweenThem) {
    std::string md = "```\n";
    for (int i = 0; i < 20; ++i)
        md += "x = " + std::to_string(i) + "\n";
    md += "```\n";
    RendererRig r(gpu::ValidatedGpu::device(), parse_markdown(md), Rect{0, 0, 700, 800}, 1);
    r.view.set_layout_mode(r.doc, LayoutMode::Classic);
    const float p = 0.5f;
    r.view.set_page_view(p, 0);
    r.view.shape_block(r.doc, 0);
    const float h = r.view.layout_of(r.view.display_id_at(0))->height;
    const float cut = 200;
    ASSERT_GT(h, cut + 100);

    // Page 0 ends with the block's first 200 points, page 1 starts with the rest.
    const double content_x = std::round((700 - p * A4_W) / 2 + 72 * p);
    const double top0 = 68 + 72, top1 = 68 + A4_H + 24 + 72;
    const float y0 = static_cast<float>(CONTENT_H - cut);
    std::vector<classic::PlacedPage> pages(2);
    pages[0].index = 0;
    pages[0].page.fragments.push_back(pagination::Fragment{0, 0, cut, y0, 1, false});
    pages[1].index = 1;
    pages[1].page.fragments.push_back(pagination::Fragment{0, cut, h, 0, 1, false});
    const PageSlice slice0{0, 0, 0, cut, (y0 + top0) * p, static_cast<float>(content_x), p, false};
    const PageSlice slice1{1, 0, cut, h, (top1 - cut) * p, static_cast<float>(content_x), p, false};
    r.view.set_placed_pages(pages, {slice0, slice1});

    auto frame = r.frame(nullptr, true, false);
    ASSERT_TRUE(frame) << frame.error().text;
    ASSERT_EQ(frame->outcome, FrameOutcome::Drawn);
    gpu::expect_no_validation_messages();
    const OffscreenFrame& f = *frame;

    const BakedBlock& bake = *r.view.layout_of(r.view.display_id_at(0))->baked;
    ASSERT_FALSE(bake.layers.base_layer.empty());
    const gpu::Instance& background = bake.layers.base_layer.front();
    ASSERT_GE(background.radius, 2) << "a corner that would show its rounding";
    const double left = content_x + background.pos[0], right = left + background.size[0] - 1;
    // The bands: page 0 from the slice's origin to the end of its content box, page 1 from its
    // content box down.
    const double band0_top = std::round(slice0.y), band0_bottom = std::floor((68 + A4_H - 72) * p);
    const double band1_top = std::ceil(top1 * p);
    ASSERT_EQ(band0_bottom, std::floor(band0_top + cut * p));

    const Palette palette = r.view.palette();
    EXPECT_TRUE(same(at(f, r.target, 2, 2), Rgb{palette.matte.r, palette.matte.g, palette.matte.b}));
    const Rgb paper = at(f, r.target, right - 3, band0_top - 20);
    EXPECT_TRUE(same(paper, Rgb{palette.sheet.r, palette.sheet.g, palette.sheet.b}));
    const Rgb shade = at(f, r.target, right - 3, band0_top + 20);
    EXPECT_FALSE(near(shade, paper)) << "the code background shows";

    // Page 0: the block from its top edge, square where it is cut, nothing in the margin.
    const double block_top = band0_top + background.pos[1];
    EXPECT_TRUE(same(at(f, r.target, left + background.radius, block_top), shade)) << "the block's top edge";
    EXPECT_TRUE(same(at(f, r.target, left + background.radius, block_top - 1), paper));
    EXPECT_TRUE(same(at(f, r.target, left, band0_bottom - 1), shade)) << "the cut corner is square";
    EXPECT_TRUE(same(at(f, r.target, right, band0_bottom - 1), shade));
    EXPECT_TRUE(same(at(f, r.target, right - 3, band0_bottom + 1), paper)) << "the bottom margin stays clear";
    // Between the sheets: the canvas, not the block.
    const Rgb gap = at(f, r.target, right - 3, (68 + A4_H + 12) * p);
    EXPECT_FALSE(near(gap, shade));
    EXPECT_FALSE(near(gap, paper));
    // Page 1: the rest, square at its top edge, the top margin clear.
    EXPECT_TRUE(same(at(f, r.target, left, band1_top), shade)) << "square at the page top";
    EXPECT_TRUE(same(at(f, r.target, right, band1_top), shade));
    EXPECT_TRUE(same(at(f, r.target, right - 3, band1_top - 2), paper));
}

}  // namespace
}  // namespace morv
