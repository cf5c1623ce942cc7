// A CPU device's window surface on a real X server: only the rectangles a frame names as changed
// reach the window, cut to it; a frame that was not retained, or names nothing, reaches it whole.
// Each frame clears the whole texture to a new colour, so the window shows exactly which pixels
// were sent.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace morv::gpu
