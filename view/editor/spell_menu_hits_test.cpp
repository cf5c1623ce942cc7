// What the spelling menu finds at a point on a real view: the stored misspelling within its
// underline's tolerance (on the line at the point and the one above), the prose word there, and
// nothing on chips, code, verbatim text, white space, stale ranges or with spelling off; on a
// Classic page scaled to 0.5 the point is mapped into the block and the rectangle back.
#include <gtest/gtest.h>

#include "core/engine/testing/engine_testing.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;
using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

using Span = std::pair<std::size_t, std::size_t>;
Span range_of(const SpellHit& hit) { return {hit.start, hit.end}; }

// The engine is declared before the view because members are initialised in that order and the
// view is built from the engine's document.
struct Rig {
    EditorEngine engine;
    EditorView view;

    explicit Rig(std::string_view markdown, Rect viewport = {0, 0, 800, 600}, bool classic = false)
        : engine(parse_markdown(markdown)), view(view_of(engine.document())) {
        view.set_geometry(doc(), viewport, 1);
        if (classic)
            view.set_layout_mode(doc(), LayoutMode::Classic);
        // Both lookups answer nothing while spelling is off. The settle that follows gives the
        // blocks the layouts that field() dereferences without a check.
        view.set_spellcheck(true);
        view.settle(doc());
    }
    const Document& doc() const { return engine.document(); }
    BlockId id(std::size_t i) const { return doc().blocks()[i].id; }
    // The stamp is read in the same call, so the view takes the ranges as a result for its present
    // text. Ranges are byte offsets with the end excluded.
    void install(std::size_t block, std::vector<SpellRange> ranges) {
        ASSERT_TRUE(view.set_spelling(doc(), id(block), SubTarget::body(), view.spell_stamp(id(block)), std::move(ranges)));
    }
    const Field& field(std::size_t block) const { return view.layout_of(id(block))->fields.at(0); }
    // Blocks are matched to pieces by display index, and the first piece on screen is returned. A
    // block that is off screen fails the test and gives an empty placement, so the later checks
    // still run.
    Placement piece(std::size_t block) const {
        const auto index = view.display_index_of(TextPoint{id(block), SubTarget::body(), 0, Affinity::Downstream});
        for (const Placement& p : view.visible_blocks())
            if (index && p.index == *index)
                return p;
        ADD_FAILURE() << "block " << block << " is not on screen";
        return {};
    }
    // A block-local rectangle in viewport points.
    Rect to_view(std::size_t block, const Rect& r) const {
        // Repeats the view's mapping on its own, so the rectangles in the hits are checked against
        // a separate calculation. At scale 0.5 a local x of 40 lands 20 points right of the
        // piece's left edge.
        const Placement p = piece(block);
        return Rect{p.x + p.scale * r.x, static_cast<float>(view.viewport().y + p.top + p.scale * r.y), p.scale * r.width,
                    p.scale * r.height};
    }
    // The underline band of a range on its first line, block-local.
    RangeBand local_band(std::size_t block, std::pair<std::size_t, std::size_t> range) const {
        const Field& f = field(block);
        std::vector<std::vector<RangeBand>> out;
        EditorView::range_rects(f, 0, f.layout.lines().size(), std::span(&range, 1), out);
        // An ASSERT cannot be used in a function that returns a value, so an empty result is
        // reported here and the next line returns an empty band instead of reading past the end.
        EXPECT_FALSE(out.at(0).empty());
        return out.at(0).empty() ? RangeBand{} : out.at(0).at(0);
    }
    Rect band(std::size_t block, std::pair<std::size_t, std::size_t> range) const {
        const RangeBand b = local_band(block, range);
        return to_view(block, Rect{b.x, b.y, b.width, b.height});
    }
    // The bottom of a range's hit area on its first line: the line's or the band's, the lower.
    float area_bottom(std::size_t block, std::pair<std::size_t, std::size_t> range) const {
        const RangeBand b = local_band(block, range);
        const Field& f = field(block);
        // The band can hang below its line: a line ending at 20 with a band from 18 that is 3 high
        // gives 21.
        const float bottom = std::max(f.origin_y + f.layout.lines()[b.line].bottom, b.y + b.height);
        return to_view(block, Rect{0, bottom, 1, 1}).y;
    }
    // The middle of the glyphs of bytes [start, end) on their first line, in viewport points.
    std::pair<float, float> on_text(std::size_t block, std::size_t start, std::size_t end) const {
        // The band gives only the horizontal extent and the line gives the height, so the point
        // falls on the letters and not on the underline. For a range that wraps, only its first
        // line counts.
        const RangeBand b = local_band(block, {start, end});
        const Field& f = field(block);
        const text::Line& line = f.layout.lines()[b.line];
        const Rect r = to_view(block, Rect{b.x, f.origin_y + line.top, b.width, line.bottom - line.top});
        return {r.x + r.width / 2, r.y + r.height / 2};
    }
};

TEST(SpellMenuHits, AMisspellingIsFoundUpToTwoPointsBelowItsLine) {
    Rig rig("The reciept is here.\n");
    // "The " takes bytes 0 to 4 and the seven letters of the misspelling end at 11.
    rig.install(0, {{4, 11}});
    const Rect band = rig.band(0, {4, 11});
    const float x = band.x + band.width / 2, bottom = rig.area_bottom(0, {4, 11});
    ASSERT_GE(bottom, band.y + band.height);
    // The tolerance is 2 points, so the test brackets it with 1.5 inside and 2.5 outside, both
    // below the word and to its left.
    const auto hit = rig.view.misspelled_at(rig.doc(), x, bottom + 1.5f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, "reciept");
    EXPECT_EQ(hit->block, rig.id(0));
    EXPECT_EQ(hit->sub, SubTarget::body());
    EXPECT_EQ(range_of(*hit), (Span{4, 11}));
    // The rectangle: the word's glyphs, from the line's top to the area's bottom.
    EXPECT_FLOAT_EQ(hit->rect.x, band.x);
    EXPECT_FLOAT_EQ(hit->rect.width, band.width);
    EXPECT_FLOAT_EQ(hit->rect.y + hit->rect.height, bottom);
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), x, bottom + 2.5f));
    // Beside the word: 1.5 points off its glyphs still counts, 2.5 does not.
    EXPECT_TRUE(rig.view.misspelled_at(rig.doc(), band.x - 1.5f, band.y));
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), band.x - 2.5f, band.y));
    // On the word's text.
    const auto [tx, ty] = rig.on_text(0, 4, 11);
    // The whole hit is compared, rectangle included, so the answer must not depend on where in the
    // area the point lies.
    EXPECT_EQ(rig.view.misspelled_at(rig.doc(), tx, ty), hit);
}

TEST(SpellMenuHits, TheTopEdgeOfTheNextLineFindsTheMisspellingAbove) {
    // The 200 letters without a break cannot fit beside the first words in a 400-point viewport,
    // which forces a second line.
    Rig rig("The reciept " + std::string(200, 'a') + " and some more words to wrap the line.\n", Rect{0, 0, 400, 600});
    rig.install(0, {{4, 11}});
    const Field& f = rig.field(0);
    const auto lines = f.layout.lines();
    ASSERT_GE(lines.size(), 2u);
    // Makes sure the misspelling, which ends at byte 11, lies wholly on the first line.
    ASSERT_GE(lines[1].start, 11u);
    const Rect band = rig.band(0, {4, 11});
    const Rect next_top = rig.to_view(0, Rect{0, f.origin_y + lines[1].top, 1, 1});
    ASSERT_GT(next_top.y, band.y + band.height) << "the next line starts below the band";
    // The point is inside the second line, where the stored range has no part, so the hit has to
    // come from the second attempt, on the line before.
    const auto hit = rig.view.misspelled_at(rig.doc(), band.x + band.width / 2, next_top.y + 1.5f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, "reciept");
}

TEST(SpellMenuHits, ChipsBesideAMisspelledWordGiveNothingTheWordItselfIsFound) {
    struct Case {
        const char* name;
        std::string markdown;
    };
    const Case cases[] = {
        {"footnote reference", "Teh[^1] cat sat.\n\n[^1]: A note.\n"},
        {"image", "Teh![a picture](missing.png) cat sat.\n"},
        {"inline math", "Teh$x^2$ cat sat.\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.markdown);
        // The word is bytes 0 to 3 and the chip follows with no space between, so the two areas
        // touch.
        rig.install(0, {{0, 3}});
        const Field& f = rig.field(0);
        ASSERT_FALSE(f.chips.empty());
        // Both line arguments are inclusive, so this asks for the chips of the first line only.
        const auto chips = chip_rects(f, 0, 0);
        ASSERT_FALSE(chips.empty());
        const Rect chip = rig.to_view(0, chips[0].rect);
        const float cx = chip.x + chip.width / 2, cy = chip.y + chip.height / 2;
        EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), cx, cy));
        EXPECT_FALSE(rig.view.word_at(rig.doc(), cx, cy));
        // The word's own glyphs, away from the chip's edge.
        const Rect band = rig.band(0, {0, 3});
        // Two points in from the word's left edge, at the chip's own height, so the two probes
        // differ only in x.
        const float wx = band.x + 2, wy = cy;
        const auto stored = rig.view.misspelled_at(rig.doc(), wx, wy);
        ASSERT_TRUE(stored);
        EXPECT_EQ(stored->word, "Teh");
        const auto word = rig.view.word_at(rig.doc(), wx, wy);
        ASSERT_TRUE(word);
        EXPECT_EQ(word->word, "Teh");
        EXPECT_EQ(range_of(*word), (Span{0, 3}));
    }
}

TEST(SpellMenuHits, TypingInsideAStoredRangeLeavesOnlyTheEditedWord) {
    Rig rig("The reciept and teh end.\n");
    rig.install(0, {{4, 11}, {16, 19}});
    // Byte 6 is between "re" and "ciept", strictly inside the first range and before the second.
    put_caret(rig.engine, TextPoint{rig.id(0), SubTarget::body(), 6, Affinity::Downstream});
    rig.view.sync_dirty(rig.doc(), type(rig.engine, "x"));
    // Lays the edited text out again. word_at skips a field whose text length differs from its
    // layout's, so the probes below need this.
    rig.view.settle(rig.doc());
    EXPECT_EQ(rig.view.spelling_ranges(rig.id(0), SubTarget::body()), (std::vector<SpellRange>{{17, 20}}))
        << "the edited range went, the one after it moved";
    // The inserted byte makes the first word 4 to 12 and moves the second from 16 to 17.
    const auto [x, y] = rig.on_text(0, 4, 12);
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), x, y));
    const auto word = rig.view.word_at(rig.doc(), x, y);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word, "rexciept");
    EXPECT_EQ(range_of(*word), (Span{4, 12}));
    // The shifted range is still found where it is now drawn.
    const auto [tx, ty] = rig.on_text(0, 17, 20);
    const auto moved = rig.view.misspelled_at(rig.doc(), tx, ty);
    ASSERT_TRUE(moved);
    EXPECT_EQ(moved->word, "teh");
}

TEST(SpellMenuHits, AStoredRangeWhoseRecordedTextDiffersFromTheFieldGivesNothing) {
    Rig rig("The reciept is here.\n");
    BlockSpell stale;
    // The recorded text has the same length and differs in one letter inside the range, so the
    // bounds still fit and only the comparison of the word itself can refuse it.
    stale.fields.push_back(FieldSpell{SubTarget::body(), "The recxept is here.", {{4, 11}}, 0});
    rig.view.record_spelling(rig.id(0), stale);
    const auto [x, y] = rig.on_text(0, 4, 11);
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), x, y));
    // word_at reads the field's text and not the stored results, so a stale record does not affect
    // it.
    EXPECT_TRUE(rig.view.word_at(rig.doc(), x, y));
}

TEST(SpellMenuHits, CodeVerbatimWhiteSpaceAndHyphensGiveNoWord) {
    struct Case {
        const char* name;
        const char* markdown;
        std::size_t start, end;  // the bytes pointed at, in the paragraph's text
    };
    // Texts: "Some teh code." (code run), "a <b>teh</b> z" (verbatim tags), "one   two", "x --- y".
    const Case cases[] = {
        {"inline code", "Some `teh` code.\n", 5, 8},
        {"verbatim text", "a <span>teh</span> z\n", 3, 7},
        {"white space", "one     two\n", 4, 7},
        {"a run of hyphens", "x ------ y\n", 3, 7},
    };
    // The offsets keep the point well inside each run. The five spaces are bytes 3 to 8 and the
    // probe uses 4 to 7, while the tag's probe covers the letters of "span" between the brackets.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(c.markdown);
        const auto [x, y] = rig.on_text(0, c.start, c.end);
        EXPECT_FALSE(rig.view.word_at(rig.doc(), x, y));
    }
    // A word beside the code run is found.
    Rig rig("Some `teh` code.\n");
    // The word ends at byte 4 and the code run starts at 5, so the check for words touching code
    // does not reject it.
    const auto [x, y] = rig.on_text(0, 0, 4);
    const auto word = rig.view.word_at(rig.doc(), x, y);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word, "Some");
}

TEST(SpellMenuHits, NothingWithSpellingOffOutsideTheViewportOrInACodeBlock) {
    Rig rig("The reciept is here.\n\n```\nteh code\n```\n");
    rig.install(0, {{4, 11}});
    const auto [x, y] = rig.on_text(0, 4, 11);
    // Both lookups must succeed first, so that each miss below comes from the one thing it
    // changes.
    ASSERT_TRUE(rig.view.misspelled_at(rig.doc(), x, y));
    ASSERT_TRUE(rig.view.word_at(rig.doc(), x, y));
    EXPECT_FALSE(rig.view.word_at(rig.doc(), -1, y));
    // The viewport is half open: with a height of 600, y = 600 is already outside.
    EXPECT_FALSE(rig.view.word_at(rig.doc(), x, 600));
    const auto [cx, cy] = rig.on_text(1, 0, 3);
    EXPECT_FALSE(rig.view.word_at(rig.doc(), cx, cy)) << "a code block is not prose";
    // Switched off last because it silences the whole view, and the checks above need it on.
    rig.view.set_spellcheck(false);
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), x, y));
    EXPECT_FALSE(rig.view.word_at(rig.doc(), x, y));
}

TEST(SpellMenuHits, TheFieldBeingComposedGivesNothing) {
    Rig rig("The reciept is here.\n");
    rig.install(0, {{4, 11}});
    const auto [x, y] = rig.on_text(0, 4, 11);
    // Byte 20 is the end of the text, away from the misspelling. The composed text therefore
    // leaves the word where it was, and the misses show that the whole field is refused, not just
    // the composed part.
    put_caret(rig.engine, TextPoint{rig.id(0), SubTarget::body(), 20, Affinity::Downstream});
    rig.view.sync_preedit(rig.doc(), rig.engine.selection(), MarkedText{"ka", std::nullopt});
    rig.view.settle(rig.doc());
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), x, y));
    EXPECT_FALSE(rig.view.word_at(rig.doc(), x, y));
}

TEST(SpellMenuHits, OnAPageScaledToAHalfThePointIsMappedAndTheRectangleScaledBack) {
    Rig rig("The reciept is here.\n\nAnother paragraph.\n", Rect{0, 0, 1000, 800}, true);
    rig.view.set_page_view(0.5f, 0);
    rig.view.settle(rig.doc());
    // The distances below are worked out for this scale and would mean nothing at another.
    ASSERT_FLOAT_EQ(rig.piece(0).scale, 0.5f);
    rig.install(0, {{4, 11}});
    const Field& f = rig.field(0);
    std::vector<std::vector<RangeBand>> out;
    const std::pair<std::size_t, std::size_t> range{4, 11};
    EditorView::range_rects(f, 0, 1, std::span(&range, 1), out);
    const RangeBand& b = out.at(0).at(0);
    const Rect band = rig.to_view(0, Rect{b.x, b.y, b.width, b.height});
    // Checks the rig's own mapping before the hit is compared with it.
    EXPECT_FLOAT_EQ(band.width, 0.5f * b.width);
    // 1.5 points below the hit area in block units is 0.75 on the page.
    const float bottom = rig.area_bottom(0, {4, 11});
    const auto hit = rig.view.misspelled_at(rig.doc(), band.x + band.width / 2, bottom + 0.75f);
    ASSERT_TRUE(hit);
    EXPECT_EQ(hit->word, "reciept");
    EXPECT_FLOAT_EQ(hit->rect.x, band.x);
    EXPECT_FLOAT_EQ(hit->rect.width, band.width);
    EXPECT_FLOAT_EQ(hit->rect.y + hit->rect.height, bottom);
    const Rect line_top = rig.to_view(0, Rect{0, f.origin_y + f.layout.lines()[0].top, 1, 1});
    EXPECT_FLOAT_EQ(hit->rect.y, line_top.y);
    // 1.25 on the page divided by 0.5 is 2.5 in the block, past the tolerance of 2, while the 0.75
    // above is 1.5 and within it.
    EXPECT_FALSE(rig.view.misspelled_at(rig.doc(), band.x + band.width / 2, bottom + 1.25f))
        << "2.5 block units below";
    const auto word = rig.view.word_at(rig.doc(), band.x + band.width / 2, band.y);
    ASSERT_TRUE(word);
    EXPECT_EQ(word->word, "reciept");
    // Both lookups build the rectangle from the same range on the same line, so they must agree
    // exactly.
    EXPECT_EQ(word->rect, hit->rect);
}

}  // namespace
}  // namespace morv
