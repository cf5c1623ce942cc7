// A CPU device's window surface on a real X server: only the rectangles a frame names as changed
// reach the window, cut to it; a frame that was not retained, or names nothing, reaches it whole.
// Each frame clears the whole texture to a new colour, so the window shows exactly which pixels
// were sent.
#include <gtest/gtest.h>

#include "platform/gpu/detail/window_blit.hpp"
#include "platform/gpu/surface.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "testing/x_session.hpp"

// Last: Xlib defines Success, which names one of our statuses.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#undef Success

namespace morv::gpu {
namespace {

constexpr unsigned WIDTH = 64, HEIGHT = 48;

struct Rgb {
    int r = 0, g = 0, b = 0;
    friend bool operator==(const Rgb&, const Rgb&) = default;
};

class WindowBlitDamage : public testing::XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        if (HasFatalFailure())
            return;
        display_handle_ = XOpenDisplay(display_.c_str());
        ASSERT_NE(display_handle_, nullptr);
        const int screen = DefaultScreen(display_handle_);
        window_ = XCreateSimpleWindow(display_handle_, RootWindow(display_handle_, screen), 0, 0, WIDTH, HEIGHT, 0, 0,
                                      0);
        XMapWindow(display_handle_, window_);
        XSync(display_handle_, False);
        target_ = {display_handle_, window_, XVisualIDFromVisual(DefaultVisual(display_handle_, screen))};
        GpuOptions options = validated_options();
        options.present_to = target_;
        auto opened = GpuDevice::open(options);
        ASSERT_TRUE(opened) << opened.error().text;
        device_.emplace(std::move(*opened));
    }

    void TearDown() override {
        device_.reset();
        if (display_handle_)
            XCloseDisplay(display_handle_);
        for (auto& m : validation_log().take())
            ADD_FAILURE() << "validation: " << m;
        XSession::TearDown();
    }

    // Clears the acquired texture to `color` and presents it with `damage`.
    void present_clear(GpuSurface& s, const SurfaceFrame& frame, GpuColor color, const FrameDamage& damage) {
        auto encoder = device_->begin_frame();
        ASSERT_TRUE(encoder) << encoder.error().text;
        {
            auto pass = encoder->begin_pass(frame.texture, color);
            ASSERT_TRUE(pass) << pass.error().text;
        }
        auto done = s.present(*device_, std::move(*encoder), frame, damage);
        ASSERT_TRUE(done) << done.error().text;
    }

    // What the window shows, row by row.
    std::vector<Rgb> window_pixels() {
        XSync(display_handle_, False);
        XImage* image = XGetImage(display_handle_, window_, 0, 0, WIDTH, HEIGHT, AllPlanes, ZPixmap);
        std::vector<Rgb> pixels;
        if (!image)
            return pixels;
        for (unsigned y = 0; y < HEIGHT; ++y)
            for (unsigned x = 0; x < WIDTH; ++x) {
                unsigned long p = XGetPixel(image, static_cast<int>(x), static_cast<int>(y));
                pixels.push_back({int((p >> 16) & 0xff), int((p >> 8) & 0xff), int(p & 0xff)});
            }
        XDestroyImage(image);
        return pixels;
    }

    // The pixels that differ from `inside` within `rects` and from `outside` elsewhere.
    static int misses(const std::vector<Rgb>& pixels, std::vector<GpuRect> rects, Rgb inside, Rgb outside) {
        int wrong = 0;
        for (unsigned y = 0; y < HEIGHT; ++y)
            for (unsigned x = 0; x < WIDTH; ++x) {
                bool in = false;
                for (const GpuRect& r : rects)
                    in = in || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
                wrong += pixels[y * WIDTH + x] != (in ? inside : outside);
            }
        return wrong;
    }

    Display* display_handle_ = nullptr;
    Window window_ = 0;
    XlibTarget target_;
    std::optional<GpuDevice> device_;
};

TEST_F(WindowBlitDamage, OnlyTheNamedRectanglesReachTheWindowAndAFrameNotKeptReachesItWhole) {
    ASSERT_TRUE(device_->info().cpu) << "a device that renders on the CPU is what this path is for";
    auto made = GpuSurface::create(*device_, target_);
    ASSERT_TRUE(made) << made.error().text;
    GpuSurface& s = *made;
    ASSERT_TRUE(s.configure({GpuFormat::Bgra8Unorm, WIDTH, HEIGHT, PresentMode::Immediate, 2, 3}));
    const Rgb red{255, 0, 0}, blue{0, 0, 255}, green{0, 255, 0}, white{255, 255, 255};
    const GpuColor red_c{1, 0, 0, 1}, blue_c{0, 0, 1, 1}, green_c{0, 1, 0, 1}, white_c{1, 1, 1, 1};

    // The first frame was given a fresh texture: whatever it names, all of it is sent.
    auto frame = s.acquire();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->status, AcquireStatus::Success);
    EXPECT_FALSE(frame->retained);
    present_clear(s, *frame, red_c, FrameDamage{false, {{1, 1, 2, 2}}});
    EXPECT_EQ(misses(window_pixels(), {}, red, red), 0);

    // A kept texture: only the named rectangles travel, the one past the corner cut to the window.
    frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_TRUE(frame->retained);
    const std::vector<GpuRect> damaged = {{8, 8, 10, 6}, {WIDTH - 4, HEIGHT - 3, 40, 40}, {WIDTH + 5, 2, 4, 4}};
    present_clear(s, *frame, blue_c, FrameDamage{false, damaged});
    EXPECT_EQ(misses(window_pixels(), {damaged[0], {WIDTH - 4, HEIGHT - 3, 4, 3}}, blue, red), 0);

    // Naming nothing, or only what lies outside, sends everything.
    frame = s.acquire();
    ASSERT_TRUE(frame);
    present_clear(s, *frame, green_c, FrameDamage{false, {}});
    EXPECT_EQ(misses(window_pixels(), {}, green, green), 0);
    frame = s.acquire();
    ASSERT_TRUE(frame);
    present_clear(s, *frame, blue_c, FrameDamage{false, {{WIDTH, 0, 5, 5}}});
    EXPECT_EQ(misses(window_pixels(), {}, blue, blue), 0);

    // A frame acquired and never presented leaves the next one a texture it cannot trust.
    frame = s.acquire();
    ASSERT_TRUE(frame);
    frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->retained);
    present_clear(s, *frame, white_c, FrameDamage{false, {{0, 0, 1, 1}}});
    EXPECT_EQ(misses(window_pixels(), {}, white, white), 0);

    // Configuring again starts from nothing too.
    ASSERT_TRUE(s.configure({GpuFormat::Bgra8Unorm, WIDTH, HEIGHT, PresentMode::Immediate, 2, 3}));
    frame = s.acquire();
    ASSERT_TRUE(frame);
    EXPECT_FALSE(frame->retained);
    present_clear(s, *frame, red_c, FrameDamage{false, {{0, 0, 1, 1}}});
    EXPECT_EQ(misses(window_pixels(), {}, red, red), 0);
}

// A device opened for windows still to come (as the editor opens one while the window system
// starts) presents to a window it was never told of.
TEST_F(WindowBlitDamage, ADeviceOpenedBeforeItsWindowPresentsToIt) {
    GpuOptions options = validated_options();
    options.present_later = true;
    auto later = GpuDevice::open(options);
    ASSERT_TRUE(later) << later.error().text;
    device_.emplace(std::move(*later));
    auto made = GpuSurface::create(*device_, target_);
    ASSERT_TRUE(made) << made.error().text;
    ASSERT_TRUE(made->configure({GpuFormat::Bgra8Unorm, WIDTH, HEIGHT, PresentMode::Immediate, 2, 3}));
    auto frame = made->acquire();
    ASSERT_TRUE(frame);
    ASSERT_EQ(frame->status, AcquireStatus::Success);
    present_clear(*made, *frame, GpuColor{0, 1, 0, 1}, FrameDamage{});
    EXPECT_EQ(misses(window_pixels(), {}, Rgb{0, 255, 0}, Rgb{0, 255, 0}), 0);
}

// Host memory whose rows are padded past the window's width, put rectangle by rectangle through
// the server's shared memory and over the connection: both show each rectangle's own pixels in
// place, later puts over earlier ones, and leave the rest of the window as it was.
TEST_F(WindowBlitDamage, PaddedRowsShowInPlaceThroughSharedMemoryAndOverTheConnection) {
    const std::uint32_t width = WIDTH - 3, height = HEIGHT - 5, pitch = (WIDTH + 7) * 4;
    // Each pixel's colour tells where it came from and which put sent it.
    auto pattern = [&](int round) {
        std::vector<std::byte> pixels(std::size_t(pitch) * height, std::byte{0x55});
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                std::byte* p = pixels.data() + std::size_t(y) * pitch + x * 4;
                p[0] = std::byte(x * 4);             // blue
                p[1] = std::byte(y * 5);             // green
                p[2] = std::byte(round * 100 + 20);  // red
                p[3] = std::byte{0xff};
            }
        return pixels;
    };
    auto expected = [](int round, std::uint32_t x, std::uint32_t y) {
        return Rgb{round * 100 + 20, int(y * 5) & 0xff, int(x * 4) & 0xff};
    };
    for (bool shared : {true, false}) {
        SCOPED_TRACE(shared ? "shared memory" : "over the connection");
        auto blit = WindowBlit::create(target_, shared);
        ASSERT_TRUE(blit) << blit.error().text;
        const auto first = pattern(0), second = pattern(1);
        blit->put(first.data(), pitch, width, height, std::vector<GpuRect>{{0, 0, width, height}});
        EXPECT_EQ(blit->shared(), shared) << "Xvfb offers MIT-SHM on a local connection";
        // Overlapping rectangles, one past the image's corner and one wholly outside it.
        const std::vector<GpuRect> rects = {
            {3, 2, 20, 9}, {15, 6, 10, 10}, {width - 5, height - 4, 30, 30}, {width + 1, 0, 5, 5}};
        blit->put(second.data(), pitch, width, height, rects);
        const auto pixels = window_pixels();
        int wrong = 0;
        for (std::uint32_t y = 0; y < height; ++y)
            for (std::uint32_t x = 0; x < width; ++x) {
                bool in = false;
                for (const GpuRect& r : rects)
                    in = in || (x >= r.x && x < r.x + r.width && y >= r.y && y < r.y + r.height);
                wrong += pixels[y * WIDTH + x] != expected(in ? 1 : 0, x, y);
            }
        EXPECT_EQ(wrong, 0);
    }
}

}  // namespace
}  // namespace morv::gpu
