// A one-line text of hundreds of kilobytes is laid out only as far as the view needs: the first
// screen shapes its first lines, a scroll, Ctrl+End, a search hit and a click lay out as far as
// they reach, and what is laid out always equals a fresh whole layout of the field: the same
// line breaks, runs, glyphs, carets and clicks. A scroll through it leaves no drawn line unlaid;
// an edit keeps the laid-out start exact; a field the viewport holds is laid out whole.
#include <gtest/gtest.h>

#include <string>

#include "core/search/search.hpp"
#include "platform/text/testing/layout_difference.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Words in a fixed pseudo-random order with some right-to-left ones, one line of about `bytes`,
// with "zebra" once, three fifths in.
std::string one_line(std::size_t bytes) {
    static const char* const words[] = {"the", "brown", "fox", "jumps", "over", "lazy", "dogs,", "and", "goes",
                                        "on", "to", "the", "open", "road", "שלום", "עולם", "(quite)", "AV.", "e\u0301te\u0301"};
    std::string s;
    std::uint32_t x = 99;
    while (s.size() < bytes) {
        x = x * 1103515245u + 12345u;
        s += words[(x >> 16) % std::size(words)];
        s += ' ';
    }
    s.insert(s.find(' ', s.size() * 3 / 5) + 1, "zebra ");
    return s;
}

struct LongLine : ::testing::Test {
    explicit LongLine(std::size_t bytes = 300'000, float height = 800)
        : doc(parse_plain_text(one_line(bytes))), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 1100, height}, 2);
        view.settle(doc);
    }
    BlockId id() const { return doc.blocks().front().id; }
    const Field& field() const {
        const CachedBlockLayout* layout = view.layout_of(id());
        EXPECT_NE(layout, nullptr);
        return layout->fields.front();
    }
    // The field laid out afresh and whole, as the view would lay it out with no viewport.
    Field whole() const {
        TextLayout fresh = TextLayout::from_fonts(builtin_fonts());
        const CanvasGeometry g = view.canvas_geometry();
        CachedBlockLayout out = fresh.shape(doc.blocks().front().kind, FontChoice::HelveticaNeue, nullptr,
                                            ShapeContext{}, g.content_width, g.scale);
        return out.fields.front();
    }
    // The laid-out lines are those of the whole layout.
    void expect_exact() const {
        const Field w = whole();
        EXPECT_EQ(field().box.w, w.box.w);
        if (field().layout.laid_out() == field().layout.text().size()) {
            EXPECT_EQ(text::testing::difference(field().layout, w.layout), "");
            EXPECT_EQ(field().box.h, w.box.h);
        } else {
            EXPECT_EQ(text::testing::prefix_difference(field().layout, w.layout), "");
        }
    }
    // Every line drawn in the viewport is laid out.
    void expect_drawn_lines_laid_out() const {
        const double local_bottom = view.scroll() + view.viewport().height - view.height_index().top_at(0) - 72;
        const Field& f = field();
        if (f.layout.laid_out() < f.layout.text().size()) {
            EXPECT_GE(f.box.y + f.layout.height(), local_bottom) << "at scroll " << view.scroll();
        }
    }
    Document doc;
    EditorView view;
};

TEST_F(LongLine, TheFirstScreenLaysOutOnlyItsLinesAndTheyAreExact) {
    const Field& f = field();
    EXPECT_LT(f.layout.laid_out(), 16'000u);
    EXPECT_GT(f.unlaid_height, 0);
    expect_drawn_lines_laid_out();
    expect_exact();
    // The estimate of the rest is close to the whole layout's height.
    const float whole_height = whole().box.h;
    EXPECT_NEAR(f.box.h, whole_height, 0.03 * whole_height);
}

TEST_F(LongLine, AScrollThroughTheFieldLeavesNoDrawnLineUnlaid) {
    for (int step = 0; step < 10'000 && view.scroll() < view.max_scroll(); ++step) {
        view.scroll_to(view.scroll() + 0.9 * view.viewport().height);
        view.settle(doc);
        expect_drawn_lines_laid_out();
        if (::testing::Test::HasFailure())
            break;
    }
    EXPECT_EQ(view.scroll(), view.max_scroll());
    expect_exact();
}

TEST_F(LongLine, CtrlEndLaysOutToTheEndAndTheCaretIsWhereTheWholeLayoutPutsIt) {
    EditorEngine engine(doc);
    const DispatchOutcome out = engine.dispatch(EditCommand::MoveSelection{true, false, MoveUnit::DocumentEdge});
    view.sync_dirty(engine.document(), out);
    view.ensure_caret_visible(engine.document(), engine.selection());
    view.settle(engine.document());
    EXPECT_EQ(field().layout.laid_out(), field().layout.text().size());
    EXPECT_EQ(field().unlaid_height, 0);
    expect_exact();
    const auto local = view.caret_rect(engine.document(), engine.selection().focus);
    ASSERT_TRUE(local.has_value());
    const auto caret = view.local_rect_to_viewport(0, *local);
    ASSERT_TRUE(caret.has_value());
    EXPECT_GE(caret->y, 0);
    EXPECT_LE(caret->y + caret->height, view.viewport().height);
}

TEST_F(LongLine, AFarSearchHitAndAClickThereLandOnTheWholeLayoutsOffsets) {
    EditorEngine engine(doc);
    const auto matches = search::search(engine.document(), "zebra", true);
    ASSERT_EQ(matches.size(), 1u);
    const std::size_t at = matches[0].range.start;
    const TextPoint point{id(), SubTarget::body(), at, Affinity::Downstream};
    view.sync_dirty(engine.document(), engine.dispatch(EditCommand::SetSelection{Selection::caret(point)}));
    view.ensure_caret_visible(engine.document(), engine.selection());
    view.settle(engine.document());
    EXPECT_GT(field().layout.laid_out(), at);
    EXPECT_LT(field().layout.laid_out(), field().layout.text().size());
    expect_exact();
    expect_drawn_lines_laid_out();
    // The caret is drawn where the whole layout draws it, and a click there lands on the hit.
    const Field w = whole();
    const text::CaretGeometry g = w.layout.caret({at, text::Affinity::Downstream});
    const auto local = view.caret_rect(engine.document(), point);
    ASSERT_TRUE(local.has_value());
    EXPECT_FLOAT_EQ(local->x, w.origin_x + g.x);
    EXPECT_FLOAT_EQ(local->y, w.origin_y + g.top);
    const auto rect = view.local_rect_to_viewport(0, *local);
    ASSERT_TRUE(rect.has_value());
    EXPECT_GE(rect->y, 0);
    EXPECT_LE(rect->y + rect->height, view.viewport().height);
    const auto hit = view.hit_test(engine.document(), false, rect->x + 2, rect->y + rect->height / 2);
    ASSERT_TRUE(hit.has_value());
    const auto* text_hit = hit->as<HitTarget::Text>();
    ASSERT_NE(text_hit, nullptr);
    EXPECT_EQ(text_hit->point.offset, at);
}

TEST_F(LongLine, TypingAtTheStartKeepsTheLaidOutLinesExact) {
    EditorEngine engine(doc);
    view.sync_dirty(engine.document(), engine.dispatch(EditCommand::SetSelection{Selection::caret(
                                           TextPoint{id(), SubTarget::body(), 40, Affinity::Downstream})}));
    for (const char* typed : {"x", "yz ", "a longer insertion of words "}) {
        view.sync_dirty(engine.document(), engine.dispatch(EditCommand::InsertText{typed}));
        view.settle(engine.document());
    }
    doc = engine.document();
    EXPECT_LT(field().layout.laid_out(), field().layout.text().size());
    expect_exact();
}

struct TallViewport : LongLine {
    TallViewport() : LongLine(280'000, 100'000) {}
};

TEST_F(TallViewport, AFieldTheViewportHoldsIsLaidOutWhole) {
    EXPECT_EQ(field().layout.laid_out(), field().layout.text().size());
    EXPECT_EQ(field().unlaid_height, 0);
    expect_exact();
}

}  // namespace
}  // namespace morv
