// The drawer's controls: what each pushes at its edges (rows at the band's ends, the slider's
// ends and narrow track, disabled and selected chips, chip grids) and the grouped count.
#include <gtest/gtest.h>

#include <array>
#include <optional>
#include <vector>

#include "app/ui/drawer/controls.hpp"
#include "app/ui/testing/panels_fixture.hpp"

namespace morv::ui {
namespace {

namespace A = drawer_action;
using testing::Canvas;

// Copies the rectangles out in the order they were pushed, so an index into the result follows
// painting order, and the copies stay valid after the canvas is cleared.
std::vector<Prim::Rect> rects(const Overlay& o) {
    std::vector<Prim::Rect> out;
    for (const Prim& prim : o.prims())
        if (auto* r = std::get_if<Prim::Rect>(&prim.value))
            out.push_back(*r);
    return out;
}
// The colour must match exactly, alpha included. A faded or blended fill is found only by passing
// the blended colour itself.
std::vector<Prim::Rect> rects_in(const Overlay& o, Color c) {
    std::vector<Prim::Rect> out;
    for (const Prim::Rect& r : rects(o))
        if (r.color == c)
            out.push_back(r);
    return out;
}
// The colour of the first fill exactly covering `r` (a bordered rectangle's border is the
// outer fill, its fill the one inset by a point).
std::optional<Color> color_of(const Overlay& o, const Rect& r) {
    // Coordinates are compared exactly, with no tolerance, so an expected rectangle has to come
    // out with the same float values as the painted one.
    for (const Prim::Rect& x : rects(o))
        if (x.x == r.x && x.y == r.y && x.width == r.width && x.height == r.height)
            return x.color;
    // With no such rectangle the empty optional equals no colour, so an EXPECT_EQ on it fails as a
    // plain mismatch.
    return std::nullopt;
}
// One point off every side: {0, 0, 40, 30} becomes {1, 1, 38, 28}, the fill inside a one-point
// border.
Rect inset(const Rect& r) { return {r.x + 1, r.y + 1, r.width - 2, r.height - 2}; }

// A canvas with short names for its painter and colours. Both are references into `canvas`, so
// `canvas` has to be declared before them.
struct Controls : ::testing::Test {
    Canvas canvas;
    Painter& p = canvas.p;
    const ChromeColors& c = canvas.p.colors;
    // A drawer column starting at x 100 and 263 wide, whose visible band runs from y 78 to 600
    // unless a test says otherwise. Controls inset by 15 on each side therefore span x 115 to 348.
    DrawerCursor cursor(float y, float top = 78, float bottom = 600) { return {p, 100, 263, y, top, bottom}; }
    // Gives the length of each text in the colour, written as a string, not the text itself:
    // "rust" comes back as "4". Two texts of equal length can't be told apart here.
    std::vector<std::string> texts_in(Color color) const {
        std::vector<std::string> out;
        for (const Prim::Text* t : canvas.texts())
            if (t->color == color)
                out.push_back(std::to_string(t->label->text_len));
        return out;
    }
};

TEST_F(Controls, ASwitchRowAtTheBandsBottomPushesNothingButAdvances) {
    // The row starts exactly on the band's bottom edge, which already counts as outside. It still
    // moves y by its 34 points to 634, so the rows after it keep their places whether or not this
    // one is drawn.
    DrawerCursor at_bottom = cursor(600);
    drawer_toggle_row(at_bottom, "Spelling", true, A::Run{CommandKind::ToggleSpellcheck});
    EXPECT_EQ(at_bottom.y, 634);
    EXPECT_TRUE(canvas.overlay.prims().empty());
    EXPECT_TRUE(canvas.regions.empty());

    // Its geometry when shown: the track at the row's right, the knob at 16 when on, 3 when off.
    DrawerCursor shown = cursor(200);
    // Two rows of 34 take y from 200 through 234 to 268, the first on and the second off, so each
    // track and knob can be picked out by its colour.
    drawer_toggle_row(shown, "Spelling", true, A::Run{CommandKind::ToggleSpellcheck});
    drawer_toggle_row(shown, "Focus mode", false, A::Run{CommandKind::ToggleFocusMode});
    EXPECT_EQ(shown.y, 268);
    // The content's right edge, 348. The 31-point track then starts at 317, with the knob at 333
    // when on and at 320 when off.
    const float right = 100 + 15 + 263 - 30;
    const auto on_track = rects_in(canvas.overlay, c.accent);
    ASSERT_EQ(on_track.size(), 1u);
    EXPECT_EQ(on_track[0].x, right - 31);
    EXPECT_EQ(on_track[0].y, 208);
    EXPECT_EQ(on_track[0].width, 31);
    EXPECT_EQ(on_track[0].radius, 9);
    EXPECT_EQ(rects_in(canvas.overlay, c.chrome_bg)[0].x, right - 31 + 16);
    EXPECT_EQ(rects_in(canvas.overlay, c.muted)[0].x, right - 31 + 3);
    ASSERT_EQ(canvas.regions.size(), 2u);
    // The region to press is wider than the content: it is inset by 10 from the column on each
    // side, so x is 110 and the width 263 - 20 = 243, over the row's full height.
    EXPECT_EQ(canvas.regions[1].rect, (Rect{110, 234, 243, 34}));
}

TEST_F(Controls, ARowOnePointIntoTheBandRegistersOnlyTheSliverInsideTheClip) {
    // The clip spans the same y range as the band, 78 to 600. The row starts at 45 and ends at 79,
    // so one point of it lies inside.
    p.clip = Rect{101, 78, 263, 522};
    DrawerCursor c1 = cursor(78 - 33);
    drawer_toggle_row(c1, "Spelling", false, A::Run{CommandKind::ToggleSpellcheck});
    ASSERT_EQ(canvas.regions.size(), 1u);
    // The region is the row cut to the clip, not the whole row from 45. Otherwise a press above
    // the band, outside the drawer's scrolled content, would reach a hidden switch.
    EXPECT_EQ(canvas.regions[0].rect.y, 78);
    EXPECT_EQ(canvas.regions[0].rect.height, 1);
    // The switch and knob lie above the clip: nothing of them is drawn.
    EXPECT_TRUE(rects(canvas.overlay).empty());
    // Being cut doesn't change the advance: 45 + 34 = 79.
    EXPECT_EQ(c1.y, 79);
}

TEST_F(Controls, TheSliderShowsOutOfRangeValuesAtItsEndsWithTheTextUnchanged) {
    const Rect r{100, 100, 150, 26};
    const HitTarget target = drawer_target(A::Scale{});
    // The slider keeps 42 of its 150 points off the track, which leaves 108. A value fills 108 ×
    // (value - 80) / 70, so 115 fills half, 54 points.
    const float track = 150 - 42;
    struct Case {
        std::uint16_t value;
        float fill;
        std::size_t text_len;
    };
    // 70 and 200 lie outside 80 to 150, so the fill stops at an end while the text keeps the real
    // value. Only its length is checked: three characters for a two-digit percentage, four for a
    // three-digit one.
    for (const Case& k : {Case{70, 0, 3}, Case{80, 0, 3}, Case{115, track / 2, 4}, Case{150, track, 4},
                          Case{200, track, 4}}) {
        canvas.clear();
        draw_scale_slider(p, r, k.value, target);
        // Stays 0 if no accent bar four points high was pushed, so an empty fill passes whether it
        // is left out or drawn with no width.
        float fill = 0;
        for (const Prim::Rect& x : rects_in(canvas.overlay, c.accent))
            if (x.height == 4)
                fill = x.width;
        EXPECT_FLOAT_EQ(fill, k.fill) << k.value;
        // The knob is 12 points wide and centred on the fill's end, hence the 6 taken off: at 115
        // its left edge is 100 + 54 - 6 = 148. Its y of 107 centres it in the 26-point row.
        EXPECT_EQ(color_of(canvas.overlay, {100 + k.fill - 6, 107, 12, 12}), blend(c.accent, c.border, 0.4f))
            << k.value;
        ASSERT_EQ(texts_in(c.accent), std::vector<std::string>{std::to_string(k.text_len)}) << k.value;
        ASSERT_EQ(canvas.regions.size(), 1u);
        // The whole rectangle takes the press, the part beside the track included.
        EXPECT_EQ(canvas.regions[0].rect, r);
    }
    // Pressed, hovered or not, the knob's border is the accent.
    canvas.clear();
    // Only `pressed` is set and `hovered` is left alone, so the accent border has to come from the
    // press by itself.
    p.pressed = target;
    draw_scale_slider(p, r, 100, target);
    EXPECT_EQ(color_of(canvas.overlay, {100 + 108.0f * (20.0f / 70.0f) - 6, 107, 12, 12}), c.accent);
}

TEST_F(Controls, ANarrowSliderKeepsATwentyPointTrack) {
    // Less the 42 points kept off the track, these widths would leave 19, -12 and -42. Each falls
    // below the floor of 20, so the track is drawn 20 wide in all three, even past the slider's
    // own edge.
    for (float width : {61.0f, 30.0f, 0.0f}) {
        canvas.clear();
        draw_scale_slider(p, {10, 10, width, 26}, 100, drawer_target(A::Scale{}));
        EXPECT_EQ(color_of(canvas.overlay, {10, 21, 20, 4}), c.border) << width;
    }
}

TEST_F(Controls, ScaleValuesSnapToFivesWithinTheRange) {
    struct Case {
        float x;
        std::uint16_t value;
    };
    // With a track from 0 to 100 the value is 80 + 70 × x / 100, rounded to the nearest five and
    // held within 80 to 150. So 51.9 gives 116.33 and snaps to 115, while 53.7 gives 117.59 and
    // snaps to 120. A position that is not a number reads as the lowest value.
    for (const Case& k : {Case{-50, 80}, Case{0, 80}, Case{50, 115}, Case{100, 150}, Case{400, 150},
                          Case{51.9f, 115}, Case{53.7f, 120}, Case{std::nanf(""), 80}})
        EXPECT_EQ(scale_value_at(k.x, 0, 100), k.value) << k.x;
    // A track with no width, or one that is not a number, has no fraction to work out, so the
    // result is the lowest value even though x lies past the track's start.
    EXPECT_EQ(scale_value_at(30, 10, 0), 80);
    EXPECT_EQ(scale_value_at(30, 10, std::nanf("")), 80);
}

TEST_F(Controls, ADisabledChipIgnoresHoverAndRegistersNothing) {
    const DrawerAction action = A::SetBlockStyle{3};
    // The chip is both hovered and pressed, the strongest state a pointer can give it, so the
    // plain colours below show that being disabled wins.
    p.hovered = p.pressed = drawer_target(action);
    draw_chip(p, {0, 0, 40, 30}, action, false, false, Icon::Quote);
    EXPECT_TRUE(canvas.regions.empty());
    const Rect r{0, 0, 40, 30};
    EXPECT_EQ(color_of(canvas.overlay, r), c.hairline);
    EXPECT_EQ(color_of(canvas.overlay, inset(r)), c.chrome_bg);

    // Enabled, the same pointer presses it.
    canvas.clear();
    draw_chip(p, {0, 0, 40, 30}, action, false, true, Icon::Quote);
    ASSERT_EQ(canvas.regions.size(), 1u);
    // Pressed, the border and the fill take the same colour, so the outer and inset rectangles are
    // both checked against c.border.
    EXPECT_EQ(color_of(canvas.overlay, r), c.border);
    EXPECT_EQ(color_of(canvas.overlay, inset(r)), c.border);
}

TEST_F(Controls, ASelectedDisabledTextChipShowsItsTextInTheAccentOnTheTint) {
    draw_chip(p, {0, 0, 60, 30}, A::SetCodeLanguage{1}, true, false, std::string("rust"));
    EXPECT_EQ(color_of(canvas.overlay, {1, 1, 58, 28}), c.accent_tint);
    // The outline still shows the selection, as a mix of the disabled chip's hairline and the
    // accent.
    EXPECT_EQ(color_of(canvas.overlay, {0, 0, 60, 30}), blend(c.hairline, c.accent, 0.35f));
    EXPECT_EQ(texts_in(c.accent), std::vector<std::string>{"4"});
    EXPECT_TRUE(canvas.regions.empty());
    // Not selected, its text takes the muted colour at 45 % alpha.
    canvas.clear();
    draw_chip(p, {0, 0, 60, 30}, A::SetCodeLanguage{1}, false, false, std::string("rust"));
    Color faded = c.muted;
    faded.a = 115;  // 255 × 0.45 = 114.75
    EXPECT_EQ(texts_in(faded), std::vector<std::string>{"4"});
}

TEST_F(Controls, ChipGridsLayOutInThreeAndFiveColumnsAndStopAtAnAbsentEntry) {
    // Each chip carries its own action and all are enabled, so every chip drawn leaves one region
    // and the regions can be counted and indexed in chip order.
    std::array<std::optional<Chip>, 5> chips;
    for (std::size_t i = 0; i < chips.size(); ++i)
        chips[i] = Chip{A::SetBlockStyle{i}, false, true, Icon::Paragraph};
    struct Case {
        std::size_t columns;
        float advance;
        std::size_t regions;
    };
    // Five chips in three columns need two rows, 32 + 3 + 32 = 67 points with no gap after the
    // last. In five columns they fit one row of 32.
    for (const Case& k : {Case{3, 2 * 32 + 3, 5}, Case{5, 32, 5}}) {
        canvas.clear();
        DrawerCursor cur = cursor(100);
        draw_chip_grid(cur, k.columns, chips, 32);
        EXPECT_EQ(cur.y, 100 + k.advance) << k.columns;
        ASSERT_EQ(canvas.regions.size(), k.regions);
        // The gaps come off the 233 points of content before it is shared out: (233 - 6) / 3 is
        // about 75.67 in three columns and (233 - 12) / 5 = 44.2 in five.
        const float w = (263 - 30 - float(k.columns - 1) * 3) / float(k.columns);
        EXPECT_FLOAT_EQ(canvas.regions[1].rect.x, 115 + w + 3);
        EXPECT_FLOAT_EQ(canvas.regions[1].rect.width, w);
        // The fifth chip falls in the second row of three columns, at 100 + 32 + 3 = 135, and
        // stays in the first row of five.
        const Rect last = canvas.regions[4].rect;
        EXPECT_FLOAT_EQ(last.y, k.columns == 3 ? 135 : 100);
    }
    // An absent entry ends the list: the first absent draws nothing and keeps y.
    std::array<std::optional<Chip>, 5> holes = chips;
    holes[0].reset();
    canvas.clear();
    DrawerCursor cur = cursor(100);
    draw_chip_grid(cur, 3, holes, 32);
    EXPECT_EQ(cur.y, 100);
    EXPECT_TRUE(canvas.overlay.prims().empty());
    holes = chips;
    // Chips 3 and 4 are still present behind the gap but are not drawn, so two regions remain. The
    // canvas needs no clearing first, as the call before pushed nothing, and the cursor still
    // stands at 100; the part-filled row advances it by a full 32.
    holes[2].reset();
    draw_chip_grid(cur, 3, holes, 32);
    EXPECT_EQ(canvas.regions.size(), 2u);
    EXPECT_EQ(cur.y, 132);
}

TEST_F(Controls, SectionHeadingsAndSegmentsFollowTheirStates) {
    DrawerCursor cur = cursor(78 - 14);  // its 14 points end at the band's top: not drawn
    drawer_section_heading(cur, "HEADINGS");
    EXPECT_TRUE(canvas.overlay.prims().empty());
    // The heading takes 20 points in all, its 14 and 6 below, drawn or not.
    EXPECT_EQ(cur.y, 78 - 14 + 20);

    const std::array<Segment, 2> segs{Segment{A::SetLayout{0}, true, std::string("Responsive")},
                                      Segment{A::SetLayout{1}, false, std::string("Classic Page")}};
    // The pointer is over the segment that is not selected, so the selected tint and the hover
    // fill appear at once, each on its own segment.
    p.hovered = drawer_target(A::SetLayout{1});
    draw_segmented_control(p, {0, 0, 203, 26}, segs);
    ASSERT_EQ(canvas.regions.size(), 2u);
    // Of the 203 points, one goes to the border on each side and one to the gap between the
    // segments. That leaves 200, or 100 each, and puts the second at 1 + 100 + 1 = 102.
    EXPECT_EQ(canvas.regions[0].rect, (Rect{1, 1, 100, 24}));
    EXPECT_EQ(canvas.regions[1].rect, (Rect{102, 1, 100, 24}));
    EXPECT_EQ(rects_in(canvas.overlay, c.accent_tint).size(), 1u);
    EXPECT_EQ(rects_in(canvas.overlay, c.hover_fill).size(), 1u);
}

TEST_F(Controls, CardRowsOutsideTheBandPushNothing) {
    // These rows take their y as an argument. The cursor's own y of 100 lies inside the band and
    // must not make them visible.
    DrawerCursor cur = cursor(100);
    // The 28-point button ends exactly at the band's top and the title below starts exactly at its
    // bottom. Touching an edge does not count as being inside.
    format_card_button(cur, 120, 200, {c.accent, c.ink}, 78 - 28, A::CopyCode{}, Icon::Copy, "Copy", false);
    format_card_title(cur, 120, 200, {c.accent, c.ink}, 600, Icon::Code, "Code", "rust");
    EXPECT_TRUE(canvas.overlay.prims().empty());
    EXPECT_TRUE(canvas.regions.empty());
    // The last argument alone turns the label to the danger colour; the action and icon are the
    // same as above.
    format_card_button(cur, 120, 200, {c.accent, c.ink}, 300, A::CopyCode{}, Icon::Copy, "Copy", true);
    ASSERT_EQ(canvas.regions.size(), 1u);
    EXPECT_EQ(canvas.regions[0].rect, (Rect{120, 300, 200, 28}));
    EXPECT_EQ(texts_in(c.danger).size(), 1u);
}

TEST(DrawerCounts, GroupThousandsWithCommas) {
    struct Case {
        std::uint64_t n;
        const char* text;
    };
    // The cases sit on either side of the first comma and cover leading groups of one, two and
    // three digits. The last is the largest 64-bit value, 20 digits with six commas, so a buffer
    // sized for the digits alone would be too short.
    for (const Case& k : {Case{0, "0"}, Case{999, "999"}, Case{1000, "1,000"}, Case{12480, "12,480"},
                          Case{1234567, "1,234,567"}, Case{18446744073709551615ull, "18,446,744,073,709,551,615"}})
        EXPECT_EQ(format_grouped_count(k.n), k.text);
}

}  // namespace
}  // namespace morv::ui
