// The search hits a frame draws are found by offset among the visible fields and lines; they
// must be exactly those of the slow walk over every match and every line, on random documents
// (wrapped paragraphs, hard breaks, right-to-left words, code, tables, lists) and random bands.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <random>
#include <tuple>

#include "core/search/search.hpp"
#include "view/editor/search_walk.hpp"
#include "view/editor/testing/view_fixture.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Checks the search rectangles that are drawn against a plain reference on the same laid-out
// blocks. Both walkers take the same highlights, block layout, match range and vertical band and
// give back a list of hits: slow_walk tests the matches and lines one by one, while fast_walk goes
// through for_each_visible_match and match_rects. The random test builds markdown from a seeded
// generator, settles a view, sets the highlights, then sorts and compares the two lists for many
// bands. The second test fixes the geometry of touching matches and of a match over a hard break.
// This width has to reach both walkers, or their rectangles at breaks would differ.
constexpr float BREAK_WIDTH = 5;

// One rectangle in block coordinates, with the index of its match in the highlights' match list.
// The defaulted equality compares the floats exactly, so slow_walk has to do its arithmetic in a
// way that gives the same bits as the drawing code.
struct Hit {
    float x, y, w, h;
    std::size_t match;
    friend bool operator==(const Hit&, const Hit&) = default;
};

// Orders by all five members, so two lists holding the same hits become the same vector after
// sorting, whatever order the walkers met them in.
bool hit_less(const Hit& a, const Hit& b) {
    return std::tie(a.match, a.y, a.x, a.w, a.h) < std::tie(b.match, b.y, b.x, b.w, b.h);
}

// Every match of the block, its field found by name, every line of it that touches the band,
// each walked cluster by cluster.
std::vector<Hit> slow_walk(const SearchHighlights& search, const CachedBlockLayout& layout, std::size_t first,
                           std::size_t end, float top, float bottom) {
    std::vector<Hit> out;
    // Match indices are half-open: a block whose range is 4 to 7 walks matches 4, 5 and 6.
    for (std::size_t m = first; m < end; ++m) {
        const search::SearchMatch& match = search.matches[m];
        const auto field = std::find_if(layout.fields.begin(), layout.fields.end(),
                                        [&](const Field& f) { return f.sub == match.sub; });
        // A match gives no rectangle when its field is absent, when it is empty, or when it ends
        // past the field's text.
        if (field == layout.fields.end() || match.range.start >= match.range.end ||
            match.range.end > field->layout.text().size())
            continue;
        // The band is closed at both ends: a field whose bottom equals top, or whose top equals
        // bottom, is still walked.
        if (field->box.y + field->box.h < top || field->box.y > bottom)
            continue;
        const auto lines = field->layout.lines();
        for (std::size_t li = 0; li < lines.size(); ++li) {
            const text::Line& line = lines[li];
            const float y0 = field->origin_y + line.top, y1 = field->origin_y + line.bottom;
            // Vertically, touching the band is enough, but the text ranges are half-open: a line
            // of bytes 0 to 10 holds nothing of a match that starts at 10.
            if (y1 < top || y0 > bottom || !(line.start < match.range.end && match.range.start < line.end))
                continue;
            // An open run of matching clusters: start is empty between runs, and stop is the right
            // end reached so far.
            std::optional<float> start;
            float stop = 0;
            for (const LineCluster& c : line_clusters(field->layout, li)) {
                if (c.start < match.range.end && match.range.start < c.end) {
                    if (!start)
                        start = c.x0;
                    // A hard break counts with the fixed width from its left edge, not with the
                    // width of its cluster.
                    stop = c.x0 + (c.kind == text::ClusterKind::HardBreak ? BREAK_WIDTH : c.x1 - c.x0);
                } else if (start) {
                    // A cluster outside the match closes the run. A match whose clusters are not
                    // neighbours on the line, as can happen where text directions mix, therefore
                    // gives several rectangles with the same match index.
                    out.push_back({field->origin_x + *start, y0, stop - *start, y1 - y0, m});
                    start.reset();
                }
            }
            // A run that reaches the last cluster of the line has no later cluster to close it.
            if (start)
                out.push_back({field->origin_x + *start, y0, stop - *start, y1 - y0, m});
        }
    }
    return out;
}

// Collects what the drawing path yields. The outer call hands over a field with a range of lines
// and a range of matches, and match_rects turns these into rectangles, each with its match index.
std::vector<Hit> fast_walk(const SearchHighlights& search, const BlockKind& kind, const CachedBlockLayout& layout,
                           std::size_t first, std::size_t end, float top, float bottom) {
    std::vector<Hit> out;
    for_each_visible_match(search, kind, layout, first, end, top, bottom,
                           [&](const Field& field, std::size_t l0, std::size_t l1, std::size_t m0, std::size_t m1) {
                               match_rects(search, field, l0, l1, m0, m1, BREAK_WIDTH, [&](Rect r, std::size_t m) {
                                   out.push_back({r.x, r.y, r.width, r.height, m});
                               });
                           });
    return out;
}

// Joins n words with single spaces, or about once in nine with two spaces and a newline, which
// markdown reads as a hard break in a paragraph. The words share few letters, so that short
// queries hit often and side by side, as "a" does in "aaaa".
std::string random_words(std::mt19937& rng, std::size_t n) {
    static const char* const words[] = {"aa", "banana", "a", "ab", "cab", "abba", "שלום", "מים", "x", "bab",
                                        "aaaa", "ba", "c", "tab", "abc"};
    std::string s;
    for (std::size_t i = 0; i < n; ++i) {
        if (i)
            s += rng() % 9 == 0 ? "  \n" : " ";
        s += words[rng() % std::size(words)];
    }
    return s;
}

// Three to seven blocks; paragraphs take two of the five cases, and code, tables and lists one
// each.
std::string random_document(std::mt19937& rng) {
    std::string md;
    const std::size_t blocks = 3 + rng() % 5;
    for (std::size_t b = 0; b < blocks; ++b) {
        switch (rng() % 5) {
            case 0:
            case 1: md += random_words(rng, 20 + rng() % 200) + "\n\n"; break;
            case 2:
                md += "```\n";
                for (std::size_t l = 0, n = 3 + rng() % 30; l < n; ++l)
                    md += random_words(rng, 1 + rng() % 12) + "\n";
                md += "```\n\n";
                break;
            case 3: {
                // One to six columns and one to twelve body rows; the loop runs once more for the
                // header.
                const std::size_t cols = 1 + rng() % 6, rows = 1 + rng() % 12;
                for (std::size_t r = 0; r < rows + 1; ++r) {
                    md += "|";
                    for (std::size_t c = 0; c < cols; ++c)
                        md += " " + random_words(rng, 1 + rng() % 4) + " |";
                    md += "\n";
                    // The delimiter row has to follow the header directly and have as many cells,
                    // or markdown would not read a table.
                    if (r == 0) {
                        md += "|";
                        for (std::size_t c = 0; c < cols; ++c)
                            md += " --- |";
                        md += "\n";
                    }
                }
                md += "\n";
                break;
            }
            default:
                for (std::size_t i = 0, n = 1 + rng() % 6; i < n; ++i)
                    md += "- " + random_words(rng, 1 + rng() % 30) + "\n";
                md += "\n";
        }
    }
    // Notes, with a list and a second paragraph inside, shown after the document.
    for (std::size_t n = 0, notes = rng() % 3; n < notes; ++n) {
        // The reference comes before its definition, and the four-space indent below keeps the
        // list and the second paragraph inside the note.
        md += "A reference[^n" + std::to_string(n) + "].\n\n";
        md += "[^n" + std::to_string(n) + "]: " + random_words(rng, 5 + rng() % 40) + "\n\n    - " +
              random_words(rng, 3 + rng() % 10) + "\n    - " + random_words(rng, 3) + "\n\n    " +
              random_words(rng, 4 + rng() % 20) + "\n\n";
    }
    return md;
}

TEST(ViewFaultsSearch, VisibleMatchesEqualTheSlowWalkOnRandomDocuments) {
    // The fixed seed repeats the same documents on a given standard library, so the round named in
    // a failure can be run again.
    std::mt19937 rng(70);
    static const char* const queries[] = {"a", "ab", "aa", "b", "ש", "a b", "an", "bab"};
    std::size_t compared = 0, in_notes = 0;
    for (int round = 0; round < 40; ++round) {
        const Document doc = parse_markdown(random_document(rng));
        EditorView view = view_of(doc);
        view.set_geometry(doc, Rect{0, 0, 300 + static_cast<float>(rng() % 500), 4000}, 1);
        view.settle(doc);
        view.set_search_highlights(search::search(doc, queries[rng() % std::size(queries)], false), std::nullopt);
        const SearchHighlights& search = view.search();
        for (const Block& block : doc.blocks()) {
            const auto range = search.ranges.find(block.id);
            const auto layout = view.layouts().find(block.id);
            // Blocks without a match, or not laid out by settle, have nothing to compare.
            if (range == search.ranges.end() || layout == view.layouts().end())
                continue;
            const auto [first, end] = range->second;
            const float height = layout->second.height;
            for (int band = 0; band < 12; ++band) {
                // Bands may start up to 20 points above the block and end below it, so cuts
                // through lines and empty margins both occur.
                float top = std::uniform_real_distribution<float>(-20, height)(rng);
                float bottom = top + std::uniform_real_distribution<float>(0, height / 2 + 10)(rng);
                if (band == 0)
                    top = -1, bottom = height + 1;  // the whole block
                auto fast = fast_walk(search, block.kind, layout->second, first, end, top, bottom);
                auto slow = slow_walk(search, layout->second, first, end, top, bottom);
                std::sort(fast.begin(), fast.end(), hit_less);
                std::sort(slow.begin(), slow.end(), hit_less);
                ASSERT_EQ(fast, slow) << "round " << round << " band " << top << ".." << bottom;
                compared += slow.size();
                if (block.kind.is<BlockKind::FootnoteDefinition>())
                    in_notes += slow.size();
            }
        }
    }
    // Two empty lists are equal as well, so these totals keep the test from passing on documents
    // without hits.
    EXPECT_GT(compared, 1000u) << "the documents must actually hold visible matches";
    EXPECT_GT(in_notes, 50u) << "and so must their notes";
}

// Adjacent matches (a query of one letter over a run of that letter) stay separate rectangles
// that meet, and a match over a hard break reaches 5 points past the line.
TEST(ViewFaultsSearch, AdjacentMatchesAndBreaks) {
    const Document doc = parse_markdown("aaa  \nb\n");
    EditorView view = view_of(doc);
    view.set_geometry(doc, Rect{0, 0, 600, 400}, 1);
    view.settle(doc);
    const CachedBlockLayout& layout = view.layouts().at(doc.blocks()[0].id);
    view.set_search_highlights(search::search(doc, "a", false), std::nullopt);
    // The text starts with three letters "a", so the matches have indices 0 to 2 and the range is
    // 0 to 3.
    auto hits = fast_walk(view.search(), doc.blocks()[0].kind, layout, 0, 3, -1, 100);
    ASSERT_EQ(hits.size(), 3u);
    EXPECT_FLOAT_EQ(hits[0].x + hits[0].w, hits[1].x);
    EXPECT_FLOAT_EQ(hits[1].x + hits[1].w, hits[2].x);

    const std::string_view text = layout.fields[0].layout.text();
    const std::size_t brk = text.find('\n');
    ASSERT_NE(brk, std::string_view::npos);
    // Only the match list is filled: fast_walk gets its index range as arguments and here needs no
    // entry for the block. The break is at byte 3, so the match covers bytes 2 to 4, the last "a"
    // and the break.
    SearchHighlights over_break;
    over_break.matches.push_back(search::SearchMatch{doc.blocks()[0].id, SubTarget::body(), {brk - 1, brk + 1}});
    const auto h = fast_walk(over_break, doc.blocks()[0].kind, layout, 0, 1, -1, 100);
    ASSERT_EQ(h.size(), 1u);
    const auto lines = layout.fields[0].layout.lines();
    EXPECT_NEAR(h[0].x + h[0].w, layout.fields[0].origin_x + lines[0].x + lines[0].advance + BREAK_WIDTH, 0.5);
}

}  // namespace
}  // namespace morv
