// The whole key path without the GPU, for a typed letter, Backspace and Return in the middle of
// the large-fixture document: the key map, the engine's interactive dispatch, the view's
// sync_dirty and settle, the interface's update and the scene build. p95 of the engine and
// view part is reported next to its 1 ms goal; the peer is the engine's dispatch alone, the
// share no editor can skip.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <vector>

#include "bench/fixture/fixture.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/editor_view.hpp"
#include "view/layout/testing/builtin_fonts.hpp"
#include "view/scene/scene.hpp"

namespace morv {
namespace {

using Clock = std::chrono::steady_clock;

// Nearest rank on a sorted copy: 1000 samples give (95000 + 99) / 100 - 1 = 949, the 950th
// smallest. The empty case must return first, or size() - 1 would wrap around.
double p95(std::vector<double> samples) {
    if (samples.empty())
        return 0;
    std::sort(samples.begin(), samples.end());
    return samples[std::min(samples.size() - 1, (samples.size() * 95 + 99) / 100 - 1)];
}

double us(Clock::duration d) { return std::chrono::duration<double, std::micro>(d).count(); }

// Both text fields get the same string; for Backspace and Return it is empty and the keysym alone
// decides the action.
window::KeyboardInput key_of(std::uint32_t keyval, std::string text) {
    window::KeyboardInput k;
    k.keyval = keyval;
    k.key_text = text;
    k.text = text;
    return k;
}

// Holds an editor without a window. The declaration order matters: the view is built from the
// engine's document and the chrome from the clock, so both sources must be initialised first.
struct Path {
    EditorEngine engine{parse_markdown(std::string(LARGE_FIXTURE))};
    EditorView view = EditorView::with_layout(engine.document(), TextLayout::from_fonts(testing::builtin_fonts()));
    ui::VirtualClock clock;
    ui::Chrome chrome{false, clock};
    MemoryAtlasUpload upload{2048, 1024};
    GlyphAtlas atlas{2048, 1024, 16384};
    AtlasFonts fonts;
    std::vector<gpu::Instance> out;
    // Twice the 1100 × 800 of the view's geometry, in step with the 2 passed to set_geometry.
    SceneFrame frame{0, 0, 2200, 1600, true, {}};

    Path() {
        view.set_geometry(engine.document(), Rect{0, 0, 1100, 800}, 2);
        const auto& blocks = engine.document().blocks();
        // Starts at the middle block and walks on to a paragraph; the fixture must have one there
        // or later, as nothing else stops the walk.
        std::size_t i = blocks.size() / 2;
        while (!blocks[i].kind.is<BlockKind::Paragraph>())
            ++i;
        view.scroll_to(view.height_index().top_at(i));
        view.settle(engine.document());
        engine.dispatch(EditCommand::SetSelection{
            Selection::caret(TextPoint{blocks[i].id, SubTarget::body(), 20, Affinity::Downstream})});
        // A first frame outside the timing, so the first press does not pay for filling the empty
        // atlas.
        frame_step();
    }
    void frame_step() {
        auto snapshot = snapshot::editor(engine);
        chrome.update(view, engine, snapshot, {clock.now(), 1100, 800, 0, false, false});
        atlas.begin_frame();
        // Each result is applied to the atlas and the scene is built again, until the build
        // reports nothing.
        while (auto full = build_scene(out, atlas, upload, fonts, view, engine.document(), engine.selection(), frame))
            atlas.apply_full(*full, upload);
    }
    // One key: the engine and view part, and the frame part (the interface and the scene).
    std::pair<double, double> press(const window::KeyboardInput& key) {
        const auto t0 = Clock::now();
        // No modifiers are held. The action must be an Edit, as it is for the three keys below;
        // std::get throws for another kind.
        auto action = key_action(key, 0, engine.document(), engine.selection(), false);
        auto& edit = std::get<KeyAction::Edit>(action->value).command;
        DispatchOutcome outcome = engine.dispatch_interactive(std::move(edit), true);
        view.sync_dirty(engine.document(), outcome);
        view.settle(engine.document());
        view.ensure_caret_visible(engine.document(), engine.selection());
        const auto t1 = Clock::now();
        frame_step();
        const auto t2 = Clock::now();
        return {us(t1 - t0), us(t2 - t1)};
    }
    // Takes back the press and draws again, so the next press starts from a settled view.
    void undo() {
        view.sync_dirty(engine.document(), engine.dispatch(EditCommand::Undo{}));
        view.settle(engine.document());
        frame_step();
    }
};

void key_path(benchmark::State& state, window::KeyboardInput key, EditCommand peer_edit) {
    Path p;
    std::vector<double> edit_us, frame_us, peer_us;
    for (auto _ : state) {
        auto [edit, frame] = p.press(key);
        edit_us.push_back(edit);
        frame_us.push_back(frame);
        // Pausing keeps the undo and the peer out of the library's own time; the counters come
        // from the clock reads and do not depend on it.
        state.PauseTiming();
        p.undo();
        // The peer: the same edit through the engine alone, undone.
        const auto t0 = Clock::now();
        p.engine.dispatch(peer_edit);
        peer_us.push_back(us(Clock::now() - t0));
        p.view.sync_dirty(p.engine.document(), p.engine.dispatch(EditCommand::Undo{}));
        p.view.settle(p.engine.document());
        state.ResumeTiming();
    }
    const double edit95 = p95(edit_us), frame95 = p95(frame_us), peer95 = p95(peer_us);
    state.counters["engine_view_p95_us"] = edit95;
    state.counters["goal_us"] = 1000;
    state.counters["chrome_scene_p95_us"] = frame95;
    // Summed press by press before ranking, because the p95 of the sums is in general not the sum
    // of the two p95s.
    state.counters["whole_p95_us"] = p95([&] {
        std::vector<double> whole(edit_us.size());
        for (std::size_t i = 0; i < whole.size(); ++i)
            whole[i] = edit_us[i] + frame_us[i];
        return whole;
    }());
    state.counters["engine_alone_p95_us"] = peer95;
    state.counters["engine_view_over_engine"] = peer95 > 0 ? edit95 / peer95 : 0;
}

void BM_KeyPathLetter(benchmark::State& state) {
    key_path(state, key_of('a', "a"), EditCommand::InsertText{"a"});
}
BENCHMARK(BM_KeyPathLetter)->Iterations(1000);

void BM_KeyPathBackspace(benchmark::State& state) {
    key_path(state, key_of(keysym::BACKSPACE, ""), EditCommand::DeleteBackward{});
}
BENCHMARK(BM_KeyPathBackspace)->Iterations(1000);

void BM_KeyPathReturn(benchmark::State& state) {
    key_path(state, key_of(keysym::RETURN, ""), EditCommand::SplitBlock{});
}
// With 500 samples the p95 is the 475th smallest, index 474.
BENCHMARK(BM_KeyPathReturn)->Iterations(500);

}  // namespace
}  // namespace morv

