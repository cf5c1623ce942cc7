// Scene building by value: bakes and their reuse, clipping, paint order, Focus Mode and the
// editing overlays.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "view/editor/testing/view_fixture.hpp"
#include "view/scene/scene.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Builds whole frames in memory and checks the resulting instance list by value: positions, sizes,
// colours and kinds. Scene keeps a document, its view and a Painter together; build settles the
// view and then repeats build_scene until the atlas has room. The bakes live in the view's
// layouts, so consecutive builds on one Scene show what is reused and what is baked again. The
// view is made from the doc member, so doc has to be declared before it. Several tests find the
// canvas, caret or scroll bar by place in the list and so depend on the paint order.
struct Scene {
    Document doc;
    EditorView view;
    Painter painter;
    std::vector<gpu::Instance> out;
    Selection selection;

    explicit Scene(Document d, Rect viewport = Rect{0, 0, 800, 600}, float dpr = 1) : doc(std::move(d)), view(view_of(doc)) {
        view.set_geometry(doc, viewport, dpr);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    }

    SceneFrame frame() const {
        const Rect& v = view.viewport();
        const float s = view.dpr();
        return SceneFrame{static_cast<std::uint32_t>(std::round(v.x * s)), static_cast<std::uint32_t>(std::round(v.y * s)),
                          static_cast<std::uint32_t>(std::round(v.width * s)),
                          static_cast<std::uint32_t>(std::round(v.height * s)), true, {}};
    }
    // One frame as the renderer runs it.
    void build(SceneFrame f) {
        // Settling comes first because build_scene reads the visible blocks and layouts that it
        // leaves in the view.
        view.settle(doc);
        painter.atlas.begin_frame();
        // Each full answer makes room and starts the frame over, which is fine since build_scene
        // clears the list first. The bound turns an atlas that stays full into a test failure
        // instead of an endless loop.
        for (int tries = 0; tries < 4; ++tries) {
            const auto full = build_scene(out, painter.atlas, painter.upload, painter.fonts, view, doc, selection, f);
            if (!full)
                return;
            painter.atlas.apply_full(*full, painter.upload);
        }
        // FAIL returns from this function only; the calling test goes on with whatever the last
        // try left in the list.
        FAIL() << "the atlas never made room";
    }
    void build() { build(frame()); }
};

// Each word adds five bytes, a space and four letters, so words(40) is 200 bytes long and begins
// with a space. Every ninth word, from the first on, has a capital.
std::string words(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i % 9 ? " word" : " Word";
    return s;
}

std::size_t count_kind(const std::vector<gpu::Instance>& v, gpu::InstanceKind kind) {
    return static_cast<std::size_t>(std::count_if(v.begin(), v.end(), [&](const gpu::Instance& i) {
        return i.kind == static_cast<std::uint16_t>(kind);
    }));
}

TEST(SceneBuild, ShortBlocksAreBakedOnceAndThenCopied) {
    Scene s(paragraphs(200, words(40)));
    s.build();
    // The counter rises by one for each block baked, so differences between two readings count
    // bakes.
    const auto first = s.view.scene_generation();
    EXPECT_GT(first, 0u);
    ASSERT_FALSE(s.out.empty());
    // The canvas first, in paper.
    EXPECT_EQ(s.out[0].color[0], s.view.palette().paper.r);
    EXPECT_EQ(s.out[0].size[0], 800);
    const std::size_t glyphs = count_kind(s.out, gpu::InstanceKind::MaskGlyph);
    EXPECT_GT(glyphs, 100u);
    // Scrolling by a few points bakes nothing the view already laid out.
    const std::size_t blocks = s.view.visible_blocks().size();
    s.view.scroll_to(s.view.scroll() + 10);
    s.build();
    EXPECT_EQ(s.view.scene_generation(), first);
    EXPECT_EQ(s.view.visible_blocks().size(), blocks);
    // A palette change rebakes every visible block.
    s.view.set_theme(Theme::QuietDark);
    s.build();
    EXPECT_EQ(s.view.scene_generation(), first + s.view.visible_blocks().size());
    // So does an atlas reset.
    s.painter.atlas.reset();
    // Read after the reset but before the build: the reset bakes nothing itself, it only makes the
    // next build do so.
    const auto before_reset = s.view.scene_generation();
    s.build();
    EXPECT_EQ(s.view.scene_generation(), before_reset + s.view.visible_blocks().size());
}

TEST(SceneBuild, ATallBlockIsRebakedOnlyPastTheMargin) {
    Scene s(paragraphs(1, words(9000)));
    s.build();
    ASSERT_GT(s.view.layouts().begin()->second.height, 5000);
    const auto baked = s.view.scene_generation();
    // This reference is used only before the scrolling starts, as a rebake may replace the bake
    // behind it.
    const BakedBlock& bake = *s.view.layouts().begin()->second.baked;
    // The 600-point viewport with a margin of 160 on both sides makes 920 points at most, far less
    // than the block's height.
    EXPECT_LT(bake.baked_bottom - bake.baked_top, 1000) << "baked around what is seen";
    int rebakes = 0;
    for (int step = 0; step < 40; ++step) {
        s.view.scroll_to(s.view.scroll() + 20);
        s.build();
        // This is the total since the first frame, not the count of one step.
        rebakes = static_cast<int>(s.view.scene_generation() - baked);
    }
    // 800 points scrolled with a 160-point margin: a handful of rebakes, never one per step.
    EXPECT_GE(rebakes, 3);
    // Each step moves 20 points, so a margin of 160 lasts about eight steps and 40 steps need
    // about four or five rebakes. The bounds leave room for where exactly the visible range
    // crosses the baked edge.
    EXPECT_LE(rebakes, 6);
}

TEST(SceneBuild, DecorationsOfAPartialBake) {
    // The two sizes sit on either side of the limit: up to 64 decorations are emitted without a
    // search, and from 65 on a partial bake looks up those in its range.
    for (std::size_t items : {64u, 65u}) {
        std::string md;
        for (std::size_t i = 0; i < items; ++i)
            md += "- item " + std::to_string(i) + "\n";
        // The low viewport keeps the bake partial: 200 points plus two margins is 520, less than
        // the list needs.
        Scene s(parse_markdown(md), Rect{0, 0, 800, 200});
        s.build();
        const CachedBlockLayout& layout = s.view.layouts().begin()->second;
        ASSERT_EQ(layout.decorations.size(), items);
        const BakedBlock& bake = *layout.baked;
        // A decoration may go to either of these layers, so both are counted; the glyphs of the
        // item texts have a layer of their own and stay out of the sum.
        const std::size_t emitted = bake.layers.fill_layer.size() + bake.layers.base_layer.size();
        if (items == 64) {
            EXPECT_GE(emitted, 64u) << "64 decorations are all emitted";
        } else {
            EXPECT_LT(emitted, 65u) << "65 with a partial bake: only those overlapping";
            EXPECT_TRUE(bake.decoration_index);
        }
    }
}

TEST(SceneBuild, FocusModeDimsEveryBlockButTheCaretsOne) {
    Scene s(paragraphs(5, "Words in a paragraph"));
    s.build();
    // A copy, because the next build overwrites the list.
    const std::vector<gpu::Instance> plain = s.out;
    s.view.set_focus_mode(true);
    s.selection = Selection::caret(TextPoint{s.doc.blocks()[2].id, SubTarget::body(), 0, Affinity::Downstream});
    s.build();
    // Dimming may change colours but not add or drop instances. The loop below needs this, as it
    // pairs the two frames by index.
    ASSERT_EQ(s.out.size(), plain.size());
    const Color paper = s.view.palette().paper;
    std::size_t dimmed = 0, kept = 0;
    for (std::size_t i = 0; i < s.out.size(); ++i) {
        if (s.out[i].kind != static_cast<std::uint16_t>(gpu::InstanceKind::MaskGlyph))
            continue;
        if (std::equal(s.out[i].color, s.out[i].color + 4, plain[i].color)) {
            ++kept;
        } else {
            // The expected value is mixed from the undimmed colour of the same glyph, so dimming
            // applied twice would show up here.
            EXPECT_EQ(s.out[i].color[0], focus_toward_paper(paper.r, plain[i].color[0]));
            ++dimmed;
        }
    }
    EXPECT_GT(kept, 0u);
    // Five equal paragraphs give four dimmed glyphs for each one kept; asking for more than three
    // leaves some slack.
    EXPECT_GT(dimmed, 3 * kept) << "four of five blocks are dimmed";
}

TEST(SceneBuild, ClippedInstancesAreCutOrDropped) {
    // Block-local y = 0 lands at 100 and the band runs from 120 to 200. The glyph band keeps its
    // infinite defaults, so only the clip band cuts here.
    FragmentPlacement f;
    f.placement.clipped = 1;
    f.origin_x = 10;
    f.origin_y = 100;
    f.clip_top = 120;
    f.clip_bottom = 200;
    std::vector<gpu::Instance> out;
    gpu::Instance rect = rect_instance(0, 0, 50, 50, 1, 8, Color{1, 2, 3, 255});  // 100..150: cut at 120
    push_clipped_instance(f, out, rect);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_EQ(out[0].pos[1], 120);
    EXPECT_EQ(out[0].size[1], 30);
    EXPECT_EQ(out[0].radius, 0) << "a cut rectangle loses its radius";
    // Local 30 to 40 becomes 130 to 140, wholly inside the band, so the radius stays.
    gpu::Instance inside = rect_instance(0, 30, 10, 10, 1, 8, Color{});
    push_clipped_instance(f, out, inside);
    EXPECT_EQ(out.back().radius, 8);
    // The instance was passed by value, so inside still has its block-local position and can serve
    // as a template for the cases below.
    gpu::Instance glyph = inside;
    glyph.kind = static_cast<std::uint16_t>(gpu::InstanceKind::MaskGlyph);
    glyph.pos[1] = 15;  // 115..125: 5 rows cut
    glyph.uv[1] = 40;
    push_clipped_instance(f, out, glyph);
    // The atlas row moves down with the cut, 40 + 5 = 45; without that the remaining rows would
    // show the top of the glyph.
    EXPECT_EQ(out.back().uv[1], 45);
    // The ring keeps the glyph's local y of 15, so it spans 115 to 125 and crosses the band's top
    // at 120.
    gpu::Instance ring = glyph;
    ring.kind = static_cast<std::uint16_t>(gpu::InstanceKind::CircleOutline);
    const std::size_t n = out.size();
    push_clipped_instance(f, out, ring);
    EXPECT_EQ(out.size(), n) << "a ring crossing the band is dropped";
    gpu::Instance below = inside;
    // Local 150 becomes 250, past the band's bottom at 200, so nothing of the rectangle is left to
    // append.
    below.pos[1] = 150;
    push_clipped_instance(f, out, below);
    EXPECT_EQ(out.size(), n);
}

TEST(SceneBuild, EmptyAndNonFiniteViewportsGiveNothing) {
    Scene s(paragraphs(3, "text"));
    s.view.set_geometry(s.doc, Rect{0, 0, 0, 600}, 1);
    s.build();
    EXPECT_TRUE(s.out.empty());
    s.view.set_geometry(s.doc, Rect{0, 0, 800, std::numeric_limits<float>::quiet_NaN()}, 1);
    s.build();
    EXPECT_TRUE(s.out.empty());
}

TEST(SceneOverlays, CaretSelectionSearchAndScrollBar) {
    // A hundred paragraphs overflow the 600-point viewport, which gives the view something to
    // scroll and so a scroll bar to draw.
    Scene s(paragraphs(100, "alpha beta gamma"));
    s.build();
    const std::size_t base = s.out.size();
    // A collapsed caret: one ink rectangle after the glyphs, 2 px wide at scale 1.
    const Color ink = s.view.palette().ink;
    // The last three instances are the caret, the track and the thumb. The reference into the list
    // is valid only until the next build.
    const gpu::Instance& caret = s.out[base - 3];
    EXPECT_EQ(caret.color[0], ink.r);
    EXPECT_EQ(caret.size[0], 2);
    // The scroll bar last: track at 0x3c, thumb at 0x64.
    EXPECT_EQ(s.out[base - 2].color[3], 0x3c);
    EXPECT_EQ(s.out[base - 1].color[3], 0x64);
    s.view.set_scrollbar_hover(true);
    s.build();
    EXPECT_EQ(s.out.back().color[3], 0xd2);

    // Without focus: no caret, the selection still drawn.
    SceneFrame unfocused = s.frame();
    unfocused.show_focus = false;
    s.build(unfocused);
    // One instance fewer than the focused frame: the caret is gone, the scroll bar remains.
    EXPECT_EQ(s.out.size(), base - 1);
    s.selection = Selection{TextPoint{s.doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream},
                            TextPoint{s.doc.blocks()[0].id, SubTarget::body(), 5, Affinity::Downstream}, std::nullopt, std::nullopt};
    s.build(unfocused);
    const Color selection = s.view.palette().selection;
    // Bytes 0 to 5 are "alpha", on one line, so the selection is a single rectangle.
    EXPECT_EQ(std::count_if(s.out.begin(), s.out.end(), [&](const gpu::Instance& i) {
                  return i.color[0] == selection.r && i.color[1] == selection.g && i.color[3] == selection.a;
              }),
              1);

    // Search hits in find, the current one in find_active.
    s.view.set_search_highlights({{s.doc.blocks()[1].id, SubTarget::body(), {0, 5}},
                                  {s.doc.blocks()[2].id, SubTarget::body(), {6, 10}}},
                                 1);
    s.build(unfocused);
    const Palette p = s.view.palette();
    auto has = [&](Color c) {
        return std::any_of(s.out.begin(), s.out.end(), [&](const gpu::Instance& i) {
            return i.color[0] == c.r && i.color[1] == c.g && i.color[2] == c.b && i.color[3] == c.a;
        });
    };
    EXPECT_TRUE(has(p.find));
    EXPECT_TRUE(has(p.find_active));
}

TEST(SceneOverlays, AFocusedBreakShowsAPillAndNoCaret) {
    Scene s(parse_markdown("text\n\n---\n\nmore\n"));
    // The text parses to paragraph, break, paragraph, so index 1 is the break.
    s.selection = Selection::caret(TextPoint{s.doc.blocks()[1].id, SubTarget::body(), 0, Affinity::Downstream});
    s.build();
    const Color accent = s.view.palette().accent;
    const auto pill = std::find_if(s.out.begin(), s.out.end(), [&](const gpu::Instance& i) {
        return i.color[0] == accent.r && i.color[3] == 0x30;
    });
    // An assertion that ends the test, because the iterator is dereferenced next.
    ASSERT_NE(pill, s.out.end());
    EXPECT_EQ(pill->size[1], 14);
    // A caret would be an ink rectangle 2 pixels wide at this scale, so these are the traits
    // searched for.
    EXPECT_FALSE(std::any_of(s.out.begin(), s.out.end(), [&](const gpu::Instance& i) {
        return i.color[0] == s.view.palette().ink.r && i.color[1] == s.view.palette().ink.g && i.size[0] == 2 &&
               i.kind == 0;
    }));
}

}  // namespace
}  // namespace morv
