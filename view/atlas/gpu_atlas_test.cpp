// The glyph atlas on the GPU: phases, packing, growth, a full atlas, and the drawn bitmaps
// against FreeType's own rendering.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "platform/glyphs/testing/freetype_reference.hpp"
#include "platform/gpu/testing/scene_harness.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "view/atlas/atlas.hpp"

namespace morv {
namespace {

// Checks the atlas against a real device, with FreeType's own rendering as the reference. Each
// test builds a GlyphAtlas and, through AtlasGpu, textures of the same sides, then runs its pushes
// inside AtlasGpu::frame. That helper plays the renderer: it applies the full policy and repeats
// the push until nothing is reported full, and its build count shows which remedies were taken.
// The device environment is registered here before main runs, and googletest owns and deletes the
// object.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

const char* const DEJAVU = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::uint8_t WHITE[4] = {255, 255, 255, 255};

// A file that can't be opened yields an empty vector, not a null pointer, so a missing font shows
// up later as failed expectations.
glyphs::FontBytes load(const char* path) {
    std::ifstream in(path, std::ios::binary);
    return std::make_shared<std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                        std::istreambuf_iterator<char>());
}

glyphs::FreeTypeGlyph freetype(const glyphs::FontBytes& bytes, char32_t c, float size, float x_offset) {
    return glyphs::freetype_glyph(bytes, c, size, x_offset);
}

// A device with the two atlas textures and a frame to upload into.
struct AtlasGpu {
    // Held by reference, so the device must outlive this object.
    gpu::GpuDevice& device;
    gpu::GpuTexture mask, color;
    gpu::GpuStagingBelt belt;

    // The sides must equal those given to the GlyphAtlas, which packs by its own numbers and
    // doesn't ask the textures for their size.
    explicit AtlasGpu(gpu::GpuDevice& d, std::uint32_t mask_side = 2048, std::uint32_t color_side = 1024)
        : device(d), belt(d) {
        mask = *device.create_texture("morv glyph masks", mask_side, mask_side, gpu::GpuFormat::R8Unorm,
                                      gpu::GpuSampled | gpu::GpuCopyDst);
        color = *device.create_texture("morv glyph colors", color_side, color_side, gpu::GpuFormat::Rgba8Unorm,
                                       gpu::GpuSampled | gpu::GpuCopyDst);
    }

    // Runs `push` inside a frame the way the renderer does: on a full atlas, apply the policy
    // and build again. Returns how many builds it took.
    template <class Push>
    int frame(GlyphAtlas& atlas, std::vector<gpu::Instance>& instances, Push push) {
        auto encoder = device.begin_frame();
        EXPECT_TRUE(encoder);
        // Called once per frame, outside the loop: clearing the reset marks on every build would
        // let a too-small atlas be reset again and again without ever growing.
        atlas.begin_frame();
        int builds = 0;
        for (;;) {
            ++builds;
            // A full push may leave part of its instances behind, with positions in the atlas that
            // the remedy makes stale.
            instances.clear();
            // The upload works on this object's mask and color, so a texture replaced by growth is
            // the one the next build and the test see.
            GpuAtlasUpload upload(device, belt, *encoder, mask, color);
            auto full = push(static_cast<AtlasUpload&>(upload));
            // Gives up after the ninth build, so a policy that never settles fails the count
            // checks instead of hanging the test.
            if (!full || builds > 8)
                break;
            atlas.apply_full(*full, upload);
        }
        auto done = device.submit(std::move(*encoder));
        EXPECT_TRUE(done);
        belt.recall();
        // Waiting here means the uploads have finished before the test reads or draws from the
        // textures.
        EXPECT_TRUE(device.wait(*done));
        return builds;
    }
};

// The run only views the glyphs, so the caller's vector must outlive it. Index, skew, coords and
// baseline keep their defaults, which makes y in push_run the baseline itself.
AtlasRun run_of(const glyphs::FontBytes& font, float size, std::span<const AtlasGlyph> glyphs) {
    AtlasRun run;
    run.font = font;
    run.font_size = size;
    run.glyphs = glyphs;
    return run;
}

class GpuAtlas : public ::testing::Test {
protected:
    // Runs after each test, so a validation message is charged to the test that caused it.
    void TearDown() override { gpu::expect_no_validation_messages(); }
};

TEST_F(GpuAtlas, QuarterPixelPhasesArePartOfTheKey) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    auto h = freetype(font, U'H', 16, 0);
    AtlasGpu gpu(device);
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    // Four times 10.10 is 40.4, rounded to 40: pixel 10, phase 0. Four times 10.40 is 41.6,
    // rounded to 42: pixel 10, phase 2.
    std::vector<AtlasGlyph> glyphs = {{h.id, 10.10f, 0}, {h.id, 10.40f, 0}};
    auto run = run_of(font, 16, glyphs);
    std::vector<gpu::Instance> instances;
    gpu.frame(atlas, instances, [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 20); });
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(atlas.glyph_count(), 2u);  // phases 0 (u = 40) and 2 (u = 42)
    EXPECT_EQ(atlas.face_count(), 1u);
    EXPECT_EQ(instances[0].pos[0], 10 + freetype(font, U'H', 16, 0).left);
    // Both glyphs start from pixel 10; the half-pixel shift is inside the second bitmap, so its
    // own left bearing applies.
    EXPECT_EQ(instances[1].pos[0], 10 + freetype(font, U'H', 16, 0.5f).left);
    // The top bearing counts upwards from the baseline at 20, while y runs down.
    EXPECT_EQ(instances[0].pos[1], 20 - h.top);
    EXPECT_EQ(instances[0].kind, std::uint16_t(gpu::InstanceKind::MaskGlyph));
}

TEST_F(GpuAtlas, ShelfPackingLeavesOnePixelGaps) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    auto a = freetype(font, U'W', 20, 0), b = freetype(font, U'i', 20, 0);
    AtlasGpu gpu(device);
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    // The pen distance of 30 has no bearing on the packing, which follows the order of the pushes.
    std::vector<AtlasGlyph> glyphs = {{a.id, 0, 0}, {b.id, 30, 0}};
    auto run = run_of(font, 20, glyphs);
    std::vector<gpu::Instance> instances;
    gpu.frame(atlas, instances, [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 30); });
    ASSERT_EQ(instances.size(), 2u);
    EXPECT_EQ(instances[0].uv[0], 0);
    EXPECT_EQ(instances[0].uv[1], 0);
    // The first bitmap fills columns 0 to width - 1, then one column stays empty.
    EXPECT_EQ(instances[1].uv[0], a.width + 1);
    EXPECT_EQ(instances[1].uv[1], 0);
}

TEST_F(GpuAtlas, DrawnGlyphsMatchFreeType) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    gpu::SceneSetup setup;
    setup.target_width = 200;
    setup.target_height = 60;
    setup.viewport = {0, 0, 200, 60};
    setup.globals.size[0] = 200;
    setup.globals.size[1] = 60;
    // These sides have to agree with the atlas below, whose texel positions are looked up in these
    // textures.
    setup.textures.mask_width = setup.textures.mask_height = 2048;
    setup.textures.color_width = setup.textures.color_height = 1024;
    setup.textures.rows = {0, 0};
    gpu::SceneGpu scene(device);
    ASSERT_TRUE(scene.prepare(setup));
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    AtlasGpu gpu(device);
    // Without this the glyphs would be uploaded to the textures AtlasGpu made, and the scene would
    // draw from empty ones.
    gpu.mask = scene.mask;  // draw from the scene's bound atlas textures
    gpu.color = scene.color;
    std::vector<AtlasGlyph> glyphs;
    const char32_t text[] = U"Rag@%";
    std::vector<glyphs::FreeTypeGlyph> want;
    float pen = 3.0f;
    for (int i = 0; i < 5; ++i) {
        auto g = freetype(font, text[i], 24, 0);
        // The five glyphs take phases 0, 0.25, 0.5, 0.75 and 0, so each phase is compared at least
        // once.
        float phase = float(i % 4) / 4;
        glyphs.push_back({g.id, pen + phase, 0});
        want.push_back(freetype(font, text[i], 24, phase));
        // The pen stays a whole number (3, 33, 63, 93, 123), so the reference needs just the
        // fraction rendered and the whole part added to its bearing.
        want.back().left += int(pen);
        pen += 30;
    }
    auto run = run_of(font, 24, glyphs);
    std::vector<gpu::Instance> instances;
    gpu.frame(atlas, instances, [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 40); });
    ASSERT_EQ(instances.size(), 5u);
    auto pixels = scene.render(setup, {}, instances);
    ASSERT_TRUE(pixels) << pixels.error().text;
    for (int i = 0; i < 5; ++i) {
        auto& g = want[i];
        EXPECT_EQ(instances[i].pos[0], float(g.left));
        EXPECT_EQ(instances[i].pos[1], float(40 - g.top));
        for (std::uint32_t y = 0; y < g.height; ++y)
            for (std::uint32_t x = 0; x < g.width; ++x) {
                auto px = std::uint32_t(g.left) + x, py = std::uint32_t(40 - g.top) + y;
                // Rows are 200 pixels of four bytes, and offset 3 is alpha, which for a white
                // glyph carries its coverage.
                auto got = (*pixels)[(py * 200 + px) * 4 + 3];
                // One step of difference is allowed for rounding in the blend.
                ASSERT_NEAR(got, g.pixels[y * g.width + x], 1) << "glyph " << i << " at " << x << "," << y;
            }
    }
}

TEST_F(GpuAtlas, TallGlyphGrowsTheMaskAtlasTo4096) {
    auto& device = gpu::ValidatedGpu::device();
    if (device.info().max_texture_side < 4096)
        GTEST_SKIP() << "device textures are smaller than 4096";
    auto font = load(DEJAVU);
    auto size = 4200.0f;  // 'H' is about 3,060 px tall
    auto h = freetype(font, U'H', size, 0);
    // Makes sure the glyph can't fit the 2048 side; otherwise the test would pass through no
    // growth at all.
    ASSERT_GT(h.height, 2048u);
    AtlasGpu gpu(device);
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    auto generation = atlas.generation();
    std::vector<AtlasGlyph> glyphs = {{h.id, 0, 0}};
    auto run = run_of(font, size, glyphs);
    std::vector<gpu::Instance> instances;
    // The first build reports a side of about 3060, above 2048, so apply_full goes straight to
    // growing: doubling and the next power of two both give 4096. The second build places the
    // glyph.
    int builds = gpu.frame(atlas, instances,
                           [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 3500); });
    EXPECT_EQ(builds, 2);  // grown at once, no reset first
    EXPECT_EQ(gpu.mask.width(), 4096u);
    EXPECT_EQ(atlas.shelf(0).side, 4096u);
    // Growing ends in a reset, which draws a new number; holders of older instances can tell by it
    // that their texel positions are stale.
    EXPECT_NE(atlas.generation(), generation);
    ASSERT_EQ(instances.size(), 1u);
    EXPECT_EQ(instances[0].size[1], float(h.height));
}

TEST_F(GpuAtlas, FullAtlasAtTheLargestSideSkipsGlyphs) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    AtlasGpu gpu(device, 64, 64);
    // With max_side equal to the starting side, apply_full can reset or mark the atlas full but
    // not grow it.
    GlyphAtlas atlas(64, 64, 64);  // already at the largest side
    std::vector<AtlasGlyph> glyphs;
    for (char32_t c : std::u32string_view(U"ABCDEFGHIJKLMNOP"))
        glyphs.push_back({freetype(font, c, 30, 0).id, float(glyphs.size() * 25), 0});
    auto run = run_of(font, 30, glyphs);
    std::vector<gpu::Instance> instances;
    int builds = gpu.frame(atlas, instances,
                           [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 40); });
    EXPECT_EQ(builds, 3);  // reset once, then marked full, then drawn with what fits
    EXPECT_TRUE(atlas.full(0));
    // Marking the atlas full doesn't clear it, so letters placed in the second build are still
    // cached for the third, and those without room are skipped.
    EXPECT_GT(instances.size(), 0u);
    EXPECT_LT(instances.size(), glyphs.size());
}

TEST_F(GpuAtlas, OutOfMemoryWhileGrowingMarksTheAtlasFull) {
    // At one byte per texel a 2048 mask takes 4 MiB, while growing to 4096 would need 16 MiB,
    // twice the figure passed here.
    auto device = gpu::GpuDevice::open(gpu::validated_options(8 << 20));
    ASSERT_TRUE(device);
    auto font = load(DEJAVU);
    AtlasGpu gpu(*device, 2048, 256);
    GlyphAtlas atlas(2048, 256, device->info().max_texture_side);
    auto h = freetype(font, U'H', 4200, 0);
    std::vector<AtlasGlyph> glyphs = {{h.id, 0, 0}};
    auto run = run_of(font, 4200, glyphs);
    std::vector<gpu::Instance> instances;
    int builds = gpu.frame(atlas, instances,
                           [&](AtlasUpload& up) { return atlas.push_run(run, up, instances, WHITE, 1, 0, 3500); });
    // The glyph is too big for the present side, so no reset is tried: growth fails, the atlas is
    // marked full, and the second build skips the glyph.
    EXPECT_EQ(builds, 2);
    EXPECT_TRUE(atlas.full(0));
    // A failed growth must leave the old texture in place.
    EXPECT_EQ(gpu.mask.width(), 2048u);
    EXPECT_TRUE(instances.empty());
}

TEST_F(GpuAtlas, BadInputDrawsNothing) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    AtlasGpu gpu(device);
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    auto junk = std::make_shared<std::vector<std::uint8_t>>(500, 0x33);
    // The second id is past the 16-bit range and is cached as nothing to draw; the third has a NaN
    // position and is dropped before any lookup.
    std::vector<AtlasGlyph> glyphs = {{36, 0, 0}, {70000, 10, 0}, {36, std::numeric_limits<float>::quiet_NaN(), 0}};
    std::vector<gpu::Instance> instances;
    gpu.frame(atlas, instances, [&](AtlasUpload& up) -> AtlasPush {
        // This buffer isn't null, so it gets as far as opening a face, and the failure there ends
        // the push without an error.
        if (auto f = atlas.push_run(run_of(junk, 16, glyphs), up, instances, WHITE, 1, 0, 20))
            return f;
        if (auto f = atlas.push_run(run_of(font, 16, glyphs), up, instances, WHITE, 1, 0, 20))
            return f;
        // Math glyphs: id 0 and sizes of half a pixel or less emit nothing; the file must be
        // an OpenType font.
        if (auto f = atlas.push_math_glyph(font, 0, up, instances, WHITE, 16, 0, 20))
            return f;
        if (auto f = atlas.push_math_glyph(font, 36, up, instances, WHITE, 0.5f, 0, 20))
            return f;
        // At 500 bytes the buffer passes the length check and is turned away by its first four
        // bytes.
        return atlas.push_math_glyph(junk, 36, up, instances, WHITE, 16, 0, 20);
    });
    // Only the one good glyph of the readable font is drawn.
    EXPECT_EQ(instances.size(), 1u);
}

TEST_F(GpuAtlas, MathSizesShareAFaceWithinAHundredth) {
    auto& device = gpu::ValidatedGpu::device();
    auto font = load(DEJAVU);
    AtlasGpu gpu(device);
    GlyphAtlas atlas(2048, 1024, device.info().max_texture_side);
    std::vector<gpu::Instance> instances;
    gpu.frame(atlas, instances, [&](AtlasUpload& up) -> AtlasPush {
        // Both sizes round to 12.0 in quarter-pixel steps before the face is looked up, so the
        // second push finds the first one's face.
        if (auto f = atlas.push_math_glyph(font, 36, up, instances, WHITE, 12.0f, 0, 20))
            return f;
        return atlas.push_math_glyph(font, 36, up, instances, WHITE, 12.005f, 20, 20);
    });
    EXPECT_EQ(atlas.face_count(), 1u);
    EXPECT_EQ(instances.size(), 2u);
    std::vector<AtlasGlyph> glyphs = {{36, 0, 0}};
    // A new frame keeps the faces of the last one, so the count below includes the face the math
    // pushes opened.
    gpu.frame(atlas, instances, [&](AtlasUpload& up) -> AtlasPush {
        if (auto f = atlas.push_run(run_of(font, 12.0f, glyphs), up, instances, WHITE, 1, 0, 20))
            return f;
        return atlas.push_run(run_of(font, 12.005f, glyphs), up, instances, WHITE, 1, 0, 40);
    });
    // Text runs match sizes exactly: 12.0 reuses the face of the same font and size, 12.005 is new.
    EXPECT_EQ(atlas.face_count(), 2u);
}

}  // namespace
}  // namespace morv
