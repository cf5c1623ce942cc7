// Classic page sheets: the canvas, the four instances of a page, the column position, shadows and
// colours, backdrop kinds with figures, pages above the viewport and the page numbers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/scene/page_sheets.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using testing::Painter;
using testing::same_color;

// GoogleTest builds a new fixture for each test, so no painter state carries over from one test to
// the next.
class ScenePageSheets : public ::testing::Test {
protected:
    Painter painter;
    TextLayout layout = testing::builtin_text_layout();

    // Paints into an empty list and expects a false result on every call, including the frames
    // that draw nothing. The tests then find instances by index: 0 is the canvas, and page n (from
    // 0) owns 1 + 4n to 4 + 4n.
    std::vector<gpu::Instance> paint(const SheetFrame& frame, std::vector<SheetPage> pages,
                                     const Palette& palette) {
        std::vector<gpu::Instance> out;
        auto ctx = painter.context(1);
        EXPECT_FALSE(paint_page_sheets(out, frame, pages, palette, ctx));
        return out;
    }
};

// The viewport starts at the window origin and is 800 points high. Tests that need an offset, an
// inset or a page scale set it on the returned frame.
SheetFrame frame_of(float width, float dpr = 2, float pan = 0) {
    SheetFrame f;
    f.dpr = dpr;
    f.pan = pan;
    f.viewport = {0, 0, width, 800};
    return f;
}

// A4 is 210 × 297 mm, here in units of 1/96 inch: 210 / 25.4 × 96 is about 793.7. The fractions
// matter, since they make the snapped edges differ from a rounded size.
const double A4_W = 793.7008, A4_H = 1122.5198;

TEST_F(ScenePageSheets, APageWithoutANumberIsFourInstancesAfterTheCanvas) {
    const Palette palette = base_palette(Theme::PaperLight);
    auto out = paint(frame_of(1100), {SheetPage{0, nullptr}, SheetPage{1, nullptr}}, palette);
    ASSERT_EQ(out.size(), 1u + 2 * 4);
    const auto& canvas = out[0];
    EXPECT_EQ(canvas.kind, std::uint16_t(gpu::InstanceKind::Rect));
    EXPECT_EQ(canvas.pos[0], 0);
    EXPECT_EQ(canvas.size[0], 2200);
    EXPECT_EQ(canvas.size[1], 1600);
    EXPECT_TRUE(same_color(canvas, palette.matte));
    // The order is back to front: outer shadow, contact shadow, edge, paper. The paper must come
    // after the edge, which it covers except for a rim.
    const gpu::InstanceKind kinds[] = {gpu::InstanceKind::SoftShadow, gpu::InstanceKind::SoftShadow,
                                       gpu::InstanceKind::Rect, gpu::InstanceKind::Rect};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(out[1 + i].kind, std::uint16_t(kinds[i])) << i;
    EXPECT_TRUE(same_color(out[3], palette.border));
    EXPECT_TRUE(same_color(out[4], palette.sheet));
    // The second page lies one paper height and one gap lower.
    EXPECT_EQ(out[7].pos[1], std::round(2 * ((A4_H + 24) + 68)));
}

TEST_F(ScenePageSheets, ShadowsAtDisplayScaleTwo) {
    const Palette palette = base_palette(Theme::PaperLight);
    auto out = paint(frame_of(1100), {SheetPage{0, nullptr}}, palette);
    ASSERT_EQ(out.size(), 5u);
    const double x = (1100 - A4_W) / 2;
    const auto& outer = out[1];
    EXPECT_EQ(outer.uv[0], 36) << "blur 18 × p × s";
    EXPECT_EQ(outer.radius, 5) << "round(2.5 s)";
    // A shadow is its snapped offset rectangle grown by the blur on each side: round(306.3) − 36 =
    // 270 here, and twice 36 is the 72 added to the sizes below.
    EXPECT_FLOAT_EQ(outer.pos[0], float(std::round(2 * x) - 36));
    EXPECT_FLOAT_EQ(outer.pos[1], float(std::round(2 * (68 + 6)) - 36));
    // The shadow's size is rounded by itself, unlike the edge's, which is the distance between
    // snapped sides. Here 1587.4 gives 1587, while the sides 306 and 1894 would give 1588.
    EXPECT_FLOAT_EQ(outer.size[0], float(std::round(2 * A4_W) + 72));
    EXPECT_FLOAT_EQ(outer.size[1], float(std::round(2 * A4_H) + 72));
    EXPECT_TRUE(same_color(outer, Color{0x28, 0x24, 0x18, 0x1a}));
    const auto& contact = out[2];
    EXPECT_EQ(contact.uv[0], 5);
    EXPECT_FLOAT_EQ(contact.pos[1], float(std::round(2 * 69) - 5));
    EXPECT_TRUE(same_color(contact, Color{0x28, 0x24, 0x18, 0x14}));
    const auto& edge = out[3];
    EXPECT_EQ(edge.pos[0], std::round(2 * x));
    EXPECT_EQ(edge.pos[1], 136);
    EXPECT_EQ(edge.radius, 5);
    // The paper is one physical pixel inside the edge on every side, with radius round(2 s).
    const auto& sheet = out[4];
    EXPECT_EQ(sheet.pos[0], edge.pos[0] + 1);
    EXPECT_EQ(sheet.pos[1], edge.pos[1] + 1);
    EXPECT_EQ(sheet.size[0], edge.size[0] - 2);
    EXPECT_EQ(sheet.radius, 4);
}

// The room is the viewport width minus the side inset. A scaled page that fits is centred and
// ignores the pan; a wider one starts at 16 minus the pan, so a positive pan moves it left.
TEST_F(ScenePageSheets, AWideWindowCentresThePageANarrowOneStartsSixteenPointsInMinusThePan) {
    const Palette palette = base_palette(Theme::PaperLight);
    struct Case {
        float width, side_inset, pan, page_scale;
        double x;
    };
    const Case cases[] = {
        {1100, 0, 30, 1, (1100 - A4_W) / 2},            // the pan moves only a page wider than the window
        {1100, 200, 0, 1, (900 - A4_W) / 2},            // the side inset narrows the room
        {1100, -50, 0, 1, (1100 - A4_W) / 2},           // a negative inset counts as 0
        {600, 0, 10, 1, 16 - 10},
        {600, 0, -4, 1, 20},
        {1100, 0, 0, 1.5f, 16},                         // 1.5 × 793.7 is wider than 1100
        {500, 0, 0, 0.5f, (500 - 0.5 * A4_W) / 2},
    };
    for (const Case& c : cases) {
        // At display scale 1 points and pixels are the same, so the expected x needs no scaling.
        SheetFrame f = frame_of(c.width, 1, c.pan);
        f.side_inset = c.side_inset;
        f.page_scale = c.page_scale;
        f.viewport.x = 40;  // the column is placed inside the viewport, which starts 40 points in
        auto out = paint(f, {SheetPage{0, nullptr}}, palette);
        ASSERT_EQ(out.size(), 5u);
        // Snapping happens in window coordinates and the viewport's origin is subtracted
        // afterwards, because instance positions are relative to the viewport.
        EXPECT_EQ(out[3].pos[0], std::round(40 + c.x) - 40) << c.width << " pan " << c.pan;
        EXPECT_EQ(out[3].size[0], std::max(std::round(40 + c.x + c.page_scale * A4_W) - std::round(40 + c.x), 1.0));
    }
}

TEST_F(ScenePageSheets, QuietDarkSheetsAreNearBlackWithBlackShadows) {
    const Palette palette = scene_palette(Theme::QuietDark, std::nullopt);
    auto out = paint(frame_of(1100), {SheetPage{0, nullptr}}, palette);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_TRUE(same_color(out[4], Color::rgb(0x1c1c1a)));
    EXPECT_TRUE(same_color(out[1], Color{0, 0, 0, 0x78}));
    EXPECT_TRUE(same_color(out[2], Color{0, 0, 0, 0x5a}));
    // The shadow colours follow the paper's luma: 24 is dark, 25 is not.
    EXPECT_EQ(sheet_shadows(Color{0, 0, 171, 255}).outer.a, 0x78);  // (7 · 171) >> 9 = 2
    EXPECT_EQ(sheet_shadows(Color{29, 29, 29, 255}).outer.a, 0x78);  // 100 · 29 >> 9 = 5
    // For a grey the weights add up to 100: 12300 >> 9 is 24, still dark. The 128 below gives
    // 12800, exactly 25 · 512, so it is the first grey with the light shadow.
    EXPECT_EQ(sheet_shadows(Color{123, 123, 123, 255}).outer.a, 0x78);  // 24
    EXPECT_EQ(sheet_shadows(Color{128, 128, 128, 255}).outer.a, 0x1a);  // 25
}

// Only the kinds change with the figures flag: rectangles become BackdropRect and shadows
// BackdropShadow, with the same count and order as without it.
TEST_F(ScenePageSheets, ReadyFiguresTurnEverythingIntoBackdropKinds) {
    SheetFrame f = frame_of(1100);
    f.figures = true;
    auto out = paint(f, {SheetPage{0, nullptr}}, base_palette(Theme::PaperLight));
    ASSERT_EQ(out.size(), 5u);
    const gpu::InstanceKind kinds[] = {gpu::InstanceKind::BackdropRect, gpu::InstanceKind::BackdropShadow,
                                       gpu::InstanceKind::BackdropShadow, gpu::InstanceKind::BackdropRect,
                                       gpu::InstanceKind::BackdropRect};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(out[i].kind, std::uint16_t(kinds[i])) << i;
}

TEST_F(ScenePageSheets, PagesPartlyAboveTheViewportKeepTheirSize) {
    SheetFrame f = frame_of(1100);
    f.viewport.y = 30;  // the viewport starts 30 points down the window
    f.scroll = 600.25;
    f.setup.paper = pagination::PaperSize::Letter;
    auto out = paint(f, {SheetPage{0, nullptr}}, base_palette(Theme::PaperLight));
    ASSERT_EQ(out.size(), 5u);
    const double t = (68 - 600.25) + 30;
    EXPECT_EQ(out[3].pos[1], std::round(2 * t) - 60);
    EXPECT_LT(out[3].pos[1], 0);
    // The top −1004.5 rounds to −1005 and the bottom 1107.5 to 1108, so the height is 2113 pixels
    // although 2 × 1056 is 2112. Cutting the page at the viewport top would give a smaller height.
    EXPECT_EQ(out[3].size[1], std::round(2 * (t + 1056)) - std::round(2 * t));
    EXPECT_EQ(out[3].size[0], std::round(2 * ((1100 - 816) / 2.0 + 816)) - std::round(2 * (1100 - 816) / 2.0));
}

TEST_F(ScenePageSheets, PageNumbersAreCentredOnTheBottomMarginAfterAllSheets) {
    // The page refers to this label's layout by pointer, so the label has to outlive the paint
    // call. A null pointer means a page without a number.
    Label label = layout.shape_label("2", TextStyle{11, 14}, false, 0);
    SheetFrame f = frame_of(1100);
    f.setup.margin_bottom = 60;
    auto out = paint(f, {SheetPage{0, &label.layout}, SheetPage{1, nullptr}}, base_palette(Theme::PaperLight));
    ASSERT_EQ(out.size(), 1u + 8 + 1);
    // The number is painted after the second page's sheets.
    const gpu::Instance& glyph = out.back();
    EXPECT_EQ(glyph.kind, std::uint16_t(gpu::InstanceKind::MaskGlyph));
    // The same label painted alone at scale p · s, moved by the rounded label position.
    BakeLayers alone;
    auto ctx = painter.context(2);
    ASSERT_FALSE(emit_text_layout(alone, {label.layout}, ctx, 0, 0, -1e9f, 1e9f));
    ASSERT_EQ(alone.glyph_layer.size(), 1u);
    const double x = (1100 - A4_W) / 2 + (A4_W - label.width()) / 2;
    // The label's middle lies half the bottom margin above the paper's end, here 30 points for a
    // margin of 60.
    const double y = 68 + (A4_H - 30) - label.height() / 2;
    // The label's origin is rounded once and added to the glyph's own offset. Rounding the sum
    // instead could shift the glyph by a pixel.
    EXPECT_EQ(glyph.pos[0], alone.glyph_layer[0].pos[0] + std::round(2 * x));
    EXPECT_EQ(glyph.pos[1], alone.glyph_layer[0].pos[1] + std::round(2 * y));
    EXPECT_TRUE(same_color(glyph, base_palette(Theme::PaperLight).ink));
}

// Zero, negative and infinite scales count as unusable too. Not even the canvas is painted then,
// so the list stays empty.
TEST_F(ScenePageSheets, ADisplayScaleThatIsNotANumberDrawsNothing) {
    for (float s : {std::numeric_limits<float>::quiet_NaN(), 0.f, -1.f, std::numeric_limits<float>::infinity()}) {
        auto out = paint(frame_of(1100, s), {SheetPage{0, nullptr}}, base_palette(Theme::PaperLight));
        EXPECT_TRUE(out.empty()) << s;
    }
}

}  // namespace
}  // namespace morv
