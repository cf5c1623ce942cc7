// Scene runs copied from the frame before: a renderer that keeps its frames draws, after every
// kind of change, the same pixels as a renderer that builds the same view from nothing. Two
// engines take the same commands; one view is drawn by a long-lived renderer, the other by a new
// renderer every frame (a new atlas, so every block is baked again and nothing is copied).
// The steps: edits that keep and change a block's height, blocks made and removed above the
// viewport, selections, scrolling, themes, zoom, Focus Mode and a picture decoded late.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <random>
#include <string>

#include "core/engine/engine.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr const char* DOCUMENT = R"(# Kept runs

Opening words in **strong** and *emphasised* type, and a sentence that goes on far enough to
need a second line in the narrow column.

1. first step
2. second step with `inline code`

> Quoted text.

```python
print("hello")
```

| left | right |
|------|-------|
| x    | y     |

A paragraph in the middle of the document.

![a picture](picture.png)

Another paragraph, with a few more words in it.

And one more, far below, where scrolling brings it.

A last paragraph that closes the document.
)";

const gpu::GpuColor CLEAR{0.2f, 0.3f, 0.4f, 1.0f};

GpuRenderer make_renderer(gpu::GpuDevice& device) {
    auto pipeline = GpuRenderer::create_pipeline(device, gpu::GpuFormat::Rgba8Unorm);
    EXPECT_TRUE(pipeline);
    auto made = GpuRenderer::with_pipeline(device, *pipeline);
    EXPECT_TRUE(made);
    return std::move(*made);
}

// One engine and its view.
struct Side {
    EditorEngine engine;
    EditorView view;
    explicit Side(float dpr) : engine(parse_markdown(DOCUMENT)), view(testing::view_of(engine.document())) {
        view.set_geometry(engine.document(), Rect{0, 0, 480, 300}, dpr);
    }
    void run(EditCommand command) {
        const DispatchOutcome out = engine.dispatch(std::move(command));
        view.sync_dirty(engine.document(), out);
        view.ensure_caret_visible(engine.document(), engine.selection());
    }
};

struct Pair {
    gpu::GpuDevice& device;
    Side kept, fresh;
    GpuRenderer renderer;
    gpu::OffscreenTarget target;

    Pair(gpu::GpuDevice& d, float dpr) : device(d), kept(dpr), fresh(dpr), renderer(make_renderer(d)) {
        const auto size = target_size_for(kept.view).value();
        target = *gpu::create_offscreen_target(device, size.width, size.height);
    }

    // Both sides alike.
    void both(const std::function<void(Side&)>& change) {
        change(kept);
        change(fresh);
    }

    std::vector<std::uint8_t> draw(GpuRenderer& r, Side& side) {
        auto frame = render_offscreen(device, r, target, side.view, side.engine.document(), side.engine.selection(),
                                      true, nullptr);
        EXPECT_TRUE(frame) << frame.error().text;
        return frame ? frame->pixels : std::vector<std::uint8_t>{};
    }
    // The kept renderer's frame and a new renderer's frame of the same view, compared.
    std::string compare() {
        const std::vector<std::uint8_t> a = draw(renderer, kept);
        GpuRenderer whole = make_renderer(device);
        const std::vector<std::uint8_t> b = draw(whole, fresh);
        if (a.size() != b.size())
            return "sizes differ";
        std::size_t count = 0, first = 0;
        for (std::size_t i = 0; i < a.size(); i += 4)
            if (std::memcmp(&a[i], &b[i], 4) != 0 && count++ == 0)
                first = i / 4;
        if (count == 0)
            return "";
        return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % target.width) +
               ", " + std::to_string(first / target.width) + ")";
    }
};

TextPoint start_of(const Side& side, std::size_t block) {
    const BlockList& blocks = side.engine.document().blocks();
    return TextPoint{blocks[std::min(block, blocks.size() - 1)].id, SubTarget::body(), 0, Affinity::Downstream};
}

class SceneReuseSteps : public ::testing::TestWithParam<float> {};

TEST_P(SceneReuseSteps, AKeptSceneDrawsWhatABuildFromNothingDraws) {
    Pair p(gpu::ValidatedGpu::device(), GetParam());
    ASSERT_EQ(p.compare(), "");
    std::mt19937 random(GetParam() == 1 ? 72u : 2072u);
    std::string history;
    std::uint64_t reused = 0;
    for (int step = 0; step < 80; ++step) {
        const int what = int(random() % 13);
        const std::size_t block = random() % 12;
        switch (what) {
        case 0: history += "type "; p.both([](Side& s) { s.run(EditCommand::InsertText{"x"}); }); break;
        case 1:  // enough to wrap a line: the block grows and everything below moves down
            history += "words ";
            p.both([](Side& s) { s.run(EditCommand::InsertText{"several words that wrap "}); });
            break;
        case 2: history += "back "; p.both([](Side& s) { s.run(EditCommand::DeleteBackward{}); }); break;
        case 3: history += "split "; p.both([](Side& s) { s.run(EditCommand::SplitBlock{}); }); break;
        case 4:
            history += "move ";
            p.both([&](Side& s) { s.run(EditCommand::SetSelection{Selection::caret(start_of(s, block))}); });
            break;
        case 5:
            history += "select ";
            p.both([](Side& s) {
                for (int i = 0; i < 5; ++i)
                    s.run(EditCommand::MoveSelection{true, true, MoveUnit::Grapheme});
            });
            break;
        case 6: {
            history += "scroll ";
            const double by = double(int(random() % 81) - 40);
            p.both([&](Side& s) { s.view.scroll_to(s.view.scroll() + by); });
            break;
        }
        case 7: {
            // A block made or removed above what is shown, the viewport scrolled down first.
            history += "above ";
            const bool remove = random() % 2 == 0;
            p.both([&](Side& s) {
                s.view.scroll_to(220);
                s.run(EditCommand::SetSelection{Selection::caret(start_of(s, 1))});
                s.view.scroll_to(220);
                s.run(remove ? EditCommand{EditCommand::DeleteBackward{}} : EditCommand{EditCommand::SplitBlock{}});
                s.view.scroll_to(220);
            });
            break;
        }
        case 8: {
            history += "theme ";
            const auto theme = static_cast<Theme>(random() % 3);
            p.both([&](Side& s) { s.view.set_theme(theme); });
            break;
        }
        case 9: {
            history += "zoom ";
            const float zoom = random() % 2 == 0 ? 1.0f : 1.25f;
            p.both([&](Side& s) { s.view.set_zoom(s.engine.document(), zoom); });
            break;
        }
        case 10: history += "focus "; p.both([](Side& s) { s.view.set_focus_mode(!s.view.focus_mode()); }); break;
        case 11: history += "nothing "; break;
        case 12: {
            // A picture decoded late: its block draws a figure from then on.
            history += "picture ";
            DecodedImage picture{24, 16, std::vector<std::uint8_t>(24 * 16 * 4, 0x80), {}};
            p.both([&](Side& s) { s.view.set_image_ready(s.engine.document(), "picture.png", picture); });
            break;
        }
        }
        ASSERT_EQ(p.compare(), "") << "after " << history;
        reused += p.renderer.counters().reused_instances;
    }
    // The kept renderer did copy runs: the comparison is not one of two builds from nothing.
    EXPECT_GT(reused, 0u);
    gpu::expect_no_validation_messages();
}

INSTANTIATE_TEST_SUITE_P(Scales, SceneReuseSteps, ::testing::Values(1.0f, 2.0f));

TEST(SceneReuse, AnUnchangedFrameCopiesEveryBlockAndAnEditCopiesTheOthers) {
    Pair p(gpu::ValidatedGpu::device(), 1);
    p.draw(p.renderer, p.kept);
    const std::size_t scene = p.renderer.instances().size();
    p.draw(p.renderer, p.kept);
    // Everything but the canvas, the caret and the scroll bar comes from the frame before.
    EXPECT_GT(p.renderer.counters().reused_instances + 8, scene);
    p.kept.run(EditCommand::InsertText{"x"});
    p.draw(p.renderer, p.kept);
    const std::uint64_t after_edit = p.renderer.counters().reused_instances;
    EXPECT_GT(after_edit, 0u);
    EXPECT_LT(after_edit + 8, p.renderer.instances().size());
    // A new theme bakes every block again.
    p.kept.view.set_theme(Theme::QuietDark);
    p.draw(p.renderer, p.kept);
    EXPECT_EQ(p.renderer.counters().reused_instances, 0u);
}

}  // namespace
}  // namespace morv
