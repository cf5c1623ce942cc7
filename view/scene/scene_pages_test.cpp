// Scene building on Classic pages placed by hand, by value: a block split over two pages is baked
// once and copied twice, each copy cut to its band; cut backgrounds lose their radius and rings
// crossing a cut are dropped; pages partly above the viewport; a repeated table header; and the
// flow left as it was when no pages are placed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "view/editor/testing/view_fixture.hpp"
#include "view/scene/scene.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using namespace morv::testing;

constexpr double A4_W = 793.7008, A4_H = 1122.5198;
constexpr double CONTENT_H = A4_H - 72 - 72;

// One fragment of a page as the page breaker reports it.
struct Piece {
    std::uint64_t unit = 0;
    float from = 0, to = 0, y = 0, scale = 1;
    bool repeated_header = false;
};

struct PageOf {
    std::uint64_t index = 0;
    std::vector<Piece> pieces;
    bool numbered = false;
};

// A pixel band [top, bottom) relative to the viewport top.
struct Band {
    float top = 0, bottom = 0;
    friend bool operator==(const Band&, const Band&) = default;
};

bool inside(const gpu::Instance& i, const Band& b) { return i.pos[1] >= b.top && i.pos[1] + i.size[1] <= b.bottom; }

bool is_kind(const gpu::Instance& i, gpu::InstanceKind kind) { return i.kind == static_cast<std::uint16_t>(kind); }

struct PagedScene {
    Document doc;
    EditorView view;
    Painter painter;
    std::vector<gpu::Instance> out;
    Selection selection;
    float page_scale = 1;

    explicit PagedScene(Document d, Rect viewport = Rect{0, 0, 1000, 800}, float dpr = 2, float page_scale = 1)
        : doc(std::move(d)), view(view_of(doc)), page_scale(page_scale) {
        view.set_geometry(doc, viewport, dpr);
        view.set_layout_mode(doc, LayoutMode::Classic);
        view.set_page_view(page_scale, 0);
        selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    }

    float s() const { return view.dpr(); }
    CachedBlockLayout& layout(std::size_t index) {
        view.shape_block(doc, index);
        return *view.layout_for_scene(view.block_id_at(doc, index));
    }

    // The x of the page's content area: the centred column plus the left margin, on the pixel grid.
    float content_x() const {
        const Rect v = view.viewport();
        const double w = page_scale * A4_W, a = std::max<double>(v.width - std::max(view.side_inset(), 0.f), 0);
        const double x = (w <= a ? std::max((a - w) / 2, 0.0) : 16.0) + v.x;
        return static_cast<float>(std::round((x + 72 * page_scale) * s()) / s());
    }

    // Places the pages and their slices as the page placing does: each piece shows from `from` to
    // what fits below its y, its origin at the page's content top.
    void place(const std::vector<PageOf>& pages) {
        std::vector<classic::PlacedPage> placed;
        std::vector<PageSlice> slices;
        for (const PageOf& page : pages) {
            classic::PlacedPage p;
            p.index = page.index;
            for (const Piece& piece : page.pieces)
                p.page.fragments.push_back(
                    pagination::Fragment{piece.unit, piece.from, piece.to, piece.y, piece.scale, piece.repeated_header});
            if (page.numbered)
                p.label = view.text_layout().shape_label(std::to_string(page.index + 1), TextStyle{11, 16}, false, 0).layout;
            placed.push_back(std::move(p));
            const double content_top = 68 + page.index * (A4_H + 24) + 72;
            for (const Piece& piece : page.pieces) {
                const float end = std::min<float>(piece.to, piece.from + (CONTENT_H - piece.y) / piece.scale);
                if (!(end > piece.from))
                    continue;
                slices.push_back(PageSlice{page.index, piece.unit, piece.from, end,
                                           ((piece.y - piece.scale * piece.from) + content_top) * page_scale - view.scroll(),
                                           content_x(), page_scale * piece.scale, piece.repeated_header});
            }
        }
        view.set_placed_pages(std::move(placed), std::move(slices));
    }

    // The band a slice may draw into: its range, cut to its page's content box.
    Band band(const PageSlice& slice) const {
        const double origin = std::round(slice.y * s());
        const double k = slice.scale * s();
        const double page_top = 68 + slice.page * (A4_H + 24);
        const double box_top = ((page_top + 72) * page_scale - view.scroll()) * s();
        const double box_bottom = ((page_top + A4_H - 72) * page_scale - view.scroll()) * s();
        return Band{static_cast<float>(std::max(std::ceil(origin + slice.start * k), std::ceil(box_top))),
                    static_cast<float>(std::min(std::floor(origin + slice.end * k), std::floor(box_bottom)))};
    }

    SceneFrame frame() const {
        const Rect& v = view.viewport();
        return SceneFrame{static_cast<std::uint32_t>(std::round(v.x * s())), static_cast<std::uint32_t>(std::round(v.y * s())),
                          static_cast<std::uint32_t>(std::round(v.width * s())),
                          static_cast<std::uint32_t>(std::round(v.height * s())), true, {}};
    }

    // One frame as the renderer runs it; the pieces' blocks are shaped as the page placing would.
    void build() {
        view.settle(doc);
        for (const PageSlice& slice : view.page_placements())
            view.shape_block(doc, slice.unit);
        painter.atlas.begin_frame();
        for (int tries = 0; tries < 4; ++tries) {
            const auto full = build_scene(out, painter.atlas, painter.upload, painter.fonts, view, doc, selection, frame());
            if (!full)
                return;
            painter.atlas.apply_full(*full, painter.upload);
        }
        FAIL() << "the atlas never made room";
    }
};

std::string code_block(std::size_t lines) {
    std::string md = "```\n";
    for (std::size_t i = 0; i < lines; ++i)
        md += "let line_" + std::to_string(i) + " = " + std::to_string(i * 7) + ";\n";
    return md + "```\n\n";
}

std::string words(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i)
        s += i % 9 ? " word" : " Word";
    return s;
}

// The baked copies of one block-local instance: same kind, colour and width.
std::vector<gpu::Instance> copies_of(const std::vector<gpu::Instance>& out, const gpu::Instance& baked) {
    std::vector<gpu::Instance> found;
    for (const gpu::Instance& i : out)
        if (i.kind == baked.kind && std::equal(i.color, i.color + 4, baked.color) && i.size[0] == baked.size[0])
            found.push_back(i);
    return found;
}

TEST(ScenePages, ABlockSplitOverTwoPagesIsBakedOnceAndCopiedIntoEachBand) {
    std::string md = code_block(70);
    for (int i = 0; i < 30; ++i)
        md += "More text after the code.\n\n";
    PagedScene s(parse_markdown(md));
    const float h = s.layout(0).height;
    ASSERT_GT(h, 1000) << "the block must not fit on one page";
    s.view.scroll_to(800);
    ASSERT_EQ(s.view.scroll(), 800);
    const float cut = 900;
    s.place({PageOf{0, {Piece{0, 0, cut, 0}}, true}, PageOf{1, {Piece{0, cut, h, 0}}, true}});
    ASSERT_EQ(s.view.page_placements().size(), 2u);
    const Band page0 = s.band(s.view.page_placements()[0]), page1 = s.band(s.view.page_placements()[1]);
    // Page 1's band starts at its content box, a pixel below where the slice alone would start.
    EXPECT_EQ(page0, (Band{-1320, 480}));
    EXPECT_EQ(page1.top, 974);

    const auto before = s.view.scene_generation();
    s.build();
    EXPECT_EQ(s.view.scene_generation(), before + 1) << "one bake for both pages";
    const BakedBlock& bake = *s.layout(0).baked;
    ASSERT_FALSE(bake.layers.base_layer.empty());

    // The matte canvas and four instances per sheet come first.
    const Palette palette = s.view.palette();
    ASSERT_GT(s.out.size(), 9u);
    EXPECT_TRUE(same_color(s.out[0], palette.matte));
    EXPECT_TRUE(same_color(s.out[4], palette.sheet));
    EXPECT_TRUE(same_color(s.out[8], palette.sheet));

    // The rounded background: one copy per page, each filling its band where it was cut, with
    // the radius gone on the cut copy.
    const gpu::Instance& background = bake.layers.base_layer.front();
    ASSERT_GT(background.radius, 0);
    const auto backgrounds = copies_of(s.out, background);
    ASSERT_EQ(backgrounds.size(), 2u);
    EXPECT_EQ(backgrounds[0].pos[1], page0.top);
    EXPECT_EQ(backgrounds[0].pos[1] + backgrounds[0].size[1], page0.bottom);
    EXPECT_EQ(backgrounds[0].radius, 0) << "cut at the page bottom";
    EXPECT_EQ(backgrounds[1].pos[1], page1.top);
    EXPECT_EQ(backgrounds[1].radius, 0) << "cut at the page top";
    EXPECT_FLOAT_EQ(backgrounds[0].pos[0], backgrounds[1].pos[0]);
    EXPECT_FLOAT_EQ(backgrounds[0].pos[0], std::round(s.content_x() * 2) + background.pos[0]);

    // Every copied glyph lies in one of the two bands, and both bands have glyphs.
    std::size_t on0 = 0, on1 = 0, content_glyphs = 0;
    const auto first_content = std::find_if(s.out.begin(), s.out.end(), [&](const gpu::Instance& i) {
        return i.kind == background.kind && std::equal(i.color, i.color + 4, background.color) &&
               i.size[0] == background.size[0];
    });
    for (auto it = first_content; it != s.out.end(); ++it) {
        if (!is_kind(*it, gpu::InstanceKind::MaskGlyph))
            continue;
        ++content_glyphs;
        if (inside(*it, page0))
            ++on0;
        else if (inside(*it, page1))
            ++on1;
    }
    EXPECT_GT(on0, 20u);
    EXPECT_GT(on1, 20u);
    EXPECT_EQ(on0 + on1, content_glyphs) << "nothing drawn outside the bands";

    // Scrolling moves the copies without baking again.
    s.view.scroll_to(820);
    s.place({PageOf{0, {Piece{0, 0, cut, 0}}, true}, PageOf{1, {Piece{0, cut, h, 0}}, true}});
    s.build();
    EXPECT_EQ(s.view.scene_generation(), before + 1);
    EXPECT_EQ(copies_of(s.out, background).size(), 2u);
}

TEST(ScenePages, ARingCrossingTheCutIsDroppedAndTheOthersKept) {
    std::string md;
    for (int i = 0; i < 6; ++i)
        md += "- item " + std::to_string(i) + "\n  - nested " + std::to_string(i) + "\n";
    // At page scale 0.5 both pages fit in the viewport.
    PagedScene s(parse_markdown(md), Rect{0, 0, 1000, 800}, 1, 0.5f);
    // This style draws the second level's bullet as a ring.
    s.view.set_list_markers(ListMarkers{BulletStyle::preset(BulletStyle::Kind::Triangle)});
    CachedBlockLayout& layout = s.layout(0);
    std::vector<Decoration> rings;
    for (const Decoration& d : layout.decorations)
        if (d.shape == DecorationShape::Ring)
            rings.push_back(d);
    ASSERT_GE(rings.size(), 4u);
    const Decoration& crossing = rings[2];
    const float cut = crossing.y + crossing.h / 2;
    s.place({PageOf{0, {Piece{0, 0, cut, 0}}}, PageOf{1, {Piece{0, cut, layout.height, 0}}}});
    s.build();
    EXPECT_EQ(s.view.scene_generation(), 1u);
    ASSERT_EQ(s.view.page_placements().size(), 2u);
    const Band page0 = s.band(s.view.page_placements()[0]), page1 = s.band(s.view.page_placements()[1]);

    std::vector<gpu::Instance> drawn;
    for (const gpu::Instance& i : s.out)
        if (is_kind(i, gpu::InstanceKind::CircleOutline))
            drawn.push_back(i);
    ASSERT_EQ(drawn.size(), rings.size() - 1) << "only the ring across the cut is dropped";
    for (std::size_t r = 0, d = 0; r < rings.size(); ++r) {
        if (r == 2)
            continue;
        const gpu::Instance& ring = drawn[d++];
        EXPECT_TRUE(inside(ring, r < 2 ? page0 : page1)) << r;
        // Drawn at the combined scale: 5.5 points at 0.5, grown by a pixel on each side.
        EXPECT_NEAR(ring.size[1], 5.5 * 0.5 + 2, 0.01) << r;
    }
}

TEST(ScenePages, PagesPartlyAboveTheViewport) {
    std::string md = words(1400) + "\n\n";
    for (int i = 0; i < 60; ++i)
        md += "Filler paragraph.\n\n";
    PagedScene s(parse_markdown(md), Rect{0, 0, 1000, 1200}, 1);
    const float h = s.layout(0).height;
    ASSERT_GT(h, 2 * CONTENT_H);
    ASSERT_LT(h, 3 * CONTENT_H);
    const float a = static_cast<float>(CONTENT_H), b = static_cast<float>(2 * CONTENT_H);
    s.view.scroll_to(1400);
    ASSERT_EQ(s.view.scroll(), 1400);
    // Page 1 starts above the viewport, page 2 below its top.
    s.place({PageOf{1, {Piece{0, a, b, 0}}, true}, PageOf{2, {Piece{0, b, h, 0}}, true}});
    s.build();
    EXPECT_EQ(s.view.scene_generation(), 1u);
    const BakedBlock& bake = *s.layout(0).baked;
    // Only what is seen, with the margin: from 160 above the viewport top on page 1.
    const double seen_top = a + (1400 - (68 + A4_H + 24 + 72));
    EXPECT_NEAR(bake.baked_top, seen_top - 160, 0.01);
    EXPECT_LT(bake.baked_bottom, h);

    ASSERT_GT(s.out.size(), 9u);
    EXPECT_LT(s.out[1].pos[1], 0) << "the first sheet's shadow starts above the viewport";
    EXPECT_LT(s.out[3].pos[1], 0) << "and so does its edge";
    ASSERT_EQ(s.view.page_placements().size(), 2u);
    const Band page1 = s.band(s.view.page_placements()[0]), page2 = s.band(s.view.page_placements()[1]);
    ASSERT_LT(page1.top, 0);
    std::size_t on1 = 0, on2 = 0, glyphs = 0, above = 0;
    for (const gpu::Instance& g : s.out) {
        if (!is_kind(g, gpu::InstanceKind::MaskGlyph))
            continue;
        ++glyphs;
        on1 += inside(g, page1);
        on2 += inside(g, page2);
        above += g.pos[1] < 0;
    }
    EXPECT_GT(on1, 50u);
    EXPECT_GT(on2, 50u);
    EXPECT_GT(above, 0u) << "the lines cut off by the viewport top are still copied";
    // Besides the two page numbers in the bottom margins, nothing is drawn outside the bands.
    EXPECT_EQ(glyphs, on1 + on2 + 2);
}

TEST(ScenePages, ARepeatedTableHeaderIsACopyOfTheSameBake) {
    std::string md = "| Name | Value |\n|---|---|\n";
    for (int i = 0; i < 50; ++i)
        md += "| row " + std::to_string(i) + " | " + std::to_string(i * 13) + " |\n";
    PagedScene s(parse_markdown(md), Rect{0, 0, 1000, 800}, 1, 0.5f);
    CachedBlockLayout& layout = s.layout(0);
    ASSERT_TRUE(layout.table);
    float header = layout.height;
    for (const Field& f : layout.fields)
        if (const auto* cell = std::get_if<SubTarget::TableCell>(&f.sub.value); cell && cell->row == 1)
            header = std::min(header, f.box.y);
    ASSERT_LT(header, layout.height / 4);
    // The table is cut after about half its rows; page 1 repeats the header above the rest.
    float cut = layout.height / 2;
    for (const Field& f : layout.fields)
        if (f.box.y <= layout.height / 2)
            cut = f.box.y;
    s.place({PageOf{0, {Piece{0, 0, cut, 0}}},
             PageOf{1, {Piece{0, 0, header, 0, 1, true}, Piece{0, cut, layout.height, header}}}});
    ASSERT_EQ(s.view.page_placements().size(), 3u);
    s.build();
    EXPECT_EQ(s.view.scene_generation(), 1u) << "one bake for three copies";

    const auto& slices = s.view.page_placements();
    const Band top0 = s.band(slices[0]), repeated = s.band(slices[1]);
    const float shift = static_cast<float>(std::round(slices[1].y) - std::round(slices[0].y));
    std::vector<gpu::Instance> header0, header1;
    const float header0_bottom = static_cast<float>(std::round(slices[0].y) + std::floor(header * 0.5));
    for (const gpu::Instance& g : s.out) {
        if (!is_kind(g, gpu::InstanceKind::MaskGlyph))
            continue;
        if (inside(g, Band{top0.top, header0_bottom}))
            header0.push_back(g);
        else if (inside(g, repeated))
            header1.push_back(g);
    }
    ASSERT_FALSE(header0.empty());
    ASSERT_EQ(header1.size(), header0.size()) << "the header's glyphs again on page 1";
    for (std::size_t i = 0; i < header0.size(); ++i) {
        EXPECT_FLOAT_EQ(header1[i].pos[0], header0[i].pos[0]);
        EXPECT_FLOAT_EQ(header1[i].pos[1], header0[i].pos[1] + shift);
        EXPECT_EQ(header1[i].uv[0], header0[i].uv[0]);
    }
}

TEST(ScenePages, ABlockShownAtASecondScaleHasABakeOfItsOwnForTheFrame) {
    PagedScene s(parse_markdown(words(80) + "\n"), Rect{0, 0, 1000, 800}, 1, 0.5f);
    const float h = s.layout(0).height;
    // Whole on page 0, and squeezed to half its size on page 1.
    s.place({PageOf{0, {Piece{0, 0, h, 0}}}, PageOf{1, {Piece{0, 0, h, 0, 0.5f}}}});
    s.build();
    EXPECT_EQ(s.view.scene_generation(), 2u);
    EXPECT_EQ(s.layout(0).baked->scale, 0.5f) << "the layout keeps the bake at the page scale";
    const auto& slices = s.view.page_placements();
    ASSERT_EQ(slices.size(), 2u);
    const Band page0 = s.band(slices[0]), page1 = s.band(slices[1]);
    double height0 = 0, height1 = 0;
    std::size_t n0 = 0, n1 = 0;
    for (const gpu::Instance& g : s.out) {
        if (!is_kind(g, gpu::InstanceKind::MaskGlyph))
            continue;
        if (inside(g, page0))
            height0 += g.size[1], ++n0;
        else if (inside(g, page1))
            height1 += g.size[1], ++n1;
    }
    ASSERT_GT(n0, 50u);
    EXPECT_EQ(n1, n0) << "the same text on both pages";
    EXPECT_LT(height1, 0.7 * height0);
    // The next frame reuses the layout's bake and bakes only the other scale again.
    s.build();
    EXPECT_EQ(s.view.scene_generation(), 3u);
}

TEST(ScenePages, ClassicModePlacesItsOwnPagesAndResponsiveDrawsTheFlow) {
    const std::string md = words(40) + "\n\n" + words(60) + "\n\n" + words(30) + "\n";
    PagedScene paged(parse_markdown(md));
    PagedScene flow(parse_markdown(md));
    flow.view.set_layout_mode(flow.doc, LayoutMode::Responsive);
    flow.build();
    paged.build();
    EXPECT_GT(flow.view.scene_generation(), 0u);
    EXPECT_TRUE(same_color(flow.out[0], flow.view.palette().paper));
    // Settling in Classic mode placed the first page: the matte canvas and a sheet come first.
    ASSERT_EQ(paged.view.classic().placed.size(), 1u);
    EXPECT_FALSE(same_color(paged.out[0], paged.view.palette().paper));
    for (const Placement& p : paged.view.visible_blocks())
        EXPECT_EQ(p.kind, 1u);
    // Pages handed to a Responsive view are not drawn, and its bakes are reused.
    const auto generation = flow.view.scene_generation();
    const std::vector<gpu::Instance> before = flow.out;
    flow.place({PageOf{0, {Piece{0, 0, 100, 0}}}});
    flow.build();
    EXPECT_EQ(flow.view.scene_generation(), generation);
    ASSERT_EQ(flow.out.size(), before.size());
    for (std::size_t i = 0; i < before.size(); ++i)
        EXPECT_EQ(std::memcmp(&flow.out[i], &before[i], sizeof(gpu::Instance)), 0) << i;
}

TEST(ScenePages, UnusableSlicesAreSkipped) {
    PagedScene s(parse_markdown(words(50) + "\n"));
    s.place({PageOf{0, {Piece{0, 0, 100, 0}}}});
    std::vector<PageSlice> slices = s.view.page_placements();
    PageSlice bad = slices[0];
    bad.y = std::nan("");
    slices.push_back(bad);
    bad = slices[0];
    bad.scale = 0;
    slices.push_back(bad);
    std::vector<classic::PlacedPage> pages = s.view.classic().placed;
    s.view.set_placed_pages(pages, slices);
    s.build();
    const std::vector<gpu::Instance> with_bad = s.out;
    s.view.set_placed_pages(pages, {slices[0]});
    s.build();
    EXPECT_EQ(with_bad.size(), s.out.size());
    // A page scale or pan that is not a number is not kept.
    s.view.set_page_view(std::nanf(""), std::numeric_limits<float>::infinity());
    EXPECT_EQ(s.view.classic().page_scale, 1);
    EXPECT_EQ(s.view.classic().pan, 0);
    s.view.set_page_view(-2, 5);
    EXPECT_EQ(s.view.classic().page_scale, 1);
    EXPECT_EQ(s.view.classic().pan, 5);
}

}  // namespace
}  // namespace morv
