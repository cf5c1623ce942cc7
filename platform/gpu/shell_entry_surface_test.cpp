// The off-screen surface the headless shell presents into: configuring, acquiring, presenting
// and reading back, scripted acquire answers, and the requests it refuses.
#include <gtest/gtest.h>

#include "platform/gpu/surface.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::gpu {
namespace {

// Its initialiser runs before main, so googletest knows the environment by the time it runs the
// tests; googletest takes ownership and deletes it. Only that side effect is wanted, hence
// maybe_unused.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ValidatedGpu);

// The tests share one device, ValidatedGpu::device(), and each makes its own surface on it.
// Surfaces local to a test body are destroyed before TearDown, so validation messages caused by
// destroying them also count against that test.
class SurfaceTest : public ::testing::Test {
protected:
    void TearDown() override { expect_no_validation_messages(); }

    // A function that returns a value cannot use ASSERT_*, and without a surface there is nothing
    // to return, so a failure is recorded and the process stops.
    GpuSurface surface(OffscreenSurfaceOptions options = {}) {
        auto made = GpuSurface::create_offscreen(ValidatedGpu::device(), std::move(options));
        if (!made) {
            ADD_FAILURE() << made.error().text;
            std::abort();
        }
        return std::move(*made);
    }

    // Clears the acquired texture and presents it.
    void present_clear(GpuSurface& s, const SurfaceFrame& frame, GpuColor color) {
        auto& device = ValidatedGpu::device();
        // An ASSERT in this helper leaves only the helper; the calling test runs on.
        auto encoder = device.begin_frame();
        ASSERT_TRUE(encoder) << encoder.error().text;
        {
            // The pass object goes out of scope before the encoder is moved into present.
            auto pass = encoder->begin_pass(frame.texture, color);
            ASSERT_TRUE(pass) << pass.error().text;
        }
        auto done = s.present(device, std::move(*encoder), frame);
        ASSERT_TRUE(done) << done.error().text;
    }
};

// Both formats must read back as the same RGBA bytes: read_presented swaps red and blue for
// Bgra8Unorm and leaves Rgba8Unorm alone.
TEST_F(SurfaceTest, PresentsWhatWasDrawnAndReadsItBackAsRgba) {
    for (auto format : {GpuFormat::Bgra8Unorm, GpuFormat::Rgba8Unorm}) {
        auto s = surface();
        auto caps = s.capabilities();
        ASSERT_TRUE(caps);
        EXPECT_EQ(caps->formats, (std::vector<GpuFormat>{GpuFormat::Bgra8Unorm, GpuFormat::Rgba8Unorm}));
        // Before the first present the answer is an empty vector, not an error.
        EXPECT_TRUE(s.read_presented(ValidatedGpu::device())->empty());
        ASSERT_TRUE(s.configure({format, 7, 5, PresentMode::Fifo, 2, 3}));
        EXPECT_EQ(s.configure_count(), 1u);
        auto frame = s.acquire();
        ASSERT_TRUE(frame);
        ASSERT_EQ(frame->status, AcquireStatus::Success);
        EXPECT_EQ(frame->texture.width(), 7u);
        // A colour whose channels differ, so that a swapped red and blue shows.
        present_clear(s, *frame, {1.0f, 0.5f, 0.0f, 1.0f});
        auto pixels = s.read_presented(ValidatedGpu::device());
        ASSERT_TRUE(pixels);
        // A row of 7 pixels is 28 bytes but takes 256 in the readback buffer; the size of 140
        // shows that the padding was dropped.
        ASSERT_EQ(pixels->size(), 7u * 5u * 4u);
        for (std::size_t i = 0; i < pixels->size(); i += 4) {
            EXPECT_EQ((*pixels)[i], 255);
            // 0.5 × 255 is 127.5, which may round either way.
            EXPECT_NEAR((*pixels)[i + 1], 128, 1);
            EXPECT_EQ((*pixels)[i + 2], 0);
            EXPECT_EQ((*pixels)[i + 3], 255);
        }
    }
}

TEST_F(SurfaceTest, ScriptedAnswersComeFirstThenRealTextures) {
    auto s = surface();
    ASSERT_TRUE(s.configure({GpuFormat::Bgra8Unorm, 4, 4, PresentMode::Fifo, 2, 3}));
    // Each acquire takes one answer from the front, so three calls use up the script and the
    // fourth gets a real texture.
    s.script_acquire({AcquireStatus::Timeout, AcquireStatus::Outdated, AcquireStatus::Lost});
    for (auto expected : {AcquireStatus::Timeout, AcquireStatus::Outdated, AcquireStatus::Lost}) {
        auto frame = s.acquire();
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->status, expected);
        EXPECT_FALSE(frame->texture);
    }
    auto frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, AcquireStatus::Success);
    // Presenting a frame that acquired nothing is refused, and leaves the surface usable.
    auto& device = ValidatedGpu::device();
    {
        auto encoder = device.begin_frame();
        ASSERT_TRUE(encoder);
        // The empty frame is refused before present changes any state, so the frame acquired above
        // can still be presented below.
        EXPECT_FALSE(s.present(device, std::move(*encoder), SurfaceFrame{}));
    }
    present_clear(s, *frame, {0, 0, 1, 1});
}

// Being unconfigured is a status inside a successful result, not an error.
TEST_F(SurfaceTest, AnUnconfiguredSurfaceIsOutdated) {
    auto s = surface();
    auto frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->status, AcquireStatus::Outdated);
    EXPECT_FALSE(s.configured());
}

// Each configure breaks one rule: format, width, then a latency of 3 and of 0. Refused attempts
// are not counted.
TEST_F(SurfaceTest, RefusesFormatsItDoesNotOfferSizesOfZeroAndOddLatencies) {
    auto s = surface({.formats = {GpuFormat::Rgba8Unorm}, .present_modes = {PresentMode::Fifo}});
    EXPECT_FALSE(s.configure({GpuFormat::Bgra8Unorm, 4, 4, PresentMode::Fifo, 2, 3}));
    EXPECT_FALSE(s.configure({GpuFormat::Rgba8Unorm, 0, 4, PresentMode::Fifo, 2, 3}));
    EXPECT_FALSE(s.configure({GpuFormat::Rgba8Unorm, 4, 4, PresentMode::Fifo, 3, 3}));
    EXPECT_FALSE(s.configure({GpuFormat::Rgba8Unorm, 4, 4, PresentMode::Fifo, 0, 3}));
    EXPECT_EQ(s.configure_count(), 0u);
    auto none = surface({.formats = {}, .present_modes = {PresentMode::Fifo}});
    EXPECT_TRUE(none.capabilities()->formats.empty());
}

TEST_F(SurfaceTest, ReconfiguringReplacesTheTargetAndLatencyOneStillPresents) {
    auto s = surface();
    ASSERT_TRUE(s.configure({GpuFormat::Rgba8Unorm, 8, 8, PresentMode::Fifo, 1, 3}));
    // With a latency of 1, the second and third acquire first wait for the frame before them.
    for (int i = 0; i < 3; ++i) {
        auto frame = s.acquire();
        ASSERT_TRUE(frame);
        present_clear(s, *frame, {0, 1, 0, 1});
    }
    ASSERT_TRUE(s.configure({GpuFormat::Rgba8Unorm, 3, 2, PresentMode::Fifo, 2, 3}));
    EXPECT_EQ(s.configure_count(), 2u);
    // Configuring again makes a new target, so the earlier green frames can no longer be read.
    EXPECT_TRUE(s.read_presented(ValidatedGpu::device())->empty());
    auto frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->texture.width(), 3u);
    present_clear(s, *frame, {0, 0, 0, 1});
    EXPECT_EQ(s.read_presented(ValidatedGpu::device())->size(), 3u * 2u * 4u);
}

TEST_F(SurfaceTest, AWindowSurfaceNeedsADeviceOpenedForWindows) {
    // The display pointer is made up. It is never followed, because create checks the device's
    // window support before it uses the target.
    XlibTarget nowhere{reinterpret_cast<void*>(1), 42, 0};
    auto s = GpuSurface::create(ValidatedGpu::device(), nowhere);
    ASSERT_FALSE(s);
    EXPECT_EQ(s.error().text, "could not create a window surface: the GPU device was opened without window support");
}

}  // namespace
}  // namespace morv::gpu
