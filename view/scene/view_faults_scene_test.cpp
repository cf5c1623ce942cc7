// A frame's search hits, built by the scene, are those of the slow walk over every match of the
// visible blocks cut to what each fragment shows: on a long one-line paragraph with a match every
// few letters, in a wide table, and scrolled anywhere. Long lines and wide tables do not crash.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "core/search/search.hpp"
#include "view/editor/line_walk.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "view/scene/instances.hpp"
#include "view/scene/scene.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Counts the same hits two ways: hits() from the instances the last build() left in out,
// slow_hits() from the view's layouts and match list. Both read the view as it stands, so build()
// has to follow each scroll or change of highlights before the two counts can be compared.
struct Scene {
    // Declared before view, because members are initialised in declaration order and view_of(doc)
    // reads it.
    Document doc;
    EditorView view;
    Painter painter;
    std::vector<gpu::Instance> out;

    explicit Scene(std::string markdown) : doc(parse_markdown(markdown)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 900, 700}, 1);
        view.settle(doc);
    }
    // Retries within one atlas frame: each time the scene reports a full atlas, room is made and
    // the whole build runs again. The limit of four turns a scene that never fits into a test
    // failure instead of an endless loop.
    void build() {
        view.settle(doc);
        const Selection caret = Selection::caret(TextPoint{doc.blocks()[0].id, doc.blocks()[0].kind.sub_at(0), 0, Affinity::Downstream});
        painter.atlas.begin_frame();
        for (int tries = 0; tries < 4; ++tries) {
            const auto full = build_scene(out, painter.atlas, painter.upload, painter.fonts, view, doc, caret,
                                          SceneFrame{0, 0, 900, 700, false, {}});
            if (!full)
                return;
            painter.atlas.apply_full(*full, painter.upload);
        }
        FAIL() << "the atlas never made room";
    }
    // Instances of the search colours.
    std::size_t hits() const {
        const Palette p = scene_palette(view.theme(), view.custom_palette());
        std::size_t n = 0;
        for (const gpu::Instance& i : out) {
            const Color c{i.color[0], i.color[1], i.color[2], i.color[3]};
            n += i.kind == static_cast<std::uint16_t>(gpu::InstanceKind::Rect) && (c == p.find || c == p.find_active);
        }
        return n;
    }
    // What the slow walk draws: every match of every visible block, every line of its field, cut
    // to the block-local range the placement shows.
    std::size_t slow_hits() const {
        std::size_t n = 0;
        const SearchHighlights& search = view.search();
        for (const Placement& p : view.visible_blocks()) {
            const BlockId id = view.source_block_at(p.index);
            const auto range = search.ranges.find(id);
            const CachedBlockLayout* layout = view.layout_of(view.display_id_at(p.index));
            // A block without matches has no entry in ranges and adds nothing.
            if (range == search.ranges.end() || !layout)
                continue;
            // Turns the viewport's edges into block-local points. With p.top = -300, scale 1 and a
            // height of 700 the block shows 300 to 1000; at scale 0.5 it shows 600 to 2000.
            const float top = static_cast<float>(-p.top / p.scale);
            const float bottom = static_cast<float>((view.viewport().height - p.top) / p.scale);
            for (std::size_t m = range->second.first; m < range->second.second; ++m) {
                const search::SearchMatch& match = search.matches[m];
                for (const Field& f : layout->fields) {
                    if (!(f.sub == match.sub) || match.range.end > f.layout.text().size())
                        continue;
                    const auto lines = f.layout.lines();
                    for (std::size_t li = 0; li < lines.size(); ++li) {
                        const float y0 = std::max(f.origin_y + lines[li].top, top);
                        const float y1 = std::min(f.origin_y + lines[li].bottom, bottom);
                        // Both ranges are half-open: a match starting at 40 is not on a line that
                        // ends at 40. A line that only touches the visible edge has y1 equal to y0
                        // and is skipped too.
                        if (!(y1 > y0) || !(lines[li].start < match.range.end && match.range.start < lines[li].end))
                            continue;
                        // Counts unbroken runs of covered clusters, not clusters: covered,
                        // covered, uncovered, covered adds 2.
                        bool inside = false;
                        for (const LineCluster& c : line_clusters(f.layout, li)) {
                            const bool now = c.start < match.range.end && match.range.start < c.end;
                            n += now && !inside;
                            inside = now;
                        }
                    }
                }
            }
        }
        return n;
    }
};

// Adds whole phrases, so the result may pass `bytes` by part of one; the only line break is the
// last byte.
std::string long_line(std::size_t bytes) {
    std::string s;
    while (s.size() < bytes)
        s += "so we go on and on to the other shore ";
    return s + "\n";
}

TEST(ViewFaultsScene, HitsOfALongOneLineParagraphEqualTheSlowWalk) {
    Scene s("Before.\n\n" + long_line(400'000) + "\nAfter.\n");
    const auto matches = search::search(s.doc, "o", false);
    // The phrase has 38 bytes and 7 letters o, so 400,000 bytes take 10,527 copies and give about
    // 73,700 matches.
    ASSERT_GT(matches.size(), 50'000u);
    s.view.set_search_highlights(matches, matches.size() / 3);
    std::mt19937 rng(70);
    for (int i = 0; i < 6; ++i) {
        s.view.scroll_to(std::uniform_real_distribution<double>(0, 1)(rng) * s.view.max_scroll());
        s.build();
        const std::size_t expected = s.slow_hits();
        // Without this bound, two counts of zero would pass as equal.
        EXPECT_GT(expected, 0u);
        EXPECT_LT(expected, 2000u) << "one screen of hits";
        EXPECT_EQ(s.hits(), expected) << "scrolled to " << s.view.scroll();
    }
}

TEST(ViewFaultsScene, HitsOfAWideTableEqualTheSlowWalk) {
    std::string md = "|";
    for (int c = 0; c < 300; ++c)
        md += " o" + std::to_string(c) + " |";
    md += "\n|";
    for (int c = 0; c < 300; ++c)
        md += " - |";
    md += "\n";
    // Each body cell holds two letters o and each header cell one: 300 + 40 × 300 × 2 = 24,300
    // matches.
    for (int r = 0; r < 40; ++r) {
        md += "|";
        for (int c = 0; c < 300; ++c)
            md += " to go " + std::to_string(r) + " |";
        md += "\n";
    }
    Scene s(md);
    s.view.set_search_highlights(search::search(s.doc, "o", false), 5);
    for (double at : {0.0, 0.5, 1.0}) {
        s.view.scroll_to(at * s.view.max_scroll());
        s.build();
        EXPECT_GT(s.hits(), 0u);
        EXPECT_EQ(s.hits(), s.slow_hits()) << "at " << at;
    }
}

}  // namespace
}  // namespace morv
