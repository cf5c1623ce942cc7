// The device layer: selection, errors as values, readback padding, release after the frame.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gpu/offscreen.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::gpu {
namespace {

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ValidatedGpu);

class GpuDeviceTest : public ::testing::Test {
protected:
    void TearDown() override { expect_no_validation_messages(); }
};

TEST_F(GpuDeviceTest, OpensWithImageRobustness) {
    auto& device = ValidatedGpu::device();
    EXPECT_EQ(device.info().backend, "Vulkan");
    EXPECT_FALSE(device.info().name.empty());
    EXPECT_GE(device.info().max_texture_side, 4096u);
    // lavapipe, the software device of the test machines, is never passed over.
    if (device.info().cpu) {
        EXPECT_TRUE(device.info().robust_image_access);
    }
}

TEST_F(GpuDeviceTest, BadRequestsAreErrors) {
    auto& device = ValidatedGpu::device();
    auto side = device.info().max_texture_side;
    auto big = device.create_texture("morv glyph masks", side + 1, 16, GpuFormat::R8Unorm, GpuSampled | GpuCopyDst);
    ASSERT_FALSE(big);
    EXPECT_NE(big.error().text.find("\"morv glyph masks\""), std::string::npos) << big.error().text;
    EXPECT_FALSE(device.create_texture("zero", 0, 4, GpuFormat::R8Unorm, GpuSampled | GpuCopyDst));
    EXPECT_FALSE(device.create_texture("both", 4, 4, GpuFormat::Rgba8Unorm, GpuSampled | GpuRenderTarget));
    EXPECT_FALSE(device.create_texture("r8 target", 4, 4, GpuFormat::Rg32Uint, GpuRenderTarget));
    EXPECT_FALSE(device.create_buffer("empty", 0, GpuVertex));
    EXPECT_FALSE(device.create_pipeline("mask target", GpuFormat::R8Unorm, false));

    auto texture = device.create_texture("small", 8, 8, GpuFormat::Rgba8Unorm, GpuSampled | GpuCopyDst);
    ASSERT_TRUE(texture);
    std::vector<std::byte> bytes(8 * 8 * 4);
    EXPECT_FALSE(device.write_texture(*texture, {4, 4, 8, 8}, bytes, 32));  // outside
    EXPECT_FALSE(device.write_texture(*texture, {0, 0, 8, 8}, std::span(bytes).first(100), 32));  // too few bytes
    EXPECT_TRUE(device.write_texture(*texture, {0, 0, 8, 8}, bytes, 32));

    auto staging = device.create_buffer("staging", 64, GpuMapWrite);
    ASSERT_TRUE(staging);
    auto encoder = device.begin_frame();
    ASSERT_TRUE(encoder);
    EXPECT_FALSE(device.begin_frame());  // one frame at a time
    EXPECT_FALSE(encoder->copy_buffer_to_texture(*staging, 0, 32, *texture, {0, 0, 8, 8}));  // 256 bytes > 64
    EXPECT_FALSE(encoder->copy_buffer_to_texture(*staging, 2, 32, *texture, {0, 0, 1, 1}));  // misaligned
    EXPECT_TRUE(encoder->copy_buffer_to_texture(*staging, 0, 32, *texture, {0, 0, 8, 2}));
    auto done = device.submit(std::move(*encoder));
    ASSERT_TRUE(done) << done.error().text;
    EXPECT_TRUE(device.wait(*done));
}

TEST_F(GpuDeviceTest, OutOfMemoryIsAnErrorValue) {
    // A device of its own with a small budget reaches the driver's out-of-memory answer.
    auto device = GpuDevice::open(validated_options(4 << 20));
    ASSERT_TRUE(device) << device.error().text;
    auto fits = device->create_texture("morv glyph masks", 1024, 1024, GpuFormat::R8Unorm, GpuSampled | GpuCopyDst);
    ASSERT_TRUE(fits) << fits.error().text;
    auto grown = device->create_texture("morv glyph masks", 4096, 4096, GpuFormat::R8Unorm, GpuSampled | GpuCopyDst);
    ASSERT_FALSE(grown);
    EXPECT_NE(grown.error().text.find("out of device memory"), std::string::npos) << grown.error().text;
    EXPECT_FALSE(device->lost());
}

TEST_F(GpuDeviceTest, ReadbackRowsArePaddedTo256AndPackedAgain) {
    auto& device = ValidatedGpu::device();
    EXPECT_EQ(readback_row_pitch(64), 256u);
    EXPECT_EQ(readback_row_pitch(65), 512u);
    auto target = create_offscreen_target(device, 65, 3);
    ASSERT_TRUE(target) << target.error().text;
    EXPECT_EQ(target->row_pitch, 512u);
    auto encoder = device.begin_frame();
    ASSERT_TRUE(encoder);
    {
        auto pass = encoder->begin_pass(target->texture, {1, 0, 0, 1});
        ASSERT_TRUE(pass);
    }
    ASSERT_TRUE(copy_to_readback(*encoder, *target));
    auto done = device.submit(std::move(*encoder));
    ASSERT_TRUE(done);
    auto pixels = read_pixels(device, *target);
    ASSERT_TRUE(pixels) << pixels.error().text;
    ASSERT_EQ(pixels->size(), 65u * 3 * 4);
    for (std::size_t i = 0; i < pixels->size(); i += 4) {
        EXPECT_EQ((*pixels)[i], 255);
        EXPECT_EQ((*pixels)[i + 1], 0);
        EXPECT_EQ((*pixels)[i + 3], 255);
    }
    // A reused buffer, larger and full of an older frame, comes back as exactly this frame in
    // the same memory.
    std::vector<std::uint8_t> reused(100 * 100 * 4, 9);
    const std::uint8_t* memory = reused.data();
    ASSERT_TRUE(read_pixels(device, *target, reused));
    EXPECT_EQ(reused, *pixels);
    EXPECT_EQ(reused.data(), memory);
}

// Populating memory a frame has written, or one is about to, changes none of its bytes: a
// target populated between two frames reads back what each frame drew, and a read into fresh
// storage (populated before it is filled) gives the same pixels.
TEST_F(GpuDeviceTest, PopulatedMemoryKeepsItsBytes) {
    auto& device = ValidatedGpu::device();
    auto target = create_offscreen_target(device, 300, 200);
    ASSERT_TRUE(target) << target.error().text;
    auto frame = [&](GpuColor clear) {
        auto encoder = device.begin_frame();
        EXPECT_TRUE(encoder);
        { auto pass = encoder->begin_pass(target->texture, clear); }
        EXPECT_TRUE(copy_to_readback(*encoder, *target));
        auto done = device.submit(std::move(*encoder));
        EXPECT_TRUE(done && device.wait(*done));
    };
    frame({0, 0, 1, 1});
    device.populate(target->texture);
    device.populate(target->readback);
    std::vector<std::uint8_t> fresh;
    ASSERT_TRUE(read_pixels(device, *target, fresh));
    ASSERT_EQ(fresh.size(), 300u * 200 * 4);
    for (std::size_t i = 0; i < fresh.size(); i += 4 * 997) {
        EXPECT_EQ(fresh[i + 2], 255) << i;
        EXPECT_EQ(fresh[i + 3], 255) << i;
    }
    frame({1, 0, 0, 1});
    device.populate(target->texture);
    auto again = read_pixels(device, *target);
    ASSERT_TRUE(again);
    EXPECT_EQ((*again)[0], 255);
    EXPECT_EQ((*again)[2], 0);
    EXPECT_EQ((*again)[again->size() - 1], 255);
    // Objects of no memory the CPU shares, and empty handles, are left alone.
    auto vertices = device.create_buffer("morv editor instances", 4096, GpuVertex | GpuCopyDst);
    ASSERT_TRUE(vertices);
    device.populate(*vertices);
    device.populate(GpuTexture{});
    device.populate(GpuBuffer{});
}

// Two frames in flight on one texture, each read from a buffer of its own: the second frame's
// pass waits on the queue for the first one's copy, so each buffer holds its own frame.
TEST_F(GpuDeviceTest, FramesSharingATextureReadBackTheirOwnPixels) {
    auto& device = ValidatedGpu::device();
    auto first = create_offscreen_target(device, 260, 120);
    ASSERT_TRUE(first) << first.error().text;
    auto second = create_offscreen_target_sharing(device, *first);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_TRUE(second->texture.same(first->texture));
    EXPECT_EQ(second->width, 260u);
    EXPECT_EQ(second->row_pitch, first->row_pitch);
    auto submit = [&](const OffscreenTarget& target, GpuColor clear) {
        auto encoder = device.begin_frame();
        EXPECT_TRUE(encoder);
        { auto pass = encoder->begin_pass(target.texture, clear); }
        EXPECT_TRUE(copy_to_readback(*encoder, target));
        auto done = device.submit(std::move(*encoder));
        EXPECT_TRUE(done);
        return *done;
    };
    const GpuSubmission blue = submit(*first, {0, 0, 1, 1});
    const GpuSubmission red = submit(*second, {1, 0, 0, 1});
    ASSERT_TRUE(device.wait(blue) && device.wait(red));
    auto blue_pixels = read_pixels(device, *first), red_pixels = read_pixels(device, *second);
    ASSERT_TRUE(blue_pixels && red_pixels);
    for (std::size_t i = 0; i < blue_pixels->size(); i += 4 * 331) {
        EXPECT_EQ((*blue_pixels)[i], 0) << i;
        EXPECT_EQ((*blue_pixels)[i + 2], 255) << i;
        EXPECT_EQ((*red_pixels)[i], 255) << i;
        EXPECT_EQ((*red_pixels)[i + 2], 0) << i;
    }
    EXPECT_FALSE(create_offscreen_target_sharing(device, OffscreenTarget{}));
}

TEST_F(GpuDeviceTest, ReleasedObjectsWaitForTheirFrame) {
    auto& device = ValidatedGpu::device();
    ASSERT_TRUE(device.wait_idle());
    auto before = device.pending_releases();
    auto encoder = device.begin_frame();
    ASSERT_TRUE(encoder);
    {
        auto texture = device.create_texture("morv image", 16, 16, GpuFormat::Rgba8Unorm, GpuSampled | GpuCopyDst);
        ASSERT_TRUE(texture);
        std::vector<std::byte> bytes(16 * 16 * 4, std::byte{7});
        ASSERT_TRUE(device.write_texture(*texture, {0, 0, 16, 16}, bytes, 64));
    }
    // Dropped while its frame is being recorded: kept until that frame has finished.
    EXPECT_EQ(device.pending_releases(), before + 1);
    auto done = device.submit(std::move(*encoder));
    ASSERT_TRUE(done);
    ASSERT_TRUE(device.wait(*done));
    EXPECT_EQ(device.pending_releases(), 0u);

    // Frames keep going with two in flight; each serial finishes in order.
    GpuStagingBelt belt(device);
    auto buffer = device.create_buffer("morv editor instances", 4096, GpuVertex | GpuCopyDst);
    ASSERT_TRUE(buffer);
    std::vector<std::byte> data(4096, std::byte{1});
    GpuSubmission last;
    for (int i = 0; i < 5; ++i) {
        auto frame = device.begin_frame();
        ASSERT_TRUE(frame);
        ASSERT_TRUE(belt.write_buffer(*frame, *buffer, 0, data));
        auto sent = device.submit(std::move(*frame));
        ASSERT_TRUE(sent);
        belt.recall();
        EXPECT_GE(device.completed_serial() + 2, sent->serial);
        last = *sent;
    }
    ASSERT_TRUE(device.wait(last));
    EXPECT_EQ(device.completed_serial(), last.serial);
    EXPECT_LE(belt.chunk_count(), 3u);  // chunks come back once their frame is done
}

// The last handle going frees the device even when no frame follows the release of a bind
// group: the objects a group refers to must not hold the device through its release list.
TEST_F(GpuDeviceTest, TheDeviceIsFreedWhenItsLastHandleGoesWithoutALaterFrame) {
    std::weak_ptr<const void> lifetime;
    {
        auto opened = GpuDevice::open(validated_options());
        ASSERT_TRUE(opened) << opened.error().text;
        auto& device = *opened;
        lifetime = device.core_lifetime();
        auto pipeline = device.create_pipeline("morv scene", GpuFormat::Rgba8Unorm, false);
        auto globals = device.create_buffer("morv globals", 256, GpuUniform | GpuCopyDst);
        auto masks = device.create_texture("morv glyph masks", 64, 64, GpuFormat::R8Unorm, GpuSampled | GpuCopyDst);
        auto colors = device.create_texture("morv colour glyphs", 64, 64, GpuFormat::Rgba8Unorm, GpuSampled | GpuCopyDst);
        auto rows = device.create_texture("morv figure rows", 4, 4, GpuFormat::Rg32Uint, GpuSampled | GpuCopyDst);
        auto photo = device.create_texture("morv image", 16, 16, GpuFormat::Rgba8Unorm, GpuSampled | GpuCopyDst);
        auto sampler = device.create_sampler("morv sampler");
        ASSERT_TRUE(pipeline && globals && masks && colors && rows && photo && sampler);
        auto frame = device.begin_frame();
        ASSERT_TRUE(frame);
        auto done = device.submit(std::move(*frame));
        ASSERT_TRUE(done && device.wait(*done));
        // Groups released after the last frame, as at a window's close.
        auto scene = device.create_globals_binding("morv globals", *pipeline, *globals, *masks, *colors, *rows);
        auto image = device.create_image_binding("morv image", *pipeline, *photo, *sampler);
        ASSERT_TRUE(scene && image);
    }
    EXPECT_TRUE(lifetime.expired());
}

TEST_F(GpuDeviceTest, SavePngRejectsBadInput) {
    std::vector<std::uint8_t> pixels(4 * 4 * 4, 0);
    auto dir = std::filesystem::path(::testing::TempDir());
    EXPECT_FALSE(save_png(dir / "short.png", 4, 5, pixels));
    EXPECT_FALSE(save_png(dir / "empty.png", 0, 0, {}));
    EXPECT_FALSE(save_png(dir / "no-such-folder" / "x.png", 4, 4, pixels));
    EXPECT_TRUE(save_png(dir / "ok.png", 4, 4, pixels));
}

}  // namespace
}  // namespace morv::gpu
