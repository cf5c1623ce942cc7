// The editing overlays as pixels: frames rendered off screen on the GPU (validation layer on),
// read back and compared with a model of what each overlay should add to a frame without it,
// every rectangle composited over the paper by its alpha in the test itself. In every theme, at
// display scales 1 and 2.
#include <gtest/gtest.h>

#include <algorithm>
#include <tuple>

#include "core/markdown/read.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/pixel_model.hpp"
#include "view/renderer/testing/rig.hpp"
#include "view/scene/overlays.hpp"

namespace morv {
namespace {

using testing::local_box;
using testing::PixelBox;
using testing::PixelModel;
using testing::RendererRig;
using testing::to_local;
using testing::window_box;
using testing::with_alpha_of;

// GoogleTest takes ownership of the environment, so nothing here deletes it. Initialising a
// namespace-scope variable registers it before the tests run.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

TextPoint at(BlockId block, std::size_t offset, SubTarget sub = SubTarget::body()) {
    return TextPoint{block, std::move(sub), offset, Affinity::Downstream};
}

Selection range(TextPoint anchor, TextPoint focus) { return Selection{anchor, focus, std::nullopt, std::nullopt}; }

// A theme and a display scale.
using Look = std::tuple<Theme, float>;

// The tests share one path: rig() opens a document in the look under test, shot() draws a base
// frame without the overlay, model() wraps those pixels, and the expected rectangles are added in
// drawing order. The result is then compared with a shot that has the overlay. Rectangles start in
// points and become device pixels through S.
class OverlayPixels : public ::testing::TestWithParam<Look> {
protected:
    const float S = std::get<1>(GetParam());

    RendererRig rig(Document doc, Rect viewport = Rect{0, 0, 420, 240}) {
        RendererRig r(gpu::ValidatedGpu::device(), std::move(doc), viewport, S);
        r.view.set_theme(std::get<0>(GetParam()));
        return r;
    }

    // Uses EXPECT and an empty result rather than ASSERT, which can only be used in functions
    // returning void. Each drawn frame is also checked for validation messages, so a test fails on
    // those even when its pixels agree.
    static std::vector<std::uint8_t> shot(RendererRig& r, bool focused) {
        auto f = r.frame(nullptr, true, focused);
        EXPECT_TRUE(f) << f.error().text;
        if (!f)
            return {};
        EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
        gpu::expect_no_validation_messages();
        return std::move(f->pixels);
    }

    static PixelModel model(const RendererRig& r, std::vector<std::uint8_t> base) {
        return PixelModel(std::move(base), r.target.width, r.target.height, r.view.palette().paper);
    }

    // The placement of the block of `point`.
    static Placement placement_of(const RendererRig& r, const TextPoint& point) {
        // On failure this records the error and returns a default placement, so the calling test
        // goes on with it.
        const auto index = r.view.display_index_of(point);
        EXPECT_TRUE(index);
        for (const Placement& p : r.view.visible_blocks())
            if (index && p.index == *index)
                return p;
        ADD_FAILURE() << "the block is not placed";
        return {};
    }

    // The placement whose block holds window y.
    static Placement placement_at_y(const RendererRig& r, float y) {
        // The block's top is its placement plus the viewport's own offset in the window. The range
        // is half-open, so a y on the edge shared by two blocks belongs to the lower one.
        for (const Placement& p : r.view.visible_blocks()) {
            const CachedBlockLayout* layout = r.view.layout_of(r.view.display_id_at(p.index));
            const double top = r.view.viewport().y + p.top;
            if (layout && y >= top && y < top + layout->height)
                return p;
        }
        ADD_FAILURE() << "no block at y " << y;
        return {};
    }

    PixelBox local(const RendererRig& r, const Placement& p, const Rect& local_rect) const {
        return local_box(p, r.view.viewport(), S, local_rect);
    }
};

// Test names may hold only letters, digits and underscores, so the scale is cut to an integer:
// sepia at 2.f becomes WarmSepia_x2. The names must also be unique, so two scales with the same
// integer part would clash.
std::string look_name(const ::testing::TestParamInfo<Look>& info) {
    const auto [theme, scale] = info.param;
    const char* name = theme == Theme::PaperLight ? "PaperLight" : theme == Theme::WarmSepia ? "WarmSepia" : "QuietDark";
    return std::string(name) + "_x" + std::to_string(int(scale));
}

TEST_P(OverlayPixels, ACollapsedCaretIsInkOverTheFrameAndOnlyWithFocus) {
    auto r = rig(testing::paragraphs(3, "alpha beta gamma"));
    const BlockId first = r.doc.blocks()[0].id;
    // Offset 16 is the end of the 16-byte text. The caret first goes to the third paragraph, so
    // that the first one is drawn without it.
    r.selection = Selection::caret(at(r.doc.blocks()[2].id, 16));
    const auto elsewhere = shot(r, false);
    r.selection = Selection::caret(at(first, 16));
    const auto unfocused = shot(r, false);
    const auto focused = shot(r, true);
    // Without focus the caret is not drawn: the frame is the one with the caret elsewhere.
    EXPECT_TRUE(model(r, elsewhere).matches(unfocused, 0));

    const auto caret = r.view.position_viewport_rect(r.doc, r.selection);
    ASSERT_TRUE(caret);
    PixelModel m = model(r, unfocused);
    m.over_all(window_box(*caret, S), r.view.palette().ink);
    // A lower bound on the changed pixels keeps the comparison from passing on a model to which
    // nothing was added.
    EXPECT_GE(m.changed(), 20u);
    EXPECT_TRUE(m.matches(focused));
}

TEST_P(OverlayPixels, ASelectionIsDrawnWithAndWithoutFocusAndHasNoCaret) {
    auto r = rig(testing::paragraphs(3, "alpha beta gamma"));
    const BlockId first = r.doc.blocks()[0].id;
    r.selection = Selection::caret(at(first, 6));
    const auto base = shot(r, false);
    // Bytes 6 to 10 are the word "beta".
    r.selection = range(at(first, 6), at(first, 10));
    const auto box = r.view.selection_viewport_rect(r.doc, r.selection);
    ASSERT_TRUE(box);
    const Placement p = placement_of(r, r.selection.focus);
    PixelModel m = model(r, base);
    // The view reports the selection in window coordinates, while local() expects block-local
    // points, so the box is converted back through the block's placement first.
    m.under(local(r, p, to_local(p, r.view.viewport(), *box)), r.view.palette().selection);
    EXPECT_GE(m.changed(), 100u);
    EXPECT_TRUE(m.matches(shot(r, false))) << "without focus";
    // The same model has to match with focus, which leaves no room for a caret at the selection's
    // end.
    EXPECT_TRUE(m.matches(shot(r, true))) << "with focus";
}

TEST_P(OverlayPixels, ASelectionOverAHardBreakAndIntoTheNextParagraph) {
    // The backslash before the newline is a hard break: "alpha beta" fills bytes 0 to 10, the
    // break is byte 10, and "gamma delta" runs from 11 to 22.
    auto r = rig(parse_markdown("alpha beta\\\ngamma delta\n\nsecond paragraph\n"));
    const BlockId first = r.doc.blocks()[0].id, second = r.doc.blocks()[1].id;
    r.selection = Selection::caret(at(second, 16));
    const auto base = shot(r, false);
    r.selection = range(at(first, 6), at(second, 6));
    PixelModel m = model(r, base);
    // Per line, the selected text's stretch from the view's bands; on the first line the
    // selected line break adds 5 points after "beta".
    struct Part {
        BlockId block;
        std::size_t from, to;
        std::size_t lines;
    };
    std::size_t drawn = 0;
    // The selection is split by block: bytes 6 to 22 of the first paragraph over two lines, then
    // bytes 0 to 6, "second", of the next.
    for (const Part& part : {Part{first, 6, 22, 2}, Part{second, 0, 6, 1}}) {
        const Placement p = placement_of(r, at(part.block, 0));
        const CachedBlockLayout* layout = r.view.layout_of(r.view.display_id_at(p.index));
        ASSERT_TRUE(layout);
        ASSERT_EQ(layout->fields.size(), 1u);
        const Field& field = layout->fields[0];
        ASSERT_EQ(field.layout.lines().size(), part.lines);
        const std::pair<std::size_t, std::size_t> ranges[] = {{part.from, part.to}};
        std::vector<std::vector<RangeBand>> bands;
        // The bands come back in one list per range passed in; with a single range only bands[0]
        // is read, and it must hold one band per line.
        EditorView::range_rects(field, 0, part.lines, ranges, bands);
        ASSERT_EQ(bands[0].size(), part.lines);
        for (const RangeBand& band : bands[0]) {
            const text::Line& line = field.layout.lines()[band.line];
            // Only the first line ends in a selected break. The second gets no extra width,
            // although the selection runs on from its end into the next paragraph.
            const bool before_break = part.block == first && band.line == 0;
            const Rect box{band.x, field.origin_y + line.top, band.width + (before_break ? 5.f : 0.f), line.bottom - line.top};
            m.under(local(r, p, box), r.view.palette().selection);
            ++drawn;
        }
    }
    // Two lines of the first paragraph and one of the second.
    EXPECT_EQ(drawn, 3u);
    EXPECT_GE(m.changed(), 300u);
    EXPECT_TRUE(m.matches(shot(r, true)));
}

TEST_P(OverlayPixels, SearchHitsInFindAndTheCurrentOneInFindActive) {
    auto r = rig(testing::paragraphs(4, "alpha beta gamma"));
    r.selection = Selection::caret(at(r.doc.blocks()[3].id, 0));
    const auto base = shot(r, false);
    // One hit per paragraph: "alpha", "beta" and "gamma" at bytes 0 to 5, 6 to 10 and 11 to 16.
    // Index 1 makes the middle one current, and the caret stays in the fourth paragraph, away from
    // them.
    r.view.set_search_highlights({{r.doc.blocks()[0].id, SubTarget::body(), {0, 5}},
                                  {r.doc.blocks()[1].id, SubTarget::body(), {6, 10}},
                                  {r.doc.blocks()[2].id, SubTarget::body(), {11, 16}}},
                                 1);
    const auto rects = r.view.visible_search_rects(r.doc);
    ASSERT_EQ(rects.size(), 3u);
    const Palette palette = r.view.palette();
    // If a theme gave both colours the same value, the model could not tell the current hit from
    // the others.
    ASSERT_FALSE(palette.find == palette.find_active);
    PixelModel m = model(r, base);
    for (const SearchRect& hit : rects) {
        // The block is looked up by the hit's vertical middle, which keeps clear of the edges
        // between blocks.
        const Placement p = placement_at_y(r, hit.rect.y + hit.rect.height / 2);
        m.under(local(r, p, to_local(p, r.view.viewport(), hit.rect)), hit.active ? palette.find_active : palette.find,
                static_cast<int>(std::round(2 * S)));
    }
    EXPECT_GE(m.changed(), 300u);
    EXPECT_TRUE(m.matches(shot(r, false)));
}

TEST_P(OverlayPixels, ACellRangeDragFillsOutlinesAndMarksTheFocusCell) {
    auto r = rig(parse_markdown("Before\n\n| a | b | c |\n|---|---|---|\n| d | e | f |\n| g | h | i |\n"));
    const BlockId table = r.doc.blocks()[1].id;
    r.selection = Selection::caret(at(r.doc.blocks()[0].id, 0));
    const auto base = shot(r, false);
    // Dragging from cell (0, 0) to (1, 1) covers four cells: a, b, d and e.
    r.selection = range(at(table, 0, SubTarget::table_cell(0, 0)), at(table, 0, SubTarget::table_cell(1, 1)));

    const Placement p = placement_of(r, r.selection.focus);
    const CachedBlockLayout* layout = r.view.layout_of(r.view.display_id_at(p.index));
    ASSERT_TRUE(layout);
    const Color accent = r.view.palette().accent;
    PixelModel m = model(r, base);
    std::optional<Rect> all;
    std::optional<FieldBox> focus_cell;
    for (const Field& field : layout->fields) {
        const auto* cell = field.sub.as<SubTarget::TableCell>();
        if (!cell || cell->row > 1 || cell->col > 1)
            continue;
        const Rect box{field.box.x, field.box.y, field.box.w, field.box.h};
        // Each cell is tinted by itself, before the outline: the opaque bars added later have to
        // cover the tint along the edge.
        m.under(local(r, p, box), with_alpha_of(accent, 0x30));
        if (!all) {
            all = box;
        } else {
            // Grows the union by the smaller left and top and the larger right and bottom edges,
            // so the order of the fields doesn't matter.
            const float x0 = std::min(all->x, box.x), y0 = std::min(all->y, box.y);
            const float x1 = std::max(all->x + all->width, box.x + box.width);
            const float y1 = std::max(all->y + all->height, box.y + box.height);
            all = Rect{x0, y0, x1 - x0, y1 - y0};
        }
        if (field.sub == r.selection.focus.sub)
            focus_cell = field.box;
    }
    ASSERT_TRUE(all && focus_cell);
    // Two device pixels of opaque accent around the range (over the grid, under the text).
    const float d = 2 / S;
    const Rect& u = *all;
    // The outline reaches one point past the range on the right and at the bottom. At S = 2, d is
    // 1, so for a range from x = 10 with width 100 the right bar runs from 110 to 111. The bars
    // overlap at the corners, which changes nothing as the colour is opaque.
    for (const Rect bar : {Rect{u.x, u.y, d, u.height + 1}, Rect{u.x + u.width + 1 - d, u.y, d, u.height + 1},
                           Rect{u.x, u.y, u.width + 1, d}, Rect{u.x, u.y + u.height + 1 - d, u.width + 1, d}})
        m.under(local(r, p, bar), accent);
    // Inside the focus cell, a line of half that at 0x90.
    const FieldBox& c = *focus_cell;
    // Inset by 2d on each side of the cell, counting the extra point at its right and bottom. At S
    // = 1, d is 2, so a cell 50 wide at x = 0 gives a line box from 4 to 47, four points short of
    // 51.
    const Rect in{c.x + 2 * d, c.y + 2 * d, c.w + 1 - 4 * d, c.h + 1 - 4 * d};
    const float t = d / 2;
    // Here the overlap at the corners does show: the colour is translucent, and both bars add it
    // there.
    for (const Rect bar : {Rect{in.x, in.y, in.width, t}, Rect{in.x, in.y + in.height - t, in.width, t},
                           Rect{in.x, in.y, t, in.height}, Rect{in.x + in.width - t, in.y, t, in.height}})
        m.under(local(r, p, bar), with_alpha_of(accent, 0x90));
    EXPECT_GE(m.changed(), 1000u);
    // No selection colour anywhere and no caret: everything else is the frame without it.
    EXPECT_TRUE(m.matches(shot(r, true)));
}

TEST_P(OverlayPixels, TheFormulaFrameIsAnAccentRingAroundATintedPaperBox) {
    struct Case {
        const char* markdown;
        bool block;
    };
    for (const Case& k : {Case{"Before\n\n$$\nx^2 + y^2 = z^2\n$$\n\nAfter\n", true},
                          Case{"Area $x^2 + y^2$ of it\n\nAfter\n", false}}) {
        SCOPED_TRACE(k.markdown);
        auto r = rig(parse_markdown(k.markdown));
        r.selection = Selection::caret(at(r.doc.blocks().back().id, 0));
        const auto base = shot(r, false);
        // The display formula is a block of its own after "Before"; the inline one lies in the
        // first block.
        const BlockId host_block = r.doc.blocks()[k.block ? 1 : 0].id;
        // Offset 5 is the position just after "Area ", where the inline formula stands.
        MathHost host = k.block ? MathHost{host_block} : MathHost{at(host_block, 5)};
        const auto rect = r.view.active_math_host_rect(r.doc, host);
        ASSERT_TRUE(rect);
        r.view.set_math_host(host);
        // An inline formula's frame gets 3 points of room on each side and half of that above and
        // below, so a 40 × 20 box becomes 46 × 23. A display formula's frame is its box as it is.
        const float radius = k.block ? 8 : 5, q = k.block ? 0 : 3;
        const Rect outer{rect->x - q, rect->y - q / 2, rect->width + 2 * q, rect->height + q};
        const Rect inner{outer.x + 1, outer.y + 1, outer.width - 2, outer.height - 2};
        const Palette palette = r.view.palette();
        // The inner radius is one point smaller, like the inner box, so the ring keeps its width
        // around the corners: 16 and 14 pixels for a display formula at scale 2.
        const int ro = static_cast<int>(std::round(radius * S)), ri = static_cast<int>(std::round((radius - 1) * S));
        PixelModel m = model(r, base);
        // The order matters: the accent fills the whole outer box, opaque paper then covers all
        // but a one-point ring, and the light tint goes on that paper. Without the paper step the
        // tint would lie on the stronger accent.
        m.under(window_box(outer, S), with_alpha_of(palette.accent, 0x94), ro);
        m.under(window_box(inner, S), palette.paper, ri);
        m.under(window_box(inner, S), with_alpha_of(palette.accent, 0x1c), ri);
        EXPECT_GE(m.changed(), 200u);
        EXPECT_TRUE(m.matches(shot(r, false)));
    }
}

TEST_P(OverlayPixels, TheScrollBarTrackAndThumbAtTheirAlphasAndHovered) {
    // Enough paragraphs to overflow the 240-point viewport, so that there is a scroll bar to draw.
    auto r = rig(testing::paragraphs(200, "alpha beta gamma"));
    struct Case {
        bool hover;
        std::uint8_t track, thumb;
    };
    for (const Case& k : {Case{false, 0x3c, 0x64}, Case{true, 0x96, 0xd2}}) {
        r.view.set_scrollbar_hover(k.hover);
        // The base is made from this very frame by wiping the bar's area to paper, instead of from
        // a second frame without the bar. Outside that area model and frame agree by construction,
        // so only the pixels in and around the bar are tested.
        auto frame = shot(r, false);
        const auto bar = r.view.scrollbar();
        ASSERT_TRUE(bar);
        // The paper the bar is drawn on: its surroundings, three pixels each way, are paper too.
        PixelBox around = window_box(bar->first, S);
        around = PixelBox{around.x0 - 3, around.y0 - 3, around.x1 + 3, around.y1 + 3};
        std::vector<std::uint8_t> paper = frame;
        const Color p = r.view.palette().paper;
        // The widened box can reach past the frame's edge, so the loops are clamped to the target
        // before indexing the pixels.
        for (int y = std::max(around.y0, 0); y < std::min<int>(around.y1, r.target.height); ++y)
            for (int x = std::max(around.x0, 0); x < std::min<int>(around.x1, r.target.width); ++x) {
                std::uint8_t* px = &paper[(std::size_t(y) * r.target.width + x) * 4];
                px[0] = p.r, px[1] = p.g, px[2] = p.b, px[3] = 255;
            }
        PixelModel m = model(r, paper);
        const int radius = static_cast<int>(std::round(4 * S));
        m.over_all(window_box(bar->first, S), with_alpha_of(r.view.palette().border, k.track), radius);
        // The thumb goes on after the track: it is translucent, so its colour depends on the track
        // already being beneath it.
        m.over_all(window_box(bar->second, S), with_alpha_of(r.view.palette().muted, k.thumb), radius);
        EXPECT_GE(m.changed(), 100u);
        EXPECT_TRUE(m.matches(frame)) << "hover " << k.hover;
    }
}

TEST_P(OverlayPixels, AFocusedBreakShowsAPillAndAnOpaqueRuleAndNoCaret) {
    auto r = rig(parse_markdown("text\n\n---\n\nmore\n"));
    r.selection = Selection::caret(at(r.doc.blocks()[0].id, 4));
    const auto in_text = shot(r, false);
    r.selection = Selection::caret(at(r.doc.blocks()[1].id, 0));
    const auto unfocused = shot(r, false);
    // Without focus the break has no mark: the frame is the one with the caret in the text.
    EXPECT_TRUE(model(r, in_text).matches(unfocused, 0));

    const auto extent = scene_block_extent(r.view, r.doc, r.selection);
    ASSERT_TRUE(extent);
    ASSERT_EQ(extent->kind, BlockExtent::Kind::Rule);
    const Rect& x = extent->rect;
    const Color accent = r.view.palette().accent;
    PixelModel m = model(r, unfocused);
    // The pill is 14 points high, centred on the extent, and 6 points longer at each end; a radius
    // of half its height makes the ends round. For an extent at (20, 100) of 300 × 20 it spans x
    // 14 to 326 and y 103 to 117.
    m.under(window_box(Rect{x.x - 6, x.y + x.height / 2 - 7, x.width + 12, 14}, S), with_alpha_of(accent, 0x30),
            static_cast<int>(std::round(7 * S)));
    // Two points high on the same centre line, y 109 to 111 in that example, and only as long as
    // the extent itself.
    m.over_all(window_box(Rect{x.x, x.y + x.height / 2 - 1, x.width, 2}, S), accent, static_cast<int>(std::round(S)));
    EXPECT_GE(m.changed(), 1000u);
    EXPECT_TRUE(m.matches(shot(r, true)));
}

TEST_P(OverlayPixels, ACaretPartlyAboveTheViewportIsCutToIt) {
    // The viewport starts away from the window's origin, so mixing up window and viewport
    // coordinates would move the expected pixels.
    const Rect viewport{20, 30, 400, 200};
    auto r = rig(testing::paragraphs(40, "alpha beta gamma"), viewport);
    const BlockId block = r.doc.blocks()[6].id;
    r.selection = Selection::caret(at(block, 16));
    (void)shot(r, false);
    const auto whole = r.view.position_viewport_rect(r.doc, r.selection);
    ASSERT_TRUE(whole);
    // Scroll the caret's line until its middle is at the viewport's top edge.
    r.view.scroll_to(r.view.scroll() + (whole->y + whole->height / 2 - viewport.y));
    const auto base = shot(r, false);
    // Read again, because scrolling has moved the caret: one at y 150 and 20 high is scrolled by
    // 130 to y 20, half of it above the viewport's top at 30.
    const auto caret = r.view.position_viewport_rect(r.doc, r.selection);
    ASSERT_TRUE(caret);
    ASSERT_LT(caret->y, viewport.y);
    // More than four points must remain visible, so that there is a piece of caret left to
    // compare.
    ASSERT_GT(caret->y + caret->height, viewport.y + 4) << "the caret straddles the top edge";
    // Keeps the part below the viewport's top. The caret from 20 to 40 in the example above leaves
    // 30 to 40.
    const Rect cut{caret->x, viewport.y, caret->width, caret->y + caret->height - viewport.y};
    PixelModel m = model(r, base);
    m.over_all(window_box(cut, S), r.view.palette().ink);
    EXPECT_GE(m.changed(), 10u);
    EXPECT_TRUE(m.matches(shot(r, true)));
}

// Three themes by two scales: every test above runs six times.
INSTANTIATE_TEST_SUITE_P(Looks, OverlayPixels,
                         ::testing::Combine(::testing::Values(Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark),
                                            ::testing::Values(1.f, 2.f)),
                         look_name);

}  // namespace
}  // namespace morv
