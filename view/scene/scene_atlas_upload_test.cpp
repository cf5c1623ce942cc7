// The atlas's upload path: a glyph whose upload cannot be staged is drawn in a later frame (in
// memory and on the GPU), growth through the upload, and the font bytes of text runs.
#include <gtest/gtest.h>

#include <limits>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using testing::Painter;

// Runs the glyph atlas against its upload path, first through the Painter's in-memory upload and
// then through a real device and staging belt. A test makes staging or growth fail, draws, and
// checks what the atlas kept; the staging tests then draw the same glyphs again on the same atlas.
// The last test covers AtlasFonts, which turns the runs of a text layout into the runs the atlas
// takes. The environment is registered during static initialisation, before the tests run, and
// GoogleTest owns and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float INF = std::numeric_limits<float>::infinity();
const std::uint8_t WHITE[4] = {255, 255, 255, 255};

// One family and one size cover the whole string, so these short texts shape to a single run;
// tests that take runs()[0] rely on that.
text::Layout line(const std::string& s, float size = 16) {
    text::LayoutBuilder b(testing::builtin_fonts());
    b.begin(s);
    b.push_default(text::prop::Families{{text::FamilyName::named("Inter")}});
    b.push_default(text::prop::Size{size});
    return b.build(std::nullopt, text::Alignment::Start);
}

TEST(SceneAtlasUpload, AGlyphThatCannotBeStagedIsDrawnInTheNextFrame) {
    Painter painter;
    auto layout = line("Hg");
    BakeLayers bake;
    painter.upload.fail_uploads = true;
    // The context is made inside the lambda because frame may call it again after making room, and
    // each try needs a fresh one.
    painter.frame(bake, [&] {
        auto ctx = painter.context(2);
        return emit_text_layout(bake, {layout}, ctx, 0, 0, -INF, INF);
    });
    EXPECT_TRUE(bake.glyph_layer.empty());
    // H and g each count once. The failure is counted here instead of being reported as a full
    // atlas, which would ask for growth that cannot help.
    EXPECT_EQ(painter.atlas.unstaged(), 2u);
    EXPECT_EQ(painter.atlas.glyph_count(), 0u) << "nothing is remembered of the glyphs";
    EXPECT_EQ(painter.atlas.shelf(0).cursor_x, 0u) << "their space stays free";
    const auto generation = painter.atlas.generation();

    painter.upload.fail_uploads = false;
    painter.frame(bake, [&] {
        auto ctx = painter.context(2);
        return emit_text_layout(bake, {layout}, ctx, 0, 0, -INF, INF);
    });
    ASSERT_EQ(bake.glyph_layer.size(), 2u);
    // Still 2: the count is a running total, and the second frame adds nothing to it.
    EXPECT_EQ(painter.atlas.unstaged(), 2u);
    EXPECT_EQ(painter.atlas.generation(), generation) << "no reset was needed";
    // The first glyph lands in the atlas corner, so the failed attempt used up no space.
    EXPECT_EQ(bake.glyph_layer[0].uv[0], 0);
    EXPECT_EQ(bake.glyph_layer[0].uv[1], 0);
    EXPECT_TRUE(painter.upload.image_at(0, 0, 0));
}

TEST(SceneAtlasUpload, OnTheGpuABeltThatCannotAllocateThenOneThatCan) {
    // The budget is 8 MiB (8 << 20). The starved belt below asks for chunks of 64 MiB, eight times
    // that, while the default belt has to fit.
    auto device = gpu::GpuDevice::open(gpu::validated_options(8 << 20));
    ASSERT_TRUE(device) << device.error().text;
    // Only the mask texture gets the copy-source usage, since its texels are read back at the end.
    auto mask = device->create_texture("morv glyph masks", 256, 256, gpu::GpuFormat::R8Unorm,
                                       gpu::GpuSampled | gpu::GpuCopyDst | gpu::GpuCopySrc);
    auto color = device->create_texture("morv glyph colors", 256, 256, gpu::GpuFormat::Rgba8Unorm,
                                        gpu::GpuSampled | gpu::GpuCopyDst);
    ASSERT_TRUE(mask && color);
    GlyphAtlas atlas(256, 256, device->info().max_texture_side);
    AtlasFonts fonts;
    auto layout = line("H");
    AtlasRun run = fonts.run_of(layout.runs()[0]);
    std::vector<gpu::Instance> instances;
    // The upload writes through the encoder, so the encoder is moved into submit only after
    // push_run. The belt is recalled after the submit, and the wait lets the next call start with
    // this frame's GPU work finished.
    auto frame = [&](gpu::GpuStagingBelt& belt) {
        auto encoder = device->begin_frame();
        EXPECT_TRUE(encoder);
        atlas.begin_frame();
        instances.clear();
        GpuAtlasUpload upload(*device, belt, *encoder, *mask, *color);
        // A true answer would mean a full atlas. A glyph that could not be staged must not give
        // one, so this holds for the starved belt too.
        EXPECT_FALSE(atlas.push_run(run, upload, instances, WHITE, 2, 0, 40));
        auto done = device->submit(std::move(*encoder));
        EXPECT_TRUE(done);
        belt.recall();
        EXPECT_TRUE(device->wait(*done));
    };
    // Chunks larger than the device's whole budget: every staging allocation fails.
    gpu::GpuStagingBelt starved(*device, 64 << 20);
    frame(starved);
    EXPECT_TRUE(instances.empty());
    EXPECT_EQ(atlas.unstaged(), 1u);
    gpu::GpuStagingBelt belt(*device);
    frame(belt);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].kind, std::uint16_t(gpu::InstanceKind::MaskGlyph));
    // The glyph's coverage is in the texture.
    auto readback = device->create_buffer("morv test readback", 256 * 256, gpu::GpuMapRead | gpu::GpuCopyDst);
    ASSERT_TRUE(readback);
    auto encoder = device->begin_frame();
    ASSERT_TRUE(encoder);
    // R8 has one byte per texel, so a row of 256 texels takes 256 bytes and texel (x, y) is byte y
    // * 256 + x.
    ASSERT_TRUE(encoder->copy_texture_to_buffer(*mask, *readback, 256));
    auto done = device->submit(std::move(*encoder));
    ASSERT_TRUE(done);
    auto bytes = device->read_buffer(*readback, 256 * 256);
    ASSERT_TRUE(bytes);
    int covered = 0;
    // Scanning from texel (0, 0) works because this is the only glyph placed, and the starved
    // frame left the corner free.
    for (std::uint32_t y = 0; y < std::uint32_t(instances[0].size[1]); ++y)
        for (std::uint32_t x = 0; x < std::uint32_t(instances[0].size[0]); ++x)
            covered += std::to_integer<int>((*bytes)[y * 256 + x]) > 128;
    EXPECT_GT(covered, 20);
    gpu::expect_no_validation_messages();
}

TEST(SceneAtlasUpload, GrowthReplacesTheUploadsTextureAndAFailedGrowthMarksTheAtlasFull) {
    Painter painter(64, 64, 4096);
    auto big = line("W", 200);  // about 150 px: more than a 64-pixel atlas holds
    BakeLayers bake;
    const int builds = painter.frame(bake, [&] {
        auto ctx = painter.context(1);
        return emit_text_layout(bake, {big}, ctx, 0, 0, -INF, INF);
    });
    // The first build finds 64 too small and the atlas grows: 128 is still under the glyph's 150
    // or so pixels, so the side becomes 256. The second build draws.
    EXPECT_EQ(builds, 2);
    EXPECT_EQ(painter.upload.side(0), 256u);  // the smallest power of two that holds it, above 2 × 64
    EXPECT_EQ(painter.atlas.shelf(0).side, 256u);
    EXPECT_EQ(bake.glyph_layer.size(), 1u);

    Painter starved(64, 64, 4096);
    starved.upload.fail_replace = true;
    // The bake still holds the glyph drawn by the first painter, so the empty layer checked below
    // also shows that old contents do not survive a failed build.
    const int again = starved.frame(bake, [&] {
        auto ctx = starved.context(1);
        return emit_text_layout(bake, {big}, ctx, 0, 0, -INF, INF);
    });
    EXPECT_EQ(again, 2);
    EXPECT_TRUE(starved.atlas.full(0));
    EXPECT_EQ(starved.upload.side(0), 64u);
    EXPECT_TRUE(bake.glyph_layer.empty());
}

TEST(SceneAtlasFonts, OneFontBytesPerFontAndPenPositionsFromTheAdvances) {
    AtlasFonts fonts;
    auto a = line("Type set");
    auto b = line("other text", 20);
    ASSERT_EQ(a.runs().size(), 1u);
    const auto& r = a.runs()[0];
    AtlasRun first = fonts.run_of(r);
    const auto* bytes = first.font.get();
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), r.face.data().bytes().size());
    AtlasRun second = fonts.run_of(b.runs()[0]);
    EXPECT_EQ(second.font.get(), bytes) << "the same font, the same bytes";
    EXPECT_EQ(fonts.font_count(), 1u);
    EXPECT_EQ(fonts.math().get(), AtlasFonts().math().get()) << "one math font for the process";
    EXPECT_EQ(fonts.bytes(text::FontData()), nullptr);

    first = fonts.run_of(r);
    ASSERT_EQ(first.glyphs.size(), r.glyphs.size());
    // A shaped glyph's x is an offset from the pen, while the atlas run holds summed positions.
    // With a run at 0 and advances 10 and 8, the third glyph sits at 18 plus its own offset.
    float pen = r.x;
    for (std::size_t i = 0; i < r.glyphs.size(); ++i) {
        EXPECT_FLOAT_EQ(first.glyphs[i].x, pen + r.glyphs[i].x);
        EXPECT_EQ(first.glyphs[i].id, r.glyphs[i].id);
        pen += r.glyphs[i].advance;
    }
    EXPECT_EQ(first.font_size, 16);
    EXPECT_EQ(first.baseline, r.baseline);
    EXPECT_EQ(first.coords.size(), r.coords.size());
}

}  // namespace
}  // namespace morv
