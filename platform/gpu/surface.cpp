// Window surfaces: VK_KHR_xlib_surface with a swapchain, acquire and present with their
// semaphores, and the off-screen surface the headless shell presents into.

// vulkan_xlib.h names three Xlib types; they are declared here as Xlib declares them, so that no
// X11 header is needed outside the window layer.
typedef struct _XDisplay Display;
// C++ allows a typedef to be repeated with the same type, so these agree with Xlib's own should
// both be seen. They have to come before vulkan_xlib.h, which uses the names without declaring
// them.
typedef unsigned long Window;
typedef unsigned long VisualID;

#include "platform/gpu/surface.hpp"

#include <algorithm>
#include <deque>
#include <optional>

#include "platform/gpu/detail/vulkan_core.hpp"
#include "platform/gpu/detail/window_blit.hpp"
#include "platform/gpu/offscreen.hpp"

#include <vulkan/vulkan_xlib.h>

namespace morv::gpu {

// The caller owns the returned surface and destroys it on the same instance: GpuSurface::create
// does so when the GPU cannot present to it, Impl when the surface is lost or in its destructor.
Result<VkSurfaceKHR> create_xlib_surface(GpuCore& core, const XlibTarget& target) {
    if (!target.display || !target.window)
        return fail("could not create a window surface: no X11 window");
    // The function belongs to an extension, so it is looked up at run time; a null answer is how
    // missing support shows.
    auto create = reinterpret_cast<PFN_vkCreateXlibSurfaceKHR>(
        vkGetInstanceProcAddr(core.instance, "vkCreateXlibSurfaceKHR"));
    if (!create)
        return fail("could not create a window surface: the Vulkan loader offers no X11 window surfaces");
    VkXlibSurfaceCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_XLIB_SURFACE_CREATE_INFO_KHR;
    info.dpy = static_cast<Display*>(target.display);
    info.window = target.window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    if (auto r = create(core.instance, &info, nullptr, &surface); r != VK_SUCCESS)
        return vk_fail("create a window surface", r);
    return surface;
}

namespace {

// An image further behind the canvas than this many rectangles gets all of it.
constexpr std::size_t MAX_STALE_RECTS = 64;

// How long acquiring may wait for a texture before it answers Timeout.
constexpr std::uint64_t ACQUIRE_TIMEOUT_NS = 1'000'000'000;

// Formats without a counterpart here give nullopt, and capabilities leaves them out of its list.
std::optional<GpuFormat> from_vk_format(VkFormat format) {
    switch (format) {
    case VK_FORMAT_B8G8R8A8_UNORM: return GpuFormat::Bgra8Unorm;
    case VK_FORMAT_B8G8R8A8_SRGB: return GpuFormat::Bgra8UnormSrgb;
    case VK_FORMAT_R8G8B8A8_UNORM: return GpuFormat::Rgba8Unorm;
    case VK_FORMAT_R8G8B8A8_SRGB: return GpuFormat::Rgba8UnormSrgb;
    default: return std::nullopt;
    }
}

std::optional<PresentMode> from_vk_mode(VkPresentModeKHR mode) {
    switch (mode) {
    case VK_PRESENT_MODE_FIFO_KHR: return PresentMode::Fifo;
    case VK_PRESENT_MODE_IMMEDIATE_KHR: return PresentMode::Immediate;
    case VK_PRESENT_MODE_MAILBOX_KHR: return PresentMode::Mailbox;
    case VK_PRESENT_MODE_FIFO_RELAXED_KHR: return PresentMode::FifoRelaxed;
    default: return std::nullopt;
    }
}

// The switch has no default, so a compiler can warn when a mode is added to the enum but not here.
// The return after it covers values outside the enum.
VkPresentModeKHR vk_mode(PresentMode mode) {
    switch (mode) {
    case PresentMode::Fifo: return VK_PRESENT_MODE_FIFO_KHR;
    case PresentMode::Immediate: return VK_PRESENT_MODE_IMMEDIATE_KHR;
    case PresentMode::Mailbox: return VK_PRESENT_MODE_MAILBOX_KHR;
    case PresentMode::FifoRelaxed: return VK_PRESENT_MODE_FIFO_RELAXED_KHR;
    }
    return VK_PRESENT_MODE_FIFO_KHR;
}

// The two statuses that come with a texture. After the others the caller has nothing to draw into,
// and acquire clears `kept`.
bool usable(AcquireStatus status) { return status == AcquireStatus::Success || status == AcquireStatus::Suboptimal; }

}  // namespace

// State for three ways of presenting. Off screen, frames are drawn into `target` and copied to its
// readback. With `blitting`, they are drawn into `target` and put into the window by the CPU.
// Otherwise a swapchain is used, with frames drawn on `canvas` and copied into the acquired image,
// or drawn straight into that image when it takes no copies. `kept` and `acquired` mean the same
// in the first two and in the canvas case.
struct GpuSurface::Impl {
    // Shared ownership keeps the device and instance alive until the destructor has destroyed the
    // objects made from them.
    std::shared_ptr<GpuCore> core;
    std::optional<GpuDevice> device;
    bool offscreen = false;
    // For a window this is what was obtained, not what was asked: the size is clamped to the
    // surface's limits and the mode may have fallen back to Fifo.
    SurfaceConfig config;
    bool configured = false;
    std::uint64_t configure_count = 0;
    // The newest submission, waited for by acquire at a latency of 1 and by read_presented.
    // Configuring clears it.
    std::optional<GpuSubmission> last;

    // A window
    XlibTarget window;
    VkSurfaceKHR surface = VK_NULL_HANDLE;
    VkSwapchainKHR swapchain = VK_NULL_HANDLE;
    std::vector<std::shared_ptr<GpuTexture::Impl>> images;
    std::vector<VkSemaphore> image_waits;     // the acquire semaphore each image's frame waits on
    std::vector<VkSemaphore> free_waits;      // acquire semaphores not tied to an image
    std::vector<VkSemaphore> image_presents;  // signalled by an image's frame, waited on by its present
    // Frames are drawn here and copied into the acquired image when presented; none when the
    // swapchain's images take no copies (frames are then drawn into them, never retained).
    GpuTexture canvas;
    // Per image, what the canvas changed since the image last got a copy of it; none when the
    // image holds nothing known (it then gets the whole canvas).
    std::vector<std::optional<std::vector<GpuRect>>> stale;
    // Set when the window has no area or Vulkan calls the swapchain out of date; acquire then
    // answers Outdated until a configuration succeeds.
    bool outdated = false;
    // Stays set until configure_window has made a new VkSurfaceKHR for the window.
    bool lost = false;
    // A device that renders on the CPU draws into `target` and puts what changed into the
    // window itself: its window system would send every pixel to the server for every frame.
    std::optional<WindowBlit> blit;
    bool blitting = false;  // configured so: no swapchain, `target` is the window's texture

    // The frame's texture holds the last presented frame: cleared by configuring, by a frame
    // acquired and not presented, and by any acquire that gave no texture.
    bool kept = false;
    bool acquired = false;  // a texture was handed out and not presented yet

    // Off screen
    OffscreenSurfaceOptions options;
    // Answers that acquire gives, front first, before it looks at the real state.
    std::deque<AcquireStatus> script;
    std::optional<OffscreenTarget> target;
    // The readback holds a complete frame. Until then a partial copy would leave the rest of the
    // buffer undefined, so present copies everything.
    bool presented = false;

    // Waiting for the device covers submitted frames but not queued presents, so a window also
    // waits for the queue. Vulkan requires the swapchain to be destroyed before its surface, which
    // fixes the order of the last two steps.
    ~Impl() {
        if (device)
            (void)device->wait_idle();
        if (core && !offscreen && core->queue)
            vkQueueWaitIdle(core->queue);
        retire_swapchain();
        if (surface)
            vkDestroySurfaceKHR(core->instance, surface, nullptr);
    }

    // The images' views and the semaphores; the caller has waited for the device.
    void drop_swapchain() {
        if (!core)
            return;
        // These objects are shared: without a canvas, a SurfaceFrame the caller still holds points
        // to one of them. Its handles are therefore cleared, not just destroyed. The framebuffer
        // goes first because it refers to the view.
        for (auto& image : images) {
            if (image->framebuffer)
                vkDestroyFramebuffer(core->device, image->framebuffer, nullptr);
            if (image->view)
                vkDestroyImageView(core->device, image->view, nullptr);
            image->framebuffer = VK_NULL_HANDLE;
            image->view = VK_NULL_HANDLE;
            image->core.reset();  // the swapchain owns the image itself
        }
        images.clear();
        // A semaphore is in exactly one list at a time, since acquiring moves it between the free
        // list and its image's slot, so none is destroyed twice. Slots of images not yet acquired
        // are null.
        for (auto list : {&image_waits, &free_waits, &image_presents}) {
            for (auto s : *list)
                if (s)
                    vkDestroySemaphore(core->device, s, nullptr);
            list->clear();
        }
    }

    // The caller owns the result and puts it into one of the lists that drop_swapchain empties.
    Result<VkSemaphore> new_semaphore() {
        VkSemaphoreCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_SEMAPHORE_CREATE_INFO;
        VkSemaphore s = VK_NULL_HANDLE;
        if (auto r = vkCreateSemaphore(core->device, &info, nullptr, &s); r != VK_SUCCESS)
            return core->failed("create a semaphore", r);
        return s;
    }

    // Destroys the swapchain with its images; nothing in flight may still use them.
    void retire_swapchain() {
        // Views and semaphores go before the swapchain whose images they serve. With no swapchain
        // this does nothing, so it may be called repeatedly.
        drop_swapchain();
        if (swapchain)
            vkDestroySwapchainKHR(core->device, swapchain, nullptr);
        swapchain = VK_NULL_HANDLE;
    }
    // The configuration made: `wanted` at the size the window took, nothing kept yet.
    void configured_as(const SurfaceConfig& wanted, VkExtent2D extent) {
        // The size stored is the clamped one, because present cuts damage rectangles to
        // config.width and config.height.
        config = wanted;
        config.width = extent.width;
        config.height = extent.height;
        configured = true;
        outdated = false;
        kept = false;
        acquired = false;
        // Counts completed configurations only; refused ones and a minimised window leave it as it
        // was.
        ++configure_count;
    }

    Result<void> configure_window(const SurfaceConfig& wanted);
    Result<void> configure_blit(const SurfaceConfig& wanted, VkExtent2D extent);
    Result<void> configure_offscreen(const SurfaceConfig& wanted);
    Result<SurfaceFrame> acquire_window();
    Result<GpuSubmission> present_blit(GpuDevice& device, GpuEncoder&& encoder, bool whole,
                                       std::span<const GpuRect> changed);
};

// Success does not mean that the surface is configured. A window without area, and a surface lost
// or out of date while the swapchain is made, return success with a flag set, which the next
// acquire reports. The caller must have waited for the device and the queue, since this destroys
// what earlier frames used.
Result<void> GpuSurface::Impl::configure_window(const SurfaceConfig& wanted) {
    if (lost) {
        // A lost surface cannot be configured again; the window gets a new one.
        retire_swapchain();
        vkDestroySurfaceKHR(core->instance, surface, nullptr);
        surface = VK_NULL_HANDLE;
        configured = false;
        auto made = create_xlib_surface(*core, window);
        if (!made)
            return std::unexpected(made.error());
        surface = *made;
        // Cleared only once a new surface exists. If making one fails, `lost` stays set with a
        // null surface, and the next configure tries again.
        lost = false;
    }
    VkSurfaceCapabilitiesKHR caps;
    if (auto r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core->physical, surface, &caps); r != VK_SUCCESS)
        return core->failed("read the window surface's capabilities", r);
    std::uint32_t count = 0;
    // The first call asks for the count, the second fills the list. The list may change in
    // between, so VK_INCOMPLETE is accepted and the vector is then cut to the number really
    // written.
    vkGetPhysicalDeviceSurfaceFormatsKHR(core->physical, surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (auto r = vkGetPhysicalDeviceSurfaceFormatsKHR(core->physical, surface, &count, formats.data());
        r != VK_SUCCESS && r != VK_INCOMPLETE)
        return core->failed("list the window surface's formats", r);
    formats.resize(count);
    // Only the pixel format is compared; the colour space is taken from the first entry that
    // matches.
    auto format = std::find_if(formats.begin(), formats.end(),
                               [&](const VkSurfaceFormatKHR& f) { return f.format == vk_format(wanted.format); });
    if (format == formats.end())
        return fail("could not configure the window surface: it does not offer that format");
    vkGetPhysicalDeviceSurfacePresentModesKHR(core->physical, surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    vkGetPhysicalDeviceSurfacePresentModesKHR(core->physical, surface, &count, modes.data());
    modes.resize(count);
    // Unlike an unknown format, a missing present mode is no error: Fifo takes its place, and
    // config.present_mode is set at the end to the mode in use.
    VkPresentModeKHR mode = vk_mode(wanted.present_mode);
    if (std::find(modes.begin(), modes.end(), mode) == modes.end())
        mode = VK_PRESENT_MODE_FIFO_KHR;  // every surface offers it

    // With limits of 1 to 640, a wanted width of 800 becomes 640. A minimised window can report a
    // maximum of 0, which makes the extent 0.
    VkExtent2D extent{std::clamp(wanted.width, caps.minImageExtent.width, caps.maxImageExtent.width),
                      std::clamp(wanted.height, caps.minImageExtent.height, caps.maxImageExtent.height)};
    // Returns before the old swapchain is touched, so `configured` may still be true; `outdated`
    // is what stops acquire from using it.
    if (extent.width == 0 || extent.height == 0) {
        outdated = true;  // a minimised window: nothing can be configured until it comes back
        return {};
    }
    // Only BGRA bytes, sRGB or not, go through the blit. Other formats use a swapchain even on a
    // device that has a blit.
    if (blit && without_srgb(wanted.format) == GpuFormat::Bgra8Unorm)
        return configure_blit(wanted, extent);
    blitting = false;
    // A maximum of 0 means no upper limit. Wanting 3 images gives 3 with limits 2 and 0, 4 with
    // limits 4 and 8, and 2 with limits 1 and 2.
    std::uint32_t images_wanted = std::max(wanted.min_images, caps.minImageCount);
    if (caps.maxImageCount != 0)
        images_wanted = std::min(images_wanted, caps.maxImageCount);
    // Opaque is preferred, so that the frame's alpha does not let the desktop show through. If it
    // is not offered, the first supported mode of the list is taken.
    VkCompositeAlphaFlagBitsKHR alpha = VK_COMPOSITE_ALPHA_OPAQUE_BIT_KHR;
    if (!(caps.supportedCompositeAlpha & alpha))
        for (auto bit : {VK_COMPOSITE_ALPHA_INHERIT_BIT_KHR, VK_COMPOSITE_ALPHA_PRE_MULTIPLIED_BIT_KHR,
                         VK_COMPOSITE_ALPHA_POST_MULTIPLIED_BIT_KHR})
            if (caps.supportedCompositeAlpha & bit) {
                alpha = bit;
                break;
            }

    VkSwapchainCreateInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_SWAPCHAIN_CREATE_INFO_KHR;
    info.surface = surface;
    info.minImageCount = images_wanted;
    info.imageFormat = format->format;
    info.imageColorSpace = format->colorSpace;
    info.imageExtent = extent;
    info.imageArrayLayers = 1;
    // The canvas is copied into the images; without that the frames are drawn into them.
    const bool copies = caps.supportedUsageFlags & VK_IMAGE_USAGE_TRANSFER_DST_BIT;
    info.imageUsage = VK_IMAGE_USAGE_COLOR_ATTACHMENT_BIT | (copies ? VK_IMAGE_USAGE_TRANSFER_DST_BIT : 0);
    info.imageSharingMode = VK_SHARING_MODE_EXCLUSIVE;
    info.preTransform = caps.currentTransform;
    info.compositeAlpha = alpha;
    info.presentMode = mode;
    info.clipped = VK_TRUE;
    // A window can have only one swapchain in use, so the old one has to be named here for the new
    // one to be created while it still exists. On the first configuration this is null.
    info.oldSwapchain = swapchain;
    VkSwapchainKHR made = VK_NULL_HANDLE;
    auto r = vkCreateSwapchainKHR(core->device, &info, nullptr, &made);
    // The old swapchain is retired either way; its frames have finished (the caller waited).
    retire_swapchain();
    // Stays false until configured_as at the end, so after any failure below acquire answers
    // Outdated and never touches a half-built swapchain.
    configured = false;
    if (r == VK_ERROR_SURFACE_LOST_KHR) {
        lost = true;
        return {};
    }
    if (r == VK_ERROR_OUT_OF_DATE_KHR) {
        outdated = true;
        return {};
    }
    if (r != VK_SUCCESS)
        return core->failed("create the window's swapchain", r);
    swapchain = made;

    vkGetSwapchainImagesKHR(core->device, swapchain, &count, nullptr);
    std::vector<VkImage> vk_images(count);
    if (auto got = vkGetSwapchainImagesKHR(core->device, swapchain, &count, vk_images.data()); got != VK_SUCCESS)
        return core->failed("list the swapchain's images", got);
    for (auto image : vk_images) {
        auto impl = std::make_shared<GpuTexture::Impl>();
        impl->core = core;
        impl->image = image;
        impl->width = extent.width;
        impl->height = extent.height;
        impl->format = wanted.format;
        impl->usage = copies ? GpuRenderTarget | GpuCopyDst : GpuRenderTarget;
        VkImageViewCreateInfo view{};
        view.sType = VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO;
        view.image = image;
        view.viewType = VK_IMAGE_VIEW_TYPE_2D;
        view.format = format->format;
        view.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        // Added before the view exists, so that drop_swapchain also cleans up when creating the
        // view fails.
        images.push_back(impl);
        if (auto v = vkCreateImageView(core->device, &view, nullptr, &impl->view); v != VK_SUCCESS)
            return core->failed("create a swapchain image view", v);
        core->name(VK_OBJECT_TYPE_IMAGE_VIEW, reinterpret_cast<std::uint64_t>(impl->view), "Morv window texture");
    }
    // A null slot means that the image was never acquired. An empty `stale` entry means that its
    // content is unknown, so its first frame copies the whole canvas.
    image_waits.assign(images.size(), VK_NULL_HANDLE);
    stale.assign(images.size(), std::nullopt);
    // One more than there are images. Each image may hold one semaphore, and acquiring needs
    // another before it is known which image comes back: 3 images need 4.
    for (std::size_t i = 0; i <= images.size(); ++i) {
        auto s = new_semaphore();
        if (!s)
            return std::unexpected(s.error());
        free_waits.push_back(*s);
    }
    // One per image, not per frame: an image that is acquired again has been released by its
    // previous present, so that present's wait on the semaphore is over.
    for (std::size_t i = 0; i < images.size(); ++i) {
        auto s = new_semaphore();
        if (!s)
            return std::unexpected(s.error());
        image_presents.push_back(*s);
    }
    // The old canvas is let go before the new one is made. Without copies it stays empty, which is
    // what acquire and present test to choose the path.
    canvas = GpuTexture{};
    if (copies) {
        auto made_canvas = device->create_texture("morv window canvas", extent.width, extent.height, wanted.format,
                                                  GpuRenderTarget | GpuCopySrc);
        if (!made_canvas)
            return std::unexpected(made_canvas.error());
        canvas = std::move(*made_canvas);
    }
    configured_as(wanted, extent);
    // `mode` came from vk_mode or is Fifo, and from_vk_mode knows all four of those, so the
    // optional has a value.
    config.present_mode = *from_vk_mode(mode);
    return {};
}

Result<void> GpuSurface::Impl::configure_blit(const SurfaceConfig& wanted, VkExtent2D extent) {
    // A swapchain left from an earlier configuration has finished (the caller waited).
    retire_swapchain();
    canvas = GpuTexture{};
    stale.clear();
    configured = false;
    blitting = true;
    // The old target is released first, so two window-sized targets are not held at once. If
    // making the new one fails, `configured` is still false, and acquire_window tests that before
    // it looks at `blitting`.
    target.reset();
    auto made = create_offscreen_target(*device, extent.width, extent.height, wanted.format);
    if (!made)
        return std::unexpected(made.error());
    target = std::move(*made);
    configured_as(wanted, extent);
    return {};
}

// Unlike the swapchain path, this waits for the GPU to finish the frame before it returns.
// `changed` must already be cut to the target, as present does, and is ignored when `whole` is
// set.
Result<GpuSubmission> GpuSurface::Impl::present_blit(GpuDevice& gpu, GpuEncoder&& encoder, bool whole,
                                                     std::span<const GpuRect> changed) {
    const GpuRect all{0, 0, target->width, target->height};
    // A partial copy leaves older pixels in the rest of the readback. That does no harm, because
    // only the same rectangles are put into the window below.
    auto copied = whole ? copy_to_readback(encoder, *target)
                        : encoder.copy_texture_to_buffer(target->texture, target->readback, target->row_pitch,
                                                         changed);
    if (!copied)
        return std::unexpected(copied.error());
    // Cleared before anything can fail. If the submit, the wait or the invalidation does, the next
    // frame is not retained, and present then sends it whole.
    acquired = false;
    kept = false;
    auto submitted = gpu.submit(std::move(encoder));
    if (!submitted)
        return submitted;
    last = *submitted;
    // The rows go to the server from the readback itself, so the frame must have finished.
    if (auto ok = gpu.wait(*submitted); !ok)
        return std::unexpected(ok.error());
    auto& memory = *target->readback.impl_;
    // In memory that is not coherent the CPU may still see old cached bytes after the GPU has
    // written; invalidating the range makes the new ones visible.
    if (!memory.coherent) {
        VkMappedMemoryRange range{};
        range.sType = VK_STRUCTURE_TYPE_MAPPED_MEMORY_RANGE;
        range.memory = memory.memory;
        range.size = VK_WHOLE_SIZE;
        if (auto r = vkInvalidateMappedMemoryRanges(core->device, 1, &range); r != VK_SUCCESS)
            return core->failed("read the window's frame", r);
    }
    // Rows in the readback are padded, so the pitch is passed along with the width: 61 pixels are
    // 244 bytes in a row of 256.
    blit->put(memory.map, target->row_pitch, target->width, target->height,
              whole ? std::span<const GpuRect>(&all, 1) : changed);
    // Set only now that texture and window show the same frame.
    kept = true;
    return submitted;
}

// The checks and the new target come before any change to the state, so a refused or failed call
// leaves the earlier target and configuration in place.
Result<void> GpuSurface::Impl::configure_offscreen(const SurfaceConfig& wanted) {
    // Reading back yields four one-byte channels per pixel, so a format with another texel size is
    // refused even if the options list it.
    if (std::find(options.formats.begin(), options.formats.end(), wanted.format) == options.formats.end() ||
        texel_bytes(wanted.format) != 4 || wanted.format == GpuFormat::Rg32Uint)
        return fail("could not configure the window surface: it does not offer that format");
    if (wanted.width == 0 || wanted.height == 0)
        return fail("could not configure the window surface: a size of 0");
    auto made = create_offscreen_target(*device, wanted.width, wanted.height, wanted.format);
    if (!made)
        return std::unexpected(made.error());
    target = std::move(*made);
    // The new readback holds nothing yet: read_presented returns an empty vector and the first
    // present copies everything.
    presented = false;
    config = wanted;
    configured = true;
    kept = false;
    acquired = false;
    ++configure_count;
    return {};
}

// States the caller can recover from come back as a status in a successful result; only other
// Vulkan failures are errors. `lost` is tested first because it needs a new surface, not just a
// new swapchain.
Result<SurfaceFrame> GpuSurface::Impl::acquire_window() {
    SurfaceFrame frame;
    if (lost) {
        frame.status = AcquireStatus::Lost;
        return frame;
    }
    if (!configured || outdated) {
        frame.status = AcquireStatus::Outdated;
        return frame;
    }
    // There is one texture and no image to wait for, since present_blit returns only after its
    // frame has finished.
    if (blitting) {
        frame.status = AcquireStatus::Success;
        frame.texture = target->texture;
        // After a present `kept` is true and `acquired` false, so the next frame is retained.
        // Acquiring again without presenting finds `acquired` true and answers false, since the
        // texture may have been drawn on meanwhile.
        frame.retained = kept && !acquired;
        acquired = true;
        return frame;
    }
    // The list is not empty here: there is one semaphore more than images, and each image holds at
    // most one.
    VkSemaphore wait = free_waits.back();
    free_waits.pop_back();
    std::uint32_t index = 0;
    auto r = vkAcquireNextImageKHR(core->device, swapchain, ACQUIRE_TIMEOUT_NS, wait, VK_NULL_HANDLE, &index);
    switch (r) {
    case VK_SUCCESS:
    case VK_SUBOPTIMAL_KHR:
        // The image's previous frame has run past its wait, so that semaphore is free again.
        if (image_waits[index])
            free_waits.push_back(image_waits[index]);
        // Tied to the image now that its index is known; present makes the frame wait on it.
        image_waits[index] = wait;
        frame.status = r == VK_SUCCESS ? AcquireStatus::Success : AcquireStatus::Suboptimal;
        frame.image = index;
        // An image whose content is known keeps it: only what changed since is copied again.
        images[index]->layout = canvas && index < stale.size() && stale[index] ? VK_IMAGE_LAYOUT_PRESENT_SRC_KHR
                                                                               : VK_IMAGE_LAYOUT_UNDEFINED;
        // The caller draws on the canvas whichever image was acquired; frame.image remembers where
        // present has to copy it.
        if (canvas) {
            frame.texture = canvas;
            frame.retained = kept && !acquired;
        } else {
            // Drawn directly, the image holds some older frame or nothing, so `retained` is not
            // set.
            frame.texture.impl_ = images[index];
        }
        acquired = true;
        return frame;
    case VK_TIMEOUT:
    case VK_NOT_READY: frame.status = AcquireStatus::Timeout; break;
    case VK_ERROR_OUT_OF_DATE_KHR:
        outdated = true;
        frame.status = AcquireStatus::Outdated;
        break;
    case VK_ERROR_SURFACE_LOST_KHR:
        lost = true;
        frame.status = AcquireStatus::Lost;
        break;
    // Returns from inside the switch, so it gives the semaphore back itself; the other failures do
    // so after the switch.
    default: free_waits.push_back(wait); return core->failed("acquire the next window texture", r);
    }
    free_waits.push_back(wait);  // not signalled
    return frame;
}

// ---- GpuSurface ----

Result<GpuSurface> GpuSurface::create(const GpuDevice& device, const XlibTarget& window) {
    auto& core = device.core_;
    if (auto ok = core->check_alive(); !ok)
        return std::unexpected(ok.error());
    // Tested before the window handles are used for anything.
    if (!core->presentation)
        return fail("could not create a window surface: the GPU device was opened without window support");
    auto surface = create_xlib_surface(*core, window);
    if (!surface)
        return std::unexpected(surface.error());
    // Support depends on the pair of queue family and surface, so it can only be asked once the
    // surface exists.
    VkBool32 presents = VK_FALSE;
    auto r = vkGetPhysicalDeviceSurfaceSupportKHR(core->physical, core->queue_family, *surface, &presents);
    if (r != VK_SUCCESS || !presents) {
        // No Impl owns the surface yet, so it is destroyed by hand.
        vkDestroySurfaceKHR(core->instance, *surface, nullptr);
        if (r != VK_SUCCESS)
            return vk_fail("ask whether the GPU can present to the window", r);
        return fail("the GPU cannot present to this window");
    }
    GpuSurface result;
    result.impl_ = std::make_unique<Impl>();
    result.impl_->core = core;
    result.impl_->device = device;
    result.impl_->window = window;
    result.impl_->surface = *surface;
    // Failing to make a blit is not an error: without one, configure_window makes a swapchain.
    if (core->info.cpu)
        if (auto blit = WindowBlit::create(window))
            result.impl_->blit = std::move(*blit);
    return result;
}

// Makes no texture yet; configure_offscreen creates the target once the size is known.
Result<GpuSurface> GpuSurface::create_offscreen(const GpuDevice& device, OffscreenSurfaceOptions options) {
    if (auto ok = device.core_->check_alive(); !ok)
        return std::unexpected(ok.error());
    GpuSurface result;
    result.impl_ = std::make_unique<Impl>();
    result.impl_->core = device.core_;
    result.impl_->device = device;
    result.impl_->offscreen = true;
    result.impl_->options = std::move(options);
    return result;
}

// Defaulted here because Impl is complete only in this file, and unique_ptr needs that to destroy
// it. A moved-from surface has no Impl, and its methods must not be called.
GpuSurface::GpuSurface(GpuSurface&&) noexcept = default;
GpuSurface& GpuSurface::operator=(GpuSurface&&) noexcept = default;
GpuSurface::~GpuSurface() = default;

bool GpuSurface::offscreen() const { return impl_->offscreen; }
bool GpuSurface::configured() const { return impl_->configured; }
const SurfaceConfig& GpuSurface::config() const { return impl_->config; }
std::uint64_t GpuSurface::configure_count() const { return impl_->configure_count; }

// An off-screen surface repeats its options, in their order and unchecked. A window is asked anew
// on each call, as its limits can change with its size.
Result<SurfaceCapabilities> GpuSurface::capabilities() const {
    auto& impl = *impl_;
    SurfaceCapabilities caps;
    if (impl.offscreen) {
        caps.formats = impl.options.formats;
        caps.present_modes = impl.options.present_modes;
        return caps;
    }
    auto& core = *impl.core;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    if (impl.lost)
        return fail("could not read the window surface's capabilities: surface lost");
    VkSurfaceCapabilitiesKHR vk_caps;
    if (auto r = vkGetPhysicalDeviceSurfaceCapabilitiesKHR(core.physical, impl.surface, &vk_caps); r != VK_SUCCESS)
        return core.failed("read the window surface's capabilities", r);
    caps.min_images = vk_caps.minImageCount;
    // 0 stands for no upper limit, as in Vulkan.
    caps.max_images = vk_caps.maxImageCount;
    std::uint32_t count = 0;
    vkGetPhysicalDeviceSurfaceFormatsKHR(core.physical, impl.surface, &count, nullptr);
    std::vector<VkSurfaceFormatKHR> formats(count);
    if (auto r = vkGetPhysicalDeviceSurfaceFormatsKHR(core.physical, impl.surface, &count, formats.data());
        r != VK_SUCCESS && r != VK_INCOMPLETE)
        return core.failed("list the window surface's formats", r);
    formats.resize(count);
    // Vulkan lists pairs of format and colour space, so one format can appear several times. Only
    // the standard sRGB colour space counts, and each format is listed once.
    for (auto& f : formats)
        if (auto g = from_vk_format(f.format);
            g && f.colorSpace == VK_COLOR_SPACE_SRGB_NONLINEAR_KHR &&
            std::find(caps.formats.begin(), caps.formats.end(), *g) == caps.formats.end())
            caps.formats.push_back(*g);
    vkGetPhysicalDeviceSurfacePresentModesKHR(core.physical, impl.surface, &count, nullptr);
    std::vector<VkPresentModeKHR> modes(count);
    if (auto r = vkGetPhysicalDeviceSurfacePresentModesKHR(core.physical, impl.surface, &count, modes.data());
        r != VK_SUCCESS && r != VK_INCOMPLETE)
        return core.failed("list the window surface's present modes", r);
    modes.resize(count);
    for (auto m : modes)
        if (auto p = from_vk_mode(m))
            caps.present_modes.push_back(*p);
    return caps;
}

// The latency is checked before any waiting, so a bad value changes nothing. After the waits, the
// configure functions may destroy swapchain, semaphores and textures at once.
Result<void> GpuSurface::configure(const SurfaceConfig& config) {
    auto& impl = *impl_;
    if (auto ok = impl.core->check_alive(); !ok)
        return ok;
    if (config.max_frame_latency < 1 || config.max_frame_latency > 2)
        return fail("could not configure the window surface: a frame latency of 1 or 2");
    // Nothing in flight may still use what is replaced: the frames, and the presents, which
    // only the queue's idle state covers.
    if (auto ok = impl.device->wait_idle(); !ok)
        return ok;
    if (!impl.offscreen)
        if (auto r = vkQueueWaitIdle(impl.core->queue); r != VK_SUCCESS)
            return impl.core->failed("wait for the window's presents", r);
    // That submission has finished, so the next acquire has nothing to wait for.
    impl.last.reset();
    return impl.offscreen ? impl.configure_offscreen(config) : impl.configure_window(config);
}

Result<SurfaceFrame> GpuSurface::acquire() {
    auto& impl = *impl_;
    if (auto ok = impl.core->check_alive(); !ok)
        return std::unexpected(ok.error());
    // At a latency of 1 the previous frame must have finished before a texture is handed out, so
    // frames never overlap. At 2 this wait is skipped.
    if (impl.last && impl.config.max_frame_latency == 1)
        if (auto ok = impl.device->wait(*impl.last); !ok)
            return std::unexpected(ok.error());
    if (!impl.offscreen) {
        auto frame = impl.acquire_window();
        if (frame && !usable(frame->status))
            impl.kept = false;
        return frame;
    }
    SurfaceFrame frame;
    // A scripted status without a texture ends the call here. A usable one goes on to the real
    // target below, so a scripted Suboptimal arrives with a texture.
    if (!impl.script.empty()) {
        frame.status = impl.script.front();
        impl.script.pop_front();
        if (!usable(frame.status)) {
            impl.kept = false;
            return frame;
        }
    }
    // Outranks a usable scripted answer: without a target there is no texture to give.
    if (!impl.configured) {
        impl.kept = false;
        frame.status = AcquireStatus::Outdated;
        return frame;
    }
    // Fills in Success when no script set the status; a scripted Suboptimal is kept.
    if (!usable(frame.status))
        frame.status = AcquireStatus::Success;
    frame.texture = impl.target->texture;
    frame.retained = impl.kept && !impl.acquired;
    impl.acquired = true;
    return frame;
}

Result<GpuSubmission> GpuSurface::present(GpuDevice& device, GpuEncoder&& encoder, const SurfaceFrame& frame,
                                          const FrameDamage& damage) {
    auto& impl = *impl_;
    // The refusals here change nothing in the surface, so a correctly acquired frame can still be
    // presented afterwards.
    if (!usable(frame.status) || !frame.texture)
        return fail("could not present: no texture was acquired");
    // Catches an encoder of another device, one already moved away and one already submitted.
    if (encoder.core_ != impl.core || !encoder.state_ || encoder.state_->submitted)
        return fail("could not present: the frame does not belong to this surface's device");
    // A frame that was handed a texture it did not keep changed all of it, whatever it says;
    // so does one that names nothing.
    bool whole = damage.full || !frame.retained || damage.rects.empty();
    const GpuRect all{0, 0, impl.config.width, impl.config.height};
    std::vector<GpuRect> changed;
    if (!whole)
        for (GpuRect r : damage.rects) {
            // Rectangles are cut to the surface; what lies outside changes nothing.
            if (r.x >= all.width || r.y >= all.height || r.width == 0 || r.height == 0)
                continue;
            // On a 64 × 48 surface {60, 45, 40, 40} becomes {60, 45, 4, 3}. The test above ensures
            // that r.x is below the width, so the unsigned subtraction cannot wrap.
            r.width = std::min(r.width, all.width - r.x);
            r.height = std::min(r.height, all.height - r.y);
            changed.push_back(r);
        }
    // If every rectangle lay outside, nothing is left to send, and the frame counts as changed all
    // over.
    whole = whole || changed.empty();
    if (impl.offscreen) {
        // Configuring replaces the target, so a frame acquired before it is refused here.
        if (!impl.target || frame.texture.impl_ != impl.target->texture.impl_)
            return fail("could not present: the texture is not this surface's");
        // Vulkan does not allow these copies inside a render pass, so a pass left open has to end
        // first.
        end_open_pass(*encoder.state_);
        // The readback holds the previous present; only what changed is copied again.
        auto copied = whole || !impl.presented
                          ? copy_to_readback(encoder, *impl.target)
                          : encoder.copy_texture_to_buffer(impl.target->texture, impl.target->readback,
                                                           impl.target->row_pitch, changed);
        if (!copied)
            return std::unexpected(copied.error());
        // Both are cleared before the submit, so that a failure leaves the texture marked as not
        // kept and the next present copies all of it.
        impl.acquired = false;
        impl.kept = false;
        auto submitted = device.submit(std::move(encoder));
        if (!submitted)
            return submitted;
        impl.last = *submitted;
        impl.presented = true;
        impl.kept = true;
        return submitted;
    }
    if (impl.blitting) {
        if (!impl.target || frame.texture.impl_ != impl.target->texture.impl_)
            return fail("could not present: the texture is not this surface's");
        end_open_pass(*encoder.state_);
        return impl.present_blit(device, std::move(encoder), whole, changed);
    }
    const bool drawn_on_canvas = impl.canvas && frame.texture.impl_ == impl.canvas.impl_;
    // The index is tested first, because the second test uses it. Without a canvas the texture
    // must be the very image that was acquired.
    if (frame.image >= impl.images.size() ||
        (!drawn_on_canvas && frame.texture.impl_ != impl.images[frame.image]))
        return fail("could not present: the texture is not this surface's");
    auto& state = *encoder.state_;
    auto& image = *impl.images[frame.image];
    end_open_pass(state);
    impl.acquired = false;
    impl.kept = false;
    if (drawn_on_canvas) {
        // The image the window system gives back holds an older frame or nothing: it gets what
        // changed since it was presented last, or the whole canvas.
        auto& behind = impl.stale[frame.image];
        std::vector<GpuRect> copy;
        // Both lists together must stay within MAX_STALE_RECTS: 40 missed and 20 new rectangles
        // are copied one by one, while 50 and 20 make 70 and turn into one copy of the whole
        // canvas. Overlaps are not merged; they are just copied twice.
        if (!whole && behind && behind->size() + changed.size() <= MAX_STALE_RECTS) {
            copy = *behind;
            copy.insert(copy.end(), changed.begin(), changed.end());
        } else {
            copy.assign(1, all);
        }
        GpuTexture target;
        target.impl_ = impl.images[frame.image];
        if (auto ok = encoder.copy_texture(impl.canvas, target, copy); !ok)
            return std::unexpected(ok.error());
    }
    // Moves the image into the layout that presenting requires. The source masks cover both ways
    // of writing it, the copy from the canvas and a pass drawn into it. No destination access is
    // needed, since the present waits on a semaphore.
    VkImageMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    barrier.dstAccessMask = 0;
    barrier.oldLayout = image.layout;
    barrier.newLayout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    barrier.srcQueueFamilyIndex = barrier.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    barrier.image = image.image;
    barrier.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
    vkCmdPipelineBarrier(state.cmd, VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_BOTTOM_OF_PIPE_BIT, 0, 0, nullptr, 0, nullptr, 1, &barrier);
    image.layout = VK_IMAGE_LAYOUT_PRESENT_SRC_KHR;
    // Keeps the GPU from writing the image while the window system may still be reading it.
    state.wait_semaphores.push_back(impl.image_waits[frame.image]);
    // The image is first written by the copy from the canvas, or by the pass drawn into it.
    state.wait_stages.push_back(VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT);
    state.signal_semaphores.push_back(impl.image_presents[frame.image]);
    auto submitted = device.submit(std::move(encoder));
    // The recorded copy did not run, so what the images hold is no longer certain. Forgetting it
    // all makes each image take the whole canvas next time.
    if (!submitted) {
        for (auto& other : impl.stale)
            other.reset();
        return submitted;
    }
    impl.last = *submitted;
    if (drawn_on_canvas)
        // This image now holds the canvas; the others fall behind by this frame's change.
        for (std::size_t i = 0; i < impl.stale.size(); ++i) {
            auto& other = impl.stale[i];
            // An empty list means up to date, unlike no list, which means unknown. Say images 0
            // and 1 are both up to date and a frame changing A goes to image 0: its list is
            // emptied and image 1's becomes A. If the next frame changes B on image 1, A and B are
            // copied there, and image 0 then lacks B.
            if (i == frame.image)
                other.emplace();
            else if (other && !whole && other->size() + changed.size() <= MAX_STALE_RECTS)
                other->insert(other->end(), changed.begin(), changed.end());
            else
                other.reset();
        }

    // The present waits on the semaphore that the frame signals, so the image is not shown before
    // it has been drawn.
    VkPresentInfoKHR info{};
    info.sType = VK_STRUCTURE_TYPE_PRESENT_INFO_KHR;
    info.waitSemaphoreCount = 1;
    info.pWaitSemaphores = &impl.image_presents[frame.image];
    info.swapchainCount = 1;
    info.pSwapchains = &impl.swapchain;
    info.pImageIndices = &frame.image;
    // Declared outside the branch below because `info` points to them through pNext until
    // vkQueuePresentKHR returns.
    std::vector<VkRectLayerKHR> rects;
    VkPresentRegionKHR region{};
    VkPresentRegionsKHR regions{};
    // The regions are a hint about what changed. The image is complete either way, so leaving them
    // out costs only speed.
    if (impl.core->incremental_present && !whole) {
        for (const GpuRect& r : changed)
            rects.push_back({{static_cast<std::int32_t>(r.x), static_cast<std::int32_t>(r.y)}, {r.width, r.height}, 0});
        region.rectangleCount = static_cast<std::uint32_t>(rects.size());
        region.pRectangles = rects.data();
        regions.sType = VK_STRUCTURE_TYPE_PRESENT_REGIONS_KHR;
        regions.swapchainCount = 1;
        regions.pRegions = &region;
        info.pNext = &regions;
    }
    // The frame itself was submitted, so an outdated or lost window is no error here: the
    // submission is returned and the next acquire reports the state. `kept` then stays false.
    switch (auto r = vkQueuePresentKHR(impl.core->queue, &info)) {
    case VK_SUCCESS:
    // Only the canvas carries a frame over to the next one; images drawn directly alternate and
    // hold different frames.
    case VK_SUBOPTIMAL_KHR: impl.kept = impl.canvas.operator bool(); break;
    case VK_ERROR_OUT_OF_DATE_KHR: impl.outdated = true; break;
    case VK_ERROR_SURFACE_LOST_KHR: impl.lost = true; break;
    default: return impl.core->failed("present the window texture", r);
    }
    return submitted;
}

// Ignored for windows. Statuses are added behind those still waiting.
void GpuSurface::script_acquire(std::vector<AcquireStatus> statuses) {
    if (!impl_->offscreen)
        return;
    impl_->script.insert(impl_->script.end(), statuses.begin(), statuses.end());
}

// Gives the last presented frame even if a later one was acquired or drawn, because only present
// copies into the readback. Nothing presented yet is an empty vector, while asking a window is an
// error.
Result<std::vector<std::uint8_t>> GpuSurface::read_presented(GpuDevice& device) {
    auto& impl = *impl_;
    if (!impl.offscreen)
        return fail("could not read the window: only off-screen surfaces are read back");
    if (!impl.presented || !impl.target)
        return std::vector<std::uint8_t>{};
    // The copy into the readback is part of that submission, so it must have finished before the
    // CPU reads the buffer.
    if (impl.last)
        if (auto ok = device.wait(*impl.last); !ok)
            return std::unexpected(ok.error());
    auto pixels = read_pixels(device, *impl.target);
    if (!pixels)
        return pixels;
    // Callers get RGBA whatever the format: the bytes 0, 128, 255, 255 of an orange BGRA pixel
    // become 255, 128, 0, 255.
    if (without_srgb(impl.config.format) == GpuFormat::Bgra8Unorm)
        for (std::size_t i = 0; i + 3 < pixels->size(); i += 4)
            std::swap((*pixels)[i], (*pixels)[i + 2]);
    return pixels;
}

}  // namespace morv::gpu
