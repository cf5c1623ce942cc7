// Image residency without a GPU: the frame's figures found in a view, the 64 MiB working set,
// admission with least-recently-used eviction, the sweep of dropped pictures, textures that
// cannot be made, and the figure rows.
#include <gtest/gtest.h>

#include <map>

#include "view/editor/testing/view_fixture.hpp"
#include "view/renderer/image_residency.hpp"

namespace morv {
namespace {

using namespace morv::testing;

constexpr std::uint64_t MiB = 1 << 20;

// A picture of `bytes` bytes without pixels: the cache only counts them.
std::shared_ptr<const DecodedImage> sized(std::uint64_t bytes) {
    // A row of 1024 pixels takes 4096 bytes, so the height carries the size: 30 MiB becomes 7680
    // rows. `bytes` should be a multiple of 4096, as the division drops the rest. The pixel vector
    // stays empty, so a texture maker must not read it.
    return std::make_shared<const DecodedImage>(DecodedImage{1024, static_cast<std::uint32_t>(bytes / 4096), {}, {}});
}

// A candidate as the view would give it, with the picture's id as the key and a strong reference
// to the picture. The position and size play no part in the cache tests.
FigureCandidate shown(const std::shared_ptr<const DecodedImage>& picture, std::uint64_t index) {
    FigureCandidate f;
    f.draw.index = index;
    f.draw.image = picture->id.value();
    f.draw.width = f.draw.height = 10;
    f.picture = picture;
    return f;
}

// Fake textures: counts what it is asked to make, and fails for the pictures listed.
struct Maker {
    // Textures made for each picture id. A refused request is not counted, since the refusal
    // returns first.
    std::map<std::uint64_t, int> made;
    std::vector<std::uint64_t> refuse;
    // The returned function holds a pointer to this Maker, so the Maker must outlive it and stay
    // where it is.
    ImageTextureMaker fn() {
        return [this](const DecodedImage& p) -> Result<ImageTexture> {
            if (std::find(refuse.begin(), refuse.end(), p.id.value()) != refuse.end())
                return fail("could not create texture \"morv image\": out of device memory");
            ++made[p.id.value()];
            return ImageTexture{};
        };
    }
};

// One frame of the cache: the figures drawn.
std::vector<std::uint64_t> frame(ImageResidency& cache, Maker& maker, std::vector<FigureCandidate> candidates,
                                 std::uint64_t revision = 1) {
    // The three steps run in this order: dropped pictures leave first, then the working set is
    // chosen, then room and textures are made for it. With the default revision, repeated calls
    // give the sweep no change to act on.
    cache.sweep(revision);
    auto figures = cache.select(std::move(candidates));
    // This may remove figures whose texture could not be made, so the list of drawn ids is read
    // only afterwards.
    cache.admit(figures, maker.fn());
    std::vector<std::uint64_t> drawn;
    for (const auto& f : figures)
        drawn.push_back(f.draw.image);
    return drawn;
}

TEST(ImageResidency, OnePictureShownTwiceCountsOnceAndDrawsTwice) {
    ImageResidency cache;
    Maker maker;
    auto a = sized(30 * MiB);
    auto drawn = frame(cache, maker, {shown(a, 0), shown(a, 2)});
    EXPECT_EQ(drawn, (std::vector<std::uint64_t>{a->id.value(), a->id.value()}));
    // The admitted bytes belong to this frame's working set and the total to everything resident.
    // They agree here because nothing is left from an earlier frame.
    EXPECT_EQ(cache.admitted_bytes(), 30 * MiB);
    EXPECT_EQ(cache.total(), 30 * MiB);
    EXPECT_EQ(maker.made[a->id.value()], 1) << "one texture";
}

TEST(ImageResidency, TheWorkingSetLeavesOutWhatDoesNotFit) {
    ImageResidency cache;
    Maker maker;
    auto a = sized(30 * MiB), b = sized(30 * MiB), c = sized(30 * MiB), d = sized(4 * MiB);
    // The sizes are added in order: 30, then 60; the third would make 90 and is passed over; the
    // fourth brings the sum to exactly 64. Selection goes on after a picture that does not fit.
    auto drawn = frame(cache, maker, {shown(a, 0), shown(b, 1), shown(c, 2), shown(d, 3)});
    EXPECT_EQ(drawn, (std::vector<std::uint64_t>{a->id.value(), b->id.value(), d->id.value()}))
        << "90 MiB > 64 MiB: the third is skipped, a small one after it still fits";
    EXPECT_EQ(cache.admitted_bytes(), 64 * MiB);
    EXPECT_FALSE(cache.find(c->id.value()));

    // The limit itself fits.
    ImageResidency exact;
    Maker m2;
    auto whole = sized(64 * MiB);
    EXPECT_EQ(frame(exact, m2, {shown(whole, 0)}).size(), 1u);
}

TEST(ImageResidency, TheLeastRecentlyUsedPictureOffScreenIsEvicted) {
    ImageResidency cache;
    Maker maker;
    // The names give the role in frame 3: `small` was used before `old_one`, so plain age would
    // evict the wrong picture.
    auto old_one = sized(40 * MiB), newcomer = sized(30 * MiB), small = sized(10 * MiB);
    frame(cache, maker, {shown(small, 0)});     // frame 1
    frame(cache, maker, {shown(old_one, 1)});   // frame 2: 50 MiB resident
    EXPECT_EQ(cache.total(), 50 * MiB);
    // Frame 3 shows the small one (used before the large one) and a newcomer: 80 MiB > 64 MiB.
    auto drawn = frame(cache, maker, {shown(small, 0), shown(newcomer, 2)});
    EXPECT_EQ(drawn.size(), 2u);
    EXPECT_FALSE(cache.find(old_one->id.value())) << "off screen: evicted";
    EXPECT_TRUE(cache.find(small->id.value())) << "on screen: never evicted, though older";
    EXPECT_TRUE(cache.find(newcomer->id.value()));
    EXPECT_EQ(cache.total(), 40 * MiB);
    EXPECT_EQ(cache.evictions(), 1u);
    // Being shown again stamps the small picture with the current frame, which is what keeps it
    // from being chosen.
    EXPECT_EQ(cache.find(small->id.value())->last_use, cache.frame());
    EXPECT_EQ(cache.eviction_victim(), std::nullopt) << "everything resident is on screen";

    // A 60 MiB picture alone needs both of frame 3's gone, whichever goes first.
    auto large = sized(60 * MiB);
    // Together with the 40 MiB resident this makes 100 MiB. Evicting only the 10 MiB picture
    // leaves 90, and only the 30 MiB one leaves 70, both still above 64, so the result does not
    // depend on how a tie in last use is broken.
    frame(cache, maker, {shown(large, 1)});
    EXPECT_TRUE(cache.find(large->id.value()));
    EXPECT_EQ(cache.size(), 1u);
    EXPECT_EQ(cache.total(), 60 * MiB);
}

TEST(ImageResidency, ADroppedPictureLeavesAtTheNextFrameAfterTheRevisionChanges) {
    ImageResidency cache;
    Maker maker;
    auto a = sized(8 * MiB);
    auto b = sized(8 * MiB);
    frame(cache, maker, {shown(a, 0), shown(b, 1)}, 5);
    ASSERT_EQ(cache.size(), 2u);
    // The id is kept because the picture itself is gone after the reset, and the cache can be
    // asked only by id.
    const std::uint64_t id = a->id.value();
    // This was the last strong reference: the candidates of the frame above are already destroyed
    // and the cache does not keep the picture alive.
    a.reset();
    frame(cache, maker, {shown(b, 1)}, 5);
    EXPECT_TRUE(cache.find(id)) << "the revision did not change: not swept yet";
    // The changed revision is what makes the sweep look for pictures that no longer exist. Until
    // then a dropped one still counts towards the total.
    frame(cache, maker, {shown(b, 1)}, 6);
    EXPECT_FALSE(cache.find(id));
    EXPECT_EQ(cache.total(), 8 * MiB);
    EXPECT_TRUE(cache.find(b->id.value())) << "a held picture stays";
}

TEST(ImageResidency, ANewPictureNeverFindsTheTextureOfAFreedOne) {
    ImageResidency cache;
    Maker maker;
    auto a = sized(MiB);
    const auto* address = a.get();
    const std::uint64_t first = a->id.value();
    frame(cache, maker, {shown(a, 0)});
    a.reset();
    // Not swept (the revision is the same), and the allocator may hand out the same address.
    auto b = sized(MiB);
    // Entries are found by id, not by address. If the address were the key, the entry left from
    // the first picture could answer for this one and show the wrong pixels.
    EXPECT_NE(b->id.value(), first) << (b.get() == address ? "address reused" : "new address");
    frame(cache, maker, {shown(b, 0)});
    EXPECT_EQ(maker.made[b->id.value()], 1) << "its own texture";
    // Copies are pictures of their own.
    DecodedImage original{2, 2, std::vector<std::uint8_t>(16), {}};
    DecodedImage copy = original;
    // Reading `copy` after the move is intended. Whichever of the two objects keeps the earlier
    // id, they must not share one, since they no longer hold the same pixels.
    DecodedImage moved = std::move(copy);
    EXPECT_NE(copy.id.value(), original.id.value());
    EXPECT_NE(moved.id.value(), copy.id.value());
}

TEST(ImageResidency, APictureWithoutATextureHasNoFigureThisFrame) {
    ImageResidency cache;
    Maker maker;
    auto a = sized(MiB), b = sized(MiB);
    // The refused picture is shown before and after a good one, so the test sees that both its
    // figures go and that the one between them survives.
    maker.refuse = {a->id.value()};
    // The steps of frame() are written out here because that helper discards the failure that
    // admit returns.
    cache.sweep(1);
    auto figures = cache.select({shown(a, 0), shown(b, 1), shown(a, 2)});
    // A failure does not stop the admission: the figures are edited in place, the next picture
    // still gets its texture, and the error is handed back for reporting.
    const auto failure = cache.admit(figures, maker.fn());
    ASSERT_TRUE(failure);
    EXPECT_NE(failure->text.find("out of device memory"), std::string::npos);
    ASSERT_EQ(figures.size(), 1u) << "both figures of the refused picture are gone";
    EXPECT_EQ(figures[0].draw.image, b->id.value());
    EXPECT_FALSE(cache.find(a->id.value()));
    EXPECT_EQ(cache.total(), MiB);
    // A refusal is not remembered, so a picture can appear as soon as its texture can be made.
    maker.refuse.clear();
    EXPECT_EQ(frame(cache, maker, {shown(a, 0), shown(b, 1)}).size(), 2u) << "the next frame tries again";
}

TEST(FigureRows, SpansPerRow) {
    auto figure = [](float left, float top, float width, float height) {
        DrawImage d;
        d.left = left;
        d.top = top;
        d.width = width;
        d.height = height;
        return d;
    };
    std::vector<FigureRow> rows;
    // The first figure covers rows 2 to 5 and the second rows 4 to 6, so they overlap in rows 4
    // and 5. The second also starts left of the viewport, the third above it, and the fourth runs
    // past the bottom.
    const DrawImage figures[] = {figure(10, 2, 20, 4), figure(-5, 4, 8, 3), figure(50, -3, 5.5f, 4.9f),
                                 figure(0, 9, 4, 100)};
    // Each row has room for one span, and where figures overlap the later one replaces the
    // earlier: rows 4 and 5 become (0, 3). Columns are clipped at 0, so -5 to 3 starts at 0, and
    // the fractional end 55.5 becomes 55.
    fill_figure_rows(rows, figures, 12);
    ASSERT_EQ(rows.size(), 12u);
    // The third figure ends at row 1.9: row 1 is not its.
    const FigureRow expected[] = {{50, 55}, {0, 0},   {10, 30}, {10, 30}, {0, 3}, {0, 3},
                                  {0, 3},   {0, 0},   {0, 0},   {0, 4},   {0, 4}, {0, 4}};
    for (std::size_t r = 0; r < 12; ++r) {
        EXPECT_EQ(rows[r].start, expected[r].start) << "row " << r;
        EXPECT_EQ(rows[r].end, expected[r].end) << "row " << r;
    }
    // The same vector is used again, so spans from the earlier call must not survive in it.
    fill_figure_rows(rows, {}, 3);
    EXPECT_EQ(rows.size(), 3u);
    EXPECT_EQ(rows[0].end, 0u) << "no figures: every row (0, 0)";
}

TEST(FigureRows, TextureHeights) {
    struct Case {
        // The present height, the rows wanted, the device's limit and the height that should
        // result. If the result equals the present height, no new texture is needed.
        std::uint32_t current, rows, max_side, expected;
    };
    // The wanted rows are rounded up to a power of two, never below the present height, and then
    // capped. The cap need not be a power of two: 3000 rows would need 4096, but a limit of 2000
    // gives 2000. Zero rows keep the height of 1.
    const Case cases[] = {
        {1, 700, 16384, 1024},     {1024, 1000, 16384, 1024},  {1024, 1500, 16384, 2048},
        {1, 1, 16384, 1},          {1, 0, 16384, 1},           {1, 2, 16384, 2},
        {2048, 700, 16384, 2048},  // only grows
        {1, 20000, 16384, 16384},  {16384, 20000, 16384, 16384},  // capped, not made again
        {1, 3000, 2000, 2000},
    };
    for (const Case& c : cases)
        EXPECT_EQ(figure_rows_height(c.current, c.rows, c.max_side), c.expected) << c.current << " " << c.rows;
}

// ---- Figures found in a view ----

DecodedImage picture(std::uint32_t w, std::uint32_t h) {
    // Unlike the pictures of the cache tests, these have real pixels. Their value does not matter,
    // since the tests look only at sizes and identities.
    return DecodedImage{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4, 0x80), {}};
}

// A document, its view and a selection, without a renderer. The view is built from the document,
// so `doc` has to be declared before it: members are initialised in the order of declaration.
struct ViewFixture {
    Document doc;
    EditorView view;
    Selection selection;
    explicit ViewFixture(const std::string& markdown, float dpr = 2)
        : doc(parse_markdown(markdown)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 600}, dpr);
        caret_in(0);
    }
    void caret_in(std::size_t block) {
        selection = Selection::caret(TextPoint{doc.blocks()[block].id, SubTarget::body(), 0, Affinity::Downstream});
    }
    // Settling comes first so that the search sees finished layout. The viewport is in device
    // pixels and matches the 800 × 600 points only at scale 2; a fixture with another scale has to
    // call find_figures itself.
    std::vector<FigureCandidate> figures(bool focused = true) {
        view.settle(doc);
        const auto viewport = gpu::GpuRect{0, 0, 1600, 1200};
        return find_figures(view, doc, selection, focused, viewport);
    }
};

TEST(ViewFigures, PlacedAtDevicePixelsOfTheImageBox) {
    ViewFixture f("Some text above.\n\n![a](a.png)\n\nBetween.\n\n![b](a.png)\n\n![c](c.png)\n");
    EXPECT_TRUE(f.figures().empty()) << "nothing ready";
    // The test keeps its own reference so that it can check below that the candidate carries this
    // very picture and not a copy.
    auto shared = std::make_shared<const DecodedImage>(picture(100, 50));
    f.view.set_image_ready_shared(f.doc, "a.png", shared);
    f.view.set_image_dimensions(f.doc, "c.png", 10, 10);  // known size, not decoded: no figure
    auto figures = f.figures();
    ASSERT_EQ(figures.size(), 2u);
    // The index counts all blocks, text included, so the two images of a.png are 1 and 3. It leads
    // back to the block's layout in the loop below.
    EXPECT_EQ(figures[0].draw.index, 1u);
    EXPECT_EQ(figures[1].draw.index, 3u);
    EXPECT_EQ(figures[0].draw.image, shared->id.value());
    EXPECT_EQ(figures[1].picture, shared);
    for (const auto& figure : figures) {
        const CachedBlockLayout* layout = f.view.layout_of(f.doc.blocks()[figure.draw.index].id);
        ASSERT_TRUE(layout && layout->image_rect);
        const auto p = f.view.placement_at(figure.draw.index, 0);
        ASSERT_TRUE(p);
        const Rect r = *layout->image_rect;
        EXPECT_EQ(figure.draw.width, 200) << "100 × 50 pixels shown at 100 × 50 points, display scale 2";
        EXPECT_EQ(figure.draw.height, 100);
        // Block and image offset are rounded one by one and then added, so the sum is a whole
        // pixel but can differ by one from the rounded sum.
        EXPECT_EQ(figure.draw.left, std::round(2 * p->x) + std::round(2 * r.x));
        EXPECT_EQ(figure.draw.top, std::round(2 * p->top));
        const gpu::Instance& i = figure.draw.instance;
        EXPECT_EQ(i.kind, std::uint16_t(gpu::InstanceKind::Figure));
        EXPECT_EQ(i.pos[0], figure.draw.left);
        EXPECT_EQ(i.size[1], figure.draw.height);
        EXPECT_EQ(i.uv[0], 2) << "a border of one point";
        EXPECT_EQ(i.uv[1], 0) << "the caret is elsewhere";
        EXPECT_EQ(i.radius, 12);
        EXPECT_EQ(i.color[3], 0xFF);
    }
}

TEST(ViewFigures, RingUnderACollapsedCaretAndDimmingInFocusMode) {
    ViewFixture f("Text.\n\n![a](a.png)\n\n![b](b.png)\n");
    f.view.set_image_ready(f.doc, "a.png", picture(40, 40));
    f.view.set_image_ready(f.doc, "b.png", picture(40, 40));
    f.caret_in(1);
    // The first three fields are the state of the view and the selection; the others are the
    // expected ring and opacity of the images in blocks 1 and 2.
    struct Case {
        bool focused, focus_mode, collapsed;
        std::uint16_t ring_a, ring_b;
        std::uint8_t alpha_a, alpha_b;
    };
    const Case cases[] = {
        {true, false, true, 1, 0, 0xFF, 0xFF},
        {false, false, true, 0, 0, 0xFF, 0xFF},   // the document has no focus: no ring
        {true, false, false, 0, 0, 0xFF, 0xFF},   // a range: no ring
        {true, true, true, 1, 0, 0xFF, 0x5C},     // Focus Mode dims the image outside the caret's block
    };
    for (const Case& c : cases) {
        f.view.set_focus_mode(c.focus_mode);
        // The fixture is shared by the cases and one of them moves the anchor, so the caret is set
        // anew each time.
        f.caret_in(1);
        // Only the anchor moves to block 0; the other end stays in the image, so the selection
        // becomes a range that still touches it.
        if (!c.collapsed)
            f.selection.anchor = TextPoint{f.doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream};
        auto figures = f.figures(c.focused);
        ASSERT_EQ(figures.size(), 2u);
        EXPECT_EQ(figures[0].draw.instance.uv[1], c.ring_a);
        EXPECT_EQ(figures[1].draw.instance.uv[1], c.ring_b);
        EXPECT_EQ(figures[0].draw.instance.color[3], c.alpha_a);
        EXPECT_EQ(figures[1].draw.instance.color[3], c.alpha_b);
        // Dimming lowers only the alpha and leaves the colour channels full: 0x5C is 92 of 255, an
        // opacity of about 36 percent.
        EXPECT_EQ(figures[1].draw.instance.color[0], 0xFF);
    }
}

TEST(ViewFigures, OnlyFiguresThatMeetTheViewport) {
    // At scale 1 the viewports below can be written in the same units as the layout.
    ViewFixture f("![a](a.png)\n\n![b](b.png)\n", 1);
    f.view.set_image_ready(f.doc, "a.png", picture(200, 200));
    f.view.set_image_ready(f.doc, "b.png", picture(200, 200));
    f.view.settle(f.doc);
    // The position of the second image is measured, not assumed, so the cases stay right at the
    // very pixel if spacing or margins change.
    const auto p = f.view.placement_at(1, 0);
    ASSERT_TRUE(p);
    const Rect box = *f.view.layout_of(f.doc.blocks()[1].id)->image_rect;
    const float left = std::round(p->x) + std::round(box.x);
    const float top = std::round(static_cast<float>(p->top));
    struct Case {
        gpu::GpuRect viewport;
        std::size_t figures;
    };
    // The far edges of the viewport are exclusive. A height equal to `top` ends with row top - 1,
    // so the second image just misses it, and one row more brings it in. The same holds for the
    // columns, where both images start at the same left edge.
    const Case cases[] = {
        {{0, 0, 800, 600}, 2},
        {{0, 0, 800, static_cast<std::uint32_t>(top)}, 1},                        // b starts at the bottom edge
        {{0, 0, 800, static_cast<std::uint32_t>(top) + 1}, 2},                    // one row of it shows
        {{0, 0, static_cast<std::uint32_t>(left), 600}, 0},                       // both start at the right edge
        {{0, 0, static_cast<std::uint32_t>(left) + 1, 600}, 2},                   // a sliver of one column
    };
    for (const Case& c : cases)
        EXPECT_EQ(find_figures(f.view, f.doc, f.selection, true, c.viewport).size(), c.figures)
            << c.viewport.width << " × " << c.viewport.height;
}

}  // namespace
}  // namespace morv
