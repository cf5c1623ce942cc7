// Painted fields as primitive dumps: caret, selection, placeholder and scrolling of the
// one-line field; lines, viewport, selection and caret of the text area; pointer placement.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/ui/fields/input_field.hpp"
#include "app/ui/fields/text_area.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

// Paints the two editors into an overlay and compares the recorded primitives as strings, in the
// order in which they were painted. The Fields fixture holds one overlay, label cache and painter
// per test, and dumped() empties the overlay, so a comparison sees what was painted since the last
// clearing. Painting also writes to the editor: the scroll offsets, the first line and the number
// of visible lines are settled there, so tests paint before they read them. Expected x positions
// come from labels shaped with the same cache and fonts.
constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
// Roles the editors should use have colours of their own; the rest share OTHER, so a wrong role
// shows up in a dump.
constexpr Color INK{10, 10, 10, 255}, FAINT{150, 150, 150, 255}, ACCENT{0, 100, 250, 255},
    TINT{200, 220, 255, 255}, SUBTLE{240, 240, 240, 255}, OTHER{1, 2, 3, 255};

// Built on first use and shared by the tests; the built-in fonts keep the label sizes independent
// of the fonts installed on the machine.
TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

ChromeColors colors() {
    // The colours are given by position, so the list has to follow the member order of
    // ChromeColors. A member added in the middle would shift the roles after it.
    ChromeColors c{OTHER, INK, ACCENT, OTHER, FAINT, OTHER, OTHER, SUBTLE, OTHER, TINT,
                   OTHER, OTHER, OTHER, OTHER, OTHER, OTHER, OTHER, OTHER};
    return c;
}

// A colour without a name here, such as the mixed selection fill of the text area, is printed as
// hex.
std::string name(Color c) {
    if (c == INK)
        return "ink";
    if (c == FAINT)
        return "faint";
    if (c == ACCENT)
        return "accent";
    if (c == TINT)
        return "tint";
    return fmt::format("#{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a);
}

std::string dump(const Prim& prim) {
    if (auto* r = std::get_if<Prim::Rect>(&prim.value))
        return fmt::format("rect {} {} {} {} r{} {}", r->x, r->y, r->width, r->height, r->radius, name(r->color));
    if (auto* t = std::get_if<Prim::Text>(&prim.value)) {
        std::string clip = "none";
        if (t->clip)
            clip = fmt::format("{} {} {} {}", t->clip->x, t->clip->y, t->clip->width, t->clip->height);
        // A label is reported by its length in bytes, not by its text.
        return fmt::format("label {}B at {} {} clip {} {}", t->label->text_len, t->x, t->y, clip, name(t->color));
    }
    return "other";
}

struct Fields : ::testing::Test {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    // Members are initialised in the order of declaration, so the overlay, regions and cache have
    // to stand above the painter that is built from them.
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, colors(), std::nullopt};
    const LabelStyle style{13, 450, 18};

    std::vector<std::string> dumped() {
        std::vector<std::string> out;
        for (const Prim& prim : overlay.prims())
            out.push_back(dump(prim));
        overlay.clear();
        return out;
    }
    std::shared_ptr<const UiLabel> label(std::string_view text, const LabelStyle& s) { return cache.get(p.view, text, s); }
};

using Lines = std::vector<std::string>;

TEST_F(Fields, PlaceholderAndCaretOfAnEmptyField) {
    InputField f("Find in document");
    const Rect rect{20, 10, 200, 28};
    // The numbers below rest on this height. The label's top is 10 + (28 - 18) / 2 = 15; the
    // 17-point caret would start at 15.5 and is rounded to 16.
    ASSERT_EQ(label("Find in document", style)->height(), 18);
    paint_input_field(f, p, rect, style, true, true);
    // The placeholder centred in the row; the caret round(13 + 4) high, centred, at the left.
    EXPECT_EQ(dumped(), (Lines{"label 16B at 20 15 clip none faint", "rect 20 16 1.5 17 r0 accent"}));
    paint_input_field(f, p, rect, style, true, false);  // blink phase off
    EXPECT_EQ(dumped(), (Lines{"label 16B at 20 15 clip none faint"}));
    paint_input_field(f, p, rect, style, false, true);  // not focused
    EXPECT_EQ(dumped(), (Lines{"label 16B at 20 15 clip none faint"}));
    // Typed text is clipped to the field, while the placeholder above carries no clip.
    f.insert("q");
    paint_input_field(f, p, rect, style, false, true);
    EXPECT_EQ(dumped(), (Lines{"label 1B at 20 15 clip 20 10 200 28 ink"}));  // the placeholder goes
}

TEST_F(Fields, SelectionBehindTheTextWhenFocused) {
    InputField f;
    f.set_text("hello world");
    f.place_caret(6, false);
    f.place_caret(11, true);
    const Rect rect{20, 10, 200, 28};
    // The selection is painted before the label, so it lies behind the text. No caret is drawn
    // while text is selected, although caret_shown is true.
    auto text = paint_input_field(f, p, rect, style, true, true);
    const float x0 = 20 + text->caret_x(6), x1 = 20 + text->caret_x(11);
    EXPECT_EQ(dumped(), (Lines{fmt::format("rect {} 15 {} 18 r2 tint", x0, x1 - x0),
                               "label 11B at 20 15 clip 20 10 200 28 ink"}));
    paint_input_field(f, p, rect, style, false, true);
    EXPECT_EQ(dumped(), (Lines{"label 11B at 20 15 clip 20 10 200 28 ink"}));
}

TEST_F(Fields, LongQueryScrollsToKeepTheCaretVisibleAndBack) {
    InputField f;
    const Rect rect{30, 0, 80, 24};
    // Two points of the width are kept free, so that the 1.5-point caret still fits at the right
    // edge.
    const float w = rect.width - 2;
    for (int i = 0; i < 40; ++i) {
        f.handle_key(ChromeKey::typed(std::string(1, char('a' + i % 26))));
        // The scroll is brought up to date by painting, so the field is painted after each key.
        auto text = paint_input_field(f, p, rect, style, true, true);
        const float on_screen = text->caret_x(f.caret()) - f.scroll();
        EXPECT_GE(on_screen, 0) << i;
        EXPECT_LE(on_screen, w + 0.001f) << i;
        overlay.clear();
    }
    auto text = paint_input_field(f, p, rect, style, true, true);
    ASSERT_GT(text->width(), w);
    // The caret sits exactly at the right limit: 78 points into the 80-point field.
    EXPECT_FLOAT_EQ(f.scroll(), text->caret_x(f.caret()) - w);
    auto prims = dumped();
    ASSERT_EQ(prims.size(), 2u);
    // Positions are rounded to whole points on output; the stored scroll keeps its fraction.
    EXPECT_EQ(prims[0], fmt::format("label 40B at {} 3 clip 30 0 80 24 ink", std::round(30 - f.scroll())));
    EXPECT_EQ(prims[1], fmt::format("rect {} 4 1.5 17 r0 accent", std::round(30 - f.scroll() + text->caret_x(40))));
    // Home scrolls back to the start; End out again; deleting back to a short text scrolls to 0.
    f.handle_key(ChromeKey::named(KeyName::Home));
    paint_input_field(f, p, rect, style, true, true);
    EXPECT_EQ(f.scroll(), 0);
    f.handle_key(ChromeKey::named(KeyName::End));
    paint_input_field(f, p, rect, style, true, true);
    EXPECT_GT(f.scroll(), 0);
    // With two letters left the text fits again, so the scroll has to return to 0 and leave no gap
    // on the right.
    while (f.text().size() > 2) {
        f.handle_key(ChromeKey::named(KeyName::Backspace));
        paint_input_field(f, p, rect, style, true, true);
    }
    EXPECT_EQ(f.scroll(), 0);
    overlay.clear();
}

TEST_F(Fields, NarrowAndNanRectangles) {
    InputField f;
    f.insert("text");
    // With 1 point of width, the space less the caret's margin is negative, and the caret falls
    // back to the left edge. Its top is (20 - 17) / 2 = 1.5, rounded to 2.
    paint_input_field(f, p, {50, 0, 1, 20}, style, true, true);
    auto prims = dumped();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1], "rect 50 2 1.5 17 r0 accent");  // narrower than the caret: at the left edge
    const float before = f.scroll();
    // A rectangle that is not finite paints nothing and keeps the scroll, but the shaped label is
    // still returned.
    for (Rect r : {Rect{NaN, 0, 100, 20}, Rect{0, NaN, 100, 20}, Rect{0, 0, NaN, 20}, Rect{0, 0, 100, NaN},
                   Rect{0, 0, std::numeric_limits<float>::infinity(), 20}}) {
        auto text = paint_input_field(f, p, r, style, true, true);
        ASSERT_TRUE(text);
        EXPECT_EQ(text->text_len, 4u);
    }
    EXPECT_TRUE(overlay.prims().empty());
    EXPECT_EQ(f.scroll(), before);
}

TEST_F(Fields, PointerPlacesTheCaretThroughTheScroll) {
    InputField f;
    f.insert("pointer");
    const Rect rect{40, 0, 200, 24};
    auto text = paint_input_field(f, p, rect, style, true, true);
    // The press at 0 is left of the field, which starts at 40, and counts as the start of the
    // text; one far to the right counts as the end.
    place_field_caret(f, *text, rect.x, false, 0);
    EXPECT_EQ(f.caret(), 0u);
    place_field_caret(f, *text, rect.x, true, 1000);
    EXPECT_EQ(f.caret(), 7u);
    EXPECT_EQ(f.anchor(), 0u);
    // Just past the third boundary, the nearest one is still 3.
    place_field_caret(f, *text, rect.x, false, rect.x + text->caret_x(3) + 0.2f);
    EXPECT_EQ(f.caret(), 3u);
    place_field_caret(f, *text, rect.x, false, NaN);
    EXPECT_EQ(f.caret(), 0u);
}

TEST_F(Fields, TextAreaPaintsFourLines) {
    TextArea a("alpha\nbeta\ngamma\ndelta", 22);
    // Two insets of 10 and four lines of 19 make 96 points, room for exactly four lines. They
    // start at 10, 29, 48 and 67, and the 15-point caret is centred in the last one: 67 + (19 -
    // 15) / 2 = 69.
    const Rect rect{0, 0, 300, 20 + 19 * 4};
    paint_text_area(a, p, rect, true);
    EXPECT_EQ(a.visible_lines(), 4u);
    const float caret = std::round(10 + label("delta", TEXT_AREA_STYLE)->caret_x(5));
    EXPECT_EQ(dumped(), (Lines{"label 5B at 10 10 clip 10 0 280 96 ink", "label 4B at 10 29 clip 10 0 280 96 ink",
                               "label 5B at 10 48 clip 10 0 280 96 ink", "label 5B at 10 67 clip 10 0 280 96 ink",
                               fmt::format("rect {} 69 1.5 15 r0 accent", caret)}));
}

TEST_F(Fields, TwoLineSelectionRunsSixPointsPastTheFirstLine) {
    TextArea a("first line\nsecond line", 6);
    // The second line starts at 11, so column 6 is offset 17, and Shift leaves the anchor at 6.
    a.handle_key(ChromeKey::named(KeyName::Down, true));  // to column 6 of the second line
    ASSERT_EQ(a.selection(), (FieldRange{6, 17}));
    paint_text_area(a, p, {0, 0, 300, 100}, true);
    auto first = label("first line", TEXT_AREA_STYLE), second = label("second line", TEXT_AREA_STYLE);
    // The mix goes 24 % of the way to the accent: red is 240 - 0.24 * 240 = 182.4, which gives
    // 182.
    const Color sel = mix(SUBTLE, ACCENT, 0.24f);
    EXPECT_EQ(sel, (Color{182, 206, 242, 255}));
    // The first line's selection takes in its line feed, shown as 6 extra points. The second
    // line's stops at the caret and has none.
    const float x0 = 10 + first->caret_x(6), x1 = 10 + first->caret_x(10) + 6;
    EXPECT_EQ(dumped(), (Lines{fmt::format("rect {} 10 {} 19 r0 {}", x0, x1 - x0, name(sel)),
                               "label 10B at 10 10 clip 10 0 280 100 ink",
                               fmt::format("rect 10 29 {} 19 r0 {}", second->caret_x(6), name(sel)),
                               "label 11B at 10 29 clip 10 0 280 100 ink"}));
    // An empty line inside a selection still shows its 6 points.
    TextArea b("a\n\nb", 0);
    b.handle_key(ChromeKey::typed("a", true));
    paint_text_area(b, p, {0, 0, 300, 100}, true);
    auto prims = dumped();
    // Three selection rectangles and two labels: the empty line has a rectangle but no label, so
    // its rectangle is at index 2.
    ASSERT_EQ(prims.size(), 5u);
    EXPECT_EQ(prims[2], fmt::format("rect 10 29 6 19 r0 {}", name(sel)));
}

TEST_F(Fields, ViewportFollowsTheCaretOnlyWhenAsked) {
    TextArea a("0\n1\n2\n3\n4\n5\n6\n7\n8\n9", 0);
    const Rect rect{0, 0, 200, 20 + 19 * 3};
    for (int i = 0; i < 7; ++i)
        a.handle_key(ChromeKey::named(KeyName::Down));
    paint_text_area(a, p, rect, true);
    EXPECT_EQ(a.visible_lines(), 3u);
    EXPECT_EQ(a.first_line(), 5u);
    // Painting uses up the request to show the caret; otherwise the wheel step below would be
    // undone by the next paint.
    EXPECT_FALSE(a.reveal_caret());
    overlay.clear();
    a.scroll_lines(-3);
    paint_text_area(a, p, rect, true);
    EXPECT_EQ(a.first_line(), 2u);  // the wheel moved away from the caret and stays there
    EXPECT_EQ(dumped(), (Lines{"label 1B at 10 10 clip 10 0 180 77 ink", "label 1B at 10 29 clip 10 0 180 77 ink",
                               "label 1B at 10 48 clip 10 0 180 77 ink"}));
    a.handle_key(ChromeKey::named(KeyName::Up));
    paint_text_area(a, p, rect, true);
    EXPECT_EQ(a.first_line(), 4u);  // line 6 was below the view: it comes in at the bottom
    overlay.clear();
    a.scroll_lines(100);
    // The wheel stops when the last line is at the bottom: 10 lines less 3 visible ones gives 7.
    EXPECT_EQ(a.first_line(), 7u);
    paint_text_area(a, p, {0, 0, 200, 20}, true);  // room for less than a line: still one
    EXPECT_EQ(a.visible_lines(), 1u);
    overlay.clear();
}

TEST_F(Fields, TextAreaScrollsSidewaysToTheCaret) {
    const std::string line(60, 'm');
    TextArea a(line, line.size());
    const Rect rect{0, 0, 120, 60};
    paint_text_area(a, p, rect, true);
    const float end = label(line, TEXT_AREA_STYLE)->caret_x(60);
    ASSERT_GT(end, 98);
    // The 120-point rectangle loses 10 on each side and 2 for the caret, which leaves 98. The
    // caret is therefore painted at 10 + 98 = 108.
    EXPECT_FLOAT_EQ(a.scroll_x(), end - 98);
    auto prims = dumped();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1], "rect 108 12 1.5 15 r0 accent");
    a.handle_key(ChromeKey::named(KeyName::Home));
    // The request made by Home outlasts a paint without the caret and is met by the next paint
    // that shows it.
    paint_text_area(a, p, rect, false);  // the caret hidden: no scrolling
    EXPECT_FLOAT_EQ(a.scroll_x(), end - 98);
    paint_text_area(a, p, rect, true);
    EXPECT_EQ(a.scroll_x(), 0);
    overlay.clear();
    TextArea narrow("x", 1);
    // The insets take more than the 4 points of width, so the caret goes to the left inset: 5 + 10
    // = 15.
    paint_text_area(narrow, p, {5, 0, 4, 40}, true);
    prims = dumped();
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[1], "rect 15 12 1.5 15 r0 accent");  // a box 1 point wide: the caret at its left
}

TEST_F(Fields, NanTextAreaRectanglePaintsAndChangesNothing) {
    TextArea a("one\ntwo\nthree", 13);
    // No paint has set the viewport yet, so it still counts one visible line and the third line
    // can be the first one shown.
    a.scroll_lines(2);
    for (Rect r : {Rect{NaN, 0, 100, 100}, Rect{0, 0, 100, NaN}, Rect{0, 0, -NaN, 100}}) {
        paint_text_area(a, p, r, true);
    }
    EXPECT_TRUE(overlay.prims().empty());
    EXPECT_EQ(a.visible_lines(), 1u);
    EXPECT_EQ(a.first_line(), 2u);
}

TEST_F(Fields, TextAreaPressesClicksAndDrags) {
    TextArea a("one two\nthree four\nlast", 0);
    const Rect rect{0, 0, 300, 200};
    TextLayout& view = builtin_layout();
    // The lines cover offsets 0 to 7, 8 to 18 and 19 to 23. The y value is the inset, one line and
    // 5 points more, which lies in the second line.
    a.place_caret(view, cache, rect, false, 1000, 10 + 19 + 5);
    EXPECT_EQ(a.caret(), 18u);  // end of the second line
    a.place_caret(view, cache, rect, true, 0, 1000);
    EXPECT_EQ(a.caret(), 19u);  // below the text: the last line
    EXPECT_EQ(a.anchor(), 18u);
    // NaN on both axes counts as the top left corner, so the caret goes to 0.
    a.place_caret(view, cache, rect, false, NaN, NaN);
    EXPECT_EQ(a.caret(), 0u);
    // Column 7 lies inside "four", which begins at column 6 of a line starting at 8, hence the
    // selection from 14 to 18.
    const float four = 10 + label("three four", TEXT_AREA_STYLE)->caret_x(7);
    a.select_at(view, cache, rect, 2, four, 10 + 19 + 5);
    EXPECT_EQ(a.anchor(), 14u);
    EXPECT_EQ(a.caret(), 18u);
    a.select_at(view, cache, rect, 2, 1000, 15);  // past the end of a line: its last segment
    EXPECT_EQ(a.selection(), (FieldRange{4, 7}));
    // (30 - 10) / 19 is just over 1, so this is the second line, and its line feed takes the caret
    // to 19. The press at 60 hits the last line, which has no line feed, so that selection ends
    // with the text.
    a.select_at(view, cache, rect, 3, 20, 30);
    EXPECT_EQ(a.anchor(), 8u);
    EXPECT_EQ(a.caret(), 19u);  // with the line feed
    a.select_at(view, cache, rect, 3, 20, 60);
    EXPECT_EQ(a.selection(), (FieldRange{19, 23}));
    a.scroll_lines(1);
    a.place_caret(view, cache, rect, false, 0, 0);  // presses count from the first line shown
    EXPECT_EQ(a.caret(), 8u);
    // A press drops the goal column, so the next vertical move takes its column from the new
    // caret.
    EXPECT_EQ(a.goal_column(), std::nullopt);
}

}  // namespace
}  // namespace morv::ui
