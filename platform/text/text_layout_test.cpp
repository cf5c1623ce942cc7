// Line breaking, alignment, line metrics, inline boxes, cursors and bad input.
#include <gtest/gtest.h>

// Designated initialisers leave the other fields at their defaults on purpose.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

#include <cmath>

#include "platform/text/text.hpp"

using namespace morv::text;
using Kind = FamilyName::Kind;

namespace {

FontCollection& fonts() {
    static FontCollection f = [] {
        FontCollection c(false);
        register_builtin_fonts(c);
        return c;
    }();
    return f;
}

struct Opts {
    std::optional<float> width;
    Alignment align = Alignment::Start;
    float size = 16, line_height = 26;
    bool emergency = true;
    std::vector<InlineBox> boxes;
    const char* family = "IBM Plex Mono";  // monospace: widths are easy to reason about
};

Layout lay(std::string_view text, const Opts& o = {}) {
    static LayoutBuilder b(fonts());
    b.begin(text);
    b.push_default(prop::Families{{FamilyName::named(o.family)}});
    b.push_default(prop::Size{o.size});
    b.push_default(prop::LineHeight{o.line_height});
    b.push_default(prop::Feature{tag("liga"), 0});
    b.set_emergency_breaks(o.emergency);
    for (auto& box : o.boxes)
        b.add_inline_box(box);
    return b.build(o.width, o.align);
}

float char_width() { return lay("0").width(); }

std::vector<std::string> line_texts(const Layout& l) {
    std::vector<std::string> out;
    for (std::size_t i = 0; i < l.lines().size(); ++i)
        out.emplace_back(l.line_text(i));
    return out;
}

}  // namespace

TEST(Lines, WrapAtTheWidthWithWhiteSpaceHanging) {
    float w = char_width();
    auto l = lay("aaa bbb ccc", {.width = 7.5f * w});
    EXPECT_EQ(line_texts(l), (std::vector<std::string>{"aaa bbb ", "ccc"}));
    EXPECT_EQ(l.lines()[0].break_kind, BreakKind::Soft);
    EXPECT_EQ(l.lines()[1].break_kind, BreakKind::End);
    EXPECT_NEAR(l.lines()[0].advance, 7 * w, 0.01);  // the hanging space does not count
    // Lines stack without gaps, each as tall as the line height.
    EXPECT_EQ(l.lines()[0].top, 0);
    EXPECT_EQ(l.lines()[0].bottom, 26);
    EXPECT_EQ(l.lines()[1].top, 26);
    EXPECT_EQ(l.height(), 52);
    // Baseline by half-leading.
    auto& line = l.lines()[0];
    EXPECT_NEAR(line.baseline, (26 - (line.ascent + line.descent)) / 2 + line.ascent, 1e-4);
    // Without a width only the text's own breaks count.
    EXPECT_EQ(lay("aaa bbb ccc").lines().size(), 1u);
}

TEST(Lines, EmergencyBreaksOnlyWhenAsked) {
    float w = char_width();
    auto l = lay("abcdefghij xy", {.width = 4.5f * w});
    EXPECT_EQ(line_texts(l), (std::vector<std::string>{"abcd", "efgh", "ij ", "xy"}));
    EXPECT_EQ(l.lines()[0].break_kind, BreakKind::Emergency);
    auto no = lay("abcdefghij xy", {.width = 4.5f * w, .emergency = false});
    EXPECT_EQ(line_texts(no), (std::vector<std::string>{"abcdefghij ", "xy"}));
    // Graphemes are never split: e + combining acute stays whole.
    auto g = lay("e\xCC\x81" "e\xCC\x81" "e\xCC\x81", {.width = 1.5f * w});
    EXPECT_EQ(line_texts(g).size(), 3u);
    EXPECT_EQ(line_texts(g)[0], "e\xCC\x81");
}

TEST(Lines, HardBreaksOfEveryKind) {
    for (std::string br : {"\n", "\r\n", "\r", "\xE2\x80\xA8", "\xE2\x80\xA9", "\x0B", "\x0C", "\xC2\x85"}) {
        SCOPED_TRACE(br);
        std::string text = "one" + br + "two" + br;
        auto l = lay(text);
        ASSERT_EQ(l.lines().size(), 3u);
        EXPECT_EQ(l.line_text(0), "one" + br);
        EXPECT_EQ(l.lines()[0].break_kind, BreakKind::Hard);
        EXPECT_EQ(l.lines()[2].start, text.size());  // an empty last line after the final break
        for (auto& r : l.runs())
            for (auto& c : r.clusters)
                if (c.kind == ClusterKind::HardBreak) {
                    EXPECT_EQ(c.advance, 0);
                    EXPECT_EQ(c.glyph_count, 0u);
                    EXPECT_EQ(c.end - c.start, br.size());
                }
    }
}

TEST(Lines, WidthZeroNegativeOrNanBreaksAtOnePoint) {
    for (float w : {0.f, -5.f, NAN, 1.f}) {
        auto l = lay("ab cd", {.width = w});
        EXPECT_EQ(line_texts(l), (std::vector<std::string>{"a", "b ", "c", "d"})) << w;
    }
    auto empty = lay("", {.width = 0.f});
    ASSERT_EQ(empty.lines().size(), 1u);
    EXPECT_EQ(empty.height(), 26);
}

TEST(Lines, Alignments) {
    float w = char_width();
    float W = 20 * w;
    auto x_of = [&](Alignment a, std::string_view t) { return lay(t, {.width = W, .align = a}).lines()[0].x; };
    EXPECT_NEAR(x_of(Alignment::Left, "abcd"), 0, 1e-3);
    EXPECT_NEAR(x_of(Alignment::Start, "abcd"), 0, 1e-3);
    EXPECT_NEAR(x_of(Alignment::Right, "abcd"), 16 * w, 1e-3);
    EXPECT_NEAR(x_of(Alignment::End, "abcd"), 16 * w, 1e-3);
    EXPECT_NEAR(x_of(Alignment::Centre, "abcd"), 8 * w, 1e-3);
    // Right-to-left paragraphs start at the right.
    auto rtl = lay("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {.width = W, .family = "Inter"});  // שלום
    EXPECT_NEAR(rtl.lines()[0].x + rtl.lines()[0].advance, W, 1e-3);
    // Justify spreads soft-wrapped lines over their spaces; the last line stays at the start.
    auto j = lay("aa bb cc dd ee ff gg", {.width = 10.5f * w, .align = Alignment::Justify});
    ASSERT_GE(j.lines().size(), 2u);
    EXPECT_NEAR(j.lines()[0].advance, 10.5f * w, 1e-3);
    auto& last = j.lines().back();
    EXPECT_NEAR(last.advance, float(j.line_text(j.lines().size() - 1).size()) * w, 1e-3);
    float sum = 0;
    for (auto& item : j.lines()[0].items)
        sum += j.runs()[item.index].advance;
    EXPECT_NEAR(sum - w, 10.5f * w, 1e-3);  // plus the hanging space
}

TEST(Lines, RangedPropertiesOverrideInPushOrder) {
    static LayoutBuilder b(fonts());
    b.begin("aaaabbbb");
    b.push_default(prop::Families{{FamilyName::named("Inter")}});
    b.push_default(prop::Size{16});
    b.push(prop::Size{14}, 2, 6);
    b.push(prop::Size{20}, 4, 8);
    b.push(prop::Brush{7}, 0, 8);
    b.push(prop::Families{{FamilyName::named("IBM Plex Mono")}}, 6, 8);
    b.push(prop::Underline{{.enabled = true}}, 1, 3);
    auto l = b.build(std::nullopt, Alignment::Start);
    std::vector<std::tuple<std::size_t, std::size_t, float, std::string>> got;
    for (auto& r : l.runs()) {
        got.emplace_back(r.start, r.end, r.size, r.face.family());
        EXPECT_EQ(r.brush, 7u);
        EXPECT_EQ(r.underline.enabled, r.start < 3 && r.end > 1);
    }
    EXPECT_EQ(got, (std::vector<std::tuple<std::size_t, std::size_t, float, std::string>>{
                       {0, 1, 16, "Inter"}, {1, 2, 16, "Inter"}, {2, 3, 14, "Inter"}, {3, 4, 14, "Inter"},
                       {4, 6, 20, "Inter"}, {6, 8, 20, "IBM Plex Mono"}}));
    // The line is as tall as its tallest font's natural line height (no absolute height set).
    EXPECT_GT(l.lines()[0].ascent, 14);
}

TEST(InlineBoxes, ReplaceTheirObjectCharacterAndArePlaced) {
    std::string text = "ab\xEF\xBF\xBC" "cd";
    float w = char_width();
    auto l = lay(text, {.boxes = {{.id = 9, .position = 2, .width = 30, .height = 40, .placement = BoxPlacement::Centred}}});
    ASSERT_EQ(l.boxes().size(), 1u);
    auto& b = l.boxes()[0];
    EXPECT_EQ(b.id, 9u);
    EXPECT_EQ(b.position, 2u);
    EXPECT_EQ(b.end, 5u);
    EXPECT_NEAR(b.x, 2 * w, 1e-3);
    EXPECT_EQ(l.lines()[0].bottom - l.lines()[0].top, 40);  // taller than the line height
    auto& line = l.lines()[0];
    EXPECT_NEAR(b.y + b.height / 2, line.baseline - line.ascent + (line.ascent + line.descent) / 2, 1e-3);
    // Cursors on both sides of the box.
    EXPECT_NEAR(l.caret({2}).x, 2 * w, 1e-3);
    EXPECT_NEAR(l.caret({5}).x, 2 * w + 30, 1e-3);
    EXPECT_EQ(l.cursor_at_point(2 * w + 5, 10).offset, 2u);
    EXPECT_EQ(l.cursor_at_point(2 * w + 25, 10).offset, 5u);
    // Baseline placement with its own baseline; NaN and zero sizes are defined.
    auto m = lay(text, {.boxes = {{.id = 1, .position = 2, .width = 10, .height = 12, .placement = BoxPlacement::Baseline,
                                   .baseline = 8.f}}});
    EXPECT_NEAR(m.boxes()[0].y + 8, m.lines()[0].baseline, 1e-3);
    auto bad = lay(text, {.boxes = {{.id = 1, .position = 2, .width = NAN, .height = NAN},
                                    {.id = 2, .position = 99, .width = 0, .height = 0}}});
    ASSERT_EQ(bad.boxes().size(), 2u);
    EXPECT_EQ(bad.boxes()[0].width, 0);
    EXPECT_EQ(bad.boxes()[1].position, text.size());
}

// A mark or modifier after a box's U+FFFC does not join the box: it stays in the lines, drawn
// after the box, with a cursor on each side.
TEST(InlineBoxes, AMarkAfterTheBoxStaysInTheLines) {
    for (std::string after : {"\xF0\x9F\x8F\xBD", "\xCC\x81", "\xE2\x80\x8D"}) {
        std::string text = "a\xEF\xBF\xBC" + after + "b";
        for (std::optional<float> width : {std::optional<float>{}, std::optional<float>{500.f}}) {
            auto l = lay(text, {.width = width, .boxes = {{.id = 1, .position = 1, .width = 20, .height = 10}}});
            ASSERT_FALSE(l.lines().empty());
            EXPECT_EQ(l.lines().back().end, text.size()) << after.size();
            std::size_t covered = 0;
            for (auto& r : l.runs())
                covered += r.end - r.start;
            EXPECT_EQ(covered + 3, text.size()) << after.size();
            EXPECT_NEAR(l.caret({4}).x, l.caret({1}).x + 20, 1e-3);
            EXPECT_GT(l.caret({text.size()}).x, l.caret({4}).x);
        }
    }
}

TEST(Cursors, PointsAndOffsetsOnWrappedAndBrokenLines) {
    float w = char_width();
    auto l = lay("aaa bbb\nccc", {.width = 5.5f * w});
    ASSERT_EQ(line_texts(l), (std::vector<std::string>{"aaa ", "bbb\n", "ccc"}));
    // Nearer edge of the cluster under x.
    EXPECT_EQ(l.cursor_at_point(1.4f * w, 5), (Cursor{1}));
    EXPECT_EQ(l.cursor_at_point(1.6f * w, 5), (Cursor{2}));
    // Past the end of a soft-wrapped line: its end, upstream; of a hard-broken line: before the break.
    EXPECT_EQ(l.cursor_at_point(100, 5), (Cursor{4, Affinity::Upstream}));
    EXPECT_EQ(l.cursor_at_point(100, 30), (Cursor{7}));
    EXPECT_EQ(l.cursor_at_point(-100, 30), (Cursor{4}));
    // y is clamped; NaN counts as 0.
    EXPECT_EQ(l.cursor_at_point(0, -50), (Cursor{0}));
    EXPECT_EQ(l.cursor_at_point(100, 1000), (Cursor{11}));
    EXPECT_EQ(l.cursor_at_point(NAN, NAN), (Cursor{0}));
    // At the soft wrap: upstream on the upper line's trailing edge, downstream at the lower start.
    auto up = l.caret({4, Affinity::Upstream});
    EXPECT_EQ(up.line, 0u);
    EXPECT_NEAR(up.x, 4 * w, 1e-3);
    auto down = l.caret({4, Affinity::Downstream});
    EXPECT_EQ(down.line, 1u);
    EXPECT_NEAR(down.x, 0, 1e-3);
    EXPECT_EQ(down.top, 26);
    EXPECT_EQ(down.bottom, 52);
    // Before and after the hard break.
    EXPECT_EQ(l.caret({7}).line, 1u);
    EXPECT_NEAR(l.caret({7}).x, 3 * w, 1e-3);
    EXPECT_EQ(l.caret({8}).line, 2u);
    // Offsets inside a character or past the end are defined.
    auto e = lay("\xC3\xA9x");
    EXPECT_EQ(e.caret({1}).x, e.caret({0}).x);
    EXPECT_NEAR(e.caret({99}).x, e.width(), 1e-3);
}

TEST(Cursors, RightToLeftIsMirrored) {
    auto l = lay("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", {.family = "Inter"});  // שלום, 4 letters of 2 bytes
    ASSERT_EQ(l.runs().size(), 1u);
    auto& run = l.runs()[0];
    ASSERT_TRUE(run.rtl());
    // The first letter is at the right end.
    EXPECT_EQ(run.clusters.back().start, 0u);
    EXPECT_NEAR(l.caret({0}).x, run.x + run.advance, 1e-3);
    EXPECT_NEAR(l.caret({8}).x, run.x, 1e-3);
    EXPECT_EQ(l.cursor_at_point(run.x + run.advance - 0.1f, 5).offset, 0u);
    EXPECT_EQ(l.cursor_at_point(run.x + 0.1f, 5).offset, 8u);
    EXPECT_EQ(l.cursor_at_point(1000, 5).offset, 0u);
}

TEST(Read, GlyphInkBoxesFromOutlines) {
    auto l = lay("A .", {.family = "Inter"});
    auto& run = l.runs()[0];
    ASSERT_EQ(run.glyphs.size(), 3u);
    auto a = l.glyph_ink_box(run, 0);
    ASSERT_TRUE(a);
    EXPECT_LT(a->y0, -10);  // a capital rises about 0.73 em above the baseline
    EXPECT_NEAR(a->y1, 0, 0.5);
    EXPECT_FALSE(l.glyph_ink_box(run, 1));  // a space has no outline
    EXPECT_FALSE(l.glyph_ink_box(run, 99));
    EXPECT_GT(run.metrics.ascent, 0);
    EXPECT_GT(run.metrics.underline_thickness, 0);
    EXPECT_LT(run.metrics.underline_offset, 0);
}

TEST(BadInput, DefinedResults) {
    // Unmatched isolates and embeddings, lone surrogates as bytes, invalid UTF-8, variation values
    // outside an axis, NaN sizes.
    static LayoutBuilder b(fonts());
    for (std::string t : {std::string("\xE2\x81\xA6" "abc"), std::string("\xE2\x80\xAB\xE2\x80\xAB" "x\xE2\x81\xA9"),
                          std::string("\xED\xA0\x80\xFF\xFE" "ok"), std::string("\r\n\r\n"), std::string(1, '\0')}) {
        b.begin(t);
        b.push_default(prop::Families{{FamilyName::named("Inter")}});
        b.push_default(prop::Variation{tag("opsz"), 1000});
        b.push_default(prop::Variation{tag("wght"), -5});
        b.push(prop::Size{NAN}, 0, 2);
        b.push(prop::LineHeight{NAN}, 1, 999);
        b.push(prop::Weight{NAN}, 5, 1);
        auto l = b.build(NAN, Alignment::Justify);
        EXPECT_FALSE(l.lines().empty());
        for (auto& r : l.runs()) {
            for (auto& v : r.variations) {
                if (v.tag == tag("opsz")) {
                    EXPECT_EQ(v.value, 32);
                }
            }
        }
        for (std::size_t i = 0; i <= t.size(); ++i) {
            auto c = l.caret({i});
            auto back = l.cursor_at_point(c.x, (c.top + c.bottom) / 2);
            EXPECT_LE(back.offset, t.size());
        }
    }
}
