// The interface overlay (toning, formulas, revisions) and interface labels (stacks, optical size,
// built-in faces where nothing else is installed, and the widgets' queries).
#include <gtest/gtest.h>

#include <cmath>

#include "view/layout/shaping.hpp"
#include "view/overlay.hpp"

namespace morv {
namespace {

using text::FamilyName;

// The alpha of 200 differs from WHITE's 255, so a result shows whether toning kept the primitive's
// own alpha or took the tone's.
constexpr Color BLACK{0, 0, 0, 200};
constexpr Color WHITE{255, 255, 255, 255};

Prim rect(Color c) { return {Prim::Rect{0, 0, 10, 10, 2, c}}; }

// Formula holds an array named colors and the other kinds a single color; the requires test picks
// the member at compile time. For a formula only the first of its four colours comes back, so a
// test that cares about the rest must read the primitive itself.
Color color_of(const Prim& p) {
    return std::visit(
        [](auto& v) {
            if constexpr (requires { v.colors; })
                return v.colors[0];
            else
                return v.color;
        },
        p.value);
}

// A layout with a glyph in it, because Overlay::math ignores an empty one and would record nothing
// to look at.
std::shared_ptr<const MathLayout> one_glyph() {
    auto m = std::make_shared<MathLayout>();
    m->glyphs.push_back(BoxGlyph{'x', 0, 10, 16, 42, 0});
    m->width = 8;
    return m;
}

// Built on the first call and then shared by the tests of this file. Only the built-in fonts are
// in its context, so results do not depend on what the machine has installed.
TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

// Gives the first opsz value found in run order. Without such an axis the result is nullopt, which
// equals no float, so a comparison with an expected size fails instead of passing by chance.
std::optional<float> opsz(const text::Layout& layout) {
    for (auto& r : layout.runs())
        for (auto& v : r.variations)
            if (v.tag == text::tag("opsz"))
                return v.value;
    return std::nullopt;
}

}  // namespace

TEST(OverlayToning, BlendsFromKeepOnTowardTheTone) {
    Overlay o;
    const std::vector<Prim> prims = {rect(BLACK), rect(BLACK), rect(BLACK)};
    // The second argument is the index where toning starts: primitive 0 is copied as it is, 1 and
    // 2 are blended.
    o.append_toned(prims, 1, WHITE, 0.55f);
    ASSERT_EQ(o.prims().size(), 3u);
    EXPECT_EQ(color_of(o.prims()[0]), BLACK);
    // The amount becomes a whole number of 255ths: 0.55 × 255 = 140.25, so k = 140. Each channel
    // is then (140 × 255 + 115 × 0 + 127) / 255 = 140.
    EXPECT_EQ(color_of(o.prims()[1]), (Color{140, 140, 140, 200}));  // alpha kept
    EXPECT_EQ(color_of(o.prims()[2]), (Color{140, 140, 140, 200}));

    struct Case {
        float amount;
        Color want;
    };
    // Amounts outside 0 to 1 are clamped, infinity included, and NaN counts as 0. At full strength
    // the colour becomes the tone's, yet the alpha stays 200.
    for (auto c : {Case{1.5f, {255, 255, 255, 200}}, Case{1, {255, 255, 255, 200}}, Case{-1, BLACK}, Case{0, BLACK},
                   Case{NAN, BLACK}, Case{INFINITY, {255, 255, 255, 200}}}) {
        // Appending adds to what an overlay already holds, so each amount gets an overlay of its
        // own.
        Overlay clamped;
        clamped.append_toned(prims, 0, WHITE, c.amount);
        for (auto& p : clamped.prims())
            EXPECT_EQ(color_of(p), c.want) << c.amount;
    }
    // keep at or past the end copies everything unchanged.
    Overlay kept;
    // With the full amount of 1, a primitive toned by mistake would turn white and could not be
    // missed.
    kept.append_toned(prims, 3, WHITE, 1);
    for (auto& p : kept.prims())
        EXPECT_EQ(color_of(p), BLACK);
}

TEST(OverlayToning, EveryKindOfPrimitiveIsToned) {
    auto label = std::make_shared<const UiLabel>(shape_label(builtin_layout(), "Hi", {}));
    const Color grey{100, 100, 100, 255};
    // One primitive of each remaining kind. The formula gets four different colours, so that a
    // colour skipped or toned twice shows up.
    const std::vector<Prim> prims = {
        {Prim::Shadow{0, 0, 5, 5, 1, 4, grey}},
        {Prim::Text{label, std::nullopt, 1, 2, grey}},
        {Prim::Line{0, 0, 4, 4, 1, grey}},
        {Prim::Formula{one_glyph(), Rect{0, 0, 50, 20}, 3, 4, 16, {grey, WHITE, BLACK, Color{0, 0, 255, 9}}}},
    };
    Overlay o;
    o.append_toned(prims, 0, Color{0, 0, 0, 255}, 0.5f);  // k = 128
    // (128 × 0 + 127 × 100 + 127) / 255 = 50
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(color_of(o.prims()[i]), (Color{50, 50, 50, 255})) << i;
    auto& f = std::get<Prim::Formula>(o.prims()[3].value);
    EXPECT_EQ(f.colors[0], (Color{50, 50, 50, 255}));
    // (128 × 0 + 127 × 255 + 127) / 255 = 127 after the integer division drops the rest.
    EXPECT_EQ(f.colors[1], (Color{127, 127, 127, 255}));
    EXPECT_EQ(f.colors[2], (Color{0, 0, 0, 200}));
    // The blue channel goes from 255 to 127 although the alpha is only 9: colours are straight, so
    // the blend does not weigh channels by alpha.
    EXPECT_EQ(f.colors[3], (Color{0, 0, 127, 9}));
    EXPECT_EQ(f.math, std::get<Prim::Formula>(prims[3].value).math);  // shared, not copied
    // Compares the pointers: toning changes the primitive's colour and leaves the shaped label
    // shared.
    EXPECT_EQ(std::get<Prim::Text>(o.prims()[1].value).label, label);
}

// Revisions come from one counter shared by all overlays, so a number is not reused between a and
// b. Expectations are relative to r, since other tests in the same process may have advanced the
// counter already. Touching another overlay between these steps would shift the numbers.
TEST(OverlayRevisions, EveryChangeTakesTheNextRevisionAndNoChangeKeepsIt) {
    Overlay a, b;
    EXPECT_EQ(a.revision(), 0u);
    const std::vector<Prim> one = {rect(BLACK)};
    // Appending an empty list changes nothing and takes no revision; the overlay stays at the 0 it
    // started with.
    a.append_toned({}, 0, WHITE, 0.5f);
    EXPECT_EQ(a.revision(), 0u);
    // An amount of 0 leaves the colours alone, but a primitive is still added, and that is a
    // change.
    a.append_toned(one, 0, WHITE, 0);
    const std::uint64_t r = a.revision();
    EXPECT_GE(r, 1u);
    b.append_toned(one, 0, WHITE, 0);
    EXPECT_EQ(b.revision(), r + 1);
    a.clear();
    EXPECT_EQ(a.revision(), r + 2);
    EXPECT_TRUE(a.prims().empty());
    a.clear();  // clearing an empty overlay still counts as a change
    EXPECT_EQ(a.revision(), r + 3);

    // Formulas: nothing for an em size of 0 (or less, or NaN), an empty formula or none at all.
    const std::uint64_t before = b.revision();
    const std::array<Color, 4> colors{BLACK, BLACK, BLACK, BLACK};
    b.math(one_glyph(), colors, std::nullopt, 0, 0, 0);
    b.math(one_glyph(), colors, std::nullopt, 0, 0, -3);
    b.math(one_glyph(), colors, std::nullopt, 0, 0, NAN);
    b.math(std::make_shared<const MathLayout>(), colors, std::nullopt, 0, 0, 16);
    b.math(nullptr, colors, std::nullopt, 0, 0, 16);
    EXPECT_EQ(b.revision(), before);
    EXPECT_EQ(b.prims().size(), 1u);
    b.math(one_glyph(), colors, Rect{1, 2, 3, 4}, 5, 6, 16);
    // a's second clear took r + 3. Getting r + 4 here proves that the five refused calls left b
    // alone and also drew no number from the shared counter.
    EXPECT_EQ(b.revision(), r + 4);
    ASSERT_EQ(b.prims().size(), 2u);
    auto& f = std::get<Prim::Formula>(b.prims()[1].value);
    EXPECT_EQ(f.x, 5);
    EXPECT_EQ(f.y, 6);
    EXPECT_EQ(f.em, 16);
    EXPECT_EQ(f.clip, (Rect{1, 2, 3, 4}));
}

// Weak pointers watch the label and the formula without keeping them alive. The test first gives
// up every reference of its own, so that what happens at clear depends on the overlay alone.
TEST(OverlayRevisions, ClearingReleasesSharedLabelsAndFormulas) {
    auto label = std::make_shared<const UiLabel>(shape_label(builtin_layout(), "Tab", {}));
    std::weak_ptr<const UiLabel> weak_label = label;
    auto math = one_glyph();
    std::weak_ptr<const MathLayout> weak_math = math;
    Overlay o;
    {
        // The vector holds its own reference to the label. It has to go out of scope before the
        // checks below, or the label would outlive the clear.
        const std::vector<Prim> prims = {{Prim::Text{label, std::nullopt, 0, 0, BLACK}}};
        o.append_toned(prims, 0, WHITE, 0);
    }
    // Moved, not copied, so that no local pointer keeps the formula alive.
    o.math(std::move(math), {}, std::nullopt, 0, 0, 12);
    label.reset();
    // Nobody but the overlay owns the two objects by now, so their being alive shows that it holds
    // a share of each.
    EXPECT_FALSE(weak_label.expired());
    EXPECT_FALSE(weak_math.expired());
    o.clear();
    EXPECT_TRUE(weak_label.expired());
    EXPECT_TRUE(weak_math.expired());
}

TEST(InterfaceLabels, StacksByFace) {
    EXPECT_EQ(label_stack(12, true).front(), FamilyName::named("SF Mono"));
    EXPECT_EQ(label_stack(4, false).front(), FamilyName::named("Georgia"));
    EXPECT_EQ(label_stack(4, true), label_stack(4, false));  // mono is for the interface face only
    // Faces 0 to 10 stand for the FontChoice of the same number. The number is printed through int
    // because a std::uint8_t would be streamed as a character.
    for (std::uint8_t face = 0; face < 11; ++face)
        EXPECT_EQ(label_stack(face, false), font_stack(FontRole::Text, FontChoice(face), false)) << int(face);
    // The interface stacks end in a built-in face before their generic family.
    const std::vector<FamilyName> sans = {FamilyName::generic(FamilyName::Kind::SystemUi), FamilyName::named("Segoe UI"),
                                          FamilyName::named("Inter"), FamilyName::generic(FamilyName::Kind::SansSerif),
                                          FamilyName::generic(FamilyName::Kind::Emoji)};
    EXPECT_EQ(label_stack(INTERFACE_FACE, false), sans);
    // 11 is the first number past the FontChoice range checked above, and it falls back to the
    // interface stack.
    EXPECT_EQ(label_stack(11, false), sans);
    const std::vector<FamilyName> mono = {
        FamilyName::named("SF Mono"),          FamilyName::named("Menlo"),         FamilyName::named("Consolas"),
        FamilyName::named("DejaVu Sans Mono"), FamilyName::named("IBM Plex Mono"), FamilyName::generic(FamilyName::Kind::Monospace),
        FamilyName::generic(FamilyName::Kind::Emoji)};
    EXPECT_EQ(label_stack(INTERFACE_FACE, true), mono);
}

TEST(InterfaceLabels, BuiltinOnlyContextsShapeWithInterAndPlexMono) {
    for (bool mono : {false, true}) {
        SCOPED_TRACE(mono ? "mono" : "sans");
        LabelStyle style;
        style.mono = mono;
        // The em dash lies outside ASCII, so the built-in faces must cover more than plain letters
        // for unresolved to stay empty.
        auto label = shape_label(builtin_layout(), "Settings — Ctrl+Shift+Z", style);
        EXPECT_TRUE(label.layout.unresolved().empty());
        // A fatal check, because the loop below would pass without testing anything if there were
        // no runs.
        ASSERT_FALSE(label.layout.runs().empty());
        for (auto& r : label.layout.runs()) {
            EXPECT_EQ(r.face.family(), mono ? "IBM Plex Mono" : "Inter");
            EXPECT_EQ(Ink::from_brush(r.brush), (Ink{false, color_role::INK}));
            for (auto& g : r.glyphs)
                EXPECT_NE(g.id, 0u) << "no .notdef";
        }
    }
    LabelStyle georgia;
    georgia.face = std::uint8_t(FontChoice::Georgia);
    georgia.italic = true;
    auto serif = shape_label(builtin_layout(), "Georgia", georgia);
    // Georgia is not among the built-in faces, so the serif stack falls through to the built-in
    // one.
    EXPECT_EQ(serif.layout.runs()[0].face.family(), "Libre Baskerville");
    EXPECT_TRUE(serif.layout.runs()[0].face.italic());
}

TEST(InterfaceLabels, OpticalSizeIsTheSizeUnclamped) {
    LabelStyle style;
    style.face = std::uint8_t(FontChoice::Inter);
    // Inter's axis runs 14..32; body text would clamp to 17..28 first.
    struct Case {
        float size, label, body;
    };
    // The label follows its size until the axis ends: 40 stops at 32 and 12 rises to 14, while 30
    // and 15 pass through. Body text is held to its narrower range first, so the same sizes give
    // 28, 28, 17 and 17.
    for (auto c : {Case{40, 32, 28}, Case{30, 30, 28}, Case{15, 15, 17}, Case{12, 14, 17}}) {
        SCOPED_TRACE(c.size);
        style.size = c.size;
        EXPECT_EQ(opsz(shape_label(builtin_layout(), "Label", style).layout), c.label);
        TextStyle body = BODY_STYLE;
        body.font = FontChoice::Inter;
        body.size = c.size;
        EXPECT_EQ(opsz(build_text_layout(builtin_layout().scratch(), "Label", {}, {}, body, std::nullopt,
                                         text::Alignment::Start)),
                  c.body);
    }
}

TEST(InterfaceLabels, WidgetQueries) {
    LabelStyle style;
    style.size = 13;
    style.line_height = 18;
    const std::string text = "Find next";
    const UiLabel label = shape_label(builtin_layout(), text, style);
    // Offsets and text_len count bytes of the text, as std::string::size does; here 9.
    EXPECT_EQ(label.text_len, text.size());
    EXPECT_GT(label.width(), 0);
    EXPECT_EQ(label.height(), 18);
    EXPECT_EQ(label.line_height(), 18);
    EXPECT_TRUE(label.has_glyphs());
    EXPECT_EQ(label.layout.lines().size(), 1u);  // never wrapped

    EXPECT_EQ(label.caret_x(0), 0);
    EXPECT_FLOAT_EQ(label.caret_x(text.size()), label.width());
    // Offsets past the end are clamped, so 59 gives the same place as 9.
    EXPECT_FLOAT_EQ(label.caret_x(text.size() + 50), label.width());
    // Offset 4 is the boundary between "Find" and the space after it.
    const float after_find = label.caret_x(4);
    EXPECT_GT(after_find, 0);
    EXPECT_LT(after_find, label.width());

    EXPECT_EQ(label.hit(-5, 9).offset, 0u);
    EXPECT_FALSE(label.hit(-5, 9).after_end);
    // A tenth of a point right of that boundary is still in the near half of the space, so the hit
    // reports the offset before it. The y of 9 is the middle of the 18-point line.
    EXPECT_EQ(label.hit(after_find + 0.1f, 9).offset, 4u);
    auto past = label.hit(label.width() + 5, 9);
    EXPECT_EQ(past.offset, text.size());
    EXPECT_TRUE(past.after_end);

    // An empty label still reports its line height, while its width is 0 and each caret offset
    // gives 0.
    const UiLabel empty = shape_label(builtin_layout(), "", style);
    EXPECT_FALSE(empty.has_glyphs());
    EXPECT_EQ(empty.text_len, 0u);
    EXPECT_EQ(empty.width(), 0);
    EXPECT_EQ(empty.line_height(), 18);
    EXPECT_EQ(empty.caret_x(3), 0);
    // Text with breaks stays one paragraph broken only where the text breaks.
    EXPECT_EQ(shape_label(builtin_layout(), "two\nlines", style).layout.lines().size(), 2u);
}

}  // namespace morv
