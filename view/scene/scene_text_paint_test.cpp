// Text and formula painting into a bake: visible lines, code backgrounds, underlines, inline
// chips, formula rules and glyphs, whole blocks, and an atlas that cannot hold the glyphs.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <map>

#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using testing::Painter;
using testing::rich;
using testing::run;
using testing::same_color;

// Used as the range -INF..INF, it leaves no line out, so the tests of colour and geometry don't
// depend on how lines are selected.
constexpr float INF = std::numeric_limits<float>::infinity();

// googletest builds a new fixture for each test, so every test starts with its own painter and
// atlas. The face count checked in the formula glyph test relies on that.
class SceneTextPaint : public ::testing::Test {
protected:
    TextLayout layout = testing::builtin_text_layout();
    Painter painter;
};

// Sums all four layers, so that "paints nothing" also rules out a stray background, rule or
// decoration.
std::size_t total(const BakeLayers& b) {
    return b.base_layer.size() + b.fill_layer.size() + b.stroke_layer.size() + b.glyph_layer.size();
}

// A paragraph citing a defined note ("a"), one defined but never numbered ("b") and one with no
// definition ("c").
struct Notes {
    Document doc;
    RichText text;
    Notes() : doc(make()) {
        std::vector<InlineRun> runs;
        for (const char* k : {"a", "b", "c"}) {
            push_run(runs, run("see "));
            push_run(runs, InlineRun::of_atom(FootnoteRef{k, k}));
        }
        text = RichText::from_runs(std::move(runs));
    }
    // Static because it runs in the constructor's initialiser list, before text exists. Only "a"
    // is cited inside the document itself, and that is what numbers it. Citing "b" here as well
    // would remove the defined but unnumbered case the chip tests need.
    static Document make() {
        std::vector<InlineRun> refs;
        push_run(refs, InlineRun::of_atom(FootnoteRef{"a", "a"}));
        return Document::from_kinds(false, {BlockKind::Paragraph{RichText::from_runs(refs)},
                                            BlockKind::FootnoteDefinition{FootnoteDef::make("a", {})},
                                            BlockKind::FootnoteDefinition{FootnoteDef::make("b", {})}});
    }
};

TEST_F(SceneTextPaint, AFieldWhollyOutsideTheRangePaintsNothingNotEvenItsChips) {
    Notes notes;
    Field field = testing::shape_field(layout, notes.text, 500, 0, 1000, &notes.doc.notes());
    ASSERT_EQ(field.chips.size(), 3u);
    const float h = field.layout.height();
    // The field starts at y = 1000. The ranges end one point above it, start half a point below
    // its last line, and end above it with an open top.
    for (auto [top, bottom] : {std::pair{0.f, 999.f}, {1000 + h + 0.5f, 3000.f}, {-INF, 990.f}}) {
        BakeLayers bake;
        auto ctx = painter.context(2);
        EXPECT_FALSE(emit_text_layout(bake, {field.layout, field.chips}, ctx, field.origin_x, field.origin_y, top, bottom));
        EXPECT_EQ(total(bake), 0u) << top << ".." << bottom;
    }
    BakeLayers bake;
    auto ctx = painter.context(2);
    // A range that starts exactly on the field's bottom edge still meets it, so the edge is
    // inclusive. The half point in the loop above is what takes the field out of range.
    EXPECT_FALSE(emit_text_layout(bake, {field.layout, field.chips}, ctx, field.origin_x, field.origin_y, 1000 + h, 3000));
    EXPECT_EQ(bake.fill_layer.size(), 3u) << "the three chip backgrounds";
    // The three "see" make nine glyphs and their spaces add none, so more than nine means that
    // chip labels were drawn too.
    EXPECT_GT(bake.glyph_layer.size(), 9u);
}

TEST_F(SceneTextPaint, InlineCodeSitsOnAShadeBackgroundTwoPointsWiderEachSide) {
    Field field = testing::shape_field(layout, rich({run("call "), run("render()", MarkSet::CODE), run(" now")}), 600);
    // Points into field.layout, so the field must outlive it. The run is found by decoding its
    // brush, which carries the code flag through shaping.
    const text::GlyphRun* code = nullptr;
    for (auto& r : field.layout.runs())
        if (Ink::from_brush(r.brush).code)
            code = &r;
    ASSERT_TRUE(code);
    // The scale 1.5 and the fractional origin make edges fall between pixels, where the rounding
    // shows. The radius at 1.5 is round(4.5) = 5, for instance.
    for (float k : {1.f, 1.5f, 2.f}) {
        BakeLayers bake;
        auto ctx = painter.context(k);
        const float ox = 10.25f, oy = 40;
        ASSERT_FALSE(emit_text_layout(bake, {field.layout}, ctx, ox, oy, -INF, INF));
        ASSERT_EQ(bake.fill_layer.size(), 1u);
        const gpu::Instance& bg = bake.fill_layer[0];
        EXPECT_TRUE(same_color(bg, with_alpha(painter.palette.shade, 0xa4)));
        EXPECT_EQ(bg.radius, std::round(3 * k));
        // Each edge is rounded by itself and the width is their difference, so the right edge
        // stays on its own pixel. With edges at 10.4 and 20.6 the width is 21 - 10 = 11, while
        // rounding the width 10.2 would give 10.
        const double left = std::round(double(k) * (ox + code->x - 2));
        EXPECT_EQ(bg.pos[0], left) << k;
        EXPECT_EQ(bg.size[0], std::round(double(k) * (ox + code->x + code->advance + 2)) - left) << k;
        // The height comes from the run's own ascent and descent around the baseline, not from the
        // line's top and bottom.
        const double top = std::round(double(k) * (oy + code->baseline - code->metrics.ascent));
        EXPECT_EQ(bg.pos[1], top);
        EXPECT_EQ(bg.size[1], std::round(double(k) * (oy + code->baseline + code->metrics.descent)) - top);
        EXPECT_TRUE(bake.base_layer.empty());
        EXPECT_TRUE(bake.stroke_layer.empty());
    }
}

TEST_F(SceneTextPaint, LinksAreUnderlinedAndStruckTextCrossedInTheirInk) {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun{"a link", {}, std::string("https://example.org"), {}});
    push_run(runs, run(" and "));
    push_run(runs, run("struck", MarkSet::STRIKE));
    Field field = testing::shape_field(layout, RichText::from_runs(runs), 600);
    BakeLayers bake;
    auto ctx = painter.context(2);
    ASSERT_FALSE(emit_text_layout(bake, {field.layout}, ctx, 0, 0, -INF, INF));
    ASSERT_EQ(bake.stroke_layer.size(), 2u);
    std::vector<const text::GlyphRun*> lined;
    // Collected in layout order, which is also the order the strokes are expected in: the link
    // first, then the struck run.
    for (auto& r : field.layout.runs())
        if (r.underline.enabled || r.strikethrough.enabled)
            lined.push_back(&r);
    ASSERT_EQ(lined.size(), 2u);
    const auto& u = bake.stroke_layer[0];
    EXPECT_TRUE(same_color(u, painter.palette.accent));
    // y grows downwards and the offsets are measured upwards from the baseline, hence the
    // subtraction. With a baseline of 20, an underline offset of -2 gives round(2 · 22) = 44 and a
    // strikeout offset of 6 gives 28, which is higher on the page.
    EXPECT_EQ(u.pos[1], std::round(2 * (lined[0]->baseline - lined[0]->metrics.underline_offset)));
    EXPECT_GE(u.size[1], 1);
    const auto& s = bake.stroke_layer[1];
    EXPECT_TRUE(same_color(s, painter.palette.ink));
    EXPECT_EQ(s.pos[1], std::round(2 * (lined[1]->baseline - lined[1]->metrics.strikeout_offset)));
    EXPECT_LT(s.pos[1], u.pos[1]) << "the strikethrough is above the underline";
}

TEST_F(SceneTextPaint, FootnoteChipsOnAccentWashWithADefinitionAndOnShadeWithout) {
    Notes notes;
    Field field = testing::shape_field(layout, notes.text, 500, 0, 0, &notes.doc.notes());
    const float k = 2, ox = 3, oy = 7;
    BakeLayers bake;
    auto ctx = painter.context(k);
    ASSERT_FALSE(emit_text_layout(bake, {field.layout, field.chips}, ctx, ox, oy, -INF, INF));
    ASSERT_EQ(bake.fill_layer.size(), 3u);
    const Color wash = with_alpha(painter.palette.accent_wash, 0xe0), shade = with_alpha(painter.palette.shade, 0xe0);
    // Indexed by box.id, which here follows the order of the citations in the text, while c counts
    // the backgrounds in the order they were emitted.
    const Color want[] = {wash, wash, shade};  // "a" numbered, "b" defined, "c" missing
    std::size_t c = 0;
    for (const auto& box : field.layout.boxes()) {
        const gpu::Instance& bg = bake.fill_layer[c];
        EXPECT_TRUE(same_color(bg, want[box.id])) << box.id;
        // The background is inset 0.6 points on each side of the box, with both edges rounded
        // separately. A box at x = 10 of width 20 gives left = round(2 · 13.6) = 27 and right =
        // round(2 · 32.4) = 65, so it is 38 pixels wide.
        const double left = std::round(double(k) * (ox + box.x + 0.6f));
        EXPECT_EQ(bg.pos[0], left);
        EXPECT_EQ(bg.size[0], std::round(double(k) * (ox + box.x + 0.6f + (box.width - 1.2f))) - left);
        EXPECT_EQ(bg.radius, std::round(0.3 * box.height * k));
        ++c;
    }
    // Every label glyph is drawn: "1", "·" and "?" besides the three "see".
    EXPECT_EQ(bake.glyph_layer.size(), 3u + 3u * 3u);
}

TEST_F(SceneTextPaint, ChipsNarrowerThanOnePointTwoAreNotDrawn) {
    Notes notes;
    // The two insets take 1.2 points from the width: 1 leaves less than nothing and the chip is
    // dropped, 1.3 leaves 0.1 and it is still drawn.
    for (auto [width, chips] : {std::pair{1.f, 0u}, {1.3f, 3u}}) {
        Field field = testing::shape_field(layout, notes.text, width, 0, 0, &notes.doc.notes());
        // Confirms that shaping limits each chip's box to the field's width, without which the
        // widths chosen above would not reach the painter.
        for (auto& c : field.chips)
            ASSERT_EQ(c.box.width, width);
        BakeLayers bake;
        auto ctx = painter.context(2);
        ASSERT_FALSE(emit_text_layout(bake, {field.layout, field.chips}, ctx, 0, 0, -INF, INF));
        EXPECT_EQ(bake.fill_layer.size(), chips) << width;
        EXPECT_FALSE(bake.glyph_layer.empty()) << "the text itself is drawn";
    }
}

TEST_F(SceneTextPaint, ImageChipsDrawAFrameAnIconOfTwoBoxesAndAPeakThenTheCaption) {
    std::vector<InlineRun> runs;
    push_run(runs, run("look "));
    push_run(runs, InlineRun::of_atom(InlineImage{"cat.png", "a cat", "", {}}));
    Field field = testing::shape_field(layout, RichText::from_runs(runs), 500);
    ASSERT_EQ(field.chips.size(), 1u);
    const auto& chip = std::get<ImageChip>(field.chips[0].content);
    const text::PlacedBox& box = field.layout.boxes()[0];
    const float k = 2;
    BakeLayers bake;
    auto ctx = painter.context(k);
    ASSERT_FALSE(emit_text_layout(bake, {field.layout, field.chips}, ctx, 0, 0, -INF, INF));
    // The order is fixed and the indices below depend on it: background, icon frame, inner box,
    // then the rising and the falling stroke of the peak.
    ASSERT_EQ(bake.fill_layer.size(), 5u);
    const Palette& p = painter.palette;
    const auto& bg = bake.fill_layer[0];
    EXPECT_TRUE(same_color(bg, with_alpha(p.shade, 0xa4)));
    EXPECT_EQ(bg.radius, std::round(0.3 * box.height * k));
    const auto& icon = bake.fill_layer[1];
    EXPECT_TRUE(same_color(icon, p.muted));
    EXPECT_EQ(icon.radius, 4);
    // The icon starts after the background's 0.6 point inset and the chip's own padding, and its
    // right edge is rounded separately like the other boxes.
    EXPECT_EQ(icon.pos[0], std::round(k * (box.x + 0.6f + chip.pad)));
    EXPECT_EQ(icon.size[0], std::round(k * (box.x + 0.6f + chip.pad + chip.icon)) - icon.pos[0]);
    const auto& inner = bake.fill_layer[2];
    EXPECT_TRUE(same_color(inner, p.shade));
    EXPECT_EQ(inner.radius, 2);
    const auto& up = bake.fill_layer[3];
    const auto& down = bake.fill_layer[4];
    for (auto* s : {&up, &down}) {
        EXPECT_EQ(s->kind, std::uint16_t(gpu::InstanceKind::Segment));
        EXPECT_EQ(s->uv[0], 32);  // one point at scale 2, in sixteenths
        EXPECT_TRUE(same_color(*s, p.muted));
    }
    // The second uv value holds the direction, 1 for rising and 0 for falling. With the rising
    // stroke on the left, the two meet in a peak and not a valley.
    EXPECT_EQ(up.uv[1], 1);
    EXPECT_EQ(down.uv[1], 0);
    EXPECT_LT(up.pos[0], down.pos[0]);
    // The caption is drawn right of the icon.
    float caption_left = INF;
    // Takes the leftmost glyph beyond the icon's left edge, which leaves out the glyphs of "look"
    // in front of the chip.
    for (std::size_t i = 0; i < bake.glyph_layer.size(); ++i)
        if (bake.glyph_layer[i].pos[0] > icon.pos[0])
            caption_left = std::min(caption_left, bake.glyph_layer[i].pos[0]);
    EXPECT_GT(caption_left, icon.pos[0] + icon.size[0]);
    // "look" accounts for four glyphs, so a fifth proves that there is a caption. Without one,
    // caption_left would stay at INF and the check above would hold by itself.
    EXPECT_GT(bake.glyph_layer.size(), 4u);
}

TEST_F(SceneTextPaint, OnlyTheLinesThatMeetTheRangeAndOneEachSideArePainted) {
    std::string words;
    for (int i = 0; i < 400; ++i)
        words += "word" + std::to_string(i) + " ";
    Field field = testing::shape_field(layout, RichText::plain(words), 300, 0, 50);
    const auto lines = field.layout.lines();
    // Enough lines that many lie outside 19 to 25 on both sides, so the selection has something to
    // leave out.
    ASSERT_GT(lines.size(), 40u);
    const float k = 2;
    BakeLayers whole;
    auto ctx = painter.context(k);
    ASSERT_FALSE(emit_text_layout(whole, {field.layout}, ctx, 0, 50, -INF, INF));
    // The line of each glyph, from its baseline.
    std::map<float, std::size_t> line_of_baseline;
    // Whole pixel baselines are exact as floats, so they can serve as map keys and be found again
    // by equality.
    for (std::size_t l = 0; l < lines.size(); ++l)
        line_of_baseline[std::round(k * (50 + lines[l].baseline))] = l;
    // A glyph instance is placed by the top of its bitmap, so the image is looked up by its atlas
    // position and its top is added back to reach the baseline. An instance at y = 122 whose image
    // has a top of 18 belongs to the baseline 140. A baseline that matches no line makes at()
    // throw.
    auto line_of = [&](const gpu::Instance& g) {
        const auto* image = painter.upload.image_at(0, g.uv[0], g.uv[1]);
        EXPECT_TRUE(image);
        return line_of_baseline.at(g.pos[1] + float(image ? image->top : 0));
    };
    const float top = 50 + lines[20].top + 3, bottom = 50 + lines[24].bottom - 3;
    BakeLayers part;
    ASSERT_FALSE(emit_text_layout(part, {field.layout}, ctx, 0, 50, top, bottom));
    std::vector<std::size_t> want;
    for (std::size_t i = 0; i < whole.glyph_layer.size(); ++i) {
        const std::size_t l = line_of(whole.glyph_layer[i]);
        if (l >= 19 && l <= 25)
            want.push_back(i);
    }
    ASSERT_EQ(part.glyph_layer.size(), want.size());
    // Both bakes go through the same context and atlas, so a glyph has the same atlas coordinates
    // in each and whole instances can be compared byte by byte. The size check above keeps the
    // indexing in bounds.
    for (std::size_t i = 0; i < want.size(); ++i)
        EXPECT_EQ(std::memcmp(&part.glyph_layer[i], &whole.glyph_layer[want[i]], sizeof(gpu::Instance)), 0);
    EXPECT_EQ(line_of(part.glyph_layer.front()), 19u);
    EXPECT_EQ(line_of(part.glyph_layer.back()), 25u);
}

TEST_F(SceneTextPaint, FormulaRulesAreAtLeastOnePixelAndSegmentsRiseOrFall) {
    MathLayout math;
    // A bar takes x, y, width and height, a line its two end points and a thickness. All of these
    // are in formula units, which the 0.5 passed to paint_math_layout and then the scale of 2 turn
    // into pixels, here one pixel per unit.
    math.rules = {BoxRule::bar(1, 2, 10, 0, TONE_INK), BoxRule::line(0, 10, 10, 0, 0, TONE_PLACEHOLDER),
                  BoxRule::line(0, 0, 10, 10, 4, TONE_FOURTH), BoxRule::bar(0, 0, 5, 1, 7)};
    BakeLayers bake;
    auto ctx = painter.context(2);
    ASSERT_FALSE(paint_math_layout(bake, math, ctx, 10, 20, 0.5f));
    ASSERT_EQ(bake.stroke_layer.size(), 4u);
    const Palette& p = painter.palette;
    const auto& bar = bake.stroke_layer[0];
    EXPECT_EQ(bar.kind, std::uint16_t(gpu::InstanceKind::Rect));
    EXPECT_EQ(bar.pos[0], 21);  // round(2 (10 + 0.5 · 1))
    EXPECT_EQ(bar.pos[1], 42);
    EXPECT_EQ(bar.size[0], 10);
    EXPECT_EQ(bar.size[1], 1) << "a rule of no thickness is one pixel";
    EXPECT_TRUE(same_color(bar, p.ink));
    const auto& rising = bake.stroke_layer[1];
    EXPECT_EQ(rising.kind, std::uint16_t(gpu::InstanceKind::Segment));
    EXPECT_EQ(rising.uv[1], 1);
    EXPECT_EQ(rising.uv[0], 16) << "at least one pixel thick";
    // Unlike bars, segments are not snapped to whole pixels. The box reaches 1.5 pixels past the
    // ten pixel line on each side: 20 - 1.5 = 18.5, and 10 + 3 = 13 wide.
    EXPECT_FLOAT_EQ(rising.pos[0], 20 - 1.5f);
    EXPECT_FLOAT_EQ(rising.size[0], 10 + 3);
    EXPECT_TRUE(same_color(rising, p.muted));
    const auto& falling = bake.stroke_layer[2];
    EXPECT_EQ(falling.uv[1], 0);
    EXPECT_EQ(falling.uv[0], 64);  // 0.5 × 2 × 4 px
    EXPECT_TRUE(same_color(falling, p.accent));
    EXPECT_TRUE(same_color(bake.stroke_layer[3], p.spell_error));
    EXPECT_TRUE(bake.glyph_layer.empty());
}

TEST_F(SceneTextPaint, FormulaGlyphsComeFromTheMathFontAndSkipGlyphZero) {
    auto formula = layout_formula("x+1", 16, false);
    ASSERT_TRUE(formula);
    ASSERT_EQ(formula->glyphs.size(), 3u);
    // A copy, so that the edits below leave formula as laid out for the position check at the end.
    MathLayout math = *formula;
    // The fourth glyph differs from the first only in its id of 0, so a count of three shows that
    // the id alone makes the painter skip it.
    math.glyphs.push_back(math.glyphs[0]);
    math.glyphs.back().glyph_id = 0;
    math.glyphs[2].tone = TONE_ERROR;
    BakeLayers bake;
    auto ctx = painter.context(2);
    ASSERT_FALSE(paint_math_layout(bake, math, ctx, 5, 5, 1));
    ASSERT_EQ(bake.glyph_layer.size(), 3u);
    EXPECT_TRUE(same_color(bake.glyph_layer[0], painter.palette.ink));
    EXPECT_TRUE(same_color(bake.glyph_layer[2], painter.palette.spell_error));
    EXPECT_EQ(painter.atlas.face_count(), 1u);
    // The glyph's pen lands at (k (Ox + e gx), k (Oy + e gy)).
    const auto& g = formula->glyphs[0];
    const auto* image = painter.upload.image_at(0, bake.glyph_layer[0].uv[0], bake.glyph_layer[0].uv[1]);
    ASSERT_TRUE(image);
    EXPECT_EQ(bake.glyph_layer[0].pos[1] + float(image->top), std::round(2 * (5 + g.y)));
}

TEST_F(SceneTextPaint, ABlockPaintsDecorationsFieldsLabelsAndItsFormulaInOrder) {
    CachedBlockLayout block;
    // Stacked fields, then a table row whose first cell is taller than the others.
    for (int i = 0; i < 6; ++i)
        block.fields.push_back(testing::shape_field(layout, RichText::plain("line " + std::to_string(i)), 400, 0, 30.f * i));
    std::string tall;
    for (int i = 0; i < 40; ++i)
        tall += "tall ";
    for (int c = 0; c < 3; ++c)
        block.fields.push_back(testing::shape_field(layout, RichText::plain(c == 0 ? tall : "cell"), 100, 120.f * c, 200));
    // The tall cell starts at y = 200 and so reaches past 500, covering the whole range painted
    // below, while the fields before and after it in the list lie outside.
    ASSERT_GT(block.fields[6].box.h, 300);
    block.fields.push_back(testing::shape_field(layout, RichText::plain("after"), 400, 0, 510));
    block.labels.push_back(layout.shape_label("1.", BODY_STYLE, false, 0));
    block.labels.back().y = 420;
    Decoration d;
    d.y = 0, d.w = 10, d.h = 5;
    block.decorations = {d};
    block.math = MathPlacement{layout_formula("y", 16, false), Rect{0, 430, 20, 20}, 0, 430, 1};
    block.height = 540;
    std::optional<DecorationIndex> index;
    auto ctx = painter.context(1);
    // The range starts below the short cells but inside the tall one.
    BakeLayers bake;
    ASSERT_FALSE(paint_block_layout(bake, index, block, 400, 470, false, ctx));
    EXPECT_EQ(bake.base_layer.size(), 1u) << "64 or fewer decorations are all emitted";
    // Glyphs of the tall cell's lines around the range, the label's two and the formula's one; none
    // of the stacked lines or the short cells.
    ASSERT_GT(bake.glyph_layer.size(), 3u);
    // The last three instances are the label's two and the formula's one. Adding 3 to i, rather
    // than subtracting it from the unsigned size, avoids wrapping round.
    for (std::size_t i = 0; i + 3 < bake.glyph_layer.size(); ++i) {
        const auto& g = bake.glyph_layer[i];
        // The second column starts at x = 120, so a glyph of a short cell would fail here.
        EXPECT_LT(g.pos[0], 120) << "only the tall cell";
        EXPECT_GT(g.pos[1], 400 - 2 * 26 - 20);
        EXPECT_LT(g.pos[1], 470 + 2 * 26);
    }
    EXPECT_GT(bake.glyph_layer.back().pos[1], 420) << "the formula comes last";
}

TEST_F(SceneTextPaint, AnAtlasThatCannotHoldTheGlyphsDrawsWhatFitsWithoutEndlessRetries) {
    Painter small(64, 64, 64);  // already at its largest side
    Field field = testing::shape_field(layout, RichText::plain("ABCDEFGHIJKLMNOPQRSTUVWXYZ"), 2000, 0, 0, nullptr,
                                       TextStyle{30, 40});
    BakeLayers bake;
    const int builds = small.frame(bake, [&] {
        // The context is taken anew inside the callback because a build can follow an atlas reset.
        auto ctx = small.context(2);
        return emit_text_layout(bake, {field.layout}, ctx, 0, 0, -INF, INF);
    });
    EXPECT_EQ(builds, 3);  // reset once, then marked full, then drawn with what fits
    EXPECT_TRUE(small.atlas.full(0));
    EXPECT_GT(bake.glyph_layer.size(), 0u);
    EXPECT_LT(bake.glyph_layer.size(), 26u);

    // Glyphs larger than the largest side are never drawn, and never retried.
    Painter tiny(2048, 1024, 16);
    // The bake still holds glyphs from the first half, so finding it empty below also shows that
    // nothing is carried over from an earlier frame.
    const int once = tiny.frame(bake, [&] {
        auto ctx = tiny.context(2);
        return emit_text_layout(bake, {field.layout}, ctx, 0, 0, -INF, INF);
    });
    EXPECT_EQ(once, 1);
    EXPECT_TRUE(bake.glyph_layer.empty());
    // Nothing is uploaded either: the glyphs are turned down before any pixels reach the texture.
    EXPECT_EQ(tiny.upload.uploads(), 0u);
}

}  // namespace
}  // namespace morv
