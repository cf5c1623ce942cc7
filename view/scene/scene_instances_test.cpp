// The rules every scene painter shares: snapping, radii, the scene palette and Focus Mode.
#include <gtest/gtest.h>

#include <limits>

#include "view/scene/instances.hpp"

namespace morv {
namespace {

// The size is the difference between the two snapped edges, not the rounded size. In the second
// case the left edge −0.5 becomes −1 and the right edge 1.5 becomes 2, so a width of 2 pixels is
// drawn as 3.
TEST(SceneInstances, RectanglesSnapHalfAwayFromZeroAndKeepOnePixel) {
    struct Case {
        double x, y, w, h, s;
        float px, py, pw, ph;
    };
    const Case cases[] = {
        {0.25, 0.75, 10, 10, 2, 1, 2, 20, 20},      // 0.5 → 1, 1.5 → 2
        {-0.25, -0.75, 1, 1, 2, -1, -2, 3, 3},      // −0.5 → −1, −1.5 → −2
        {3, 3, 0, -5, 2, 6, 6, 1, 1},               // empty or negative sizes are one pixel
        {10.2, 0, 0.2, 0.2, 1, 10, 0, 1, 1},        // round(10.4) − round(10.2) = 0 → 1
        {10.4, 0, 0.2, 0.2, 1, 10, 0, 1, 1},        // round(10.6) − 10 = 1
        {100.1, 50, 30.3, 12.6, 1.5, 150, 75, 46, 19},
    };
    for (const Case& c : cases) {
        auto i = snapped_rect(c.x, c.y, c.w, c.h, c.s);
        EXPECT_EQ(i.pos[0], c.px) << c.x;
        EXPECT_EQ(i.pos[1], c.py) << c.y;
        EXPECT_EQ(i.size[0], c.pw) << c.x;
        EXPECT_EQ(i.size[1], c.ph) << c.y;
    }
}

// Rounding comes with a clamp to 0..65535, so a negative or huge radius cannot wrap around in 16
// bits. NaN has no order to clamp by and must give 0.
TEST(SceneInstances, RadiiAreRoundedAndSaturated) {
    EXPECT_EQ(scaled_radius(3, 2), 6);
    EXPECT_EQ(scaled_radius(1.25, 2), 3);  // 2.5 → 3
    EXPECT_EQ(scaled_radius(1e9, 2), 65535);
    EXPECT_EQ(scaled_radius(-4, 2), 0);
    EXPECT_EQ(scaled_radius(std::numeric_limits<double>::quiet_NaN(), 2), 0);
    EXPECT_EQ(scaled_radius(std::numeric_limits<double>::infinity(), 2), 65535);
}

TEST(SceneInstances, ScenePaletteDarkensQuietDarkPagesEvenForACustomPalette) {
    EXPECT_EQ(scene_palette(Theme::QuietDark, std::nullopt).sheet, Color::rgb(0x1c1c1a));
    Palette custom = base_palette(Theme::PaperLight);
    custom.sheet = Color::rgb(0x123456);
    // Quiet Dark replaces the sheet colour even when the caller passes its own, while the next
    // line shows that Paper Light keeps the custom one.
    EXPECT_EQ(scene_palette(Theme::QuietDark, custom).sheet, Color::rgb(0x1c1c1a));
    EXPECT_EQ(scene_palette(Theme::PaperLight, custom).sheet, Color::rgb(0x123456));
    EXPECT_EQ(scene_palette(Theme::WarmSepia, std::nullopt), base_palette(Theme::WarmSepia));
}

TEST(SceneFocusMode, ColourGlyphsFadeOtherKindsMixTowardThePaper) {
    // About 36 %: 255 becomes 92.
    EXPECT_EQ(focus_faded_alpha(255), 92);
    EXPECT_EQ(focus_faded_alpha(128), 46);
    // The fraction is cut off, not rounded up: 36 % of 1 is below one step, so the faintest alpha
    // vanishes.
    EXPECT_EQ(focus_faded_alpha(1), 0);
    EXPECT_EQ(focus_faded_alpha(0), 0);
    // The paper comes first with weight 158, the colour second with weight 97. The weights add up
    // to 255, so equal inputs come back unchanged.
    EXPECT_EQ(focus_toward_paper(255, 0), 158);
    EXPECT_EQ(focus_toward_paper(0, 255), 97);
    EXPECT_EQ(focus_toward_paper(255, 255), 255);
    EXPECT_EQ(focus_toward_paper(0, 0), 0);
    EXPECT_EQ(focus_toward_paper(0xff, 0x1c), 169);  // (40290 + 2716 + 127) / 255

    const Color paper = Color::rgb(0xffffff);
    // These kinds fade through alpha alone. The white paper is not mixed in, otherwise the red of
    // 10 would rise.
    for (auto kind : {gpu::InstanceKind::ColorGlyph, gpu::InstanceKind::StraightColor}) {
        gpu::Instance i;
        i.kind = std::uint16_t(kind);
        set_color(i, {10, 20, 30, 255});
        dim_outside_focus(i, paper);
        EXPECT_EQ(i.color[0], 10) << "a colour glyph keeps its pixels";
        EXPECT_EQ(i.color[3], 92);
    }
    for (auto kind : {gpu::InstanceKind::MaskGlyph, gpu::InstanceKind::Rect, gpu::InstanceKind::Segment,
                      gpu::InstanceKind::CircleOutline}) {
        gpu::Instance i;
        i.kind = std::uint16_t(kind);
        set_color(i, {0x1c, 0x1c, 0x1a, 0xa4});
        dim_outside_focus(i, paper);
        EXPECT_EQ(i.color[0], 169);
        // The expected blue is (40290 + 2522 + 127) / 255 = 168 in integer division, one less than
        // red because 0x1a is darker than 0x1c.
        EXPECT_EQ(i.color[2], (255 * 158 + 0x1a * 97 + 127) / 255);
        EXPECT_EQ(i.color[3], 0xa4) << "alpha unchanged";
    }
}

}  // namespace
}  // namespace morv
