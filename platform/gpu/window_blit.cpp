// Rectangles of a CPU-rendered frame put into an X11 window: through a shared-memory segment
// the server reads itself (MIT-SHM) where the server offers it and can attach one, otherwise
// with XPutImage over the connection. Kept apart from the surface: Xlib's headers define names
// (Success, None, Status) that clash with ours.
#include "platform/gpu/detail/window_blit.hpp"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>

#include <algorithm>
#include <cstring>

namespace morv::gpu {

namespace {

// Set while a segment is being attached: the attach's error is ours to take, not the
// application's handler's. Attaching holds the display lock, so one at a time.
bool attach_failed = false;

int note_attach_error(Display*, XErrorEvent*) {
    attach_failed = true;
    return 0;
}

}  // namespace

struct WindowBlit::Impl {
    Display* display = nullptr;
    Window window = 0;
    GC gc = nullptr;
    Visual* visual = nullptr;
    int depth = 0;

    // The shared segment, once one was attached; `shared_off` after one could not be.
    bool shared_off = false;
    XShmSegmentInfo segment{};
    std::size_t segment_bytes = 0;
    // The request of the last put from the segment: the segment is written again only once
    // the server has read it.
    unsigned long last_put = 0;
    bool put_pending = false;

    ~Impl() {
        release_segment();
        if (gc)
            XFreeGC(display, gc);
    }

    XImage image_of(char* data, std::uint32_t row_pitch, std::uint32_t width, std::uint32_t height) const {
        // The image only describes the memory.
        XImage image{};
        image.width = static_cast<int>(width);
        image.height = static_cast<int>(height);
        image.format = ZPixmap;
        image.data = data;
        image.byte_order = LSBFirst;
        image.bitmap_unit = 32;
        image.bitmap_bit_order = LSBFirst;
        image.bitmap_pad = 32;
        image.depth = depth;
        image.bytes_per_line = static_cast<int>(row_pitch);
        image.bits_per_pixel = 32;
        image.red_mask = visual->red_mask;
        image.green_mask = visual->green_mask;
        image.blue_mask = visual->blue_mask;
        return image;
    }

    void release_segment() {
        if (!segment_bytes)
            return;
        XShmDetach(display, &segment);
        XSync(display, False);  // the server lets go of it before it is unmapped
        shmdt(segment.shmaddr);
        segment = {};
        segment_bytes = 0;
        put_pending = false;
    }

    // A segment of at least `bytes`, attached to the server; false when shared memory cannot
    // be used (no extension, a remote server, no segment), and then never tried again.
    bool ensure_segment(std::size_t bytes) {
        if (shared_off)
            return false;
        if (segment_bytes >= bytes)
            return true;
        release_segment();
        if (!XShmQueryExtension(display)) {
            shared_off = true;
            return false;
        }
        XShmSegmentInfo info{};
        info.shmid = shmget(IPC_PRIVATE, bytes, IPC_CREAT | 0600);
        if (info.shmid < 0) {
            shared_off = true;
            return false;
        }
        void* address = shmat(info.shmid, nullptr, 0);
        if (address == reinterpret_cast<void*>(-1)) {
            shmctl(info.shmid, IPC_RMID, nullptr);
            shared_off = true;
            return false;
        }
        info.shmaddr = static_cast<char*>(address);
        info.readOnly = True;
        XLockDisplay(display);
        XSync(display, False);
        attach_failed = false;
        auto* previous = XSetErrorHandler(note_attach_error);
        const bool sent = XShmAttach(display, &info);
        XSync(display, False);
        XSetErrorHandler(previous);
        const bool attached = sent && !attach_failed;
        XUnlockDisplay(display);
        // Marked for removal now: it goes when both sides have let go, even after a crash.
        shmctl(info.shmid, IPC_RMID, nullptr);
        if (!attached) {
            shmdt(address);
            shared_off = true;
            return false;
        }
        segment = info;
        segment_bytes = bytes;
        return true;
    }

    // Waits, only when needed, until the server has read the last put from the segment: any
    // reply or event after it tells that already.
    void wait_for_last_put() {
        if (!put_pending)
            return;
        XLockDisplay(display);
        const bool read = LastKnownRequestProcessed(display) >= last_put;
        XUnlockDisplay(display);
        if (!read)
            XSync(display, False);
        put_pending = false;
    }

    void put_shared(const std::byte* pixels, std::uint32_t row_pitch, std::uint32_t height,
                    std::span<const GpuRect> rects) {
        wait_for_last_put();
        // The server steps through the segment by the image's width, not by its row pitch:
        // the padding at the end of each row counts as pixels of it.
        XImage image = image_of(segment.shmaddr, row_pitch, row_pitch / 4, height);
        if (!XInitImage(&image))
            return;
        image.obdata = reinterpret_cast<char*>(&segment);  // which segment the server reads
        for (const GpuRect& r : rects) {
            const std::size_t row_bytes = std::size_t(r.width) * 4;
            for (std::uint32_t y = r.y; y < r.y + r.height; ++y) {
                const std::size_t at = std::size_t(y) * row_pitch + std::size_t(r.x) * 4;
                std::memcpy(segment.shmaddr + at, pixels + at, row_bytes);
            }
        }
        for (const GpuRect& r : rects)
            XShmPutImage(display, window, gc, &image, static_cast<int>(r.x), static_cast<int>(r.y),
                         static_cast<int>(r.x), static_cast<int>(r.y), r.width, r.height, False);
        last_put = NextRequest(display) - 1;
        put_pending = true;
        XFlush(display);
    }

    void put_through_connection(const std::byte* pixels, std::uint32_t row_pitch, std::uint32_t width,
                                std::uint32_t height, std::span<const GpuRect> rects) {
        XImage image = image_of(reinterpret_cast<char*>(const_cast<std::byte*>(pixels)), row_pitch, width, height);
        if (!XInitImage(&image))
            return;
        for (const GpuRect& r : rects)
            XPutImage(display, window, gc, &image, static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.x),
                      static_cast<int>(r.y), r.width, r.height);
        XFlush(display);
    }
};

Result<WindowBlit> WindowBlit::create(const XlibTarget& target, bool shared_memory) {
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
    impl.shared_off = !shared_memory;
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
    std::vector<GpuRect> cut;
    cut.reserve(rects.size());
    for (const GpuRect& r : rects) {
        if (r.x >= width || r.y >= height || r.width == 0 || r.height == 0)
            continue;
        cut.push_back({r.x, r.y, std::min(r.width, width - r.x), std::min(r.height, height - r.y)});
    }
    if (cut.empty())
        return;
    if (impl.ensure_segment(std::size_t(row_pitch) * height))
        impl.put_shared(pixels, row_pitch, height, cut);
    else
        impl.put_through_connection(pixels, row_pitch, width, height, cut);
}

bool WindowBlit::shared() const { return impl_ && impl_->segment_bytes > 0; }

}  // namespace morv::gpu
