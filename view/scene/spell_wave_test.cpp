// The wavy underlines in the scene: the quad of one piece at display scales 1 and 2, the Focus
// Mode fade, their place in the frame and the caret rule, and the reuse of cached geometry.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "view/editor/testing/view_fixture.hpp"
#include "view/scene/scene.hpp"
#include "view/scene/spell_waves.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using namespace morv::testing;

// Instances store their kind as a 16-bit number, so the enumerator is converted once for the
// comparisons below.
constexpr auto WAVE = static_cast<std::uint16_t>(gpu::InstanceKind::WavyUnderline);

// A document, its 800 by 600 view and a painter, enough to build scenes and read their instances
// on the CPU. `doc` is declared before `view` because members are initialised in declaration order
// and view_of reads the document.
struct Frame {
    Document doc;
    EditorView view;
    Painter painter;
    std::vector<gpu::Instance> out;
    Selection selection;

    // The caret starts in the last block, so a misspelling in an earlier block isn't hidden by the
    // caret rule until a test moves the caret.
    explicit Frame(std::string_view markdown, float dpr = 1) : doc(parse_markdown(markdown)), view(view_of(doc)) {
        view.set_geometry(doc, Rect{0, 0, 800, 600}, dpr);
        view.set_spellcheck(true);
        view.settle(doc);
        selection = caret(doc.blocks().size() - 1, 0);
    }
    Selection caret(std::size_t block, std::size_t offset) const {
        return Selection::caret(TextPoint{doc.blocks()[block].id, SubTarget::body(), offset, Affinity::Downstream});
    }
    // The stamp is read at the moment of installing, so the ranges count as results for the
    // block's current state. A failed assertion here leaves only this helper, not the test that
    // called it.
    void install(std::size_t block, std::vector<SpellRange> ranges) {
        const BlockId id = doc.blocks()[block].id;
        ASSERT_TRUE(view.set_spelling(doc, id, SubTarget::body(), view.spell_stamp(id), std::move(ranges)));
    }
    // Builds the scene as it stands now and returns only its wave quads. Tests change the view or
    // the selection and call this again to see the effect.
    std::vector<gpu::Instance> waves() {
        view.settle(doc);
        const Rect& v = view.viewport();
        const float s = view.dpr();
        // The frame is measured in device pixels: at scale 2 the viewport of 800 by 600 points
        // becomes 1600 by 1200.
        const SceneFrame f{0, 0, static_cast<std::uint32_t>(std::round(v.width * s)),
                           static_cast<std::uint32_t>(std::round(v.height * s)), true, {}};
        painter.atlas.begin_frame();
        // A full atlas ends a build early, so the policy is applied and the scene built again, at
        // most four times.
        for (int tries = 0; tries < 4; ++tries) {
            const auto full = build_scene(out, painter.atlas, painter.upload, painter.fonts, view, doc, selection, f);
            if (!full)
                break;
            painter.atlas.apply_full(*full, painter.upload);
        }
        std::vector<gpu::Instance> w;
        std::copy_if(out.begin(), out.end(), std::back_inserter(w), [](const gpu::Instance& i) { return i.kind == WAVE; });
        return w;
    }
};

// The piece is centred at y 20 + 4 / 2 = 22. The band is max(4, 1 + 4) = 5 pixels at scale 1 and
// max(8, 2 + 4) = 8 at scale 2, so the minimum decides only the first.
TEST(SpellWave, TheQuadFollowsTheDisplayScale) {
    const Color red{200, 20, 20, 255}, paper{250, 250, 250, 255};
    const WaveSegment piece{0, 10, 20, 30, 4};
    const WaveStyle one = wave_style(1, red, paper, false);
    const gpu::Instance a = wave_instance(piece, one);
    EXPECT_EQ(a.size[1], 5);
    EXPECT_EQ(a.uv[0], 64);  // a 4-pixel period
    EXPECT_EQ(a.uv[1], 16);  // a 1-pixel stroke
    EXPECT_EQ(a.size[0], 30);
    EXPECT_EQ(a.pos[0], 10);
    EXPECT_EQ(a.pos[1], std::round(22 - 2.5f));
    const gpu::Instance b = wave_instance(piece, wave_style(2, red, paper, false));
    EXPECT_EQ(b.size[1], 8);
    EXPECT_EQ(b.uv[0], 128);
    EXPECT_EQ(b.uv[1], 32);
    EXPECT_EQ(b.size[0], 60);
    EXPECT_EQ(b.kind, WAVE);
    // Faded toward the paper, the alpha kept.
    const gpu::Instance f = wave_instance(piece, wave_style(1, red, paper, true));
    // Red gives (19400 + 39500 + 127) / 255 = 231 and green (1940 + 39500 + 127) / 255 = 163, both
    // by integer division.
    EXPECT_EQ(f.color[0], (97 * 200 + 158 * 250 + 127) / 255);
    EXPECT_EQ(f.color[1], (97 * 20 + 158 * 250 + 127) / 255);
    EXPECT_EQ(f.color[3], 255);
    // A piece too thin still draws a pixel.
    EXPECT_EQ(wave_instance(WaveSegment{0, 5, 5, 0.1f, 4}, one).size[0], 1);
}

TEST(SpellWave, TheFrameUnderlinesEachMisspellingUnlessTheCaretTouchesIt) {
    for (const float dpr : {1.f, 2.f}) {
        Frame frame("# Heading\n\nThe reciept is on the desk, and we seperate the piles by hand.\n\nLast.\n", dpr);
        EXPECT_TRUE(frame.waves().empty()) << "no results, no waves";
        frame.install(1, {{4, 11}, {35, 43}});
        auto waves = frame.waves();
        ASSERT_EQ(waves.size(), 2u) << dpr;
        EXPECT_EQ(waves[0].size[1], dpr == 1 ? 5 : 8);
        EXPECT_EQ(waves[0].uv[0], dpr == 1 ? 64 : 128);
        EXPECT_EQ(waves[0].color[0], frame.view.palette().spell_error.r);
        EXPECT_LT(waves[0].pos[0], waves[1].pos[0]);
        // Offset 5 lies inside the first range, 4 to 11, so only the second misspelling keeps its
        // wave.
        frame.selection = frame.caret(1, 5);
        EXPECT_EQ(frame.waves().size(), 1u);
        // Off: nothing drawn.
        frame.view.set_spellcheck(false);
        EXPECT_TRUE(frame.waves().empty());
    }
}

TEST(SpellWave, FocusModeFadesTheWavesOutsideTheCaretsBlock) {
    Frame frame("The reciept.\n\nAnother teh here.\n");
    frame.install(0, {{4, 11}});
    frame.install(1, {{8, 11}});
    frame.view.set_focus_mode(true);
    // Offset 0 is outside the range 8 to 11, so the caret's own block still shows its wave beside
    // the faded one.
    frame.selection = frame.caret(1, 0);
    const auto waves = frame.waves();
    ASSERT_EQ(waves.size(), 2u);
    const Palette p = frame.view.palette();
    const auto faded = static_cast<std::uint8_t>((97 * p.spell_error.r + 158 * p.paper.r + 127) / 255);
    // The blocks are told apart by height on the page, which leaves the test independent of the
    // order of the instances.
    const auto first = std::min_element(waves.begin(), waves.end(),
                                        [](const auto& a, const auto& b) { return a.pos[1] < b.pos[1]; });
    const auto second = std::max_element(waves.begin(), waves.end(),
                                         [](const auto& a, const auto& b) { return a.pos[1] < b.pos[1]; });
    EXPECT_EQ(first->color[0], faded);
    EXPECT_EQ(second->color[0], p.spell_error.r);
}

TEST(SpellWave, ARepeatedFrameReusesTheGeometryAndANewSerialRebuildsIt) {
    Frame frame("The reciept is here.\n\nLast.\n");
    frame.install(0, {{4, 11}});
    const auto first = frame.waves();
    const BlockId id = frame.doc.blocks()[0].id;
    // A reference into the view's own cache, so the lookups after later frames see its current
    // content.
    const auto& projections = frame.view.spelling().waves.projections;
    ASSERT_EQ(projections.at(id).size(), 1u);
    ASSERT_EQ(projections.at(id)[0].waves.size(), 1u);
    const std::uint64_t serial = projections.at(id)[0].waves[0].serial;
    const auto again = frame.waves();
    ASSERT_EQ(again.size(), first.size());
    EXPECT_EQ(projections.at(id)[0].waves.size(), 1u) << "reused, not rebuilt";
    EXPECT_EQ(projections.at(id)[0].waves[0].serial, serial);
    // Both ranges share one cached window, so there are two quads but still one entry, with a new
    // serial.
    frame.install(0, {{0, 3}, {4, 11}});
    EXPECT_EQ(frame.waves().size(), 2u);
    EXPECT_EQ(projections.at(id)[0].waves.size(), 1u) << "the stale window was dropped";
    EXPECT_NE(projections.at(id)[0].waves[0].serial, serial);
}

}  // namespace
}  // namespace morv
