// Inside the GPU layer: the Vulkan objects behind the handles of gpu.hpp. Only this folder
// includes it.
#pragma once

#include <vulkan/vulkan.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/gpu/gpu.hpp"

namespace morv::gpu {

std::string_view vk_result_text(VkResult result);
// "could not {what}: {driver's answer}"
std::unexpected<Error> vk_fail(std::string_view what, VkResult result);
VkFormat vk_format(GpuFormat format);

// "VK_KHR_xlib_surface": named here so that no X11 header is needed outside the surface code.
inline constexpr const char* XLIB_SURFACE_EXTENSION = "VK_KHR_xlib_surface";
struct GpuCore;
// A surface for an X11 window, from an instance that has the surface extensions.
Result<VkSurfaceKHR> create_xlib_surface(GpuCore& core, const XlibTarget& target);

// The embedded SPIR-V of the scene shaders: the vertex stage, and the fragment stages of every
// kind and of plain rectangles.
std::span<const std::uint32_t> scene_vertex_spirv();
std::span<const std::uint32_t> scene_fragment_spirv();
std::span<const std::uint32_t> plain_fragment_spirv();
std::span<const std::uint32_t> shadow_fragment_spirv();

// Host-visible memory for queue writes, owned by the core itself (not a GpuBuffer, which would
// keep the core alive).
struct RawStaging {
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::byte* map = nullptr;
    std::uint64_t size = 0;
    std::uint64_t used = 0;
    std::uint64_t serial = 0;  // the frame that reads it
};

struct GpuCore {
    static constexpr int FRAMES_IN_FLIGHT = 2;

    VkInstance instance = VK_NULL_HANDLE;
    VkDebugUtilsMessengerEXT messenger = VK_NULL_HANDLE;
    PFN_vkSetDebugUtilsObjectNameEXT set_object_name = nullptr;
    PFN_vkDestroyDebugUtilsMessengerEXT destroy_messenger = nullptr;
    VkPhysicalDevice physical = VK_NULL_HANDLE;
    VkDevice device = VK_NULL_HANDLE;
    VkQueue queue = VK_NULL_HANDLE;
    std::uint32_t queue_family = 0;
    VkPhysicalDeviceMemoryProperties memory{};
    VkPhysicalDeviceLimits limits{};
    GpuAdapterInfo info;
    std::function<void(std::string_view)> on_message;
    std::uint64_t budget = 0;
    std::uint64_t allocated = 0;
    bool lost = false;
    // A frame overstayed a bounded wait: the GPU may still be using everything, so nothing is
    // waited for or freed at the end.
    bool hung = false;
    bool hold_submissions = false;  // test hook, see GpuDevice::hold_submissions
    // The instance has the surface extensions and the device the swapchain extension.
    bool presentation = false;
    // The device has VK_KHR_incremental_present enabled: presents may name what changed.
    bool incremental_present = false;

    struct Slot {
        VkFence fence = VK_NULL_HANDLE;
        VkCommandPool pool = VK_NULL_HANDLE;
        VkCommandBuffer upload = VK_NULL_HANDLE;  // queue writes of the frame
        VkCommandBuffer main = VK_NULL_HANDLE;    // the frame's encoder
        std::uint64_t serial = 0;                 // last frame submitted from this slot
        bool submitted = false;
    };
    Slot slots[FRAMES_IN_FLIGHT];
    std::uint64_t recording = 1;
    std::uint64_t completed = 0;
    bool upload_open = false;
    bool encoder_open = false;
    // Sampled textures the upload command buffer left in the transfer layout.
    std::vector<VkImage> upload_images;

    struct Deferred {
        std::uint64_t serial;
        std::function<void(GpuCore&)> destroy;
    };
    std::vector<Deferred> deferred;
    std::vector<RawStaging> queue_staging;

    std::vector<VkDescriptorPool> descriptor_pools;
    VkDescriptorSetLayout set_layouts[2] = {VK_NULL_HANDLE, VK_NULL_HANDLE};
    VkPipelineLayout pipeline_layout = VK_NULL_HANDLE;
    std::unordered_map<int, VkRenderPass> render_passes;  // by VkFormat × 2 + whether it loads

    GpuCore() = default;
    GpuCore(const GpuCore&) = delete;
    GpuCore& operator=(const GpuCore&) = delete;
    ~GpuCore();

    Slot& current() { return slots[recording % FRAMES_IN_FLIGHT]; }
    // Runs `destroy` once every frame recorded so far has finished.
    void release(std::function<void(GpuCore&)> destroy);
    // Frees what finished frames no longer need.
    void collect();
    Result<void> check_alive() const;
    // Notes a failed call; device loss sticks.
    std::unexpected<Error> failed(std::string_view what, VkResult result);
    void name(VkObjectType type, std::uint64_t handle, std::string_view label);

    Result<VkDeviceMemory> allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags wanted,
                                    VkMemoryPropertyFlags fallback, std::string_view what, bool* coherent);
    void free_memory(VkDeviceMemory memory, std::uint64_t size);

    // The current slot's upload command buffer, begun on first use.
    Result<VkCommandBuffer> upload_commands();
    Result<RawStaging*> queue_stage(std::uint64_t size);

    Result<void> ensure_layouts();
    // A pass that clears its target, or with `load` one that keeps what the target holds.
    Result<VkRenderPass> render_pass(VkFormat format, bool load = false);
    Result<VkDescriptorSet> allocate_set(std::uint32_t group, VkDescriptorPool* pool);

    Result<void> wait_slot(Slot& slot);
};

struct GpuBuffer::Impl {
    std::shared_ptr<GpuCore> core;
    VkBuffer buffer = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    std::uint64_t size = 0;
    std::uint64_t memory_size = 0;
    std::uint32_t usage = 0;
    std::byte* map = nullptr;
    bool coherent = true;
    std::uint64_t written_serial = 0;  // the last frame that copied into it
    ~Impl();
};

struct GpuTexture::Impl {
    std::shared_ptr<GpuCore> core;
    VkImage image = VK_NULL_HANDLE;
    VkDeviceMemory memory = VK_NULL_HANDLE;
    VkImageView view = VK_NULL_HANDLE;
    VkFramebuffer framebuffer = VK_NULL_HANDLE;
    std::uint64_t memory_size = 0;
    std::uint32_t width = 0, height = 0;
    GpuFormat format = GpuFormat::Rgba8Unorm;
    std::uint32_t usage = 0;
    bool host_coherent = false;  // its memory is also the CPU's (mappable, coherent)
    // Render targets only: the layout after the commands recorded so far. Sampled textures
    // rest in the shader-read layout between commands.
    VkImageLayout layout = VK_IMAGE_LAYOUT_UNDEFINED;
    ~Impl();

    // Whether `region` lies within the texture (checked without overflow).
    bool holds(GpuRect region) const {
        return region.x <= width && region.width <= width - region.x && region.y <= height &&
               region.height <= height - region.y;
    }
};

struct GpuSampler::Impl {
    std::shared_ptr<GpuCore> core;
    VkSampler sampler = VK_NULL_HANDLE;
    ~Impl();
};

struct GpuPipeline::Impl {
    std::shared_ptr<GpuCore> core;
    VkPipeline pipeline = VK_NULL_HANDLE;
    GpuFormat format = GpuFormat::Rgba8Unorm;
    bool decode_srgb = false;
    GpuShading shading = GpuShading::Scene;
    ~Impl();
};

struct GpuBinding::Impl {
    std::shared_ptr<GpuCore> core;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    std::uint32_t group = 0;
    std::vector<std::shared_ptr<void>> keep;  // the objects the set refers to
    ~Impl();
};

struct GpuEncoder::State {
    VkCommandBuffer cmd = VK_NULL_HANDLE;
    bool pass_open = false;
    bool submitted = false;
    // Sampled textures in the transfer layout, and the regions written since the last barrier.
    struct Written {
        VkImage image;
        std::vector<GpuRect> regions;
    };
    std::vector<Written> written;
    std::vector<VkBuffer> written_buffers;
    bool transfers_pending = false;
    bool set_bound[2] = {false, false};
    std::shared_ptr<GpuTexture::Impl> target;
    // A frame drawn into a swapchain image waits for the image and signals its presentation.
    std::vector<VkSemaphore> wait_semaphores;
    std::vector<VkPipelineStageFlags> wait_stages;
    std::vector<VkSemaphore> signal_semaphores;
};

// Ends the render pass of the frame if one is open.
void end_open_pass(GpuEncoder::State& state);
// Makes the frame's copies so far visible to what follows: sampled textures back in the
// shader-read layout, transfer writes ordered before later reads.
void flush_encoder_transfers(GpuEncoder::State& state);

}  // namespace morv::gpu
