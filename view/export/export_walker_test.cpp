// The export scene walker through a recording sink: pages past the end, page labels, clips that
// balance (also when cancelled mid-page), zero-height fragments, line overlap at a fragment's
// edge, inline code and underlines before their glyphs, link areas of wrapped links, footnote
// links both ways, and variation values read back from normalised coordinates.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "core/markdown/read.hpp"
#include "view/export/export_layout.hpp"
#include "view/export/walker.hpp"
#include "view/pagination/page_setup.hpp"

namespace morv {
namespace {

using pagination::PageSetup;
using pagination::PaperSize;

// Kept for the whole process, so the layouts and the recorded runs of each test refer to faces
// that still exist.
const SharedFonts& fonts() {
    static const SharedFonts shared;
    return shared;
}

// The sink that the walker calls once per primitive. It keeps them in the order sent, which many
// tests here check. Link targets are recorded as string views, so the layout has to outlive the
// record, and the tests declare it first.
struct Recorder {
    std::vector<ExportPrimitive> seen;
    void operator()(const ExportPrimitive& p) { seen.push_back(p); }

    // Counts by the alternative each primitive holds; T must be one of the variant's own types or
    // the call does not compile.
    template <class T>
    std::size_t count() const {
        std::size_t n = 0;
        for (const auto& p : seen)
            n += std::holds_alternative<T>(p);
        return n;
    }
};

// Made without hooks, so no image is loaded, and at scale 1 in Inter. What the walker sends then
// depends only on the text and the paper.
ExportLayout plain(const std::string& md, PaperSize paper = PaperSize::A4) {
    PageSetup page;
    page.paper = paper;
    auto layout = build_plain_export_layout(std::make_shared<const Document>(parse_markdown(md)), fonts(), page,
                                            FontChoice::Inter, 1.f);
    EXPECT_TRUE(layout);
    return std::move(*layout);
}

std::string words(std::size_t n, const char* word = "word") {
    std::string out;
    for (std::size_t i = 0; i < n; ++i)
        out += (i ? " " : "") + std::string(word);
    return out;
}

// Puts the text together from the byte ranges of the glyphs. A range shared by several glyphs is
// added once, and a glyph with an empty range adds nothing: a ligature over the bytes 0 to 2 gives
// both letters, and a letter with a separate mark over the same bytes gives them once, not twice.
std::string run_text(const GlyphRun& run) {
    std::string out;
    // No glyph ends at npos, so the first one with a range is taken.
    std::size_t last_end = std::string::npos;
    for (const RunGlyph& g : run.glyphs)
        if (g.end > g.start && g.end != last_end) {
            out += run.text.substr(g.start, g.end - g.start);
            last_end = g.end;
        }
    return out;
}

// The clips of a sequence nest and balance.
void expect_balanced(const std::vector<ExportPrimitive>& seen) {
    int depth = 0;
    for (const auto& p : seen) {
        depth += std::holds_alternative<PushClip>(p);
        depth -= std::holds_alternative<PopClip>(p);
        // Checked after each primitive, since a pop before its push could still end at 0. A failed
        // assert leaves only this helper, and the calling test goes on.
        ASSERT_GE(depth, 0);
    }
    EXPECT_EQ(depth, 0);
}

TEST(ExportWalkerPages, APagePastTheEndOrACancelledPageSendsNothing) {
    const ExportLayout layout = plain(words(2000));
    // Pages are counted from 0, so n is the first index that does not exist and n - 1 the last
    // that does.
    const std::size_t n = layout.pages().size();
    ASSERT_GE(n, 2u);
    Recorder past;
    EXPECT_FALSE(paint_export_page(layout, n, true, past));
    EXPECT_TRUE(past.seen.empty());
    Recorder cancelled;
    // The cancel is asked before anything is sent, so a page given up at once leaves not even its
    // paper or an open clip in the sink.
    EXPECT_FALSE(paint_export_page(layout, 0, true, cancelled, [] { return true; }));
    EXPECT_TRUE(cancelled.seen.empty());
    Recorder last;
    EXPECT_TRUE(paint_export_page(layout, n - 1, true, last));
    EXPECT_FALSE(last.seen.empty());
}

TEST(ExportWalkerPages, EveryPageStartsWithItsPaperAndTheContentClip) {
    for (PaperSize paper : {PaperSize::A4, PaperSize::Letter}) {
        const ExportLayout layout = plain("Hello.\n", paper);
        Recorder r;
        ASSERT_TRUE(paint_export_page(layout, 0, false, r));
        ASSERT_GE(r.seen.size(), 2u);
        const auto dims = pagination::paper_dimensions(paper);
        // The paper comes first and covers the whole sheet, so anything sent after it is painted
        // on top.
        const auto& bg = std::get<ShapePrimitive>(r.seen[0]);
        EXPECT_EQ(bg.shape, PrimitiveShape::Rect);
        EXPECT_EQ(bg.values[2], dims.width);
        EXPECT_EQ(bg.values[3], dims.height);
        EXPECT_EQ(bg.color, layout.palette().paper);
        // The content starts 72 in from each side, so width and height are both smaller by 144.
        // For Letter, 816 wide, the clip is 672 wide.
        EXPECT_EQ(std::get<PushClip>(r.seen[1]), (PushClip{72, 72, dims.width - 144, dims.height - 144}));
        // With the labels off, closing the content clip is the last thing sent.
        EXPECT_TRUE(std::holds_alternative<PopClip>(r.seen.back()));
    }
}

TEST(ExportWalkerPages, PageLabelsAreCentredInTheBottomMarginOnlyWhenOn) {
    const ExportLayout layout = plain(words(5000));
    ASSERT_GE(layout.pages().size(), 3u);
    const auto dims = pagination::paper_dimensions(PaperSize::A4);
    Recorder off, on;
    ASSERT_TRUE(paint_export_page(layout, 1, false, off));
    ASSERT_TRUE(paint_export_page(layout, 1, true, on));
    // Off: nothing after the content clip closes.
    EXPECT_TRUE(std::holds_alternative<PopClip>(off.seen.back()));
    ASSERT_GT(on.seen.size(), off.seen.size());
    // Turning labels on may only add to the end. The content is sent exactly as before, and the
    // label comes after the content clip is closed, as it lies in the margin outside of it.
    EXPECT_TRUE(std::equal(off.seen.begin(), off.seen.end(), on.seen.begin()));
    const PageLabel& label = layout.page_labels()[1];
    EXPECT_EQ(label.layout.text(), "2 / " + std::to_string(layout.pages().size()));
    // The index is the length of the page without labels, so this is the first primitive the label
    // adds.
    const auto& run = std::get<GlyphRun>(on.seen[off.seen.size()]);
    // A label may be split into several runs, so the first one is compared with only as much of
    // the text as it covers.
    EXPECT_EQ(run_text(run), label.layout.text().substr(0, run_text(run).size()));
    const text::GlyphRun& shaped = label.layout.runs()[0];
    EXPECT_NEAR(run.origin_x, (dims.width - label.width) / 2 + shaped.x, 1e-3);
    // The label's box is centred on the middle of the bottom margin, 36 above the paper's lower
    // edge; on A4, 1122.52 high, that is at 1086.52. The run's baseline is then counted from the
    // top of that box.
    EXPECT_NEAR(run.origin_y, dims.height - 72.f / 2 - label.height / 2 + shaped.baseline, 1e-3);
    // Centred: as much margin on the left of the label's glyphs as on the right.
    const float left = run.glyphs.front().x, right = run.glyphs.back().x + run.glyphs.back().advance;
    // Measured on the glyphs this time, from the paper's edges to the first glyph and after the
    // last. The tolerance is a whole unit, since this takes positions from the glyphs and not from
    // the label's width.
    EXPECT_NEAR(left - 0, dims.width - right, 1.0);
}

// Every fragment with a positive height gets one clip; fragments of no height send nothing.
TEST(ExportWalkerPages, ClipsBalanceAndOnlyFragmentsWithHeightAreClipped) {
    // Mixes many kinds of block and a paragraph of several pages, so the count has to hold for
    // whole blocks as well as for pieces of one.
    const ExportLayout layout = plain("# Title\n\n" + words(3000) +
                                      "\n\n[ref]: https://example.com\n\n---\n\n- a\n- b\n\n> quote\n\n```\ncode\n```\n");
    for (std::size_t page = 0; page < layout.pages().size(); ++page) {
        Recorder r;
        ASSERT_TRUE(paint_export_page(layout, page, true, r));
        expect_balanced(r.seen);
        std::size_t with_height = 0;
        // A fragment's height on paper is its range times its scale. If either is zero the product
        // is not above 0, and no clip is expected for it.
        for (const auto& f : layout.pages()[page].fragments)
            with_height += f.scale * (f.to - f.from) > 0;
        // One clip for the content area and one for each fragment that has a height. The label is
        // painted with its page here but adds no clip.
        EXPECT_EQ(r.count<PushClip>(), 1 + with_height) << "page " << page;
    }
}

TEST(ExportWalkerPages, ACancelMidPagePopsItsClipsAndStops) {
    const ExportLayout layout = plain("# A\n\nOne.\n\n# B\n\nTwo.\n\n# C\n\nThree.\n");
    // All six blocks are short and share page 0, so there are enough fragments to stop between
    // them.
    ASSERT_GE(layout.pages()[0].fragments.size(), 4u);
    // The first check comes before anything is sent and the later ones before the fragments.
    // Stopped at check 2, only the content clip has been opened; at check 3 one fragment has been
    // painted as well, so 2 clips, and at check 4 there are 3.
    for (int stop_at : {2, 3, 4}) {
        int calls = 0;
        Recorder r;
        // From stop_at on the answer remains "cancel", so a walker that went on asking would show
        // up in the number of calls.
        EXPECT_FALSE(paint_export_page(layout, 0, true, r, [&] { return ++calls >= stop_at; }));
        // Clips that are open when the walk stops still have to be closed, or the sink would go on
        // clipping whatever is painted next.
        expect_balanced(r.seen);
        EXPECT_EQ(calls, stop_at);  // no check after the one that answered
        EXPECT_EQ(r.count<PushClip>(), std::size_t(stop_at - 1));
    }
}

// A line whose bottom lies exactly on the range's top is left to the fragment above.
// A table over several pages sends every cell's text on the pages its rows meet, the rows of
// later fragments included.
TEST(ExportWalkerPages, EveryRowOfATableAcrossPagesIsSent) {
    std::string md = "| Station | Note |\n|---|---|\n";
    for (int i = 1; i <= 150; ++i)
        md += "| S" + std::to_string(i) + " | reading " + std::to_string(i) + " |\n";
    const ExportLayout layout = plain(md);
    ASSERT_GE(layout.pages().size(), 3u);
    // Indexed by the row number itself, from 1 to 150; entry 0 stays unused.
    std::vector<int> seen(151, 0);
    for (std::size_t page = 0; page < layout.pages().size(); ++page) {
        Recorder r;
        ASSERT_TRUE(paint_export_page(layout, page, false, r));
        for (const auto& p : r.seen)
            if (const auto* run = std::get_if<GlyphRun>(&p)) {
                const std::string text = run_text(*run);
                // "reading " is 8 characters long, so the number starts at position 8. The
                // column's heading "Note" does not match, so its repeats on later pages are not
                // counted.
                if (text.starts_with("reading "))
                    ++seen.at(std::stoul(text.substr(8)));
            }
    }
    // Exactly one: 0 is a row that was lost at a page break, and 2 is a row that two neighbouring
    // fragments both painted.
    for (int i = 1; i <= 150; ++i)
        EXPECT_EQ(seen[i], 1) << "row " << i;
}

TEST(ExportWalkerLayout, ALineEndingOnTheRangeTopIsNotPainted) {
    const ExportLayout layout = plain(words(200));
    const Field& field = layout.units()[0].layout.fields[0];
    const auto lines = field.layout.lines();
    ASSERT_GE(lines.size(), 3u);
    // Walks a single field without a page around it. The range is given in the same coordinates as
    // the field's origin, and the baselines of the runs tell which lines were painted.
    auto runs_between = [&](float top, float bottom) {
        Recorder r;
        WalkContext c(r, layout);
        walk_export_layout(c, {field.layout}, field.origin_x, field.origin_y, {top, bottom});
        std::vector<float> baselines;
        for (const auto& p : r.seen)
            if (const auto* run = std::get_if<GlyphRun>(&p))
                baselines.push_back(run->origin_y);
        return baselines;
    };
    // The lower edge of the first line, used first as the top of a range and then as the bottom.
    // Together the two show that a break at this edge paints no line on both sides.
    const float edge = field.origin_y + lines[0].bottom;
    for (float b : runs_between(edge, edge + 1000))
        EXPECT_GT(b, edge) << "the first line was painted below its own bottom";
    // The same edge as a bottom: the first line only.
    for (float b : runs_between(-1000, edge))
        EXPECT_LT(b, edge);
    // Without this the loop above would also pass if nothing were painted at all.
    EXPECT_FALSE(runs_between(-1000, edge).empty());
    // A range of one sixteenth inside the second line paints that line alone.
    const auto second = runs_between(field.origin_y + lines[1].top + 1, field.origin_y + lines[1].top + 1.0625f);
    ASSERT_FALSE(second.empty());
    for (float b : second)
        EXPECT_NEAR(b, field.origin_y + lines[1].baseline, 1e-3);
}

TEST(ExportWalkerLayout, CodeBackgroundsAndUnderlinesComeBeforeTheirGlyphs) {
    const ExportLayout layout = plain("Some `inline code` and [a link](https://example.com) and ~~gone~~.\n");
    Recorder r;
    ASSERT_TRUE(paint_export_page(layout, 0, false, r));
    bool code = false, link = false, gone = false;
    for (std::size_t i = 0; i < r.seen.size(); ++i) {
        const auto* run = std::get_if<GlyphRun>(&r.seen[i]);
        if (!run)
            continue;
        const std::string t = run_text(*run);
        ASSERT_GT(i, 0u);
        // The decoration must be the primitive directly before its run. Sent later it would cover
        // the letters, and the assert above keeps i - 1 from running below 0.
        const auto* before = std::get_if<ShapePrimitive>(&r.seen[i - 1]);
        if (t.find("inline") != std::string::npos) {
            code = true;
            ASSERT_TRUE(before) << t;
            EXPECT_EQ(before->shape, PrimitiveShape::RoundedRect);
            // An alpha of 0xa4 is 164 of 255, so the background lets some of what lies beneath it
            // through.
            EXPECT_EQ(before->color.a, 0xa4);
            EXPECT_LE(before->values[1], run->glyphs.front().x - 2 + 1e-3);
        }
        if (t.find("link") != std::string::npos) {
            link = true;
            ASSERT_TRUE(before) << t;
            EXPECT_EQ(before->shape, PrimitiveShape::Rect);
            // Positions grow downwards, so an underline has a larger y than the baseline and the
            // strike-through further down a smaller one.
            EXPECT_GT(before->values[1], run->origin_y - 1e-3);  // below the baseline
        }
        if (t.find("gone") != std::string::npos) {
            gone = true;
            ASSERT_TRUE(before) << t;
            EXPECT_EQ(before->shape, PrimitiveShape::Rect);
            EXPECT_LT(before->values[1], run->origin_y);  // through the letters
        }
    }
    // The checks above only run for words that are found, so the test would pass on an empty page
    // without these three flags.
    EXPECT_TRUE(code && link && gone);
}

TEST(ExportWalkerLinks, AWrappedLinkGivesOneAreaPerLine) {
    // The sixty words in front let the link begin somewhere within the paragraph, and its forty
    // words are too long for one line.
    const ExportLayout layout = plain(words(60) + " [" + words(40, "linked") + "](https://example.com/x) after.\n");
    const Field& field = layout.units()[0].layout.fields[0];
    const auto& span = layout.units()[0].texts[0].links().at(0);
    std::size_t lines = 0;
    // A line counts if its byte range overlaps the link's. Both are half-open, so a line that ends
    // just where the link starts is not counted.
    for (const auto& line : field.layout.lines())
        lines += line.start < span.end && line.end > span.start;
    ASSERT_GE(lines, 2u);
    Recorder r;
    ASSERT_TRUE(paint_export_page(layout, 0, false, r));
    std::vector<Link> links;
    for (const auto& p : r.seen)
        if (const auto* l = std::get_if<Link>(&p))
            links.push_back(*l);
    ASSERT_EQ(links.size(), lines);
    for (std::size_t i = 0; i < links.size(); ++i) {
        EXPECT_EQ(std::get<std::string_view>(links[i].target), "https://example.com/x");
        EXPECT_GT(links[i].w, 0);
        EXPECT_GT(links[i].h, 0);
        if (i > 0) {
            // Each area starts no higher than the one before it ends, so the areas follow the
            // lines downwards and do not overlap. The small allowance is for float rounding only.
            EXPECT_GE(links[i].y, links[i - 1].y + links[i - 1].h - 1e-3);
        }
    }
}

TEST(ExportWalkerLinks, AFootnoteReferenceLinksToItsNoteAndTheNoteBack) {
    // Not const, because collecting the targets changes the layout it is given.
    ExportLayout layout = plain("A claim[^a].\n\n[^a]: The source.\n");
    ASSERT_TRUE(collect_export_targets(layout));
    Recorder r;
    ASSERT_TRUE(paint_export_page(layout, 0, false, r));
    bool to_note = false, back = false;
    for (const auto& p : r.seen)
        if (const auto* l = std::get_if<Link>(&p)) {
            // The two directions are told apart by the type of the target: a reference leads to a
            // footnote, and the note's link leads back to a reference. Other links would carry a
            // string.
            to_note |= std::holds_alternative<FootnoteTarget>(l->target);
            back |= std::holds_alternative<TargetKey::Reference>(l->target);
        }
    EXPECT_TRUE(to_note);
    EXPECT_TRUE(back);
}

TEST(ExportWalkerLinks, AnInlineImageIsSentBySourceInsideItsChip) {
    const ExportLayout layout = plain("Text ![alt](pictures/x.png) and more.\n\n![block](pictures/y.png)\n");
    Recorder r;
    ASSERT_TRUE(paint_export_page(layout, 0, false, r));
    std::vector<ImageBySource> inline_images;
    for (const auto& p : r.seen) {
        if (const auto* i = std::get_if<ImageBySource>(&p))
            inline_images.push_back(*i);
        // The plain layout loads no image, so no block image is sent.
        EXPECT_FALSE(std::holds_alternative<Image>(p));
    }
    // Only the image within the text is sent. The one that is a block of its own was not loaded
    // and is not sent as an image of either kind.
    ASSERT_EQ(inline_images.size(), 1u);
    EXPECT_EQ(inline_images[0].source, "pictures/x.png");
    EXPECT_GT(inline_images[0].w, 0);
    // The image is given a square area within the line, whatever its own proportions are.
    EXPECT_EQ(inline_images[0].w, inline_images[0].h);
    EXPECT_GE(inline_images[0].x, 72);
}

TEST(ExportWalkerMath, FormulasSendRulesThenOneRunPerGlyph) {
    const ExportLayout layout = plain("$$\\frac{a}{b}$$\n");
    Recorder r;
    ASSERT_TRUE(paint_export_page(layout, 0, false, r));
    std::size_t rules = 0, glyphs = 0;
    bool glyph_seen = false;
    for (const auto& p : r.seen) {
        if (const auto* run = std::get_if<GlyphRun>(&p)) {
            glyph_seen = true;
            // Each symbol of a formula has a position of its own, so the formula's runs hold a
            // single glyph each.
            ASSERT_EQ(run->glyphs.size(), 1u);
            ++glyphs;
            // The letters as the math alphabet maps them: U+1D44E and U+1D44F.
            EXPECT_TRUE(run_text(*run) == "\U0001D44E" || run_text(*run) == "\U0001D44F") << run_text(*run);
            EXPECT_GE(run->size, 1);
        } else if (const auto* s = std::get_if<ShapePrimitive>(&p); s && s->shape == PrimitiveShape::Rect &&
                                                                    s->values[3] < 5) {
            // The height limit of 5 leaves the fraction bar and keeps out the paper, which is a
            // rectangle as well but as high as the page.
            EXPECT_FALSE(glyph_seen) << "a rule after the formula's glyphs";
            ++rules;
        }
    }
    EXPECT_EQ(glyphs, 2u);
    EXPECT_GE(rules, 1u);
}

// The user values read back from a run's coordinates normalise to the same coordinates.
TEST(ExportWalkerVariations, UserValuesRoundTripThroughTheAxisMapping) {
    std::size_t checked = 0;
    for (const text::FontFace& face : fonts().fonts().registered_faces()) {
        // A face without axes has no coordinates to read back.
        if (face.axes().empty())
            continue;
        for (std::size_t a = 0; a < face.axes().size(); ++a) {
            const text::AxisRange axis = face.axes()[a];
            for (float f : {0.f, 0.1f, 0.25f, 0.333f, 0.5f, 0.77f, 1.f}) {
                // Takes in both ends and several points between. On an axis from 100 to 900 the
                // step 0.25 gives 100 + 0.25 * 800 = 300.
                const float value = axis.min + f * (axis.max - axis.min);
                const text::FontSetting setting{axis.tag, value};
                // Only one axis is set at a time, so the others stay at their defaults while this
                // one is tested.
                const auto coords = text::normalize_variations(face, {&setting, 1});
                const auto values = variation_user_values(face, coords);
                std::vector<text::FontSetting> back;
                for (const AxisValue& v : values)
                    back.push_back({v.tag, v.value});
                // The coordinates must come back exactly, since they decide which instance of the
                // face is drawn. The values in user units are only held to a tolerance, as
                // normalising rounds them.
                EXPECT_EQ(text::normalize_variations(face, back), coords) << face.family() << " " << value;
                // A coordinate of 0 is the axis at its default, where the value is not compared.
                // Elsewhere the error may be 1/8192 of the axis's range, about 0.1 on an axis from
                // 100 to 900.
                for (const AxisValue& v : values)
                    if (v.tag == axis.tag && coords[a] != 0) {
                        EXPECT_NEAR(v.value, value, (axis.max - axis.min) / 8192.f) << face.family();
                    }
                ++checked;
            }
        }
    }
    // Fails if no registered face has an axis, in which case the loops would have tested nothing.
    EXPECT_GT(checked, 0u);
}

}  // namespace
}  // namespace morv
