// Frames drawn only where they changed, on the GPU with the validation layer: after random runs
// of edits, caret moves, blinks, hovers and scrolls the kept target equals a whole redraw of the
// same frame pixel for pixel; the damage of frames that lie (covering everything, naming
// nothing, naming pixels outside the surface) and of surfaces lost mid-frame never leaves a stale
// pixel.
#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <random>
#include <string>

#include "core/engine/engine.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/damage.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr const char* DOCUMENT = R"(# Damage

A first paragraph with **bold** and *italic* words, long enough to wrap over more than one line of
the column so that typing reflows it.

- one item
- another item with `code`

> A quote that holds a sentence.

```c
int main(void) { return 0; }
```

| a | b |
|---|---|
| 1 | 2 |

A last paragraph, and then some more words to scroll by.

Another paragraph.

And one more, far below.
)";

const gpu::GpuColor CLEAR{0.2f, 0.3f, 0.4f, 1.0f};

struct Session {
    gpu::GpuDevice& device;
    EditorEngine engine;
    EditorView view;
    GpuRenderer renderer;
    gpu::OffscreenTarget kept, whole;
    Overlay overlay;
    bool focused = true;

    static GpuRenderer make_renderer(gpu::GpuDevice& device) {
        auto pipeline = GpuRenderer::create_pipeline(device, gpu::GpuFormat::Rgba8Unorm);
        EXPECT_TRUE(pipeline);
        auto made = GpuRenderer::with_pipeline(device, *pipeline);
        EXPECT_TRUE(made);
        return std::move(*made);
    }

    Session(gpu::GpuDevice& d, float dpr)
        : device(d),
          engine(parse_markdown(DOCUMENT)),
          view(testing::view_of(engine.document())),
          renderer(make_renderer(d)) {
        view.set_geometry(engine.document(), Rect{0, 0, 480, 300}, dpr);
        const auto size = target_size_for(view).value();
        kept = *gpu::create_offscreen_target(device, size.width, size.height);
        whole = *gpu::create_offscreen_target(device, size.width, size.height);
        hover(0);
    }

    // The interface: a panel, and a hover mark somewhere in it (or none).
    void hover(int where) {
        overlay = testing::sample_overlay(view, 480, view.palette());
        if (where > 0)
            overlay.push(Prim{Prim::Rect{float(180 + 20 * (where % 5)), 30, 40, 20, 4, Color{200, 40, 40, 180}}});
    }

    void apply(const DispatchOutcome& out) {
        view.sync_dirty(engine.document(), out);
        view.ensure_caret_visible(engine.document(), engine.selection());
    }

    // One frame drawn into the kept target where it changed and into the other one whole; both
    // read back.
    struct Pair {
        std::vector<std::uint8_t> kept, whole;
        gpu::FrameDamage damage;
    };
    Pair frame(bool retained) {
        auto encoder = device.begin_frame();
        EXPECT_TRUE(encoder);
        auto outcome = renderer.prepare(*encoder, view, engine.document(), engine.selection(), focused, &overlay);
        EXPECT_TRUE(outcome);
        auto damage = renderer.draw(*encoder, kept.texture, retained, CLEAR);
        EXPECT_TRUE(damage) << damage.error().text;
        {
            auto pass = encoder->begin_pass(whole.texture, CLEAR);
            EXPECT_TRUE(pass);
            renderer.render(*pass);
        }
        EXPECT_TRUE(gpu::copy_to_readback(*encoder, kept));
        EXPECT_TRUE(gpu::copy_to_readback(*encoder, whole));
        auto done = device.submit(std::move(*encoder));
        EXPECT_TRUE(done);
        renderer.recall_staging();
        EXPECT_TRUE(device.wait(*done));
        return {*gpu::read_pixels(device, kept), *gpu::read_pixels(device, whole), *damage};
    }
};

// How many pixels differ, and where the first one lies.
std::string compare(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, std::uint32_t width) {
    if (a.size() != b.size())
        return "sizes differ";
    std::size_t count = 0, first = 0;
    for (std::size_t i = 0; i < a.size(); i += 4)
        if (std::memcmp(&a[i], &b[i], 4) != 0) {
            if (count++ == 0)
                first = i / 4;
        }
    if (count == 0)
        return "";
    return std::to_string(count) + " pixels differ, the first at (" + std::to_string(first % width) + ", " +
           std::to_string(first / width) + ")";
}

std::string describe(const gpu::FrameDamage& d) {
    if (d.full)
        return "whole";
    std::string s;
    for (const auto& r : d.rects)
        s += "[" + std::to_string(r.x) + " " + std::to_string(r.y) + " " + std::to_string(r.width) + " " +
             std::to_string(r.height) + "] ";
    return s;
}

class RandomSteps : public ::testing::TestWithParam<float> {};

TEST_P(RandomSteps, TheKeptFrameEqualsAWholeRedrawAfterEveryStep) {
    Session s(gpu::ValidatedGpu::device(), GetParam());
    std::mt19937 random(GetParam() == 1 ? 72u : 1972u);
    auto first = s.frame(false);
    ASSERT_EQ(compare(first.kept, first.whole, s.kept.width), "");
    auto blocks = [&]() -> const BlockList& { return s.engine.document().blocks(); };
    std::string history;
    for (int step = 0; step < 120; ++step) {
        const int what = int(random() % 9);
        switch (what) {
        case 0: history += "type "; s.apply(s.engine.dispatch(EditCommand::InsertText{"x"})); break;
        case 1: history += "word "; s.apply(s.engine.dispatch(EditCommand::InsertText{"wrap "})); break;
        case 2: history += "back "; s.apply(s.engine.dispatch(EditCommand::DeleteBackward{})); break;
        case 3:
            history += "return ";
            if (random() % 4 == 0)
                s.apply(s.engine.dispatch(EditCommand::SplitBlock{}));
            break;
        case 4: {
            history += "move ";
            const auto& list = blocks();
            const Block& b = list[random() % list.size()];
            s.apply(s.engine.dispatch(EditCommand::SetSelection{
                Selection::caret(TextPoint{b.id, SubTarget::body(), 0, Affinity::Downstream})}));
            s.apply(s.engine.dispatch(EditCommand::MoveSelection{true, random() % 2 == 0, MoveUnit::Grapheme}));
            break;
        }
        case 5: history += "blink "; s.focused = !s.focused; break;
        case 6: history += "hover "; s.hover(int(random() % 6)); break;
        case 7: history += "bar "; s.view.set_scrollbar_hover(!s.view.scrollbar_hover()); break;
        case 8:
            history += "scroll ";
            s.view.scroll_to(s.view.scroll() + double(int(random() % 61) - 30));
            break;
        }
        auto pair = s.frame(true);
        ASSERT_EQ(compare(pair.kept, pair.whole, s.kept.width), "")
            << "after " << history << "with damage " << describe(pair.damage);
    }
    // The run is not one of whole redraws in disguise.
    EXPECT_GT(s.renderer.counters().damage_draws, 60u);
    gpu::expect_no_validation_messages();
}

INSTANTIATE_TEST_SUITE_P(Scales, RandomSteps, ::testing::Values(1.0f, 2.0f));

TEST(DamageOfFrames, ABlinkDamagesTheCaretOnlyAndAnUnchangedFrameNothing) {
    Session s(gpu::ValidatedGpu::device(), 1);
    s.frame(false);
    auto same = s.frame(true);
    EXPECT_FALSE(same.damage.full);
    EXPECT_TRUE(same.damage.rects.empty()) << describe(same.damage);
    s.focused = false;
    auto blink = s.frame(true);
    ASSERT_FALSE(blink.damage.full);
    ASSERT_EQ(blink.damage.rects.size(), 1u) << describe(blink.damage);
    const gpu::GpuRect caret = blink.damage.rects[0];
    EXPECT_LE(caret.width, 4u);
    EXPECT_LE(caret.height, 40u);
    EXPECT_LE(s.renderer.damaged_instances().size(), 8u);
    EXPECT_EQ(compare(blink.kept, blink.whole, s.kept.width), "");
}

TEST(DamageOfFrames, ThingsThatChangeEveryPixelDrawTheWholeFrame) {
    Session s(gpu::ValidatedGpu::device(), 1);
    s.frame(false);
    // A scroll by a screen, a new theme, a new size: every pixel moves or changes colour.
    s.view.scroll_to(s.view.scroll() + 250);
    EXPECT_TRUE(s.frame(true).damage.full);
    s.view.set_theme(Theme::QuietDark);
    auto themed = s.frame(true);
    EXPECT_TRUE(themed.damage.full);
    EXPECT_EQ(compare(themed.kept, themed.whole, s.kept.width), "");
    s.view.set_geometry(s.engine.document(), Rect{0, 0, 400, 300}, 1);
    auto resized = s.frame(true);
    EXPECT_TRUE(resized.damage.full);
    EXPECT_EQ(compare(resized.kept, resized.whole, s.kept.width), "");
    // A target that does not hold the last frame, another target, or another clear colour.
    auto lost = s.frame(false);
    EXPECT_EQ(compare(lost.kept, lost.whole, s.kept.width), "");
    const auto whole_before = s.renderer.counters().whole_draws;
    s.frame(false);
    EXPECT_EQ(s.renderer.counters().whole_draws, whole_before + 1);
}

TEST(DamageOfFrames, AFrameDrawnTwiceIsKeptOnce) {
    Session s(gpu::ValidatedGpu::device(), 1);
    s.frame(false);
    s.apply(s.engine.dispatch(EditCommand::InsertText{"twice"}));
    auto encoder = s.device.begin_frame();
    ASSERT_TRUE(s.renderer.prepare(*encoder, s.view, s.engine.document(), s.engine.selection(), s.focused, &s.overlay));
    auto first = s.renderer.draw(*encoder, s.kept.texture, true, CLEAR);
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->full);
    // Drawn again without a new prepare: drawn whole, and what is kept is still this frame.
    auto second = s.renderer.draw(*encoder, s.kept.texture, true, CLEAR);
    ASSERT_TRUE(second);
    EXPECT_TRUE(second->full);
    auto done = s.device.submit(std::move(*encoder));
    ASSERT_TRUE(done);
    s.renderer.recall_staging();
    ASSERT_TRUE(s.device.wait(*done));
    s.apply(s.engine.dispatch(EditCommand::DeleteBackward{}));
    auto next = s.frame(true);
    EXPECT_FALSE(next.damage.full);
    EXPECT_EQ(compare(next.kept, next.whole, s.kept.width), "");
}

TEST(DamageOfFrames, BadDamageListsRedrawEverythingOrNothingStale) {
    using gpu::FrameDamage;
    using gpu::GpuRect;
    using gpu::Instance;
    FrameContent before;
    before.viewport = {10, 20, 200, 100};
    for (int i = 0; i < 40; ++i) {
        Instance r;
        r.pos[0] = float(i * 5);
        r.pos[1] = float(i % 7);
        r.size[0] = r.size[1] = 4;
        r.color[3] = 255;
        before.instances.push_back(r);
    }
    // The canvas under everything changes colour: damage covering the whole window is drawn
    // as one whole frame.
    Instance canvas;
    canvas.size[0] = 200;
    canvas.size[1] = 100;
    canvas.color[3] = 255;
    before.instances.insert(before.instances.begin(), canvas);
    FrameContent everything = before;
    everything.instances[0].color[0] = 9;
    EXPECT_TRUE(frame_damage(before, everything).full);
    // Nothing changed: nothing to draw.
    const FrameDamage none = frame_damage(before, before);
    EXPECT_FALSE(none.full);
    EXPECT_TRUE(none.rects.empty());
    // A quad far outside the viewport changes nothing inside it; one straddling its edge is cut
    // to it.
    FrameContent outside = before;
    Instance far;
    far.pos[0] = 5000;
    far.pos[1] = -3000;
    far.size[0] = far.size[1] = 10;
    outside.instances.push_back(far);
    EXPECT_TRUE(frame_damage(before, outside).rects.empty());
    FrameContent edge = before;
    Instance straddle;
    straddle.pos[0] = 195;
    straddle.pos[1] = -5;
    straddle.size[0] = straddle.size[1] = 10;
    edge.instances.push_back(straddle);
    const FrameDamage cut = frame_damage(before, edge);
    ASSERT_EQ(cut.rects.size(), 1u);
    EXPECT_EQ(cut.rects[0], (GpuRect{205, 20, 5, 5}));
    // A position that is no number: no box can be trusted, so everything is drawn.
    FrameContent broken = before;
    broken.instances[3].pos[0] = std::numeric_limits<float>::quiet_NaN();
    EXPECT_TRUE(frame_damage(before, broken).full);
    // A new viewport, palette or atlas generation.
    FrameContent moved = before;
    moved.viewport.y = 21;
    EXPECT_TRUE(frame_damage(before, moved).full);
    FrameContent regenerated = before;
    regenerated.atlas_generation = 9;
    EXPECT_TRUE(frame_damage(before, regenerated).full);
}

TEST(DamageOfFrames, TypingDamagesTheEditedRowTheCaretAndTheChangedInterfaceOnly) {
    using gpu::Instance;
    // Forty rows of ten glyphs, the caret drawn over them, then the interface's strip.
    auto glyph = [](float x, float y, std::uint8_t shade) {
        Instance g;
        g.pos[0] = x;
        g.pos[1] = y;
        g.size[0] = 8;
        g.size[1] = 12;
        g.color[0] = shade;
        g.color[3] = 255;
        return g;
    };
    FrameContent before;
    before.viewport = {0, 0, 800, 1000};
    for (int row = 0; row < 40; ++row)
        for (int i = 0; i < 10; ++i)
            before.instances.push_back(glyph(float(10 + 10 * i), float(20 + 24 * row), std::uint8_t(i * 7 + row)));
    before.instances.push_back(glyph(60, 140, 1));  // the caret in row 5
    before.overlay_start = before.instances.size();
    for (int i = 0; i < 20; ++i)
        before.instances.push_back(glyph(float(300 + 12 * i), 2, 9));
    // A glyph typed in row 5 moves the rest of the row, the caret follows, the strip fades.
    FrameContent after = before;
    const std::size_t at = 5 * 10 + 5;
    after.instances.insert(after.instances.begin() + at, glyph(60, 140, 200));
    for (std::size_t i = at + 1; i < 6 * 10 + 1; ++i)
        after.instances[i].pos[0] += 10;
    after.instances[400 + 1].pos[0] = 70;
    after.overlay_start = before.overlay_start + 1;
    after.instances.back().color[0] = 99;
    const gpu::FrameDamage damage = frame_damage(before, after);
    ASSERT_FALSE(damage.full);
    auto covered = [&](float x, float y) {
        for (const auto& r : damage.rects)
            if (x >= r.x && x < float(r.x + r.width) && y >= r.y && y < float(r.y + r.height))
                return true;
        return false;
    };
    EXPECT_TRUE(covered(65, 145)) << describe(damage);   // the typed glyph and the caret
    EXPECT_TRUE(covered(115, 145)) << describe(damage);  // the row's last glyph, moved
    EXPECT_TRUE(covered(531, 5)) << describe(damage);    // the faded instance
    EXPECT_FALSE(covered(30, 20 + 24 * 20 + 5)) << describe(damage);
    EXPECT_FALSE(covered(30, 20 + 24 * 2 + 5)) << describe(damage);
    EXPECT_FALSE(covered(310, 5)) << describe(damage);
}

TEST(DamageOfFrames, MergingKeepsEveryBoxCovered) {
    std::mt19937 random(7);
    for (int round = 0; round < 50; ++round) {
        std::vector<PixelBox> boxes;
        const int n = 1 + int(random() % 60);
        for (int i = 0; i < n; ++i) {
            const std::int64_t x = random() % 1000, y = random() % 1000;
            boxes.push_back({x, y, x + 1 + std::int64_t(random() % 50), y + 1 + std::int64_t(random() % 50)});
        }
        const auto rects = merge_boxes(boxes, MAX_DAMAGE_RECTS);
        EXPECT_LE(rects.size(), MAX_DAMAGE_RECTS);
        for (const PixelBox& b : boxes) {
            // Every pixel of every box lies in some rectangle (checked at the corners and middle).
            for (auto [px, py] : {std::pair{b.left, b.top}, {b.right - 1, b.bottom - 1}, {b.left, b.bottom - 1},
                                  {b.right - 1, b.top}, {(b.left + b.right) / 2, (b.top + b.bottom) / 2}}) {
                bool inside = false;
                for (const auto& r : rects)
                    inside = inside || (px >= r.x && px < std::int64_t{r.x} + r.width && py >= r.y &&
                                        py < std::int64_t{r.y} + r.height);
                EXPECT_TRUE(inside) << px << " " << py;
            }
        }
    }
}

TEST(DamageOfFrames, MergingKeepsApartWhatOnlyItsBoundsWouldJoin) {
    // A window's interface fading along its top, its scroll bar down the right edge, and glyphs
    // of the edited line: together a few percent of the window, their bounds all of it.
    std::vector<PixelBox> boxes;
    for (std::int64_t x = 10; x < 2180; x += 14)
        boxes.push_back({x, 12 + x % 5, x + 9, 24 + x % 7});
    boxes.push_back({2188, 4, 2196, 1571});
    for (std::int64_t x = 680; x < 1270; x += 9)
        boxes.push_back({x, 353, x + 8, 366});
    boxes.push_back({707, 393, 733, 406});
    std::int64_t covered = 0;
    for (const auto& r : merge_boxes(boxes, MAX_DAMAGE_RECTS))
        covered += std::int64_t{r.width} * r.height;
    EXPECT_LT(covered, 2200 * 1575 / 20);
    // Scattered far and wide (every glyph of a page recoloured): still every box covered, by a
    // few rectangles.
    std::vector<PixelBox> scattered;
    for (std::int64_t y = 0; y < 1500; y += 30)
        for (std::int64_t x = 0; x < 2000; x += 20)
            scattered.push_back({x, y, x + 3, y + 3});
    const auto rects = merge_boxes(scattered, MAX_DAMAGE_RECTS);
    EXPECT_LE(rects.size(), MAX_DAMAGE_RECTS);
    for (const PixelBox& b : scattered) {
        bool inside = false;
        for (const auto& r : rects)
            inside = inside || (b.left >= r.x && b.right <= std::int64_t{r.x} + r.width && b.top >= r.y &&
                                b.bottom <= std::int64_t{r.y} + r.height);
        EXPECT_TRUE(inside) << b.left << " " << b.top;
    }
}

TEST(DamageOfFrames, TheInstancesDrawnAgainAreExactlyThoseTouchingTheDamage) {
    // Quads at whole and fractional pixels, of no size, across rectangle and viewport edges, out
    // of the viewport and not finite, against rectangles in, across and out of a viewport that
    // does not start at the origin: those kept are those `touches` names, in their order.
    std::mt19937 random(11);
    const gpu::GpuRect viewport{40, 30, 300, 200};
    auto coordinate = [&](int span) {
        const float whole = float(int(random() % unsigned(span + 40)) - 20);
        switch (random() % 4) {
        case 0: return whole;
        case 1: return whole + 0.5f;
        case 2: return whole + float(random() % 1000) / 1000.f;
        default: return whole - 0.001f;
        }
    };
    for (int round = 0; round < 200; ++round) {
        std::vector<gpu::GpuRect> rects;
        for (int i = 0, n = 1 + int(random() % 4); i < n; ++i)
            rects.push_back({std::uint32_t(random() % 360), std::uint32_t(random() % 260), 1 + std::uint32_t(random() % 120),
                             1 + std::uint32_t(random() % 90)});
        std::vector<gpu::Instance> instances;
        for (int i = 0; i < 300; ++i) {
            gpu::Instance q;
            q.pos[0] = coordinate(300);
            q.pos[1] = coordinate(200);
            q.size[0] = random() % 5 == 0 ? 0.f : coordinate(40) + 20;
            q.size[1] = random() % 5 == 0 ? 0.f : coordinate(30) + 20;
            if (random() % 50 == 0)
                q.pos[random() % 2] = std::numeric_limits<float>::quiet_NaN();
            if (random() % 50 == 0)
                q.size[random() % 2] = std::numeric_limits<float>::infinity();
            q.color[0] = std::uint8_t(i);
            q.color[1] = std::uint8_t(i >> 8);
            instances.push_back(q);
        }
        std::vector<gpu::Instance> kept;
        append_touching(instances, viewport, rects, kept);
        std::vector<gpu::Instance> expected;
        for (const gpu::Instance& q : instances)
            if (touches(q, viewport, rects))
                expected.push_back(q);
        ASSERT_EQ(kept.size(), expected.size()) << "round " << round;
        for (std::size_t i = 0; i < kept.size(); ++i)
            EXPECT_EQ(std::memcmp(&kept[i], &expected[i], sizeof kept[i]), 0) << "round " << round << ", instance " << i;
    }
}

// The surface's side: presenting names what changed, and the read-back frame is the whole
// truth whatever the list says.
struct SurfaceRig {
    gpu::GpuDevice& device = gpu::ValidatedGpu::device();
    gpu::GpuSurface surface = *gpu::GpuSurface::create_offscreen(device);
    std::uint32_t width = 64, height = 48;

    SurfaceRig() {
        gpu::SurfaceConfig config;
        config.format = gpu::GpuFormat::Rgba8Unorm;
        config.width = width;
        config.height = height;
        EXPECT_TRUE(surface.configure(config));
    }

    // Clears the acquired texture to `color` and presents it as changed everywhere.
    void present(gpu::GpuColor color) {
        auto frame = surface.acquire();
        EXPECT_TRUE(frame);
        auto encoder = device.begin_frame();
        { auto pass = encoder->begin_pass(frame->texture, color); }
        EXPECT_TRUE(surface.present(device, std::move(*encoder), *frame, {}));
    }
};

TEST(DamageOfSurfaces, LyingDamageListsStillShowTheWholeFrame) {
    SurfaceRig rig;
    rig.present({1, 0, 0, 1});
    auto red = *rig.surface.read_presented(rig.device);
    ASSERT_EQ(red.size(), std::size_t(rig.width) * rig.height * 4);
    EXPECT_EQ(red[0], 255);
    // The whole texture turns green, but the list names only nothing, only pixels outside the
    // surface, or the whole window: what is read back is green everywhere each time.
    const gpu::GpuColor colours[] = {{0, 1, 0, 1}, {0, 0, 1, 1}, {1, 1, 0, 1}};
    const gpu::FrameDamage lists[] = {
        {false, {}},
        {false, {{500, 500, 10, 10}, {64, 0, 5, 5}}},
        {false, {{0, 0, 64, 48}}},
    };
    for (int i = 0; i < 3; ++i) {
        auto frame = rig.surface.acquire();
        ASSERT_TRUE(frame);
        EXPECT_TRUE(frame->retained);
        auto encoder = rig.device.begin_frame();
        { auto pass = encoder->begin_pass(frame->texture, colours[i]); }
        ASSERT_TRUE(rig.surface.present(rig.device, std::move(*encoder), *frame, lists[i]));
        auto pixels = *rig.surface.read_presented(rig.device);
        for (std::size_t p = 0; p < pixels.size(); p += 4)
            ASSERT_EQ(pixels[p + 1], colours[i].g > 0 ? 255 : 0) << "list " << i << " pixel " << p / 4;
    }
    gpu::expect_no_validation_messages();
}

TEST(DamageOfSurfaces, ALostSurfaceOrAnUnpresentedFrameKeepsNothing) {
    SurfaceRig rig;
    rig.present({1, 0, 0, 1});
    EXPECT_TRUE(rig.surface.acquire()->retained);
    // That frame was never presented: whatever it drew may be in the texture.
    EXPECT_FALSE(rig.surface.acquire()->retained);
    rig.present({1, 0, 0, 1});
    for (auto status : {gpu::AcquireStatus::Lost, gpu::AcquireStatus::Outdated, gpu::AcquireStatus::Timeout}) {
        rig.surface.script_acquire({status});
        EXPECT_EQ(rig.surface.acquire()->status, status);
        EXPECT_FALSE(rig.surface.acquire()->retained);
        rig.present({1, 0, 0, 1});
    }
    // Configuring again (as after a lost surface) gives a texture that holds nothing.
    gpu::SurfaceConfig config = rig.surface.config();
    ASSERT_TRUE(rig.surface.configure(config));
    EXPECT_FALSE(rig.surface.acquire()->retained);
}

TEST(DamageOfSurfaces, ARendererOnALostSurfaceRedrawsEverything) {
    auto& device = gpu::ValidatedGpu::device();
    Session s(device, 1);
    auto surface = *gpu::GpuSurface::create_offscreen(device);
    gpu::SurfaceConfig config;
    config.format = gpu::GpuFormat::Rgba8Unorm;
    config.width = s.kept.width;
    config.height = s.kept.height;
    ASSERT_TRUE(surface.configure(config));
    auto frame_on_surface = [&]() {
        auto frame = surface.acquire();
        EXPECT_TRUE(frame);
        auto encoder = device.begin_frame();
        EXPECT_TRUE(s.renderer.prepare(*encoder, s.view, s.engine.document(), s.engine.selection(), s.focused,
                                       &s.overlay));
        auto damage = s.renderer.draw(*encoder, frame->texture, frame->retained, CLEAR);
        EXPECT_TRUE(damage);
        EXPECT_TRUE(surface.present(device, std::move(*encoder), *frame, *damage));
        s.renderer.recall_staging();
        return *damage;
    };
    EXPECT_TRUE(frame_on_surface().full);
    s.apply(s.engine.dispatch(EditCommand::InsertText{"abc"}));
    EXPECT_FALSE(frame_on_surface().full);
    // Lost mid-frame: the next acquire says so, the surface is made again, and the frame after
    // it is drawn whole.
    surface.script_acquire({gpu::AcquireStatus::Lost});
    EXPECT_EQ(surface.acquire()->status, gpu::AcquireStatus::Lost);
    ASSERT_TRUE(surface.configure(config));
    s.apply(s.engine.dispatch(EditCommand::InsertText{"d"}));
    EXPECT_TRUE(frame_on_surface().full);
    s.focused = !s.focused;
    EXPECT_FALSE(frame_on_surface().full);
    // What the surface shows equals a whole redraw of the same frame.
    auto shown = *surface.read_presented(device);
    auto reference = s.frame(false);
    EXPECT_EQ(compare(shown, reference.whole, s.kept.width), "");
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
