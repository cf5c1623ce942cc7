// The core every handle of one device shares: driver answers as errors, deferred release after
// the frames that used an object, device memory within the budget, the staging memory of queue
// writes, the scene pipeline's layouts, render passes and bind-group pools, and waiting for frames.
#include <fmt/format.h>

#include <algorithm>

#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

// Turns driver results into errors and manages what the frames of one device share. Frames carry
// serial numbers: work and memory are tagged with `recording`, `wait_slot` raises `completed`, and
// comparing the two decides when `collect` may destroy a released object and when `queue_stage`
// may reuse a buffer. Driver failures after opening mostly pass through `failed`, which makes
// device loss permanent in `lost`. Layouts, render passes, descriptor pools and staging buffers
// are made on demand, kept for reuse and destroyed with the core.
std::string_view vk_result_text(VkResult result) {
    switch (result) {
    case VK_SUCCESS: return "success";
    case VK_NOT_READY: return "not ready";
    case VK_TIMEOUT: return "timed out";
    case VK_INCOMPLETE: return "incomplete";
    case VK_ERROR_OUT_OF_HOST_MEMORY: return "out of host memory";
    case VK_ERROR_OUT_OF_DEVICE_MEMORY: return "out of device memory";
    case VK_ERROR_INITIALIZATION_FAILED: return "initialization failed";
    case VK_ERROR_DEVICE_LOST: return "device lost";
    case VK_ERROR_MEMORY_MAP_FAILED: return "memory map failed";
    case VK_ERROR_LAYER_NOT_PRESENT: return "layer not present";
    case VK_ERROR_EXTENSION_NOT_PRESENT: return "extension not present";
    case VK_ERROR_FEATURE_NOT_PRESENT: return "feature not present";
    case VK_ERROR_INCOMPATIBLE_DRIVER: return "incompatible driver";
    case VK_ERROR_TOO_MANY_OBJECTS: return "too many objects";
    case VK_ERROR_FORMAT_NOT_SUPPORTED: return "format not supported";
    case VK_ERROR_FRAGMENTED_POOL: return "fragmented pool";
    case VK_ERROR_OUT_OF_POOL_MEMORY: return "out of pool memory";
    case VK_ERROR_FRAGMENTATION: return "fragmentation";
    case VK_ERROR_INVALID_EXTERNAL_HANDLE: return "invalid external handle";
    case VK_ERROR_SURFACE_LOST_KHR: return "surface lost";
    case VK_ERROR_OUT_OF_DATE_KHR: return "surface out of date";
    case VK_SUBOPTIMAL_KHR: return "surface suboptimal";
    default: return "unknown error";
    }
}

// `what` has to read on after "could not": "create the render pass" with a lost device gives
// "could not create the render pass: device lost (-4)". The number still identifies codes that the
// table calls "unknown error". This leaves `lost` alone; `failed` is the variant that records it.
std::unexpected<Error> vk_fail(std::string_view what, VkResult result) {
    return fail(fmt::format("could not {}: {} ({})", what, vk_result_text(result), static_cast<int>(result)));
}

// Also runs for a core whose opening stopped halfway, so handles may still be null. Children go
// before the device, and the device before the instance.
GpuCore::~GpuCore() {
    // Leaves every Vulkan object, the instance included, undestroyed: destroying what the GPU may
    // still use is invalid, and waiting for it might never end.
    if (hung)
        return;
    if (device) {
        vkDeviceWaitIdle(device);
        // With the device idle the serials no longer matter. The callbacks receive this core, so
        // they run while its descriptor pools and device still exist.
        for (auto& d : deferred)
            d.destroy(*this);
        deferred.clear();
        for (auto& s : queue_staging) {
            vkDestroyBuffer(device, s.buffer, nullptr);
            vkFreeMemory(device, s.memory, nullptr);
        }
        for (auto pool : descriptor_pools)
            vkDestroyDescriptorPool(device, pool, nullptr);
        for (auto& [format, pass] : render_passes)
            vkDestroyRenderPass(device, pass, nullptr);
        if (pipeline_layout)
            vkDestroyPipelineLayout(device, pipeline_layout, nullptr);
        for (auto layout : set_layouts)
            if (layout)
                vkDestroyDescriptorSetLayout(device, layout, nullptr);
        // Destroying a pool frees its upload and main command buffers with it.
        for (auto& slot : slots) {
            if (slot.pool)
                vkDestroyCommandPool(device, slot.pool, nullptr);
            if (slot.fence)
                vkDestroyFence(device, slot.fence, nullptr);
        }
        vkDestroyDevice(device, nullptr);
    }
    // Kept until after the device is gone, so messages about the device's destruction still
    // arrive, but it must go before the instance that it belongs to.
    if (messenger && destroy_messenger)
        destroy_messenger(instance, messenger, nullptr);
    if (instance)
        vkDestroyInstance(instance, nullptr);
}

// Tagged with the frame being recorded, since that frame may already use the object. With
// `recording` at 5 and `completed` at 3, the callback has to wait until `completed` reaches 5 and
// `collect` is called; nothing is destroyed here.
void GpuCore::release(std::function<void(GpuCore&)> destroy) {
    deferred.push_back({recording, std::move(destroy)});
}

// Never waits: it compares serials with `completed`, which only moves when `wait_slot` has seen a
// fence.
void GpuCore::collect() {
    std::vector<Deferred> ready;
    std::erase_if(deferred, [&](Deferred& d) {
        if (d.serial > completed)
            return false;
        ready.push_back(std::move(d));
        return true;
    });
    // Run after the list has been compacted, so a callback that calls `release` appends to
    // `deferred` without disturbing the erase.
    for (auto& d : ready)
        d.destroy(*this);
}

// Reads the remembered flag only and does not ask the driver, so a loss is noticed once some call
// has reported it through `failed`.
Result<void> GpuCore::check_alive() const {
    if (lost)
        return fail("GPU device lost");
    return {};
}

std::unexpected<Error> GpuCore::failed(std::string_view what, VkResult result) {
    if (result == VK_ERROR_DEVICE_LOST)
        lost = true;
    return vk_fail(what, result);
}

// Does nothing when the debug utils function was not loaded, so callers need not check for it.
void GpuCore::name(VkObjectType type, std::uint64_t handle, std::string_view label) {
    if (!set_object_name || label.empty())
        return;
    // A string_view need not end in a null character, which the driver's C string needs.
    std::string text(label);
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text.c_str();
    set_object_name(device, &info);
}

// Takes the first memory type with all `wanted` flags, then the first with all `fallback` flags.
// `coherent`, if given, is written only on success. The caller owns the memory and has to hand the
// same `requirements.size` back to `free_memory`, or the running total drifts.
Result<VkDeviceMemory> GpuCore::allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags wanted,
                                         VkMemoryPropertyFlags fallback, std::string_view what, bool* coherent) {
    auto pick = [&](VkMemoryPropertyFlags flags) -> int {
        // Bit i of `memoryTypeBits` says whether the resource may live in type i: bits 0b0110
        // leave only types 1 and 2 to be tested for the flags.
        for (std::uint32_t i = 0; i < memory.memoryTypeCount; ++i)
            if ((requirements.memoryTypeBits & (1u << i)) &&
                (memory.memoryTypes[i].propertyFlags & flags) == flags)
                return static_cast<int>(i);
        return -1;
    };
    int type = pick(wanted);
    if (type < 0)
        type = pick(fallback);
    if (type < 0)
        return fail(fmt::format("could not {}: no suitable memory type", what));
    auto heap = memory.memoryTypes[type].heapIndex;
    // A budget of 0 means no limit. With a budget of 100 and 90 allocated, a request for 10 passes
    // and one for 11 is refused without asking the driver, worded like a real out-of-memory
    // answer. The heap test compares with the heap's total size, not with what is free in it.
    if ((budget && allocated + requirements.size > budget) || requirements.size > memory.memoryHeaps[heap].size)
        return vk_fail(what, VK_ERROR_OUT_OF_DEVICE_MEMORY);
    VkMemoryAllocateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO;
    info.allocationSize = requirements.size;
    info.memoryTypeIndex = static_cast<std::uint32_t>(type);
    VkDeviceMemory result = VK_NULL_HANDLE;
    if (auto r = vkAllocateMemory(device, &info, nullptr, &result); r != VK_SUCCESS)
        return failed(what, r);
    allocated += requirements.size;
    // Both bits are needed: the caller learns whether the CPU can map this memory and write it
    // without flushing, which depends on the type picked.
    if (coherent)
        *coherent = (memory.memoryTypes[type].propertyFlags &
                     (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT)) ==
                    (VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT);
    return result;
}

void GpuCore::free_memory(VkDeviceMemory mem, std::uint64_t size) {
    vkFreeMemory(device, mem, nullptr);
    // Clamped because the total is unsigned: subtracting more than is counted would wrap to a huge
    // value and make every later budget check fail.
    allocated -= std::min(allocated, size);
}

// The slot's previous frame must have finished before the first call of a frame, because beginning
// the buffer again discards its old commands. With two slots, frame 5 records into slot 1, which
// frame 3 used before.
Result<VkCommandBuffer> GpuCore::upload_commands() {
    if (auto ok = check_alive(); !ok)
        return std::unexpected(ok.error());
    auto& slot = current();
    if (!upload_open) {
        VkCommandBufferBeginInfo begin{};
        begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
        begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
        if (auto r = vkBeginCommandBuffer(slot.upload, &begin); r != VK_SUCCESS)
            return failed("begin the upload commands", r);
        // Earlier frames' reads and writes finish before this frame's uploads write.
        VkMemoryBarrier barrier{};
        barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
        // Only writes are named: earlier reads need no more than the execution order that the
        // stage masks give, while written data must also be made available.
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(slot.upload, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        // Set last, so after a failed begin the next call tries again instead of returning a
        // buffer that is not recording.
        upload_open = true;
    }
    return slot.upload;
}

// Finds room for `size` bytes for the frame being recorded. The place is `map + used`; `used` is
// not advanced here, so the caller has to do that. The pointer refers into `queue_staging` and
// goes stale when a later call adds a buffer.
Result<RawStaging*> GpuCore::queue_stage(std::uint64_t size) {
    // Rounds up to a multiple of 16, so 20 becomes 32 and 32 stays 32. Offsets stay aligned as
    // long as `used` grows by rounded sizes too.
    size = (size + 15) & ~std::uint64_t{15};
    for (auto& s : queue_staging)
        if (s.serial == recording && s.used + size <= s.size)
            return &s;
    // No buffer of this frame has room, so one whose reading frame has finished starts over. With
    // `completed` at 3, a buffer of frame 3 qualifies and one of frame 4 does not, as the GPU may
    // still read it.
    for (auto& s : queue_staging)
        if (s.serial <= completed && size <= s.size) {
            s.used = 0;
            s.serial = recording;
            return &s;
        }
    RawStaging s;
    // Small writes get a whole chunk that later ones can share; a larger write gets a buffer of
    // its own size.
    s.size = std::max<std::uint64_t>(size, GpuStagingBelt::DEFAULT_CHUNK);
    VkBufferCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO;
    info.size = s.size;
    info.usage = VK_BUFFER_USAGE_TRANSFER_SRC_BIT;
    info.sharingMode = VK_SHARING_MODE_EXCLUSIVE;
    if (auto r = vkCreateBuffer(device, &info, nullptr, &s.buffer); r != VK_SUCCESS)
        return failed("create the upload staging buffer", r);
    VkMemoryRequirements req;
    vkGetBufferMemoryRequirements(device, s.buffer, &req);
    auto flags = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    // Wanted and fallback are the same because plain writes through the mapping depend on both
    // flags. The memory counts towards the budget.
    auto mem = allocate(req, flags, flags, "allocate the upload staging memory", nullptr);
    if (!mem) {
        vkDestroyBuffer(device, s.buffer, nullptr);
        return std::unexpected(mem.error());
    }
    s.memory = *mem;
    vkBindBufferMemory(device, s.buffer, s.memory, 0);
    void* map = nullptr;
    if (auto r = vkMapMemory(device, s.memory, 0, VK_WHOLE_SIZE, 0, &map); r != VK_SUCCESS) {
        vkDestroyBuffer(device, s.buffer, nullptr);
        free_memory(s.memory, req.size);
        return failed("map the upload staging memory", r);
    }
    // Stays mapped for the buffer's whole life; freeing the memory in the destructor ends the
    // mapping.
    s.map = static_cast<std::byte*>(map);
    s.serial = recording;
    queue_staging.push_back(s);
    return &queue_staging.back();
}

Result<void> GpuCore::ensure_layouts() {
    // The pipeline layout is created last, so once it is set both set layouts exist as well.
    if (pipeline_layout)
        return {};
    auto binding = [](std::uint32_t n, VkDescriptorType type, VkShaderStageFlags stages) {
        VkDescriptorSetLayoutBinding b{};
        b.binding = n;
        b.descriptorType = type;
        b.descriptorCount = 1;
        b.stageFlags = stages;
        return b;
    };
    auto fs = VK_SHADER_STAGE_FRAGMENT_BIT;
    // The array order and binding numbers are a contract with the shaders and with whoever fills
    // the sets. The `bindingCount` values below have to follow when an entry is added.
    VkDescriptorSetLayoutBinding group0[] = {
        binding(0, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, VK_SHADER_STAGE_VERTEX_BIT | fs),
        binding(1, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fs),
        binding(2, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fs),
        binding(3, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fs),
    };
    VkDescriptorSetLayoutBinding group1[] = {
        binding(0, VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, fs),
        binding(1, VK_DESCRIPTOR_TYPE_SAMPLER, fs),
    };
    VkDescriptorSetLayoutCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO;
    info.bindingCount = 4;
    info.pBindings = group0;
    if (auto r = vkCreateDescriptorSetLayout(device, &info, nullptr, &set_layouts[0]); r != VK_SUCCESS)
        return failed("create the bind group layouts", r);
    info.bindingCount = 2;
    info.pBindings = group1;
    if (auto r = vkCreateDescriptorSetLayout(device, &info, nullptr, &set_layouts[1]); r != VK_SUCCESS)
        return failed("create the bind group layouts", r);
    // The part of the picture a figure shows (GpuPass::set_picture_part).
    VkPushConstantRange picture_part{fs, 0, 2 * sizeof(float)};
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 2;
    layout.pSetLayouts = set_layouts;
    layout.pushConstantRangeCount = 1;
    layout.pPushConstantRanges = &picture_part;
    if (auto r = vkCreatePipelineLayout(device, &layout, nullptr, &pipeline_layout); r != VK_SUCCESS)
        return failed("create the pipeline layout", r);
    return {};
}

// The core owns the returned pass and keeps it until the end, so callers must not destroy it. The
// clearing and loading passes of a format differ only in load operation and initial layout, which
// keeps them compatible: a pipeline or framebuffer made for one works with the other.
Result<VkRenderPass> GpuCore::render_pass(VkFormat format, bool load) {
    // Doubling leaves the lowest bit for `load`: format value 44 gives 88 for clearing and 89 for
    // loading.
    const int key = static_cast<int>(format) * 2 + (load ? 1 : 0);
    if (auto it = render_passes.find(key); it != render_passes.end())
        return it->second;
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    // A loading pass starts from what the target holds, which the encoder has moved into the
    // attachment layout first.
    attachment.loadOp = load ? VK_ATTACHMENT_LOAD_OP_LOAD : VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    // UNDEFINED lets the driver drop the old contents, which is fine before a clear but would lose
    // the picture a loading pass has to keep.
    attachment.initialLayout = load ? VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL : VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    VkSubpassDependency deps[2]{};
    // Earlier copies and colour writes finish before this pass reads vertices, uniforms or
    // textures, or touches the target.
    deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    deps[0].dstSubpass = 0;
    deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                           VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                            VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                            VK_ACCESS_SHADER_READ_BIT;
    // Lets a copy recorded after the pass read the finished colours.
    deps[1].srcSubpass = 0;
    deps[1].dstSubpass = VK_SUBPASS_EXTERNAL;
    deps[1].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT;
    deps[1].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    deps[1].dstStageMask = VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[1].dstAccessMask = VK_ACCESS_TRANSFER_READ_BIT;
    VkRenderPassCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_RENDER_PASS_CREATE_INFO;
    info.attachmentCount = 1;
    info.pAttachments = &attachment;
    info.subpassCount = 1;
    info.pSubpasses = &subpass;
    info.dependencyCount = 2;
    info.pDependencies = deps;
    VkRenderPass pass = VK_NULL_HANDLE;
    if (auto r = vkCreateRenderPass(device, &info, nullptr, &pass); r != VK_SUCCESS)
        return failed("create the render pass", r);
    render_passes[key] = pass;
    return pass;
}

// `group` indexes `set_layouts`, so it must be 0 or 1. `pool_out` is written only on success, and
// the caller has to keep it because a set can be freed only to its own pool.
Result<VkDescriptorSet> GpuCore::allocate_set(std::uint32_t group, VkDescriptorPool* pool_out) {
    if (auto ok = ensure_layouts(); !ok)
        return std::unexpected(ok.error());
    auto try_pool = [&](VkDescriptorPool pool, VkDescriptorSet* set) {
        VkDescriptorSetAllocateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO;
        info.descriptorPool = pool;
        info.descriptorSetCount = 1;
        info.pSetLayouts = &set_layouts[group];
        return vkAllocateDescriptorSets(device, &info, set);
    };
    VkDescriptorSet set = VK_NULL_HANDLE;
    if (!descriptor_pools.empty()) {
        // Only the newest pool is tried; room that comes free in older ones is not looked for.
        auto r = try_pool(descriptor_pools.back(), &set);
        if (r == VK_SUCCESS) {
            *pool_out = descriptor_pools.back();
            return set;
        }
        // A full or fragmented pool is expected and leads to a new one below; other answers are
        // real failures.
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)
            return failed("allocate a bind group", r);
    }
    // Sized for an even mix: 64 sets of group 0 take 64 uniform buffers and 192 images, 64 of
    // group 1 take 64 images and 64 samplers, together 128 sets and 256 images. Group 1 alone can
    // also fill all 128 sets.
    VkDescriptorPoolSize sizes[] = {
        {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 64},
        {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, 256},
        {VK_DESCRIPTOR_TYPE_SAMPLER, 128},
    };
    VkDescriptorPoolCreateInfo info{};
    info.sType = VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO;
    info.flags = VK_DESCRIPTOR_POOL_CREATE_FREE_DESCRIPTOR_SET_BIT;
    info.maxSets = 128;
    info.poolSizeCount = 3;
    info.pPoolSizes = sizes;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    if (auto r = vkCreateDescriptorPool(device, &info, nullptr, &pool); r != VK_SUCCESS)
        return failed("create a bind group pool", r);
    // Stored before its first use, so the destructor finds it even if the allocation below fails.
    descriptor_pools.push_back(pool);
    if (auto r = try_pool(pool, &set); r != VK_SUCCESS)
        return failed("allocate a bind group", r);
    *pool_out = pool;
    return set;
}

// Blocks without a time limit. The fence and `submitted` are left as they are, so waiting again
// returns at once, and the fence has to be reset before its next submission.
Result<void> GpuCore::wait_slot(Slot& slot) {
    // Fences start unsignalled, so waiting on a slot that was never submitted would block forever.
    if (!slot.submitted)
        return {};
    auto r = vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    if (r != VK_SUCCESS) {
        if (r != VK_ERROR_DEVICE_LOST)
            lost = true;  // a frame that never finishes leaves nothing safe to do
        return failed("wait for a frame", r);
    }
    // A fence also covers everything submitted earlier to the same queue, so one number stands for
    // all frames up to it. The maximum keeps it from going back when slots are waited for out of
    // order: 6 stays 6 after waiting for frame 5.
    completed = std::max(completed, slot.serial);
    return {};
}

}  // namespace morv::gpu
