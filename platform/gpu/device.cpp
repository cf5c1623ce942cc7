// The device: instance and device selection, validation messages, frames in flight and the
// release of objects once the frames that used them have finished.
#include <fmt/format.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv {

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

std::unexpected<Error> vk_fail(std::string_view what, VkResult result) {
    return fail(fmt::format("could not {}: {} ({})", what, vk_result_text(result), static_cast<int>(result)));
}

VkFormat vk_format(GpuFormat format) {
    switch (format) {
    case GpuFormat::R8Unorm: return VK_FORMAT_R8_UNORM;
    case GpuFormat::Rgba8Unorm: return VK_FORMAT_R8G8B8A8_UNORM;
    case GpuFormat::Rgba8UnormSrgb: return VK_FORMAT_R8G8B8A8_SRGB;
    case GpuFormat::Bgra8Unorm: return VK_FORMAT_B8G8R8A8_UNORM;
    case GpuFormat::Bgra8UnormSrgb: return VK_FORMAT_B8G8R8A8_SRGB;
    case GpuFormat::Rg32Uint: return VK_FORMAT_R32G32_UINT;
    }
    return VK_FORMAT_UNDEFINED;
}

bool is_srgb(GpuFormat format) {
    return format == GpuFormat::Rgba8UnormSrgb || format == GpuFormat::Bgra8UnormSrgb;
}

GpuFormat without_srgb(GpuFormat format) {
    switch (format) {
    case GpuFormat::Rgba8UnormSrgb: return GpuFormat::Rgba8Unorm;
    case GpuFormat::Bgra8UnormSrgb: return GpuFormat::Bgra8Unorm;
    default: return format;
    }
}

std::uint32_t texel_bytes(GpuFormat format) {
    switch (format) {
    case GpuFormat::R8Unorm: return 1;
    case GpuFormat::Rg32Uint: return 8;
    default: return 4;
    }
}

// ---- core ----

GpuCore::~GpuCore() {
    if (device) {
        vkDeviceWaitIdle(device);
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
        for (auto& slot : slots) {
            if (slot.pool)
                vkDestroyCommandPool(device, slot.pool, nullptr);
            if (slot.fence)
                vkDestroyFence(device, slot.fence, nullptr);
        }
        vkDestroyDevice(device, nullptr);
    }
    if (messenger && destroy_messenger)
        destroy_messenger(instance, messenger, nullptr);
    if (instance)
        vkDestroyInstance(instance, nullptr);
}

void GpuCore::release(std::function<void(GpuCore&)> destroy) {
    deferred.push_back({recording, std::move(destroy)});
}

void GpuCore::collect() {
    std::vector<Deferred> ready;
    std::erase_if(deferred, [&](Deferred& d) {
        if (d.serial > completed)
            return false;
        ready.push_back(std::move(d));
        return true;
    });
    for (auto& d : ready)
        d.destroy(*this);
}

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

void GpuCore::name(VkObjectType type, std::uint64_t handle, std::string_view label) {
    if (!set_object_name || label.empty())
        return;
    std::string text(label);
    VkDebugUtilsObjectNameInfoEXT info{};
    info.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_OBJECT_NAME_INFO_EXT;
    info.objectType = type;
    info.objectHandle = handle;
    info.pObjectName = text.c_str();
    set_object_name(device, &info);
}

Result<VkDeviceMemory> GpuCore::allocate(VkMemoryRequirements requirements, VkMemoryPropertyFlags wanted,
                                         VkMemoryPropertyFlags fallback, std::string_view what, bool* coherent) {
    auto pick = [&](VkMemoryPropertyFlags flags) -> int {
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
    if (coherent)
        *coherent = memory.memoryTypes[type].propertyFlags & VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    return result;
}

void GpuCore::free_memory(VkDeviceMemory mem, std::uint64_t size) {
    vkFreeMemory(device, mem, nullptr);
    allocated -= std::min(allocated, size);
}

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
        barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
        barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
        vkCmdPipelineBarrier(slot.upload, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1,
                             &barrier, 0, nullptr, 0, nullptr);
        upload_open = true;
    }
    return slot.upload;
}

Result<RawStaging*> GpuCore::queue_stage(std::uint64_t size) {
    size = (size + 15) & ~std::uint64_t{15};
    for (auto& s : queue_staging)
        if (s.serial == recording && s.used + size <= s.size)
            return &s;
    for (auto& s : queue_staging)
        if (s.serial <= completed && size <= s.size) {
            s.used = 0;
            s.serial = recording;
            return &s;
        }
    RawStaging s;
    s.size = std::max<std::uint64_t>(size, GpuStagingBelt::default_chunk);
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
    s.map = static_cast<std::byte*>(map);
    s.serial = recording;
    queue_staging.push_back(s);
    return &queue_staging.back();
}

Result<void> GpuCore::ensure_layouts() {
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
    VkPipelineLayoutCreateInfo layout{};
    layout.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    layout.setLayoutCount = 2;
    layout.pSetLayouts = set_layouts;
    if (auto r = vkCreatePipelineLayout(device, &layout, nullptr, &pipeline_layout); r != VK_SUCCESS)
        return failed("create the pipeline layout", r);
    return {};
}

Result<VkRenderPass> GpuCore::render_pass(VkFormat format) {
    if (auto it = render_passes.find(format); it != render_passes.end())
        return it->second;
    VkAttachmentDescription attachment{};
    attachment.format = format;
    attachment.samples = VK_SAMPLE_COUNT_1_BIT;
    attachment.loadOp = VK_ATTACHMENT_LOAD_OP_CLEAR;
    attachment.storeOp = VK_ATTACHMENT_STORE_OP_STORE;
    attachment.stencilLoadOp = VK_ATTACHMENT_LOAD_OP_DONT_CARE;
    attachment.stencilStoreOp = VK_ATTACHMENT_STORE_OP_DONT_CARE;
    attachment.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
    attachment.finalLayout = VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL;
    VkAttachmentReference ref{0, VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL};
    VkSubpassDescription subpass{};
    subpass.pipelineBindPoint = VK_PIPELINE_BIND_POINT_GRAPHICS;
    subpass.colorAttachmentCount = 1;
    subpass.pColorAttachments = &ref;
    VkSubpassDependency deps[2]{};
    deps[0].srcSubpass = VK_SUBPASS_EXTERNAL;
    deps[0].dstSubpass = 0;
    deps[0].srcStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT;
    deps[0].srcAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_TRANSFER_WRITE_BIT;
    deps[0].dstStageMask = VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT | VK_PIPELINE_STAGE_VERTEX_INPUT_BIT |
                           VK_PIPELINE_STAGE_VERTEX_SHADER_BIT | VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT;
    deps[0].dstAccessMask = VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_READ_BIT |
                            VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                            VK_ACCESS_SHADER_READ_BIT;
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
    render_passes[format] = pass;
    return pass;
}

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
        auto r = try_pool(descriptor_pools.back(), &set);
        if (r == VK_SUCCESS) {
            *pool_out = descriptor_pools.back();
            return set;
        }
        if (r != VK_ERROR_OUT_OF_POOL_MEMORY && r != VK_ERROR_FRAGMENTED_POOL)
            return failed("allocate a bind group", r);
    }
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
    descriptor_pools.push_back(pool);
    if (auto r = try_pool(pool, &set); r != VK_SUCCESS)
        return failed("allocate a bind group", r);
    *pool_out = pool;
    return set;
}

Result<void> GpuCore::wait_slot(Slot& slot) {
    if (!slot.submitted)
        return {};
    auto r = vkWaitForFences(device, 1, &slot.fence, VK_TRUE, UINT64_MAX);
    if (r != VK_SUCCESS) {
        if (r != VK_ERROR_DEVICE_LOST)
            lost = true;  // a frame that never finishes leaves nothing safe to do
        return failed("wait for a frame", r);
    }
    completed = std::max(completed, slot.serial);
    return {};
}

// ---- opening ----

namespace {

VKAPI_ATTR VkBool32 VKAPI_CALL on_debug_message(VkDebugUtilsMessageSeverityFlagBitsEXT,
                                                VkDebugUtilsMessageTypeFlagsEXT,
                                                const VkDebugUtilsMessengerCallbackDataEXT* data, void* user) {
    auto* core = static_cast<GpuCore*>(user);
    std::string_view text = data && data->pMessage ? data->pMessage : "(no text)";
    if (core && core->on_message)
        core->on_message(text);
    else
        std::fprintf(stderr, "morv: gpu: %.*s\n", static_cast<int>(text.size()), text.data());
    return VK_FALSE;
}

bool has_extension(const std::vector<VkExtensionProperties>& list, const char* name) {
    return std::any_of(list.begin(), list.end(),
                       [&](const VkExtensionProperties& e) { return std::strcmp(e.extensionName, name) == 0; });
}

int type_rank(VkPhysicalDeviceType type) {
    switch (type) {
    case VK_PHYSICAL_DEVICE_TYPE_DISCRETE_GPU: return 0;
    case VK_PHYSICAL_DEVICE_TYPE_INTEGRATED_GPU: return 1;
    case VK_PHYSICAL_DEVICE_TYPE_VIRTUAL_GPU: return 2;
    case VK_PHYSICAL_DEVICE_TYPE_CPU: return 3;
    default: return 4;
    }
}

}  // namespace

Result<GpuDevice> GpuDevice::open(const GpuOptions& options) {
    auto core = std::make_shared<GpuCore>();
    core->on_message = options.on_message;
    core->budget = options.memory_budget;

    std::uint32_t loader_version = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion(&loader_version) != VK_SUCCESS || loader_version < VK_API_VERSION_1_1)
        return fail("no Vulkan 1.1 loader");

    std::uint32_t count = 0;
    vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> instance_extensions(count);
    vkEnumerateInstanceExtensionProperties(nullptr, &count, instance_extensions.data());
    std::vector<const char*> extensions;
    bool debug_utils = has_extension(instance_extensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    std::vector<const char*> layers;
    if (options.validation) {
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available(count);
        vkEnumerateInstanceLayerProperties(&count, available.data());
        bool found = std::any_of(available.begin(), available.end(), [](const VkLayerProperties& l) {
            return std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0;
        });
        if (!found)
            return fail("the Vulkan validation layer VK_LAYER_KHRONOS_validation is not installed");
        layers.push_back("VK_LAYER_KHRONOS_validation");
        // The layer provides debug utils itself.
        debug_utils = true;
    }
    if (debug_utils)
        extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);

    VkApplicationInfo app{};

    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Morv";
    app.pEngineName = "morv";
    app.apiVersion = loader_version >= VK_API_VERSION_1_3 ? VK_API_VERSION_1_3 : VK_API_VERSION_1_1;

    VkDebugUtilsMessengerCreateInfoEXT messenger{};

    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = on_debug_message;
    messenger.pUserData = core.get();

    VkInstanceCreateInfo instance_info{};

    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &app;
    instance_info.enabledLayerCount = static_cast<std::uint32_t>(layers.size());
    instance_info.ppEnabledLayerNames = layers.data();
    instance_info.enabledExtensionCount = static_cast<std::uint32_t>(extensions.size());
    instance_info.ppEnabledExtensionNames = extensions.data();
    if (options.validation)
        instance_info.pNext = &messenger;
    if (auto r = vkCreateInstance(&instance_info, nullptr, &core->instance); r != VK_SUCCESS)
        return vk_fail("create the Vulkan instance", r);

    if (debug_utils) {
        core->set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
            vkGetInstanceProcAddr(core->instance, "vkSetDebugUtilsObjectNameEXT"));
        if (options.validation) {
            auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(core->instance, "vkCreateDebugUtilsMessengerEXT"));
            core->destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
                vkGetInstanceProcAddr(core->instance, "vkDestroyDebugUtilsMessengerEXT"));
            if (!create || !core->destroy_messenger)
                return fail("the Vulkan validation layer offers no debug messenger");
            if (auto r = create(core->instance, &messenger, nullptr, &core->messenger); r != VK_SUCCESS)
                return vk_fail("create the debug messenger", r);
        }
    }

    // Device selection: every device that can draw is a candidate, software ones included.
    vkEnumeratePhysicalDevices(core->instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (auto r = vkEnumeratePhysicalDevices(core->instance, &count, devices.data()); r != VK_SUCCESS && r != VK_INCOMPLETE)
        return vk_fail("list the Vulkan devices", r);
    devices.resize(count);
    VkPhysicalDevice best = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties best_props{};
    std::uint32_t best_family = 0;
    for (auto candidate : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(candidate, &props);
        if (props.apiVersion < VK_API_VERSION_1_1)
            continue;
        std::uint32_t families = 0;
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, nullptr);
        std::vector<VkQueueFamilyProperties> family_props(families);
        vkGetPhysicalDeviceQueueFamilyProperties(candidate, &families, family_props.data());
        int family = -1;
        for (std::uint32_t i = 0; i < families; ++i)
            if (family_props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) {
                family = static_cast<int>(i);
                break;
            }
        if (family < 0)
            continue;
        if (!best || type_rank(props.deviceType) < type_rank(best_props.deviceType)) {
            best = candidate;
            best_props = props;
            best_family = static_cast<std::uint32_t>(family);
        }
    }
    if (!best)
        return fail("no Vulkan 1.1 device with a graphics queue");
    core->physical = best;
    core->queue_family = best_family;
    core->limits = best_props.limits;
    vkGetPhysicalDeviceMemoryProperties(best, &core->memory);

    vkEnumerateDeviceExtensionProperties(best, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> device_extensions(count);
    vkEnumerateDeviceExtensionProperties(best, nullptr, &count, device_extensions.data());
    std::uint32_t api = std::min(app.apiVersion, best_props.apiVersion);
    bool robust_core = api >= VK_API_VERSION_1_3;
    bool robust_ext = !robust_core && has_extension(device_extensions, VK_EXT_IMAGE_ROBUSTNESS_EXTENSION_NAME);
    VkPhysicalDeviceImageRobustnessFeatures robustness{};
    robustness.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_ROBUSTNESS_FEATURES;
    if (robust_core || robust_ext) {
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &robustness;
        vkGetPhysicalDeviceFeatures2(best, &features);
    }
    bool robust = robustness.robustImageAccess == VK_TRUE;
    std::vector<const char*> enabled;
    if (robust && robust_ext)
        enabled.push_back(VK_EXT_IMAGE_ROBUSTNESS_EXTENSION_NAME);

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = best_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    VkPhysicalDeviceImageRobustnessFeatures enable_robust{};
    enable_robust.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_ROBUSTNESS_FEATURES;
    enable_robust.robustImageAccess = VK_TRUE;
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.pNext = robust ? &enable_robust : nullptr;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = static_cast<std::uint32_t>(enabled.size());
    device_info.ppEnabledExtensionNames = enabled.data();
    if (auto r = vkCreateDevice(best, &device_info, nullptr, &core->device); r != VK_SUCCESS)
        return vk_fail("create the Vulkan device", r);
    vkGetDeviceQueue(core->device, best_family, 0, &core->queue);

    core->info.name = best_props.deviceName;
    core->info.backend = "Vulkan";
    core->info.cpu = best_props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    core->info.max_texture_side = best_props.limits.maxImageDimension2D;
    core->info.robust_image_access = robust;

    for (auto& slot : core->slots) {
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (auto r = vkCreateFence(core->device, &fence, nullptr, &slot.fence); r != VK_SUCCESS)
            return vk_fail("create a frame fence", r);
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = best_family;
        if (auto r = vkCreateCommandPool(core->device, &pool, nullptr, &slot.pool); r != VK_SUCCESS)
            return vk_fail("create a command pool", r);
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = slot.pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 2;
        VkCommandBuffer buffers[2];
        if (auto r = vkAllocateCommandBuffers(core->device, &alloc, buffers); r != VK_SUCCESS)
            return vk_fail("allocate command buffers", r);
        slot.upload = buffers[0];
        slot.main = buffers[1];
    }
    if (auto ok = core->ensure_layouts(); !ok)
        return std::unexpected(ok.error());

    GpuDevice device;
    device.core_ = std::move(core);
    return device;
}

GpuDevice::GpuDevice(const GpuDevice&) = default;
GpuDevice& GpuDevice::operator=(const GpuDevice&) = default;
GpuDevice::GpuDevice(GpuDevice&&) noexcept = default;
GpuDevice& GpuDevice::operator=(GpuDevice&&) noexcept = default;
GpuDevice::~GpuDevice() = default;

const GpuAdapterInfo& GpuDevice::info() const { return core_->info; }
bool GpuDevice::lost() const { return core_->lost; }
std::uint64_t GpuDevice::recording_serial() const { return core_->recording; }
std::uint64_t GpuDevice::completed_serial() const { return core_->completed; }
std::size_t GpuDevice::pending_releases() const { return core_->deferred.size(); }

// ---- frames ----

namespace {

// Moves sampled textures left in the transfer layout back to the shader-read layout, and makes
// transfer writes visible to the shaders.
void finish_transfers(VkCommandBuffer cmd, std::span<const VkImage> images, bool any) {
    if (!any && images.empty())
        return;
    std::vector<VkImageMemoryBarrier> barriers;
    for (auto image : images) {
        VkImageMemoryBarrier b{};
        b.sType = VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER;
        b.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
        b.dstAccessMask = VK_ACCESS_SHADER_READ_BIT;
        b.oldLayout = VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL;
        b.newLayout = VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL;
        b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
        b.image = image;
        b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
        barriers.push_back(b);
    }
    VkMemoryBarrier memory{};
    memory.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    memory.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    memory.dstAccessMask = VK_ACCESS_VERTEX_ATTRIBUTE_READ_BIT | VK_ACCESS_UNIFORM_READ_BIT |
                           VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(cmd, VK_PIPELINE_STAGE_TRANSFER_BIT,
                         VK_PIPELINE_STAGE_VERTEX_INPUT_BIT | VK_PIPELINE_STAGE_VERTEX_SHADER_BIT |
                             VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT | VK_PIPELINE_STAGE_TRANSFER_BIT,
                         0, 1, &memory, 0, nullptr, static_cast<std::uint32_t>(barriers.size()), barriers.data());
}

}  // namespace

void flush_encoder_transfers(GpuEncoder::State& state) {
    std::vector<VkImage> images;
    for (auto& w : state.written)
        images.push_back(w.image);
    finish_transfers(state.cmd, images, state.transfers_pending);
    state.written.clear();
    state.written_buffers.clear();
    state.transfers_pending = false;
}

Result<GpuEncoder> GpuDevice::begin_frame() {
    auto& core = *core_;
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    if (core.encoder_open)
        return fail("a frame is already being recorded");
    auto& slot = core.current();
    VkCommandBufferBeginInfo begin{};
    begin.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO;
    begin.flags = VK_COMMAND_BUFFER_USAGE_ONE_TIME_SUBMIT_BIT;
    if (auto r = vkBeginCommandBuffer(slot.main, &begin); r != VK_SUCCESS)
        return core.failed("begin a frame", r);
    VkMemoryBarrier barrier{};
    barrier.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    barrier.srcAccessMask = VK_ACCESS_MEMORY_WRITE_BIT;
    barrier.dstAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_TRANSFER_READ_BIT;
    vkCmdPipelineBarrier(slot.main, VK_PIPELINE_STAGE_ALL_COMMANDS_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT, 0, 1, &barrier,
                         0, nullptr, 0, nullptr);
    core.encoder_open = true;
    GpuEncoder encoder;
    encoder.core_ = core_;
    encoder.state_ = std::make_unique<GpuEncoder::State>();
    encoder.state_->cmd = slot.main;
    encoder.serial_ = core.recording;
    return encoder;
}

void end_open_pass(GpuEncoder::State& state);

Result<GpuSubmission> GpuDevice::submit(GpuEncoder&& encoder) {
    auto& core = *core_;
    if (encoder.core_ != core_ || !encoder.state_ || encoder.state_->submitted)
        return fail("this frame does not belong to this device");
    if (auto ok = core.check_alive(); !ok)
        return std::unexpected(ok.error());
    auto& state = *encoder.state_;
    end_open_pass(state);
    flush_encoder_transfers(state);
    // Results copied for the CPU are visible to it once the fence has signalled.
    VkMemoryBarrier host{};
    host.sType = VK_STRUCTURE_TYPE_MEMORY_BARRIER;
    host.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT | VK_ACCESS_COLOR_ATTACHMENT_WRITE_BIT;
    host.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    vkCmdPipelineBarrier(state.cmd, VK_PIPELINE_STAGE_TRANSFER_BIT | VK_PIPELINE_STAGE_COLOR_ATTACHMENT_OUTPUT_BIT,
                         VK_PIPELINE_STAGE_HOST_BIT, 0, 1, &host, 0, nullptr, 0, nullptr);
    state.submitted = true;
    core.encoder_open = false;
    if (auto r = vkEndCommandBuffer(state.cmd); r != VK_SUCCESS)
        return core.failed("record a frame", r);
    auto& slot = core.current();
    VkCommandBuffer buffers[2];
    std::uint32_t n = 0;
    if (core.upload_open) {
        finish_transfers(slot.upload, core.upload_images, true);
        core.upload_images.clear();
        core.upload_open = false;
        if (auto r = vkEndCommandBuffer(slot.upload); r != VK_SUCCESS)
            return core.failed("record the frame's uploads", r);
        buffers[n++] = slot.upload;
    }
    buffers[n++] = state.cmd;
    VkSubmitInfo submit{};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = n;
    submit.pCommandBuffers = buffers;
    if (auto r = vkQueueSubmit(core.queue, 1, &submit, slot.fence); r != VK_SUCCESS) {
        // The slot's state is unknown after a failed submission; nothing more is drawn.
        core.lost = true;
        return core.failed("submit a frame", r);
    }
    slot.serial = core.recording;
    slot.submitted = true;
    GpuSubmission done{core.recording};
    ++core.recording;
    auto& next = core.current();
    if (auto ok = core.wait_slot(next); !ok)
        return std::unexpected(ok.error());
    if (next.submitted) {
        vkResetFences(core.device, 1, &next.fence);
        next.submitted = false;
    }
    core.collect();
    return done;
}

Result<void> GpuDevice::wait(GpuSubmission submission) {
    auto& core = *core_;
    if (submission.serial <= core.completed)
        return {};
    if (auto ok = core.check_alive(); !ok)
        return ok;
    for (auto& slot : core.slots)
        if (slot.submitted && slot.serial == submission.serial) {
            if (auto ok = core.wait_slot(slot); !ok)
                return ok;
            core.collect();
            return {};
        }
    return fail("no such frame in flight");
}

Result<void> GpuDevice::wait_idle() {
    auto& core = *core_;
    for (auto& slot : core.slots)
        if (auto ok = core.wait_slot(slot); !ok)
            return ok;
    core.collect();
    return {};
}

}  // namespace morv
