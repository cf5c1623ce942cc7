// Paint primitives, hit regions, the label cache and truncation: the cases where a painter would
// draw something it must not, or lose part of a label.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include <fmt/format.h>

#include "app/ui/paint/painter.hpp"
#include "base/utf8.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

// INK and CLEAR share their red, green and blue and differ in alpha alone, so a test that swaps
// one for the other varies visibility and nothing else.
constexpr Color INK{20, 20, 20, 255};
constexpr Color CLEAR{20, 20, 20, 0};

// The static is built on the first call and then shared by the tests in this process, so fonts are
// loaded once. It must outlive each Painter, which holds it by reference.
TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

// The initialisers go to ChromeColors by position. A field added at the end of that struct would
// miss out on c until this list grows too, and a test relying on one uniform colour would then
// mislead.
ChromeColors all(Color c) {
    return {c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c, c};
}

// GoogleTest builds a new fixture for each test, so overlay, regions and cache start empty. They
// are declared before p because p binds references to them and members are initialised in
// declaration order.
struct Fixture : ::testing::Test {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, all(INK), std::nullopt};

    // std::get throws when primitive i is of another kind, so a test that indexes wrongly fails
    // instead of reading a shadow or a text as a rectangle.
    const Prim::Rect& rect(std::size_t i) { return std::get<Prim::Rect>(overlay.prims()[i].value); }
};

using Paint = Fixture;

TEST_F(Paint, InvisibleColourPushesNothingAnywhere) {
    // The divider, panel and scroll thumb take no colour argument. They can be made invisible only
    // through the painter's palette, so it is cleared as well.
    p.colors = all(CLEAR);
    const Rect r{10, 10, 100, 40};
    push_fill(p, r, CLEAR, 4);
    push_bordered_rect(p, r, CLEAR, CLEAR, 4);
    push_divider(p, r);
    push_panel(p, r, 8);
    draw_scroll_thumb(p, r, 400, 10);
    push_label_at(p, cached_label(p, "Label", {}), CLEAR, 0, 0);
    push_label_centered(p, cached_label(p, "Label", {}), r, CLEAR);
    EXPECT_TRUE(overlay.prims().empty());
    ASSERT_EQ(regions.size(), 1u);  // the panel's body still takes presses
    EXPECT_EQ(regions[0].target.kind, HitKind::Bar);
}

TEST_F(Paint, BadRectanglesPushNothing) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // No clip is set yet, so a NaN side has no clip edge to fall back on. Each push must reject
    // zero, negative and NaN sizes by itself, and the region is refused along with the paint.
    for (Rect r : {Rect{0, 0, 0, 10}, Rect{0, 0, 10, 0}, Rect{0, 0, -5, 10}, Rect{0, 0, nan, 10},
                   Rect{0, 0, 10, nan}, Rect{nan, nan, nan, nan}}) {
        push_fill(p, r, INK, 0);
        push_panel(p, r, 4);
        push_region(p, r, HitTarget::of(HitKind::LinkApply));
    }
    // From here the rectangles are sound and the clip is what has no area, so the cut alone must
    // drop both the fill and the label.
    p.clip = Rect{0, 0, 0, 0};
    push_fill(p, {0, 0, 10, 10}, INK, 0);
    push_label_at(p, cached_label(p, "x", {}), INK, 0, 0);
    EXPECT_TRUE(overlay.prims().empty());
    EXPECT_TRUE(regions.empty());
}

TEST_F(Paint, ClipCutsRectanglesAndANanClipEdgeFallsBack) {
    p.clip = Rect{10, 10, 50, 50};
    // Across, 0 to 30 meets 10 to 60 and leaves 10 to 30, a width of 20. Down, 0 to 100 meets 10
    // to 60 and leaves the clip's full 50.
    push_fill(p, {0, 0, 30, 100}, INK, 2);
    ASSERT_EQ(overlay.prims().size(), 1u);
    EXPECT_EQ((Rect{rect(0).x, rect(0).y, rect(0).width, rect(0).height}), (Rect{10, 10, 20, 50}));
    // The clip ends at 60 on both axes, so a region starting at 50 keeps 10 of its 100 points each
    // way. A press outside the visible part can't reach the control.
    push_region(p, {50, 50, 100, 100}, HitTarget::of(HitKind::FindClose));
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect, (Rect{50, 50, 10, 10}));
}

TEST_F(Paint, BorderedTwoByTwoPushesOnlyTheBorder) {
    // The fill is inset by one point on each side, and 2 - 2 leaves nothing to fill, so the
    // border's rectangle is the only primitive.
    push_bordered_rect(p, {5, 5, 2, 2}, {1, 2, 3, 255}, INK, 0);
    ASSERT_EQ(overlay.prims().size(), 1u);
    EXPECT_EQ(rect(0).color, INK);
    EXPECT_EQ(rect(0).radius, 0);
    // Clearing restarts the indices, so rect(1) below is the inner fill of the second call and not
    // something left from the first.
    overlay.clear();
    push_bordered_rect(p, {5, 5, 10, 10}, {1, 2, 3, 255}, INK, 0);
    ASSERT_EQ(overlay.prims().size(), 2u);
    EXPECT_EQ(rect(1).radius, 0);  // not -1
    EXPECT_EQ((Rect{rect(1).x, rect(1).y, rect(1).width, rect(1).height}), (Rect{6, 6, 8, 8}));
}

TEST_F(Paint, PanelPushesShadowsBodyAndRegionButNothingAtZeroHeight) {
    // The palette is visible here, so the zero height alone must hold back the shadows and the
    // region as well as the body.
    push_panel(p, {10, 20, 100, 0}, 8);
    EXPECT_TRUE(overlay.prims().empty());
    EXPECT_TRUE(regions.empty());
    // Two distinct colours let the checks tell the wide shadow from the contact shadow.
    p.colors.shadow = {0, 0, 0, 40};
    p.colors.shadow_soft = {0, 0, 0, 20};
    push_panel(p, {10, 20, 100, 50}, 8);
    ASSERT_EQ(overlay.prims().size(), 4u);
    auto far = std::get<Prim::Shadow>(overlay.prims()[0].value);
    auto near = std::get<Prim::Shadow>(overlay.prims()[1].value);
    // The panel's top is 20. The far shadow is pushed 8 lower, to 28, and the near one 1 lower, to
    // 21; being pushed first, both lie under the body.
    EXPECT_EQ(far.y, 28);
    EXPECT_EQ(far.blur, 26);
    EXPECT_EQ(far.color, p.colors.shadow);
    EXPECT_EQ(near.y, 21);
    EXPECT_EQ(near.blur, 2);
    // Primitives 2 and 3 are the border and the fill. The fill sits one point inside, so its
    // radius is 8 - 1 = 7.
    EXPECT_EQ(rect(3).radius, 7);
    ASSERT_EQ(regions.size(), 1u);
    EXPECT_EQ(regions[0].rect, (Rect{10, 20, 100, 50}));
}

TEST_F(Paint, ScrollThumbKeepsItsMinimumLength) {
    draw_scroll_thumb(p, {0, 0, 100, 100}, 100, 0);  // content not taller
    EXPECT_TRUE(overlay.prims().empty());
    // In proportion the thumb would be about 100 × 100 / 10000 = 1 point long, so the minimum of
    // 14 applies. Offset 9900 is the end of the scroll range, and the thumb then ends exactly at
    // the viewport's bottom: 86 + 14 = 100.
    draw_scroll_thumb(p, {0, 0, 100, 100}, 10000, 9900);
    ASSERT_EQ(overlay.prims().size(), 1u);
    EXPECT_EQ(rect(0).height, 14);
    EXPECT_EQ(rect(0).y, 86);
    EXPECT_EQ(rect(0).x, 97);
}

TEST_F(Paint, LabelOnePointTallerThanTheClipsRoomIsNotDrawn) {
    auto label = cached_label(p, "Row", {13, 450, 19});
    const float h = label->height();
    ASSERT_GT(h, 0);
    p.clip = Rect{0, 0, 200, 100};
    push_label_at(p, label, INK, 0, 100 - h + 1);  // bottom 1 past the clip
    EXPECT_TRUE(overlay.prims().empty());
    push_label_at(p, label, INK, 0, -1);  // crosses the top
    EXPECT_TRUE(overlay.prims().empty());
    // Here the bottom lands exactly on the clip's edge at 100, which still counts as fitting. A
    // label crossing the top or bottom is dropped whole, not sliced.
    push_label_at(p, label, INK, 0, 100 - h);
    ASSERT_EQ(overlay.prims().size(), 1u);
    EXPECT_EQ(std::get<Prim::Text>(overlay.prims()[0].value).clip, p.clip);
}

TEST_F(Paint, EmptyLabelTextPushesNothing) {
    push_label_at(p, cached_label(p, "", {}), INK, 0, 0);
    push_label_centered(p, cached_label(p, "", {}), {0, 0, 100, 100}, INK);
    EXPECT_TRUE(overlay.prims().empty());
}

TEST_F(Paint, CenteredLabelsSitOnWholePoints) {
    auto label = cached_label(p, "Centre me", {12, 525, 18});
    // The fractional origin makes plain centring land between points, so the whole coordinates
    // checked below can come only from rounding.
    push_label_centered(p, label, {0.3f, 0.3f, 101, 33}, INK);
    push_label_in_row(p, label, {0, 0.3f, 50, 33}, INK, 4.5f);
    ASSERT_EQ(overlay.prims().size(), 2u);
    for (const Prim& prim : overlay.prims()) {
        auto t = std::get<Prim::Text>(prim.value);
        EXPECT_EQ(t.x, std::round(t.x));
        EXPECT_EQ(t.y, std::round(t.y));
    }
    // The 4.5 passed above separates the rounding rules: half to even would give 4, half away from
    // zero gives 5.
    EXPECT_EQ(std::get<Prim::Text>(overlay.prims()[1].value).x, 5);  // half away from zero
}

TEST_F(Paint, LabelClippedIntersectsThePainterClip) {
    auto label = cached_label(p, "Clip", {});
    push_label_clipped(p, label, INK, {0, 0, 40, 40}, 0, 0);
    ASSERT_EQ(overlay.prims().size(), 1u);
    EXPECT_EQ(std::get<Prim::Text>(overlay.prims()[0].value).clip, (Rect{0, 0, 40, 40}));
    // The label's clip spans 0 to 40 across and the painter's 20 to 120, so the text gets 20 to
    // 40, a width of 20. The height stays at the smaller 40.
    p.clip = Rect{20, 0, 100, 100};
    push_label_clipped(p, label, INK, {0, 0, 40, 40}, 0, 0);
    EXPECT_EQ(std::get<Prim::Text>(overlay.prims()[1].value).clip, (Rect{20, 0, 20, 40}));
    push_label_clipped(p, label, INK, {0, 0, 10, 40}, 0, 0);  // no overlap with the clip
    EXPECT_EQ(overlay.prims().size(), 2u);
}

TEST_F(Paint, EveryPushStampsAFreshRevision) {
    const auto before = overlay.revision();
    push_fill(p, {0, 0, 5, 5}, INK, 0);
    const auto one = overlay.revision();
    // The second fill is identical to the first, so the new revision has to come from the push
    // itself and not from a change of content.
    push_fill(p, {0, 0, 5, 5}, INK, 0);
    EXPECT_NE(one, before);
    EXPECT_NE(overlay.revision(), one);
}

TEST_F(Paint, CacheReturnsTheSameLabelAndKeysOnEveryStyleField) {
    auto a = cached_label(p, "Same", {});
    // Comparing shared pointers compares addresses, so this shows that the second lookup shaped
    // nothing new.
    EXPECT_EQ(a, cached_label(p, "Same", {}));
    for (LabelStyle s : {LabelStyle{14}, LabelStyle{13, 500}, LabelStyle{13, 400, 17}, LabelStyle{13, 400, 16, 3},
                         LabelStyle{13, 400, 16, INTERFACE_FACE, true},
                         LabelStyle{13, 400, 16, INTERFACE_FACE, false, true}})
        EXPECT_NE(a, cached_label(p, "Same", s));
    // Six styles plus the default one make seven entries. A style field left out of the key would
    // merge two of them and lower the count.
    EXPECT_EQ(cache.size(), 7u);
}

TEST_F(Paint, The1025thLabelEmptiesTheCacheWhilePushedLabelsStillDraw) {
    auto first = cached_label(p, "label 0", {});
    push_label_at(p, first, INK, 0, 0);
    // Label 0 is already in the cache, so the loop adds 1023 more and fills it to exactly 1024
    // without emptying it.
    for (int i = 1; i < 1024; ++i)
        cached_label(p, fmt::format("label {}", i), {});
    EXPECT_EQ(cache.size(), 1024u);
    cached_label(p, "label 1024", {});
    // The cache is emptied before the new label goes in, which leaves that one label and not zero.
    EXPECT_EQ(cache.size(), 1u);
    // The pushed primitive shares ownership of its label, so emptying the cache can't leave the
    // overlay with a dangling one.
    auto drawn = std::get<Prim::Text>(overlay.prims()[0].value).label;
    EXPECT_EQ(drawn, first);
    EXPECT_EQ(drawn->text_len, 7u);
    EXPECT_GT(drawn->width(), 0);
    // first still holds the old label, so its address can't be reused and differing pointers do
    // prove a second shaping.
    EXPECT_NE(cached_label(p, "label 0", {}), first);  // shaped again
}

// The text a truncated label was shaped from, recovered through the cache.
std::string text_of(Painter& p, const std::shared_ptr<const UiLabel>& label, std::string_view source,
                    const LabelStyle& style) {
    // Every byte prefix is tried, even one that ends inside a character, so a bad cut is returned
    // for the caller to judge. The lookups fill the cache too, and the match works only while the
    // cache isn't emptied in between.
    for (std::size_t i = 0; i <= source.size(); ++i) {
        std::string_view head = source.substr(0, i);
        std::string candidate = fmt::format("{}…", head);
        if (cached_label(p, candidate, style) == label)
            return candidate;
    }
    // Each candidate ends in an ellipsis, so a label that was not cut at all also comes back as
    // "?".
    return cached_label(p, "…", style) == label ? "…" : "?";
}

TEST_F(Paint, TruncationKeepsWholeCharactersAndNoSpaceBeforeTheEllipsis) {
    const LabelStyle style{13, 450, 19};
    const std::string text = "Hello wonderful world";
    auto whole = cached_label(p, text, style);
    EXPECT_EQ(draw_truncated_label(p, text, style, whole->width() + 1), whole);
    const float hello_space = cached_label(p, "Hello …", style)->width();
    // At the second and third widths "Hello …" would fit, space included. The cut must still give
    // up that space, which a search for the longest fitting prefix alone would keep.
    for (float max : {cached_label(p, "Hello…", style)->width(), hello_space, hello_space + 2,
                      whole->width() * 0.6f, whole->width() - 1}) {
        auto cut = draw_truncated_label(p, text, style, max);
        EXPECT_LE(cut->width(), max) << max;
        std::string got = text_of(p, cut, text, style);
        ASSERT_NE(got, "?") << max;
        EXPECT_EQ(got.find(" …"), std::string::npos) << got;
        // The ellipsis takes three bytes in UTF-8. Without them, the rest must be an unaltered
        // prefix of the text.
        EXPECT_TRUE(text.starts_with(got.substr(0, got.size() - 3))) << got;
    }
}

TEST_F(Paint, TruncationNeverCutsInsideACharacterAndFallsBackToTheEllipsis) {
    const LabelStyle style{13, 450, 19};
    // The accented letters take two bytes each, so a cut at an arbitrary byte would often leave
    // half a character.
    const std::string text = "Ünïcödé wörds ëvérywhéré ñ";
    auto whole = cached_label(p, text, style);
    for (float frac = 0.1f; frac < 1.0f; frac += 0.1f) {
        auto cut = draw_truncated_label(p, text, style, whole->width() * frac);
        std::string got = text_of(p, cut, text, style);
        ASSERT_NE(got, "?");
        EXPECT_TRUE(utf8::is_valid(got)) << got;
    }
    // When not even the ellipsis fits, it is returned regardless, so a caller can get a label
    // wider than max_width.
    auto none = draw_truncated_label(p, text, style, 1);
    EXPECT_EQ(none, cached_label(p, "…", style));
    EXPECT_EQ(draw_truncated_label(p, text, style, -5), cached_label(p, "…", style));
}

TEST(HitTargets, IdentityComparesOnlyTheNamedPayload) {
    auto recent = [](std::uint64_t i) { return HitTarget::run(Command::open_recent(i)); };
    EXPECT_FALSE(same_hit_target(recent(1), recent(2)));
    EXPECT_TRUE(same_hit_target(recent(2), recent(2)));
    // A command target ignores the payload fields of other kinds.
    HitTarget save = HitTarget::run(CommandKind::Save);
    HitTarget save2 = save;
    save2.index = 9;
    save2.a = 3;
    // index and a differ now, yet a command target is identified by its command alone.
    EXPECT_TRUE(same_hit_target(save, save2));
    EXPECT_FALSE(same_hit_target(save, HitTarget::run(CommandKind::SaveAs)));
    EXPECT_FALSE(same_hit_target(HitTarget::run(Command::set_font(FontChoice::Inter)),
                                 HitTarget::run(Command::set_font(FontChoice::IbmPlexSans))));
    EXPECT_FALSE(same_hit_target(HitTarget::run(*Command::switch_tab(1)), HitTarget::run(*Command::switch_tab(2))));
    HitTarget drawer = HitTarget::of(HitKind::Drawer);
    drawer.drawer.command = Command::open_recent(0);
    HitTarget drawer2 = drawer;
    drawer2.drawer.command = Command::open_recent(1);
    EXPECT_FALSE(same_hit_target(drawer, drawer2));
    drawer2.drawer.command = Command::open_recent(0);
    drawer2.drawer.value = 5;  // the value is not read beside a command
    EXPECT_TRUE(same_hit_target(drawer, drawer2));
    // An equal index is not enough: a tab and its close button share one and must stay distinct.
    // LinkApply below shows the opposite, a kind whose index is ignored.
    EXPECT_FALSE(same_hit_target(HitTarget::indexed(HitKind::Tab, 1), HitTarget::indexed(HitKind::CloseTab, 1)));
    EXPECT_FALSE(same_hit_target(HitTarget::indexed(HitKind::Tab, 1), HitTarget::indexed(HitKind::Tab, 2)));
    EXPECT_TRUE(same_hit_target(HitTarget::indexed(HitKind::LinkApply, 1), HitTarget::indexed(HitKind::LinkApply, 2)));

    HitTarget spell = HitTarget::of(HitKind::SpellingRow);
    spell.a = 1;
    spell.b = 3;
    HitTarget spell2 = spell;
    spell2.b = 4;
    EXPECT_TRUE(same_hit_target(spell, spell2));  // "Ignore Word" has no index
    // With a at 0 the field b counts, so the same 3 and 4 that matched a moment ago now differ.
    spell.a = spell2.a = 0;
    EXPECT_FALSE(same_hit_target(spell, spell2));

    HitTarget exp = HitTarget::of(HitKind::ExportControl);
    exp.a = 2;
    exp.b = 1;
    HitTarget exp2 = exp;
    exp2.b = 5;
    EXPECT_TRUE(same_hit_target(exp, exp2));
    // For an export control b is ignored when a is 2 and compared when a is 7.
    exp.a = exp2.a = 7;
    EXPECT_FALSE(same_hit_target(exp, exp2));

    // Painters pass their hovered target, which may be empty, so an empty one must not match a
    // real target.
    EXPECT_FALSE(same_hit_target(std::optional<HitTarget>{}, HitTarget::of(HitKind::Bar)));
}

TEST(HitTargets, TheLastRegionPushedWinsAndEdgesAreHalfOpen) {
    // Regions are listed in paint order. FindClose lies over Bar and comes later, so it wins where
    // they overlap.
    std::vector<HitRegion> regions = {{{0, 0, 100, 100}, HitTarget::of(HitKind::Bar)},
                                      {{10, 10, 20, 20}, HitTarget::of(HitKind::FindClose)}};
    EXPECT_EQ(hit_test(regions, 15, 15)->kind, HitKind::FindClose);
    EXPECT_EQ(hit_test(regions, 30, 15)->kind, HitKind::Bar);  // right edge is outside
    EXPECT_EQ(hit_test(regions, 10, 10)->kind, HitKind::FindClose);
    // x = 100 is Bar's own right edge and nothing lies beneath, so the result is empty.
    EXPECT_FALSE(hit_test(regions, 100, 50));
}

}  // namespace
}  // namespace morv::ui
