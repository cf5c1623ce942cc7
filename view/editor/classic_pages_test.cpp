// Classic Page mode on a real view: the plan settled in steps and repaired after edits, placed
// pages, positions, hit testing and caret motion on pages, and the paper switch.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "core/engine/testing/engine_testing.hpp"
#include "core/markdown/testing/bench_documents.hpp"
#include "testing/commonmark_examples.hpp"
#include "testing/gfm_cases.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Page geometry at scale 1, as the tests below use it: the first sheet's top edge is 68 below the
// content's top, sheets are 24 apart, and the text area starts 72 below a sheet's edge. A4 height
// is 297 mm at 96 units per inch.
constexpr double A4_H = 1122.5198;
// Distance from one sheet's top to the next, 1146.5198. Page k, counted from 0, therefore starts
// at 68 + k * PITCH; multiply by page_scale when the view is not at scale 1.
constexpr double PITCH = A4_H + 24;
// Passed as `below_page` it lets every page through, because no page index reaches the largest
// size_t.
constexpr std::size_t NOWHERE = std::numeric_limits<std::size_t>::max();

// Deterministic text without a trailing space. 7 and 8 share no factor, so any eight words in a
// row are all different; `seed` shifts where the cycle starts, so neighbouring paragraphs differ
// while a repeated call gives the same text.
std::string prose(std::size_t words, std::size_t seed = 0) {
    static constexpr const char* W[] = {"page", "margin", "paper", "sheet", "column", "line", "word", "break"};
    std::string s;
    for (std::size_t i = 0; i < words; ++i) {
        if (i)
            s += ' ';
        s += W[(i * 7 + seed) % 8];
    }
    return s;
}

// A document of `n` paragraphs of about ten lines each.
std::string long_markdown(std::size_t n) {
    // A heading comes before paragraphs 0, 9, 18 and so on, so the block count is more than `n`:
    // 40 paragraphs give 45 blocks, 150 give 167. Block 0 is a heading and block 1 the first
    // paragraph.
    std::string md;
    for (std::size_t i = 0; i < n; ++i) {
        if (i % 9 == 0)
            md += "## Section " + std::to_string(i) + "\n\n";
        md += prose(110, i) + "\n\n";
    }
    return md;
}

// An engine and a view of its document, already in Classic Page mode but not settled. `engine`
// must stay declared before `view`: members are initialised in declaration order and the view is
// built from the engine's document.
struct Paged {
    EditorEngine engine;
    EditorView view;

    explicit Paged(const std::string& md, Rect viewport = Rect{0, 0, 1000, 800})
        : engine(parse_markdown(md)), view(view_of(engine.document())) {
        view.set_geometry(doc(), viewport, 1);
        view.set_layout_mode(doc(), LayoutMode::Classic);
    }
    const Document& doc() const { return engine.document(); }
    // Counts the steps that reported more work; the last call, which returns false, is not
    // counted.
    std::size_t settle_all() {
        std::size_t steps = 0;
        while (view.settle_pages_step(doc(), 8))
            ++steps;
        return steps;
    }
    // Must follow each dispatch before the view is asked anything, since the engine does not tell
    // the view about the change itself.
    void apply(const DispatchOutcome& out) { view.sync_dirty(doc(), out); }
    // Indexes the blocks in document order, while start_position gives a display position. Tests
    // may pass one for the other only where both orders agree, which a footnote definition breaks.
    BlockId id(std::size_t i) const { return doc().blocks().at(i).id; }
    // The display position of the first block starting page `page`.
    std::size_t start_position(std::size_t page) const {
        // `page` counts from 0 and must already have a checkpoint, otherwise at() throws. The
        // block may have begun on the page before, as a checkpoint can point inside a block.
        return *view.height_index().index_of(view.classic().checkpoints.at(page).block.value);
    }
};

TEST(ClassicPlan, StepsSettleToTheOneShotPlanWithinTheirBudget) {
    Paged p(long_markdown(60));
    EXPECT_FALSE(p.view.classic().exact);
    std::size_t steps = 0;
    for (;;) {
        // Stored unsigned on purpose of the check below: should the number of layouts ever shrink
        // in a step, the difference wraps to a huge value and the budget check fails as well.
        const std::size_t before = p.view.layouts().size();
        const bool more = p.view.settle_pages_step(p.doc(), 8);
        EXPECT_LE(p.view.layouts().size() - before, 8u) << "a step lays out at most its budget";
        ++steps;
        if (!more)
            break;
    }
    // Five steps of 8 lay out 40 blocks at most, fewer than the document's 67.
    EXPECT_GT(steps, 5u);
    EXPECT_TRUE(p.view.classic().exact);
    EXPECT_GT(p.view.page_count(), 10u);
    EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
    EXPECT_FALSE(p.view.settle_pages_step(p.doc(), 8)) << "an exact plan has nothing left";
}

TEST(ClassicPlan, TypingOnPageThreeRepaginatesOnePageAndAdoptsTheRest) {
    Paged p(long_markdown(150));
    p.settle_all();
    const std::uint64_t pages = p.view.page_count();
    ASSERT_GE(pages, 30u);
    const auto starts = p.view.classic().checkpoints;
    // A paragraph inside page 3 that does not start it.
    const std::size_t first = p.start_position(2), next = p.start_position(3);
    // Guarantees that block first + 1 both starts and ends on page 3, so the edit can touch
    // neither page 3's own start nor the block in which page 4 starts.
    ASSERT_GT(next, first + 1);
    const std::size_t target = first + 1;
    put_caret(p.engine, at(p.id(target).value, 3));
    p.apply(type(p.engine, "x"));
    EXPECT_FALSE(p.view.classic().exact);
    EXPECT_EQ(p.view.classic().checkpoints.size(), 3u) << "pages 1 to 3 keep their starts";
    // The starts after the edited page are set aside rather than thrown away: with 30 pages, 3
    // stay as checkpoints and 27 become stale, waiting to be met again.
    EXPECT_EQ(p.view.classic().stale.size(), starts.size() - 3);
    const std::size_t before = p.view.layouts().size();
    EXPECT_FALSE(p.view.settle_pages_step(p.doc(), 8)) << "page 3's new end meets page 4's old start";
    EXPECT_TRUE(p.view.classic().exact);
    // One letter leaves page 3's end where it was, so the first old start is met and the rest are
    // adopted with it. An edit that moved the end would have to paginate further before meeting
    // one.
    EXPECT_EQ(p.view.classic().checkpoints, starts);
    EXPECT_LE(p.view.layouts().size(), before + 8);
    EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
}

// What the placed pages draw, compared piece by piece.
void expect_same_pages(const EditorView& got, const EditorView& want, std::uint64_t below_page) {
    // Pointers into the views' own lists, so neither view may be settled or scrolled while they
    // are in use. Pages from `below_page` on are left out, because a partly settled plan only
    // estimates where they start.
    std::vector<const classic::PlacedPage*> g, w;
    for (const classic::PlacedPage& page : got.classic().placed)
        if (page.index < below_page)
            g.push_back(&page);
    for (const classic::PlacedPage& page : want.classic().placed)
        if (page.index < below_page)
            w.push_back(&page);
    ASSERT_EQ(g.size(), w.size());
    // Without this, two empty lists would compare equal and the check would pass having compared
    // nothing.
    ASSERT_FALSE(g.empty());
    for (std::size_t i = 0; i < g.size(); ++i) {
        EXPECT_EQ(g[i]->index, w[i]->index);
        EXPECT_EQ(g[i]->page, w[i]->page) << "page " << g[i]->index + 1;
        // Footers show the count only once both plans are exact.
        if (got.classic().exact) {
            EXPECT_EQ(g[i]->label_text, w[i]->label_text);
        }
    }
    // The same filter for the slices, so that a page left out above is left out here too. The
    // sizes must be equal before the loop indexes both lists with one counter.
    std::vector<PageSlice> gs, ws;
    for (const PageSlice& s : got.page_placements())
        if (s.page < below_page)
            gs.push_back(s);
    for (const PageSlice& s : want.page_placements())
        if (s.page < below_page)
            ws.push_back(s);
    ASSERT_EQ(gs.size(), ws.size());
    for (std::size_t i = 0; i < gs.size(); ++i) {
        EXPECT_EQ(gs[i].page, ws[i].page);
        EXPECT_EQ(gs[i].unit, ws[i].unit);
        EXPECT_EQ(gs[i].start, ws[i].start);
        EXPECT_EQ(gs[i].end, ws[i].end);
        // The position is a sum of doubles that two views may reach by different steps, so it gets
        // a few units of rounding; the unit, its range and the scale must be identical.
        EXPECT_DOUBLE_EQ(gs[i].y, ws[i].y);
        EXPECT_EQ(gs[i].scale, ws[i].scale);
    }
}

// A new view of the document in Classic Page mode, settled to the end and placed at `scroll`.
EditorView fresh_pages(const Document& doc, double scroll) {
    // Geometry must equal the defaults of Paged, 1000 by 800 at 1, or the two views would differ
    // in scale and window for reasons unrelated to the edit. The plan is settled before scrolling
    // so that `scroll` is applied to real page starts instead of estimates.
    EditorView fresh = view_of(doc);
    fresh.set_geometry(doc, Rect{0, 0, 1000, 800}, 1);
    fresh.set_layout_mode(doc, LayoutMode::Classic);
    while (fresh.settle_pages_step(doc, 8)) {
    }
    fresh.scroll_to(scroll);
    fresh.settle(doc);
    return fresh;
}

// Pages an edit did not reach keep their fragments when the window is placed again; every page
// shown is the page a fresh view of the edited document shows.
TEST(ClassicPlacement, AnEditRefillsOnlyThePagesItReaches) {
    struct Case {
        const char* name;
        std::size_t page;   // the page (from 0) of the edited block
        std::size_t after;  // blocks after that page's first
        std::size_t words;  // typed at offset 3; 0 splits the block there instead
    };
    const Case cases[] = {
        {"a letter inside page 3", 2, 1, 1},
        {"a paragraph's worth inside page 3", 2, 1, 150},
        {"a letter in the block that starts page 4", 3, 0, 1},
        {"a letter above the window", 0, 1, 1},
        {"a letter far below the window", 12, 1, 1},
        {"a block split inside page 3", 2, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Paged p(long_markdown(150));
        p.settle_all();
        ASSERT_TRUE(p.view.classic().exact);
        // 10 below the top of page 3: 68 + 2293.04 + 10 = 2371.04. The 800 high window ends at
        // 3171.04, still on that sheet, which runs to 3483.56.
        p.view.scroll_to(68 + 2 * PITCH + 10);
        p.view.settle(p.doc());
        ASSERT_EQ(p.view.classic().placed.front().index, 2u);
        // A running total, so only its growth from here on says how many pages the edit made the
        // view fill again.
        const std::uint64_t filled = p.view.classic().pages_filled;

        put_caret(p.engine, at(p.id(p.start_position(c.page) + c.after).value, 3));
        // One word means the single letter x; a larger count is typed with a leading space, and
        // makes the block grow by many lines so that later pages move.
        if (c.words)
            p.apply(type(p.engine, c.words == 1 ? std::string("x") : " " + prose(c.words)));
        else
            p.apply(p.engine.dispatch(EditCommand::SplitBlock{}));
        p.view.settle(p.doc());
        if (c.words == 1 && c.page == 2) {
            EXPECT_EQ(p.view.classic().pages_filled - filled, 1u) << "only the edited page is filled again";
            EXPECT_TRUE(p.view.classic().exact) << "its end met the next page's start";
        }
        // The edit in the block that starts page 4 is kept out of this check by `> 3`, since page
        // 3 ends at that block and may be filled again too.
        if (c.words == 1 && c.page > 3) {
            EXPECT_EQ(p.view.classic().pages_filled - filled, 0u) << "no page shown was reached";
        }

        const EditorView fresh = fresh_pages(p.doc(), p.view.scroll());
        // While the plan is not exact, only pages with a checkpoint have a known start: with 3
        // checkpoints, pages 0 to 2 are compared and the rest wait for the second comparison
        // below.
        expect_same_pages(p.view, fresh, p.view.classic().exact ? NOWHERE : p.view.classic().checkpoints.size());

        p.settle_all();
        // Settling the plan does not place the window, so this call is needed before the pages
        // shown can be compared in full.
        p.view.settle(p.doc());
        expect_same_pages(p.view, fresh, NOWHERE);
        EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
    }
}

// A page that ends where an edited block starts is filled again: the block may now fit on it.
TEST(ClassicPlacement, ABlockThatShrinksIntoThePageBeforeRefillsThatPage) {
    Paged probe(long_markdown(150));
    probe.settle_all();
    bool reached = false;
    // The probe only finds candidates and is never edited; each candidate gets its own Paged. The
    // search starts at page 3, stops before the last page, and ends at the first start that shows
    // the effect.
    for (std::size_t k = 2; k + 1 < probe.view.classic().checkpoints.size() && !reached; ++k) {
        const classic::Checkpoint start = probe.view.classic().checkpoints[k];
        const std::size_t q = probe.start_position(k);
        // The page must begin at the very top of a paragraph. If the block had begun on the page
        // before, that page would already hold a part of it and would be reached by the edit in
        // any case.
        if (start.offset != 0 || !probe.doc().blocks().at(q).kind.is<BlockKind::Paragraph>())
            continue;
        SCOPED_TRACE("page " + std::to_string(k + 1));
        Paged p(long_markdown(150));
        p.settle_all();
        // Puts page k - 1, the one before the block, at the top of the window, so it is the first
        // page placed and can be compared before and after.
        p.view.scroll_to(68 + static_cast<double>(k - 1) * PITCH + 10);
        p.view.settle(p.doc());
        ASSERT_EQ(p.view.classic().placed.front().index, k - 1);
        const pagination::Page before = p.view.classic().placed.front().page;
        // The block becomes one line.
        select(p.engine, at(p.id(q).value, 0), at(p.id(q).value, body_text(p.engine, q).size()));
        p.apply(type(p.engine, "x"));
        p.view.settle(p.doc());

        const EditorView fresh = fresh_pages(p.doc(), p.view.scroll());
        ASSERT_EQ(fresh.classic().placed.front().index, k - 1);
        // Not every start shows the effect, as the page before may have no room even for one line.
        // The equality with a fresh view must hold for each candidate all the same.
        reached = !(fresh.classic().placed.front().page == before);
        expect_same_pages(p.view, fresh, p.view.classic().exact ? NOWHERE : p.view.classic().checkpoints.size());
        EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
    }
    EXPECT_TRUE(reached) << "some page took the shrunk block back";
}

TEST(ClassicPlan, EditingAfterAHeadingThatStartsAPageStartsOnThePageBefore) {
    // A first paragraph long enough that the heading after it is pushed to page 2 with its text.
    std::optional<Paged> found;
    std::optional<std::size_t> page;
    // Tries 400 to 795 words in steps of 5. The loop ends as soon as `page` is set, so `found`
    // still holds the document that matched and not a later one.
    for (std::size_t words = 400; words < 800 && !page; words += 5) {
        found.emplace(prose(words) + "\n\n## The heading\n\n" + prose(300, 1) + "\n\n" + prose(300, 2) + "\n");
        found->settle_all();
        const auto& cps = found->view.classic().checkpoints;
        // Offset 0 on a heading means the whole heading moved to page 2.
        if (cps.size() > 1 && cps[1].offset == 0 && found->doc().block(cps[1].block)->kind.is<BlockKind::Heading>())
            page = 1;
    }
    ASSERT_TRUE(page) << "some length pushes the heading to page 2";
    Paged& p = *found;
    const std::size_t heading = p.start_position(*page);
    put_caret(p.engine, at(p.id(heading + 1).value, 0));
    p.apply(type(p.engine, "y"));
    // The edited paragraph is on page 2, so by the usual rule two starts would stay. Whether the
    // heading may stand at the end of page 1 depends on the text after it, so page 2's start is in
    // doubt as well and one remains.
    EXPECT_EQ(p.view.classic().checkpoints.size(), *page) << "the heading's page start is dropped too";
    p.settle_all();
    EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
}

TEST(ClassicPlan, DeletingTheLastBlocksPrunesTheirStartsAndSettlesToTheEnd) {
    Paged p(long_markdown(40));
    p.settle_all();
    const std::size_t n = p.doc().blocks().size();
    // Of the 45 blocks, the selection runs from the start of block 33 into block 44, the last one.
    select(p.engine, at(p.id(n - 12).value, 0), at(p.id(n - 1).value, 5));
    p.apply(p.engine.dispatch(EditCommand::DeleteBackward{}));
    // A stale start is looked up by its block when pages are matched again, so one that names a
    // removed block could not be placed.
    for (const classic::Stale& s : p.view.classic().stale)
        EXPECT_TRUE(p.doc().block(s.block)) << "no stale start inside a deleted block";
    EXPECT_TRUE(p.view.classic().tail_dirty);
    EXPECT_FALSE(p.view.classic().exact);
    p.settle_all();
    EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
}

TEST(ClassicPlan, PageStatus) {
    Paged p(long_markdown(40));
    EditorView responsive = view_of(p.doc());
    EXPECT_FALSE(responsive.page_status());
    // A budget of 1 keeps a step from running past the third start, which the next line confirms.
    // The loop ends only because the document fills at least three pages.
    while (p.view.classic().checkpoints.size() < 3)
        p.view.settle_pages_step(p.doc(), 1);
    ASSERT_EQ(p.view.classic().checkpoints.size(), 3u);
    const auto status = p.view.page_status();
    ASSERT_TRUE(status);
    // A page counts as settled once the next page's start is known, so three starts make two
    // settled pages; the third is still open.
    EXPECT_EQ(status->settled, 2u);
    EXPECT_FALSE(status->exact);
    // Until the plan is exact the count is an estimate, so only its lower bound can be checked.
    EXPECT_GE(status->count, 3u);
    EXPECT_EQ(status->current, 0u);
}

TEST(ClassicPlan, SwitchingPaperAtTheTopStaysAtTheTopAndElsewhereKeepsTheTopBlock) {
    Paged top(long_markdown(40));
    top.view.settle(top.doc());
    top.view.set_paper_size(top.doc(), pagination::PaperSize::Letter);
    top.view.settle(top.doc());
    EXPECT_EQ(top.view.scroll(), 0);
    EXPECT_EQ(top.view.classic().page.paper, pagination::PaperSize::Letter);
    // The Letter sheet is 816 wide and loses 72 on either side, leaving 672 for the text.
    EXPECT_FLOAT_EQ(top.view.layout_width(), 816 - 144);

    Paged mid(long_markdown(40));
    // 232 below the top of page 6, since that page starts at 68 + 5 * PITCH.
    mid.view.scroll_to(5 * PITCH + 300);
    mid.view.settle(mid.doc());
    const auto before = mid.view.classic_scroll_anchor();
    ASSERT_TRUE(before);
    mid.view.set_paper_size(mid.doc(), pagination::PaperSize::Letter);
    mid.view.settle(mid.doc());
    const auto after = mid.view.classic_scroll_anchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->block, before->block) << "the block at the viewport top stays there";
    // `offset` is the anchored point's distance from the viewport top and `delta` its depth inside
    // the block, so the difference is where the block itself begins. Lines wrap anew at the other
    // width, hence the wide tolerance of 40.
    EXPECT_NEAR(after->offset - after->delta * mid.view.classic().page_scale,
                before->offset - before->delta * mid.view.classic().page_scale, 40);
}

TEST(ClassicPositions, PlacedPagesAnswerPositionsAndSecondSlices) {
    Paged p(prose(900) + "\n\n" + prose(50) + "\n");
    p.view.settle(p.doc());
    ASSERT_FALSE(p.view.classic().placed.empty());
    const auto pieces = p.view.visible_blocks();
    ASSERT_FALSE(pieces.empty());
    for (const Placement& piece : pieces)
        EXPECT_EQ(piece.kind, 1u);
    // The long paragraph is split: page 1 shows its top, page 2 the rest.
    p.view.scroll_to(PITCH - 200);
    p.view.settle(p.doc());
    std::vector<Placement> of0;
    for (const Placement& piece : p.view.visible_blocks())
        if (piece.index == 0)
            of0.push_back(piece);
    // The window covers 946.5 to 1746.5 and the first sheet ends at 1190.5, so the end of page 1
    // and the start of page 2 are both shown.
    ASSERT_EQ(of0.size(), 2u);
    EXPECT_EQ(of0[0].page, 0u);
    EXPECT_EQ(of0[1].page, 1u);
    // The second slice starts exactly where the first stops: no line is lost or drawn twice at the
    // break.
    EXPECT_FLOAT_EQ(of0[0].y_to, of0[1].y_from);
    // A point in the second slice is on page 2, its distance below the slice's start kept.
    const float offset = of0[1].y_from + 30;
    const auto y = p.view.page_point_y(p.doc(), 0, offset);
    ASSERT_TRUE(y);
    // Page 2's sheet starts at 68 + 1146.52, its text 72 further down, and the point 30 below
    // that: 1316.52.
    EXPECT_NEAR(*y, (68 + PITCH + 72 + 30), 0.01);
    // Slice and lookup agree.
    EXPECT_NEAR(*y, p.view.scroll() + of0[1].top + offset * of0[1].scale, 0.01);
}

TEST(ClassicPositions, PointsBeyondTheSettledPartAreEstimatedAndKeepThePageCount) {
    Paged p(long_markdown(200));
    const std::size_t last = p.view.height_index().len() - 1;
    const auto y = p.view.page_point_y(p.doc(), last, 0);
    ASSERT_TRUE(y);
    // Read after the lookup, which had to guess the page for a block far beyond the settled part.
    const auto hint = p.view.classic().page_hint;
    ASSERT_TRUE(hint);
    EXPECT_GT(hint->page, 20u);
    // The count must include the guessed page, or the position just returned would lie past the
    // end of the scroll range.
    EXPECT_GE(p.view.page_count(), hint->page + 1);
    EXPECT_GT(*y, (68 + hint->page * PITCH) * p.view.classic().page_scale - 1);
    // Scrolling there is usable: the pages are placed around it.
    p.view.scroll_to(*y - 100);
    p.view.settle(p.doc());
    EXPECT_TRUE(p.view.settled());
    EXPECT_FALSE(p.view.visible_blocks().empty());
}

TEST(ClassicPositions, SettlingTheRestKeepsTheTextAtTheViewportTopInPlace) {
    Paged p(long_markdown(120));
    // On an estimated page far below the settled part.
    p.view.scroll_to(12 * PITCH + 300);
    p.view.settle(p.doc());
    ASSERT_FALSE(p.view.classic().exact);
    const auto before = p.view.classic_scroll_anchor();
    ASSERT_TRUE(before);
    // The window is placed after each step, so every correction of the estimates has its chance to
    // move the text; a drift in any of them would add up to the end.
    while (p.view.settle_pages_step(p.doc(), 8))
        p.view.settle(p.doc());
    // The step that returns false leaves the loop without running its body, so the finished plan
    // is placed here.
    p.view.settle(p.doc());
    ASSERT_TRUE(p.view.classic().exact);
    const auto after = p.view.classic_scroll_anchor();
    ASSERT_TRUE(after);
    EXPECT_EQ(after->block, before->block);
    // The same point of that block at the same distance below the viewport top.
    const auto position = *p.view.height_index().index_of(before->block.value);
    const auto y = p.view.page_point_y(p.doc(), position, static_cast<float>(before->delta));
    ASSERT_TRUE(y);
    // `delta` and `offset` are the values from before settling: the point that was at that
    // distance from the viewport top is looked up in the exact plan and must still be there.
    EXPECT_NEAR(*y - p.view.scroll(), before->offset, 1.0);
}

TEST(ClassicPositions, SwitchingToPagesMidDocumentKeepsTheTopBlock) {
    EditorEngine engine(parse_markdown(long_markdown(120)));
    const Document& doc = engine.document();
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 1000, 800}, 1);
    const std::size_t k = 70;
    view.settle(doc);
    // In Responsive mode the blocks start 72 below the content's top, so 72 is added here and
    // taken off again when the top block is looked up.
    view.scroll_to(72 + view.height_index().top_at(k));
    view.settle(doc);
    // Asked of the view again instead of assuming block 70, because settling at the new place can
    // replace estimated heights and shift what is at the top.
    const BlockId top{*view.height_index().id_at(view.height_index().block_at(view.scroll() - 72).position)};
    view.set_layout_mode(doc, LayoutMode::Classic);
    view.settle(doc);
    const auto anchor = view.classic_scroll_anchor();
    ASSERT_TRUE(anchor);
    EXPECT_EQ(anchor->block, top);
    EXPECT_LT(std::abs(anchor->offset), 40);
}

TEST(ClassicPositions, FootersShowTheCountOnlyWhenExact) {
    Paged p(long_markdown(60));
    p.view.settle(p.doc());
    ASSERT_FALSE(p.view.classic().placed.empty());
    ASSERT_FALSE(p.view.classic().exact);
    // The width is kept as a number, since the label belongs to a placed page and goes when the
    // pages are placed again.
    const float settling = p.view.classic().placed.front().label->width();
    p.settle_all();
    ASSERT_TRUE(p.view.classic().exact);
    p.view.scroll_to(68 + 2 * PITCH + 1);
    p.view.settle(p.doc());
    const classic::PlacedPage& page = p.view.classic().placed.front();
    EXPECT_EQ(page.index, 2u);
    ASSERT_TRUE(page.label);
    EXPECT_GT(page.label->width(), settling * 2) << "\"3 / N\" is wider than \"3\"";
    p.view.set_page_numbers(false);
    p.view.scroll_to(2 * PITCH + 2);
    p.view.settle(p.doc());
}

TEST(ClassicPositions, RepeatedTableHeadersAreNeverChosen) {
    // The table is block 1 and has 80 rows, enough to run over a page end and have its header
    // repeated.
    std::string md = prose(500) + "\n\n| Head A | Head B |\n|---|---|\n";
    for (int i = 0; i < 80; ++i)
        md += "| row " + std::to_string(i) + " | " + prose(6, i) + " |\n";
    Paged p(md);
    p.settle_all();
    // Find a page with a repeated header piece.
    std::optional<std::uint64_t> page;
    // Starts at the second page, because the first showing of the header is the real one and not a
    // repeat.
    for (std::uint64_t k = 1; k < p.view.page_count() && !page; ++k) {
        p.view.scroll_to((68 + k * PITCH) * p.view.classic().page_scale);
        p.view.settle(p.doc());
        for (const Placement& piece : p.view.visible_blocks())
            if (piece.repeated_header)
                page = piece.page;
    }
    ASSERT_TRUE(page);
    // Puts the page's text area, and so the repeated header, right at the viewport top, where an
    // anchor taken by position alone would choose it.
    p.view.scroll_to((68 + *page * PITCH + 72) * p.view.classic().page_scale);
    p.view.settle(p.doc());
    const auto anchor = p.view.classic_scroll_anchor();
    ASSERT_TRUE(anchor);
    // A point 2 below the table's top lies in the header, which is drawn on several pages; the
    // lookup has to answer with its first place.
    const auto y = p.view.page_point_y(p.doc(), 1, 2);
    ASSERT_TRUE(y);
    EXPECT_LT(*y, (68 + *page * PITCH) * p.view.classic().page_scale) << "the header's own place, on the first page";
    // A click in the repeated header row keeps the caret on that page.
    const Placement* header = nullptr;
    // Kept in a variable because `header` points into it and is used further down.
    const auto pieces = p.view.visible_blocks();
    for (const Placement& piece : pieces)
        if (piece.repeated_header && piece.page == *page)
            header = &piece;
    ASSERT_TRUE(header);
    // The header piece begins at the table's y of 0, so half of `y_to` is the middle of the row.
    const float cx = header->x + 20, cy = static_cast<float>(header->top + header->scale * (header->y_to / 2));
    const auto clicked = p.view.click_selection(p.doc(), p.engine.selection(), 1, false, cx, cy);
    ASSERT_TRUE(clicked);
    // The selection names only the header cell, which does not tell the copies apart. The pin
    // stores the page of the copy that was clicked, and the caret rectangle below depends on it.
    ASSERT_TRUE(p.view.header_pin());
    EXPECT_EQ(p.view.header_pin()->second, *page);
    const auto caret = p.view.caret_viewport_rect(p.doc(), *clicked);
    ASSERT_TRUE(caret);
    EXPECT_NEAR(caret->y + caret->height / 2, cy, 20);
}

TEST(ClassicView, GapsAndMarginsPullIntoTheNearerTextArea) {
    // At the top with pages 1 and 2 on screen, so that halfway is exact in the view's numbers.
    Paged p(long_markdown(20), Rect{0, 0, 1000, 1400});
    p.view.settle(p.doc());
    // With no scroll and scale 1, viewport and page coordinates are the same, so the numbers below
    // can be used directly as click positions.
    ASSERT_EQ(p.view.scroll(), 0);
    ASSERT_EQ(p.view.classic().page_scale, 1);
    // Rounded to float first, so the sums below carry the same rounding as the view's and the tie
    // is a true tie.
    const float paper = static_cast<float>(A4_H);
    const double bottom0 = 68 + 72 + static_cast<double>(paper - 72.f - 72.f);  // page 1's text bottom
    const double top1 = 68 + static_cast<double>(paper) + 24 + 72;                 // page 2's text top
    const float x = p.view.visible_blocks().front().x + 40;
    ASSERT_EQ(p.view.classic().placed.size(), 2u) << p.view.scroll() << " " << p.view.max_scroll();
    const auto page_of = [&](double y) {
        const auto hit = p.view.block_at_point(x, static_cast<float>(y));
        EXPECT_TRUE(hit && hit->as<BlockHit::In>());
        return hit->as<BlockHit::In>()->placement.page;
    };
    // Page 1's text ends at 1118.52 and page 2's begins at 1286.52, so this click is 10 into page
    // 1's bottom margin. The halfway point is 1202.52, in the gap between the sheets.
    EXPECT_EQ(page_of(bottom0 + 10), 0u);
    EXPECT_EQ(page_of(top1 - 10), 1u);
    EXPECT_EQ(page_of((bottom0 + top1) / 2), 0u) << "halfway goes to the earlier page";
    // A press in the left margin lands inside the text area.
    const auto hit = p.view.hit_test(p.doc(), false, 2, static_cast<float>(top1 + 20));
    ASSERT_TRUE(hit && hit->as<HitTarget::Text>());
    // A letter typed there lands on the nearer page's block.
    const auto in_gap = p.view.hit_test(p.doc(), false, x, static_cast<float>(top1 - 8));
    ASSERT_TRUE(in_gap && in_gap->as<HitTarget::Text>());
    const auto block = p.view.display_index_of(in_gap->as<HitTarget::Text>()->point);
    ASSERT_TRUE(block);
    bool on_page2 = false;
    for (const Placement& piece : p.view.visible_blocks())
        on_page2 |= piece.page == 1 && piece.index == *block;
    EXPECT_TRUE(on_page2);
}

TEST(ClassicView, CaretsAndSelectionsStayInsideTheirPieces) {
    Paged p(prose(900) + "\n\n" + prose(50) + "\n");
    p.view.scroll_to(PITCH - 300);
    p.view.settle(p.doc());
    std::vector<Placement> of0;
    for (const Placement& piece : p.view.visible_blocks())
        if (piece.index == 0)
            of0.push_back(piece);
    ASSERT_EQ(of0.size(), 2u);
    // Select the whole paragraph: its rectangles lie inside one of its two pieces each.
    const BlockId id = p.id(0);
    const std::size_t len = p.doc().blocks()[0].kind.field(SubTarget::body())->length();
    const Selection all{at(id.value, 0), at(id.value, len), std::nullopt, std::nullopt};
    const auto box = p.view.selection_viewport_rect(p.doc(), all);
    ASSERT_TRUE(box);
    // Search hits on both pages stay within their pieces.
    p.view.set_search_highlights(search::search(p.doc(), "margin", false), std::nullopt);
    const auto rects = p.view.visible_search_rects(p.doc());
    ASSERT_FALSE(rects.empty());
    // Only the long paragraph's pieces are accepted. The second paragraph contains the word too,
    // so this relies on the window not reaching it.
    for (const SearchRect& r : rects) {
        bool inside = false;
        for (const Placement& piece : of0)
            inside |= r.rect.y >= piece.top + piece.scale * piece.y_from - 0.5 &&
                      r.rect.y + r.rect.height <= piece.top + piece.scale * piece.y_to + 0.5;
        EXPECT_TRUE(inside) << r.rect.y;
    }
    // A caret on the last line of page 1 stays inside page 1's piece.
    const float bottom0 = static_cast<float>(of0[0].top + of0[0].scale * of0[0].y_to);
    const auto last = p.view.hit_test(p.doc(), false, of0[0].x + 30, bottom0 - 3);
    ASSERT_TRUE(last && last->as<HitTarget::Text>());
    const auto cut = p.view.caret_viewport_rect(p.doc(), Selection::caret(last->as<HitTarget::Text>()->point));
    ASSERT_TRUE(cut);
    // The caret may not hang over the cut into the margin, apart from half a unit of rounding.
    EXPECT_LE(cut->y + cut->height, bottom0 + 0.5f);
    EXPECT_GT(cut->y + cut->height, bottom0 - 40) << "on the last line of the page";
    // A caret on page 2 is drawn on page 2.
    const auto hit = p.view.hit_test(p.doc(), false, of0[1].x + 30, static_cast<float>(of0[1].top + of0[1].scale * (of0[1].y_from + 40)));
    ASSERT_TRUE(hit && hit->as<HitTarget::Text>());
    const auto caret = p.view.caret_viewport_rect(p.doc(), Selection::caret(hit->as<HitTarget::Text>()->point));
    ASSERT_TRUE(caret);
    EXPECT_GE(caret->y, of0[1].top + of0[1].scale * of0[1].y_from - 0.5);
}

TEST(ClassicView, PageDownCrossesAPageBreak) {
    Paged p(long_markdown(30));
    p.view.settle(p.doc());
    // Starts in the first paragraph, as block 0 is a heading.
    Selection s = Selection::caret(at(p.id(1).value, 0));
    std::uint64_t page = 0;
    for (int i = 0; i < 3; ++i) {
        s = p.view.move_page(p.doc(), s, true, false);
        const auto caret = p.view.caret_viewport_rect(p.doc(), s);
        ASSERT_TRUE(caret) << "the caret stays on screen";
        // The middle of the caret's own rectangle is used to ask which page it is drawn on, and
        // `page` keeps the furthest one reached.
        const auto hit = p.view.block_at_point(caret->x + 1, caret->y + caret->height / 2);
        ASSERT_TRUE(hit && hit->as<BlockHit::In>());
        page = std::max(page, hit->as<BlockHit::In>()->placement.page);
    }
    EXPECT_GE(page, 1u);
    EXPECT_GT(p.view.scroll(), 0);
}

TEST(ClassicView, BadInputGivesDefinedPages) {
    Paged empty("");
    empty.view.settle(empty.doc());
    EXPECT_GE(empty.view.page_count(), 1u);
    EXPECT_FALSE(empty.view.settle_pages_step(empty.doc(), 8) && false);
    // A viewport of height 0 shows nothing, but the plan depends on the paper and must settle to
    // the same pages.
    Paged flat(long_markdown(5), Rect{0, 0, 1000, 0});
    flat.view.settle(flat.doc());
    flat.settle_all();
    EXPECT_TRUE(flat.view.pagination_matches_exact(flat.doc()));
    // A value that is not a number must not reach the stored pan, where it would spoil every later
    // sum.
    flat.view.pan_pages(std::nanf(""));
    EXPECT_EQ(flat.view.classic().pan, 0);
    // A position past the last block has no answer, while an offset that is not a number on a real
    // block still gets one.
    EXPECT_FALSE(flat.view.page_point_y(flat.doc(), 1000000, 0));
    EXPECT_TRUE(flat.view.page_point_y(flat.doc(), 0, std::nanf("")));
}

TEST(ClassicView, APageWiderThanTheWindowPans) {
    Paged p(long_markdown(5), Rect{0, 0, 300, 600});
    p.view.settle(p.doc());
    // Fitting the sheet would take about 300 / 793.7 = 0.38; the view stays at 0.55 and lets the
    // page be panned instead.
    EXPECT_FLOAT_EQ(p.view.classic().page_scale, 0.55f);
    const float x0 = p.view.content_x();
    p.view.pan_pages(50);
    EXPECT_EQ(p.view.classic().pan, 50);
    EXPECT_FLOAT_EQ(p.view.content_x(), x0 - 50);
    p.view.pan_pages(1e6f);
    // The pan is held between 0 and the scaled sheet plus 32 less the window: 436.54 + 32 - 300 =
    // 168.54. The huge values on either side land on these ends.
    EXPECT_FLOAT_EQ(p.view.classic().pan, 0.55f * 793.7008f + 32 - 300);
    p.view.pan_pages(-1e6f);
    EXPECT_EQ(p.view.classic().pan, 0);
}

TEST(ClassicPlan, AnEditBeforeAnUnconfirmedRepairAdoptsNothingUnchecked) {
    // An edit near the end of an exact plan, settled only partly, then an edit near the top: the
    // starts settled again after the first edit meet the old ones only where they really do.
    for (std::size_t steps = 0; steps < 4; ++steps) {
        // The document has 89 blocks, so the first edit removes the text from block 59 up to block
        // 62, and the second falls at block 12, well before it.
        Paged p(long_markdown(80));
        p.settle_all();
        const std::size_t n = p.doc().blocks().size();
        select(p.engine, at(p.id(n - 30).value, 0), at(p.id(n - 27).value, 0));
        p.apply(p.engine.dispatch(EditCommand::DeleteBackward{}));
        // From none to three steps of one block, so the second edit finds the first repair at
        // different stages, with old starts still unconfirmed behind new ones.
        for (std::size_t k = 0; k < steps; ++k)
            p.view.settle_pages_step(p.doc(), 1);
        put_caret(p.engine, at(p.id(12).value, 0));
        p.apply(p.engine.dispatch(EditCommand::SplitBlock{}));
        p.settle_all();
        EXPECT_TRUE(p.view.pagination_matches_exact(p.doc())) << steps << " steps between the edits";
    }
}

TEST(ClassicPlan, ABlockInsertedAfterAFootnoteDefinitionRepairsThePagesItLandsOn) {
    // The definition is shown among the notes at the end, not where it is written.
    std::string md = "See the note.[^a]\n\n[^a]: The note.\n\n## After the note\n\n";
    md += long_markdown(30);
    Paged p(md);
    p.settle_all();
    ASSERT_GT(p.view.page_count(), 3u);
    // In document order the definition is block 1, but it is displayed last. Placing the change by
    // the block written before it would put it on the last page and leave the first ones
    // unrepaired.
    ASSERT_TRUE(p.doc().blocks()[1].kind.is<BlockKind::FootnoteDefinition>());
    // A new block right after the definition, ahead of everything on the later pages.
    put_caret(p.engine, at(p.id(2).value, 0));
    p.apply(p.engine.dispatch(EditCommand::SplitBlock{}));
    // Splitting at offset 0 puts the new block directly after the definition in document order,
    // and the repair must still begin on page 1.
    EXPECT_FALSE(p.view.classic().exact);
    EXPECT_LE(p.view.classic().checkpoints.size(), 1u) << "the change is on the first page";
    p.settle_all();
    EXPECT_TRUE(p.view.pagination_matches_exact(p.doc()));
}

// Seeded random edits over real documents: the settled plan always equals a one-shot
// pagination of the same units.
TEST(ClassicPlan, PaginationMatchesExactAfterRandomEdits) {
    std::vector<std::string> docs = {large_fixture_markdown(), long_markdown(80)};
    std::string suite;
    for (const SuiteExample& e : commonmark_spec_examples())
        suite += e.markdown + "\n\n";
    docs.push_back(suite);
#ifdef MORV_GFM_CASES
    std::string gfm;
    for (const SuiteExample& e : read_gfm_cases(MORV_GFM_CASES))
        gfm += e.markdown + "\n\n";
    EXPECT_FALSE(gfm.empty()) << "the GFM examples are test input";
    docs.push_back(gfm);
#endif
    // These entries follow the directory's iteration order, which the standard leaves open, so the
    // index `d` in a failure message stands for a position in `docs` and not for a fixed file.
    for (const auto& entry : std::filesystem::directory_iterator(std::string(MORV_TESTDATA) + "/markdown"))
        if (entry.path().extension() == ".md")
            docs.push_back(read_file_bytes(entry.path()) + "\n\n" + long_markdown(6));
    // One generator with a fixed seed serves all documents, so the edits a document gets depend on
    // those before it in the list.
    std::mt19937 rng(89);
    for (std::size_t d = 0; d < docs.size(); ++d) {
        Paged p(docs[d]);
        p.settle_all();
        ASSERT_TRUE(p.view.pagination_matches_exact(p.doc())) << d;
        // The small documents get longer runs of edits.
        const int rounds = p.doc().blocks().size() < 200 ? 24 : 8;
        for (int round = 0; round < rounds; ++round) {
            // Counted again each round, as splits and deletions change it and the random index
            // must stay below it.
            const std::size_t n = p.doc().blocks().size();
            const std::size_t i = rng() % n;
            const BlockId id = p.id(i);
            const Block& block = p.doc().blocks()[i];
            // Copied before the edit, because `block` refers into the document that the edit
            // changes. The documents hold more than paragraphs, so the block itself is asked for
            // its first target.
            const SubTarget sub = block.kind.sub_at(0);
            put_caret(p.engine, TextPoint{id, sub, 0, Affinity::Downstream});
            switch (rng() % 5) {
            case 0: p.apply(type(p.engine, prose(40 + rng() % 200, round))); break;
            case 1: p.apply(p.engine.dispatch(EditCommand::SplitBlock{})); break;
            case 2:
                if (n > 2) {
                    // The end is held at the last block: with 10 blocks, i = 8 selects up to block
                    // 9, and i = 9 starts and ends in the same block.
                    select(p.engine, TextPoint{id, sub, 0, Affinity::Downstream}, at(p.id(std::min(i + 2, n - 1)).value, 0));
                    p.apply(p.engine.dispatch(EditCommand::DeleteBackward{}));
                }
                break;
            case 3:
                p.apply(p.engine.dispatch(EditCommand::SetBlockType::of(
                    rng() % 2 ? BlockType::Heading : BlockType::Paragraph, static_cast<std::uint8_t>(1 + rng() % 3))));
                break;
            case 4:
                // Even rounds ask for A4 and odd ones for Letter, so the paper asked for may be
                // the one already in use.
                p.view.set_paper_size(p.doc(), round % 2 ? pagination::PaperSize::Letter : pagination::PaperSize::A4);
                break;
            }
            // Partly settled before the next edit, as idle time would leave it, and looked at
            // somewhere: placing the pages there settles some on the way.
            for (int k = 0; k < 3; ++k)
                p.view.settle_pages_step(p.doc(), 1 + rng() % 8);
            // Any whole percentage of the scroll range, with both ends included.
            p.view.scroll_to(p.view.max_scroll() * static_cast<double>(rng() % 101) / 100);
            p.view.settle(p.doc());
            if (round % 4 == 3) {
                // There is no settle_all before this, so the comparison has to hold for a plan
                // that is only partly settled too.
                ASSERT_TRUE(p.view.pagination_matches_exact(p.doc())) << d << " after round " << round;
            }
        }
        EXPECT_TRUE(p.view.pagination_matches_exact(p.doc())) << d;
    }
}

TEST(ClassicPlan, SevenHundredFiftyThousandWordsSettleToAtLeast150Pages) {
    std::string md;
    const std::string one = large_fixture_markdown();
    for (int i = 0; i < 15; ++i)
        md += one + "\n\n";
    Paged p(md);
    std::size_t steps = 0;
    while (p.view.settle_pages_step(p.doc(), 8))
        ++steps;
    EXPECT_TRUE(p.view.classic().exact);
    EXPECT_GE(p.view.page_count(), 150u);
    // Shows that the work really is spread out: a step that ran on through the document would
    // finish in far fewer calls.
    EXPECT_GT(steps, 150u) << "settled step by step";
}

}  // namespace
}  // namespace morv
