// The two caches of a text layout: laid-out formulas (keys, least-recently-used eviction, failed
// formulas kept) and the label reuse pool (keys, ordinal and index lookups).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/siphash.hpp"
#include "view/layout/formula_cache.hpp"
#include "view/layout/label_pool.hpp"
#include "view/layout/text_layout.hpp"
#include "view/math/font.hpp"

namespace morv {
namespace {

std::string formula(int i) { return "x_{" + std::to_string(i) + "}"; }

}  // namespace

TEST(FormulaCache, FingerprintIsSipHashOfTheTexAndAClosingByte) {
    for (const std::string& tex : std::vector<std::string>{"", "x^2", "\\frac{a}{b}", std::string(1000, 'q')}) {
        EXPECT_EQ(FormulaCache::fingerprint(tex), siphash13(0, 0, tex + '\xFF')) << tex;
    }
    // The closing byte keeps "a" apart from a text that merely starts like it.
    EXPECT_NE(FormulaCache::fingerprint("a"), siphash13(0, 0, "a"));
}

TEST(FormulaCache, EachTextSizeAndStyleHasItsOwnEntry) {
    FormulaCache cache;
    auto inline16 = cache.get("x^2", false, 16);
    auto again = cache.get("x^2", false, 16);
    EXPECT_EQ(inline16, again);  // a hit shares the same layout
    EXPECT_EQ(cache.size(), 1u);
    auto other_size = cache.get("x^2", false, 16.5f);
    auto display = cache.get("x^2", true, 16);
    EXPECT_NE(other_size, inline16);
    EXPECT_NE(display, inline16);
    EXPECT_EQ(cache.size(), 3u);
    // Sizes compare by bit pattern: a NaN size is found again, and −0 is not 0.
    auto nan = cache.get("y", false, NAN);
    EXPECT_EQ(cache.get("y", false, NAN), nan);
    cache.get("z", false, 0.f);
    EXPECT_FALSE(cache.contains("z", false, -0.f));
    EXPECT_EQ(cache.size(), 5u);
}

TEST(FormulaCache, The513thFormulaEvictsTheLeastRecentlyUsed) {
    FormulaCache cache;
    for (int i = 0; i < 512; ++i)
        cache.get(formula(i), false, 16);
    ASSERT_EQ(cache.size(), 512u);
    auto kept = cache.get(formula(0), false, 16);  // just used: formula 1 is now the oldest
    cache.get(formula(512), false, 16);
    EXPECT_EQ(cache.size(), 512u);
    EXPECT_TRUE(cache.contains(formula(0), false, 16));
    EXPECT_FALSE(cache.contains(formula(1), false, 16));
    EXPECT_TRUE(cache.contains(formula(2), false, 16));
    EXPECT_TRUE(cache.contains(formula(512), false, 16));
    EXPECT_EQ(cache.get(formula(0), false, 16), kept);
    // contains() is no use: formula 2 is evicted next although it was just looked at.
    cache.get(formula(513), false, 16);
    EXPECT_FALSE(cache.contains(formula(2), false, 16));
}

TEST(FormulaCache, RefusedTexIsCachedAsItsFailure) {
    auto layout = TextLayout::from_fonts(builtin_font_context());
    for (const char* bad : {"\\frac{", "}", "\\undefinedcommand", "   "}) {
        SCOPED_TRACE(bad);
        auto first = layout.cached_formula(bad, false, 16);
        ASSERT_NE(first, nullptr);
        // The same result object every frame: the formula is never laid out again.
        for (int frame = 0; frame < 3; ++frame)
            EXPECT_EQ(layout.cached_formula(bad, false, 16), first);
    }
    EXPECT_EQ(layout.formula_cache().size(), 4u);
}

TEST(MathFont, OneSharedFontWithTheEmbeddedBytes) {
    const MathFont& font = MathFont::shared();
    EXPECT_EQ(&font, &MathFont::shared());
    EXPECT_EQ(font.data(), text::math_font_data());
    EXPECT_EQ(font.id(), text::math_font_data().id());
    EXPECT_NE(font.id(), 0u);
    // Its identity is apart from every text face's.
    for (auto& f : builtin_font_context().registered_faces())
        EXPECT_NE(f.data().id(), font.id());
    ASSERT_GT(font.bytes().size(), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(font.bytes().data()), 4), "OTTO");  // CFF outlines
}

namespace {

LabelKey key(std::string text, std::uint8_t kind = 2) {
    LabelKey k;
    k.text = std::move(text);
    k.size = 16;
    k.line_height = 26;
    k.weight = 400;
    k.style = pack_style(FontChoice::HelveticaNeue, FontRole::Text, color_role::MUTED, false, false);
    k.kind = kind;
    return k;
}

Label label(std::string text, float x = 0) {
    Label l;
    l.key = key(std::move(text));
    l.x = x;
    return l;
}

}  // namespace

TEST(LabelKeys, PackedStyleAndEquality) {
    EXPECT_EQ(pack_style(FontChoice::Georgia, FontRole::Interface, color_role::ACCENT, true, true),
              4u * 4 + 2 + 5 * 256 + 65536 + 131072);
    EXPECT_EQ(pack_style(FontChoice::HelveticaNeue, FontRole::Text, color_role::PAPER, false, false), 0u);
    EXPECT_EQ(key("a"), key("a"));
    EXPECT_NE(key("a"), key("b"));
    EXPECT_NE(key("a", 2), key("a", 3));
    LabelKey wide = key("a"), zero = key("a"), bold = key("a");
    wide.width = 120;
    zero.width = 0;
    bold.weight = 700;
    EXPECT_NE(key("a"), zero);  // an absent width equals only an absent width
    EXPECT_NE(wide, zero);
    EXPECT_NE(key("a"), bold);
    LabelKey nan_a = key("a"), nan_b = key("a");
    nan_a.width = NAN;
    nan_b.width = NAN;
    EXPECT_EQ(nan_a, nan_b);  // by bit pattern
    EXPECT_EQ(LabelKeyHash{}(nan_a), LabelKeyHash{}(nan_b));
}

TEST(LabelPool, SameOrdinalFirstThenLowestPositionWithTheKey) {
    LabelPool pool;
    std::vector<Label> previous;
    for (auto [t, x] : {std::pair{"A", 1.f}, {"B", 2.f}, {"A", 3.f}, {"C", 4.f}})
        previous.push_back(label(t, x));
    pool.refill(std::move(previous));
    EXPECT_EQ(pool.remaining(), 4u);

    auto a = pool.take(key("A"));  // ordinal 0 matches
    ASSERT_TRUE(a);
    EXPECT_EQ(a->x, 1);
    auto c = pool.take(key("C"));  // ordinal 1 holds B: found through the index
    ASSERT_TRUE(c);
    EXPECT_EQ(c->x, 4);
    auto a2 = pool.take(key("A"));  // ordinal 2 holds the second A
    ASSERT_TRUE(a2);
    EXPECT_EQ(a2->x, 3);
    EXPECT_FALSE(pool.take(key("A")));  // each label is handed out once
    EXPECT_FALSE(pool.take(key("D")));
    auto b = pool.take(key("B"));
    ASSERT_TRUE(b);
    EXPECT_EQ(b->x, 2);
    EXPECT_EQ(pool.remaining(), 0u);
    EXPECT_FALSE(pool.take(key("B")));

    // Duplicates come out lowest position first; a refill starts over.
    pool.refill({label("X", 1), label("Y", 2), label("X", 3), label("X", 4)});
    EXPECT_EQ(pool.take(key("Y"))->x, 2);  // not at ordinal 0: the index is built
    EXPECT_EQ(pool.take(key("X"))->x, 1);
    EXPECT_EQ(pool.take(key("X"))->x, 3);  // ordinal 2
    EXPECT_EQ(pool.take(key("X"))->x, 4);
    pool.clear();
    EXPECT_EQ(pool.remaining(), 0u);
    EXPECT_FALSE(pool.take(key("X")));
}

TEST(LabelPool, NestedLabelsMoveByTheirOffset) {
    std::vector<Label> block = {label("outer", 5)};
    append_labels_with_offset(block, {label("one", 1), label("two", 2)}, 10, 20);
    ASSERT_EQ(block.size(), 3u);
    EXPECT_EQ(block[0].x, 5);
    EXPECT_EQ(block[1].x, 11);
    EXPECT_EQ(block[2].x, 12);
    EXPECT_EQ(block[2].y, 20);
    EXPECT_EQ(block[2].key.text, "two");
}

}  // namespace morv
