// The renderer on the GPU, with the validation layer watching every frame: empty viewports,
// device-pixel rounding, instance buffer growth, the overlay cache and the globals, sRGB
// targets, atlas growth mid-frame (in a bake and in the overlay), and frames that run out of device memory.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float NaN = std::numeric_limits<float>::quiet_NaN();
constexpr float INF = std::numeric_limits<float>::infinity();

bool same(const std::uint8_t* p, Color c) { return p[0] == c.r && p[1] == c.g && p[2] == c.b && p[3] == c.a; }

Overlay rects(std::size_t count, std::optional<Prim> last = std::nullopt) {
    Overlay o;
    for (std::size_t i = 0; i < count; ++i) {
        if (last && i + 1 == count) {
            o.push(*last);
            break;
        }
        o.push(Prim{Prim::Rect{float(i % 500), float(100 + (i / 500) % 300), 1, 1, 0, Color{10, 20, 30, 40}}});
    }
    return o;
}

TEST(RendererViewport, RoundsEdgesHalfAwayFromZero) {
    struct Case {
        Rect viewport;
        float dpr;
        std::optional<gpu::GpuRect> expected;
    };
    const Case cases[] = {
        {{10.25f, 0, 100.5f, 50}, 2, gpu::GpuRect{21, 0, 201, 100}},  // round(20.5) = 21, round(221.5) = 222
        {{0, 0, 800, 600}, 1.5f, gpu::GpuRect{0, 0, 1200, 900}},
        {{0, 0, 0, 600}, 1, std::nullopt},           // a window 0 points wide
        {{10.2f, 0, 0.2f, 600}, 1, std::nullopt},    // the rounded edges coincide
        {{0, 0, 800, 600}, NaN, std::nullopt},
        {{0, 0, 800, 600}, INF, std::nullopt},
        {{NaN, 0, 800, 600}, 1, std::nullopt},
        {{0, 0, 800, -5}, 1, std::nullopt},
        {{-20, 0, 10, 10}, 1, std::nullopt},         // left of the target
        {{0, 0, 800, 600}, 0, std::nullopt},
    };
    for (const Case& c : cases) {
        const auto got = device_viewport(c.viewport, c.dpr);
        ASSERT_EQ(got.has_value(), c.expected.has_value()) << c.viewport.x << " " << c.viewport.width << " " << c.dpr;
        if (got) {
            EXPECT_EQ(got->x, c.expected->x);
            EXPECT_EQ(got->y, c.expected->y);
            EXPECT_EQ(got->width, c.expected->width);
            EXPECT_EQ(got->height, c.expected->height);
        }
    }
}

TEST(RendererFrame, AQuarterPointViewportCoversColumns21To221) {
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(2, "Some words"), Rect{10.25f, 0, 100.5f, 50}, 2);
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_EQ(f->outcome, FrameOutcome::Drawn);
    ASSERT_TRUE(rig.renderer->viewport());
    EXPECT_EQ(rig.renderer->viewport()->x, 21u);
    EXPECT_EQ(rig.renderer->viewport()->width, 201u);
    const Color paper = rig.view.palette().paper;
    for (std::uint32_t y : {0u, 50u, 99u}) {
        EXPECT_EQ(RendererRig::pixel(*f, rig.target, 20, y)[3], 0) << "column 20 is outside";
        EXPECT_TRUE(same(RendererRig::pixel(*f, rig.target, 21, y), paper));
        EXPECT_TRUE(same(RendererRig::pixel(*f, rig.target, 221, y), paper));
        EXPECT_EQ(RendererRig::pixel(*f, rig.target, 222, y)[3], 0) << "column 222 is outside";
    }
    EXPECT_EQ(RendererRig::pixel(*f, rig.target, 100, 100)[3], 0) << "row 100 is outside";
    gpu::expect_no_validation_messages();
}

TEST(RendererFrame, EmptyViewportsDrawAndUploadNothing) {
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(3, "text"), Rect{0, 0, 200, 100}, 1);
    Overlay overlay = testing::sample_overlay(rig.view, 200, rig.view.palette());
    ASSERT_TRUE(rig.frame(&overlay));
    const RendererCounters before = rig.renderer->counters();
    EXPECT_EQ(before.draw_calls, 1u) << "one draw for everything, no figures";
    for (Rect empty : {Rect{0, 0, 0, 100}, Rect{10.2f, 0, 0.2f, 100}, Rect{0, 0, 200, 0}}) {
        rig.view.set_geometry(rig.doc, empty, 1);
        auto f = rig.frame(&overlay);
        ASSERT_TRUE(f) << f.error().text;
        EXPECT_EQ(f->outcome, FrameOutcome::Empty);
        EXPECT_FALSE(rig.renderer->viewport());
        const RendererCounters& now = rig.renderer->counters();
        EXPECT_EQ(now.draw_calls, before.draw_calls);
        EXPECT_EQ(now.globals_writes, before.globals_writes);
        EXPECT_EQ(now.instance_writes, before.instance_writes);
        EXPECT_EQ(now.scene_builds, before.scene_builds);
        EXPECT_EQ(now.overlay_conversions, before.overlay_conversions);
        for (std::size_t i = 0; i < f->pixels.size(); i += 4)
            ASSERT_EQ(f->pixels[i + 3], 0) << "nothing drawn";
    }
    gpu::expect_no_validation_messages();
}

TEST(RendererFrame, TheInstanceBufferGrowsByPowersOfTwo) {
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(3, "a few words"), Rect{0, 0, 800, 600}, 1);
    ASSERT_TRUE(rig.frame());
    const std::size_t scene = rig.renderer->instances().size();
    ASSERT_GT(scene, 0u);
    ASSERT_LT(scene, 1000u);
    const Color magenta{255, 0, 255, 255};
    const Prim marker{Prim::Rect{790, 590, 6, 6, 0, magenta}};

    Overlay fits = rects(16384 - scene, marker);
    auto first = rig.frame(&fits, false);  // left in flight while the next frame replaces the buffer
    ASSERT_TRUE(first) << first.error().text;
    EXPECT_EQ(rig.renderer->instances().size(), 16384u);
    EXPECT_EQ(rig.renderer->instance_capacity(), 16384u);
    EXPECT_EQ(rig.renderer->instance_buffer_bytes(), 458752u);
    EXPECT_EQ(rig.renderer->counters().instance_buffers, 1u);

    Overlay over = rects(16385 - scene, marker);
    auto second = rig.frame(&over);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(rig.renderer->instances().size(), 16385u);
    EXPECT_EQ(rig.renderer->instance_capacity(), 32768u);
    EXPECT_EQ(rig.renderer->instance_buffer_bytes(), 917504u);
    EXPECT_EQ(rig.renderer->counters().instance_buffers, 2u);
    EXPECT_TRUE(same(RendererRig::pixel(*second, rig.target, 792, 592), magenta)) << "instance 16,385 is drawn";

    // Fewer instances keep the larger buffer.
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.renderer->instance_capacity(), 32768u);
    EXPECT_EQ(rig.renderer->counters().instance_buffers, 2u);
    EXPECT_EQ(instance_capacity_for(1, 0), 1u);
    EXPECT_EQ(instance_capacity_for(0, 0), 0u);
    EXPECT_EQ(instance_capacity_for(100000, 32768), 131072u);
    gpu::expect_no_validation_messages();
}

TEST(RendererFrame, AnUnchangedFrameConvertsNoOverlayAndWritesNoGlobals) {
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(40, "words of a paragraph"), Rect{0, 0, 600, 400},
                    1);
    const Palette light = rig.view.palette();
    Overlay overlay = testing::sample_overlay(rig.view, 600, light);
    const auto& c = rig.renderer->counters();
    auto frame = [&] {
        auto f = rig.frame(&overlay);
        EXPECT_TRUE(f) << f.error().text;
        EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
        return std::move(*f);
    };
    frame();
    EXPECT_EQ(c.overlay_conversions, 1u);
    EXPECT_EQ(c.globals_writes, 1u);
    auto same_again = frame();
    EXPECT_EQ(c.overlay_conversions, 1u);
    EXPECT_EQ(c.globals_writes, 1u);
    EXPECT_TRUE(same(RendererRig::pixel(same_again, rig.target, 600 - 300 + 200, 24 + 80), light.surface))
        << "the cached overlay is drawn";

    rig.view.set_theme(Theme::QuietDark);  // a palette change: the globals again, the overlay kept
    auto dark = frame();
    EXPECT_EQ(c.globals_writes, 2u);
    EXPECT_EQ(c.overlay_conversions, 1u);
    EXPECT_TRUE(same(RendererRig::pixel(dark, rig.target, 5, 5), rig.view.palette().paper));

    rig.view.scroll_to(120);  // scrolling moves the document, not the interface
    frame();
    EXPECT_EQ(c.overlay_conversions, 1u);
    EXPECT_EQ(c.globals_writes, 2u);

    overlay.push(Prim{Prim::Rect{10, 10, 20, 20, 4, light.accent}});  // a new revision
    frame();
    EXPECT_EQ(c.overlay_conversions, 2u);

    // A new viewport origin moves the document, not the interface: the overlay keeps its
    // conversion (it is placed on the whole surface) and gets globals of its own.
    rig.view.set_geometry(rig.doc, Rect{8, 0, 592, 400}, 1);
    frame();
    EXPECT_EQ(c.overlay_conversions, 2u);
    EXPECT_EQ(c.globals_writes, 4u);

    rig.view.set_geometry(rig.doc, Rect{8, 0, 592, 400}, 2);  // a new scale
    frame();
    EXPECT_EQ(c.overlay_conversions, 3u);
    frame();
    EXPECT_EQ(c.overlay_conversions, 3u);
    EXPECT_EQ(c.globals_writes, 6u);
    gpu::expect_no_validation_messages();
}

// A document viewport pushed down (as the changed-on-disk banner does) leaves the interface
// above it drawn where it belongs: the overlay is placed on the whole surface, the document
// stays inside its viewport.
TEST(RendererFrame, TheInterfaceAboveAPushedDownViewportIsDrawn) {
    for (float dpr : {1.0f, 2.0f}) {
        SCOPED_TRACE(dpr);
        RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(40, "words of a paragraph"),
                        Rect{0, 60, 600, 340}, dpr);
        const Color bar{200, 30, 40, 255}, low{20, 160, 60, 255};
        Overlay overlay;
        overlay.push(Prim{Prim::Rect{0, 0, 600, 40, 0, bar}});     // a top bar above the viewport
        overlay.push(Prim{Prim::Rect{0, 380, 600, 20, 0, low}});   // and a strip at the window's bottom
        auto f = rig.frame(&overlay);
        ASSERT_TRUE(f) << f.error().text;
        auto at = [&](float x, float y) {
            return RendererRig::pixel(*f, rig.target, std::uint32_t(x * dpr), std::uint32_t(y * dpr));
        };
        EXPECT_TRUE(same(at(300, 20), bar)) << "the top bar is drawn above the document";
        EXPECT_TRUE(same(at(300, 390), low)) << "the overlay is not shifted down with the document";
        // The capture clears to transparent: nothing was drawn between the bar and the viewport.
        EXPECT_EQ(at(300, 50)[3], 0) << "nothing of the document above its viewport";
        gpu::expect_no_validation_messages();
    }
}

TEST(RendererFrame, AnSrgbTargetBuildsThePipelineDecoding) {
    auto& device = gpu::ValidatedGpu::device();
    for (auto [format, decode] : {std::pair{gpu::GpuFormat::Rgba8UnormSrgb, true}, {gpu::GpuFormat::Rgba8Unorm, false},
                                  {gpu::GpuFormat::Bgra8UnormSrgb, true}, {gpu::GpuFormat::Bgra8Unorm, false}}) {
        auto pipeline = GpuRenderer::create_pipeline(device, format);
        ASSERT_TRUE(pipeline) << pipeline.error().text;
        EXPECT_EQ(pipeline->decode_srgb(), decode);
        EXPECT_EQ(pipeline->target_format(), format);
    }
    // Drawn into an sRGB target, the paper reads back as it is in the palette.
    RendererRig rig(device, testing::paragraphs(2, "text"), Rect{0, 0, 120, 80}, 1, gpu::GpuFormat::Rgba8UnormSrgb);
    EXPECT_TRUE(rig.renderer->pipeline().decode_srgb());
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    const std::uint8_t* p = RendererRig::pixel(*f, rig.target, 1, 1);
    const Color paper = rig.view.palette().paper;
    EXPECT_NEAR(p[0], paper.r, 1);
    EXPECT_NEAR(p[1], paper.g, 1);
    EXPECT_NEAR(p[2], paper.b, 1);
    gpu::expect_no_validation_messages();
}

// A label too large for the first mask atlas: the atlas grows in the middle of the frame, the
// frame is built again from its first instance, and group 0 is bound anew.
TEST(RendererFrame, AnAtlasGrowingMidFrameIsBoundAnewAndTheFrameRebuilt) {
    RendererRig rig(gpu::ValidatedGpu::device(), testing::paragraphs(3, "Some text to draw"), Rect{0, 0, 400, 300}, 1);
    ASSERT_TRUE(rig.frame());
    const auto generation = rig.renderer->atlas().generation();
    const auto builds = rig.renderer->counters().scene_builds;
    const Color red{255, 0, 0, 255};
    Overlay overlay;
    overlay.push(Prim{Prim::Text{testing::label(rig.view, "W", 3000), std::nullopt, 0, -600, red}});
    auto f = rig.frame(&overlay, false);  // in flight while the next frame drops the old texture
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(rig.renderer->atlas_side(0), 4096u);
    EXPECT_NE(rig.renderer->atlas().generation(), generation);
    EXPECT_EQ(rig.renderer->counters().globals_bindings, 2u);
    EXPECT_EQ(rig.renderer->counters().scene_builds, builds + 2) << "built once more after the growth";
    const auto& instances = rig.renderer->instances();
    EXPECT_TRUE(std::any_of(instances.begin(), instances.end(), [](const gpu::Instance& i) {
        return i.kind == std::uint16_t(gpu::InstanceKind::MaskGlyph) && i.size[0] > 2048;
    }));

    const auto conversions = rig.renderer->counters().overlay_conversions;
    EXPECT_EQ(conversions, 2u) << "stopped by the full atlas, then converted whole";
    auto again = rig.frame(&overlay);
    ASSERT_TRUE(again) << again.error().text;
    EXPECT_EQ(rig.renderer->counters().overlay_conversions, conversions) << "the new generation is cached";
    std::size_t reds = 0, ink = 0;
    const Color text = rig.view.palette().ink;
    for (std::size_t i = 0; i < again->pixels.size(); i += 4) {
        reds += again->pixels[i] == 255 && again->pixels[i + 1] == 0 && again->pixels[i + 3] == 255;
        ink += again->pixels[i] == text.r && again->pixels[i + 1] == text.g && again->pixels[i + 2] == text.b;
    }
    EXPECT_GT(reds, 10000u) << "the large glyph is read from the new texture";
    EXPECT_GT(ink, 50u) << "and so is the document's text";
    gpu::expect_no_validation_messages();
}

// A device with a small memory budget: an atlas that cannot grow is full for the frame, and an
// instance buffer that cannot grow skips the frame, keeping the previous buffer.
TEST(RendererFrame, OutOfMemoryMarksTheAtlasFullOrSkipsTheFrame) {
    auto device = gpu::GpuDevice::open(gpu::validated_options(14 << 20));
    ASSERT_TRUE(device) << device.error().text;
    RendererRig rig(*device, testing::paragraphs(3, "Some text to draw"), Rect{0, 0, 400, 300}, 1);
    Overlay overlay;
    overlay.push(Prim{Prim::Text{testing::label(rig.view, "W", 3000), std::nullopt, 0, -600, Color{255, 0, 0, 255}}});
    auto f = rig.frame(&overlay);
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
    EXPECT_TRUE(rig.renderer->atlas().full(0));
    EXPECT_EQ(rig.renderer->atlas_side(0), 2048u);
    EXPECT_EQ(rig.renderer->counters().globals_bindings, 1u);
    const auto& instances = rig.renderer->instances();
    EXPECT_FALSE(std::any_of(instances.begin(), instances.end(),
                             [](const gpu::Instance& i) { return i.size[0] > 2048; }))
        << "the glyph that does not fit is left out";
    EXPECT_TRUE(std::any_of(instances.begin(), instances.end(), [](const gpu::Instance& i) {
        return i.kind == std::uint16_t(gpu::InstanceKind::MaskGlyph);
    })) << "the document's glyphs are drawn";

    Overlay many = rects(200000);
    const auto draws = rig.renderer->counters().draw_calls;
    auto skipped = rig.frame(&many);
    ASSERT_TRUE(skipped) << "out of memory is not the caller's error";
    EXPECT_EQ(skipped->outcome, FrameOutcome::Skipped);
    EXPECT_NE(rig.renderer->last_skip().find("out of device memory"), std::string::npos) << rig.renderer->last_skip();
    EXPECT_EQ(rig.renderer->instance_capacity(), 16384u);
    EXPECT_EQ(rig.renderer->counters().instance_buffers, 1u);
    EXPECT_EQ(rig.renderer->counters().draw_calls, draws);
    EXPECT_EQ(skipped->pixels[3], 0) << "a skipped frame draws nothing";

    auto back = rig.frame();
    ASSERT_TRUE(back) << back.error().text;
    EXPECT_EQ(back->outcome, FrameOutcome::Drawn);
    EXPECT_TRUE(same(RendererRig::pixel(*back, rig.target, 399, 299), rig.view.palette().paper));
    EXPECT_FALSE(device->lost());
    gpu::expect_no_validation_messages();
}

// A heading too large for the first mask atlas: the atlas is full while a block is baked, grows,
// and the frame is built again.
TEST(RendererFrame, AnAtlasFullDuringABakeGrowsAndTheFrameIsRebuilt) {
    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown("# W\n\nA paragraph below.\n"), Rect{0, 0, 1000, 700}, 1);
    rig.view.set_zoom(rig.doc, 80);
    rig.view.settle(rig.doc);
    // The heading's line, spacing above it included, is taller than the viewport: scroll to its glyph.
    const CachedBlockLayout& heading = rig.view.layouts().at(rig.doc.blocks()[0].id);
    ASSERT_EQ(heading.fields.size(), 1u);
    rig.view.scroll_to(rig.view.height_index().top_at(0) + heading.fields[0].origin_y + 600);
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
    std::size_t largest = 0;
    for (const auto& i : rig.renderer->instances())
        if (i.kind == std::uint16_t(gpu::InstanceKind::MaskGlyph))
            largest = std::max<std::size_t>(largest, std::size_t(std::max(i.size[0], i.size[1])));
    EXPECT_GT(largest, 2048u);
    EXPECT_EQ(rig.renderer->atlas_side(0), 4096u);
    EXPECT_EQ(rig.renderer->counters().scene_builds, 2u);
    EXPECT_EQ(rig.renderer->counters().globals_bindings, 2u);
    const Color ink = rig.view.palette().ink;
    std::size_t inked = 0;
    for (std::size_t i = 0; i < f->pixels.size(); i += 4)
        inked += f->pixels[i] == ink.r && f->pixels[i + 1] == ink.g && f->pixels[i + 2] == ink.b;
    EXPECT_GT(inked, 10000u);
    gpu::expect_no_validation_messages();
}

// The launch draws once through the first window's renderer before that window exists, so that a
// software GPU compiles its shaders early. Nothing of that draw may reach a frame: the first
// frame after it, and a frame after one drawn before it, are the fresh renderer's pixel for pixel.
TEST(RendererFrame, AWarmUpDrawLeavesNoTraceInTheFramesAfterIt) {
    auto& device = gpu::ValidatedGpu::device();
    auto document = [] { return testing::paragraphs(30, "words of a paragraph"); };
    RendererRig fresh(device, document(), Rect{0, 0, 500, 300}, 1);
    RendererRig warmed(device, document(), Rect{0, 0, 500, 300}, 1);
    const Palette palette = fresh.view.palette();
    Overlay overlay = testing::sample_overlay(fresh.view, 500, palette);
    auto warm_up = [&] {
        auto target = device.create_texture("warm-up target", 32, 32, gpu::GpuFormat::Rgba8Unorm, gpu::GpuRenderTarget);
        ASSERT_TRUE(target) << target.error().text;
        auto encoder = device.begin_frame();
        ASSERT_TRUE(encoder) << encoder.error().text;
        auto drawn = warmed.renderer->warm_up(*encoder, *target);
        ASSERT_TRUE(drawn) << drawn.error().text;
        ASSERT_TRUE(device.submit(std::move(*encoder)));
    };
    // A window's frame: drawn through `draw` into a target that keeps its pixels, then read back.
    auto frame = [&](RendererRig& rig) -> std::vector<std::uint8_t> {
        auto encoder = device.begin_frame();
        EXPECT_TRUE(encoder) << encoder.error().text;
        auto prepared = rig.renderer->prepare(*encoder, rig.view, rig.doc, rig.selection, true, &overlay);
        EXPECT_TRUE(prepared && *prepared == FrameOutcome::Drawn);
        auto drawn = rig.renderer->draw(*encoder, rig.target.texture, true, gpu::GpuColor{1, 1, 1, 1});
        EXPECT_TRUE(drawn) << drawn.error().text;
        EXPECT_TRUE(gpu::copy_to_readback(*encoder, rig.target));
        auto done = device.submit(std::move(*encoder));
        EXPECT_TRUE(done) << done.error().text;
        rig.renderer->recall_staging();
        auto pixels = read_offscreen(device, rig.target, *done);
        EXPECT_TRUE(pixels) << pixels.error().text;
        return pixels ? std::move(*pixels) : std::vector<std::uint8_t>{};
    };
    const RendererCounters before = warmed.renderer->counters();
    warm_up();
    const RendererCounters& after = warmed.renderer->counters();
    EXPECT_EQ(after.draw_calls, before.draw_calls);
    EXPECT_EQ(after.globals_writes, before.globals_writes);
    EXPECT_EQ(after.whole_draws + after.damage_draws, before.whole_draws + before.damage_draws);

    auto first = frame(fresh);
    ASSERT_FALSE(first.empty());
    EXPECT_TRUE(first == frame(warmed)) << "the first frame after the warm-up";
    // Between two frames: the second draws only where it changed, over the frame kept.
    for (RendererRig* rig : {&fresh, &warmed})
        rig->selection = Selection::caret(TextPoint{rig->doc.blocks()[0].id, SubTarget::body(), 3, Affinity::Downstream});
    warm_up();
    auto second = frame(fresh);
    EXPECT_TRUE(second == frame(warmed)) << "a frame after a warm-up between frames";
    EXPECT_EQ(warmed.renderer->counters().damage_draws, fresh.renderer->counters().damage_draws);
    EXPECT_EQ(fresh.renderer->counters().damage_draws, 1u) << "the caret's move is drawn over the kept frame";
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
