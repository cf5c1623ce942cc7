// Rectangles of a CPU-rendered frame put into an X11 window with XPutImage. Kept apart from the
// surface: Xlib's headers define names (Success, None, Status) that clash with ours.
#include "platform/gpu/detail/window_blit.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace morv::gpu {

struct WindowBlit::Impl {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;

    ~Impl() {
        if (gc)
            XFreeGC(display, gc);
    }
};

Result<WindowBlit> WindowBlit::create(const XlibTarget& target) {
    auto* display = static_cast<Display*>(target.display);
    if (!display || !target.window)
        return fail("could not draw into the window: it has no X11 display or window");
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display, target.window, &attributes) || !attributes.visual)
        return fail("could not draw into the window: its attributes cannot be read");
    const Visual* visual = attributes.visual;
    // 24 or 32 bits deep, red in the third byte of a little-endian pixel: rows go out unchanged.
    const bool bgrx = visual->c_class == TrueColor && visual->red_mask == 0xff0000 && visual->green_mask == 0xff00 &&
                      visual->blue_mask == 0xff && (attributes.depth == 24 || attributes.depth == 32) &&
                      ImageByteOrder(display) == LSBFirst;
    if (!bgrx)
        return fail("could not draw into the window: its visual does not take B, G, R, X pixels");
    WindowBlit blit;
    blit.impl_ = std::make_unique<Impl>();
    auto& impl = *blit.impl_;
    impl.display = display;
    impl.window = target.window;
    impl.visual = attributes.visual;
    impl.depth = attributes.depth;
    // Only what changed is sent again, so what a menu or another window covered must survive
    // in the server; one without backing store sends an expose, and GTK's redraw is drawn whole.
    XSetWindowAttributes keep{};
    keep.backing_store = WhenMapped;
    XChangeWindowAttributes(display, target.window, CWBackingStore, &keep);
    impl.gc = XCreateGC(display, target.window, 0, nullptr);
    if (!impl.gc)
        return fail("could not draw into the window: no graphics context");
    return blit;
}

WindowBlit::WindowBlit(WindowBlit&&) noexcept = default;
WindowBlit& WindowBlit::operator=(WindowBlit&&) noexcept = default;
WindowBlit::~WindowBlit() = default;

void WindowBlit::put(const std::byte* pixels, std::uint32_t row_pitch, std::uint32_t width, std::uint32_t height,
                     std::span<const GpuRect> rects) {
    auto& impl = *impl_;
    // The image only describes the memory; XPutImage sends the rows of each rectangle.
    XImage image{};
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.format = ZPixmap;
    image.data = reinterpret_cast<char*>(const_cast<std::byte*>(pixels));
    image.byte_order = LSBFirst;
    image.bitmap_unit = 32;
    image.bitmap_bit_order = LSBFirst;
    image.bitmap_pad = 32;
    image.depth = impl.depth;
    image.bytes_per_line = static_cast<int>(row_pitch);
    image.bits_per_pixel = 32;
    image.red_mask = impl.visual->red_mask;
    image.green_mask = impl.visual->green_mask;
    image.blue_mask = impl.visual->blue_mask;
    if (!XInitImage(&image))
        return;
    for (const GpuRect& r : rects) {
        if (r.x >= width || r.y >= height || r.width == 0 || r.height == 0)
            continue;
        const unsigned w = std::min(r.width, width - r.x), h = std::min(r.height, height - r.y);
        XPutImage(impl.display, impl.window, impl.gc, &image, static_cast<int>(r.x), static_cast<int>(r.y),
                  static_cast<int>(r.x), static_cast<int>(r.y), w, h);
    }
    XFlush(impl.display);
}

}  // namespace morv::gpu
