// Opening the device, phase by phase: the instance (with the validation layer and its messages
// when asked), the choice of physical device, the device and its queue, the frame slots and the
// layouts every scene pipeline shares.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <vector>

#include "platform/gpu/detail/vulkan_core.hpp"

namespace morv::gpu {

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

// ---- the instance ----

// The layers and instance extensions to enable.
struct InstanceRequest {
    std::vector<const char*> layers;
    std::vector<const char*> extensions;
    bool debug_utils = false;  // object names, and with validation the messenger
};

Result<InstanceRequest> instance_request(bool validation, bool presentation) {
    // Each enumeration makes the loader open every installed driver again: one call with room
    // for the usual few dozen, a second only when they do not fit.
    std::uint32_t count = 64;
    std::vector<VkExtensionProperties> instance_extensions(count);
    if (vkEnumerateInstanceExtensionProperties(nullptr, &count, instance_extensions.data()) == VK_INCOMPLETE) {
        vkEnumerateInstanceExtensionProperties(nullptr, &count, nullptr);
        instance_extensions.resize(count);
        vkEnumerateInstanceExtensionProperties(nullptr, &count, instance_extensions.data());
    }
    instance_extensions.resize(count);
    InstanceRequest request;
    request.debug_utils = has_extension(instance_extensions, VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (validation) {
        vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> available(count);
        vkEnumerateInstanceLayerProperties(&count, available.data());
        bool found = std::any_of(available.begin(), available.end(), [](const VkLayerProperties& l) {
            return std::strcmp(l.layerName, "VK_LAYER_KHRONOS_validation") == 0;
        });
        if (!found)
            return fail("the Vulkan validation layer VK_LAYER_KHRONOS_validation is not installed");
        request.layers.push_back("VK_LAYER_KHRONOS_validation");
        // The layer provides debug utils itself.
        request.debug_utils = true;
    }
    if (request.debug_utils)
        request.extensions.push_back(VK_EXT_DEBUG_UTILS_EXTENSION_NAME);
    if (presentation) {
        if (!has_extension(instance_extensions, VK_KHR_SURFACE_EXTENSION_NAME) ||
            !has_extension(instance_extensions, XLIB_SURFACE_EXTENSION))
            return fail("the Vulkan loader offers no X11 window surfaces");
        request.extensions.push_back(VK_KHR_SURFACE_EXTENSION_NAME);
        request.extensions.push_back(XLIB_SURFACE_EXTENSION);
    }
    return request;
}

// Warnings and errors of every kind go to on_debug_message with the core.
VkDebugUtilsMessengerCreateInfoEXT messenger_info(GpuCore& core) {
    VkDebugUtilsMessengerCreateInfoEXT messenger{};
    messenger.sType = VK_STRUCTURE_TYPE_DEBUG_UTILS_MESSENGER_CREATE_INFO_EXT;
    messenger.messageSeverity =
        VK_DEBUG_UTILS_MESSAGE_SEVERITY_WARNING_BIT_EXT | VK_DEBUG_UTILS_MESSAGE_SEVERITY_ERROR_BIT_EXT;
    messenger.messageType = VK_DEBUG_UTILS_MESSAGE_TYPE_GENERAL_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_VALIDATION_BIT_EXT |
                            VK_DEBUG_UTILS_MESSAGE_TYPE_PERFORMANCE_BIT_EXT;
    messenger.pfnUserCallback = on_debug_message;
    messenger.pUserData = &core;
    return messenger;
}

// The object-naming function, and with validation the messenger that outlives instance creation.
Result<void> load_debug_utils(GpuCore& core, const VkDebugUtilsMessengerCreateInfoEXT& messenger,
                              bool validation) {
    core.set_object_name = reinterpret_cast<PFN_vkSetDebugUtilsObjectNameEXT>(
        vkGetInstanceProcAddr(core.instance, "vkSetDebugUtilsObjectNameEXT"));
    if (!validation)
        return {};
    auto create = reinterpret_cast<PFN_vkCreateDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(core.instance, "vkCreateDebugUtilsMessengerEXT"));
    core.destroy_messenger = reinterpret_cast<PFN_vkDestroyDebugUtilsMessengerEXT>(
        vkGetInstanceProcAddr(core.instance, "vkDestroyDebugUtilsMessengerEXT"));
    if (!create || !core.destroy_messenger)
        return fail("the Vulkan validation layer offers no debug messenger");
    if (auto r = create(core.instance, &messenger, nullptr, &core.messenger); r != VK_SUCCESS)
        return vk_fail("create the debug messenger", r);
    return {};
}

// The instance; the answer is the API version it was created for (1.3 where the loader has
// it, else 1.1).
Result<std::uint32_t> create_instance(GpuCore& core, const GpuOptions& options) {
    std::uint32_t loader_version = VK_API_VERSION_1_0;
    if (vkEnumerateInstanceVersion(&loader_version) != VK_SUCCESS || loader_version < VK_API_VERSION_1_1)
        return fail("no Vulkan 1.1 loader");
    auto request = instance_request(options.validation, options.present_to.has_value() || options.present_later);
    if (!request)
        return std::unexpected(request.error());

    VkApplicationInfo app{};
    app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    app.pApplicationName = "Morv";
    app.pEngineName = "morv";
    app.apiVersion = loader_version >= VK_API_VERSION_1_3 ? VK_API_VERSION_1_3 : VK_API_VERSION_1_1;

    // With validation the messenger also reports on the creation of the instance itself.
    auto messenger = messenger_info(core);
    VkInstanceCreateInfo instance_info{};
    instance_info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    instance_info.pApplicationInfo = &app;
    instance_info.enabledLayerCount = static_cast<std::uint32_t>(request->layers.size());
    instance_info.ppEnabledLayerNames = request->layers.data();
    instance_info.enabledExtensionCount = static_cast<std::uint32_t>(request->extensions.size());
    instance_info.ppEnabledExtensionNames = request->extensions.data();
    if (options.validation)
        instance_info.pNext = &messenger;
    if (auto r = vkCreateInstance(&instance_info, nullptr, &core.instance); r != VK_SUCCESS)
        return vk_fail("create the Vulkan instance", r);

    if (request->debug_utils)
        if (auto ok = load_debug_utils(core, messenger, options.validation); !ok)
            return std::unexpected(ok.error());
    return app.apiVersion;
}

// ---- the physical device ----

bool has_device_extension(VkPhysicalDevice device, const char* name) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> list(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, list.data());
    list.resize(count);
    return has_extension(list, name);
}

// The first queue family that can draw and, given a surface, also present to it; a device for
// windows has the swapchain extension.
std::optional<std::uint32_t> graphics_family(VkPhysicalDevice device, VkSurfaceKHR surface, bool presentation) {
    if ((surface || presentation) && !has_device_extension(device, VK_KHR_SWAPCHAIN_EXTENSION_NAME))
        return std::nullopt;
    std::uint32_t families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(device, &families, nullptr);
    std::vector<VkQueueFamilyProperties> family_props(families);
    vkGetPhysicalDeviceQueueFamilyProperties(device, &families, family_props.data());
    for (std::uint32_t i = 0; i < families; ++i) {
        if (!(family_props[i].queueFlags & VK_QUEUE_GRAPHICS_BIT))
            continue;
        if (surface) {
            VkBool32 presents = VK_FALSE;
            if (vkGetPhysicalDeviceSurfaceSupportKHR(device, i, surface, &presents) != VK_SUCCESS || !presents)
                continue;
        }
        return i;
    }
    return std::nullopt;
}

struct Candidate {
    VkPhysicalDevice device = VK_NULL_HANDLE;
    VkPhysicalDeviceProperties properties{};
    std::uint32_t family = 0;
};

// Every device that can draw is a candidate, software ones included; the best kind wins, the
// first listed among equals. With a surface, only devices that can present to it count. Fills the
// core's device, queue family, limits and memory types.
Result<VkPhysicalDeviceProperties> choose_physical_device(GpuCore& core, VkSurfaceKHR surface) {
    std::uint32_t count = 0;
    vkEnumeratePhysicalDevices(core.instance, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    if (auto r = vkEnumeratePhysicalDevices(core.instance, &count, devices.data());
        r != VK_SUCCESS && r != VK_INCOMPLETE)
        return vk_fail("list the Vulkan devices", r);
    devices.resize(count);
    std::optional<Candidate> best;
    for (auto device : devices) {
        VkPhysicalDeviceProperties props;
        vkGetPhysicalDeviceProperties(device, &props);
        if (props.apiVersion < VK_API_VERSION_1_1)
            continue;
        auto family = graphics_family(device, surface, core.presentation);
        if (!family)
            continue;
        if (!best || type_rank(props.deviceType) < type_rank(best->properties.deviceType))
            best = Candidate{device, props, *family};
    }
    if (!best && surface)
        return fail("no Vulkan 1.1 device with a graphics queue that can present to this window");
    if (!best)
        return fail("no Vulkan 1.1 device with a graphics queue");
    core.physical = best->device;
    core.queue_family = best->family;
    core.limits = best->properties.limits;
    vkGetPhysicalDeviceMemoryProperties(best->device, &core.memory);
    return best->properties;
}

// ---- the device and its queue ----

struct ImageRobustness {
    bool supported = false;
    bool by_extension = false;  // enabled through the extension rather than as a 1.3 feature
};

ImageRobustness query_image_robustness(VkPhysicalDevice device, std::uint32_t api) {
    std::uint32_t count = 0;
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, nullptr);
    std::vector<VkExtensionProperties> device_extensions(count);
    vkEnumerateDeviceExtensionProperties(device, nullptr, &count, device_extensions.data());
    bool robust_core = api >= VK_API_VERSION_1_3;
    bool robust_ext = !robust_core && has_extension(device_extensions, VK_EXT_IMAGE_ROBUSTNESS_EXTENSION_NAME);
    VkPhysicalDeviceImageRobustnessFeatures robustness{};
    robustness.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_ROBUSTNESS_FEATURES;
    if (robust_core || robust_ext) {
        VkPhysicalDeviceFeatures2 features{};
        features.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_FEATURES_2;
        features.pNext = &robustness;
        vkGetPhysicalDeviceFeatures2(device, &features);
    }
    bool robust = robustness.robustImageAccess == VK_TRUE;
    return {robust, robust && robust_ext};
}

// The device with one queue of the chosen family, and robust image access wherever the device
// offers it; the answer is whether it does. `api` is the version both instance and device have.
Result<bool> create_device_and_queue(GpuCore& core, std::uint32_t api) {
    auto robustness = query_image_robustness(core.physical, api);
    std::vector<const char*> enabled;
    if (robustness.by_extension)
        enabled.push_back(VK_EXT_IMAGE_ROBUSTNESS_EXTENSION_NAME);
    if (core.presentation) {
        enabled.push_back(VK_KHR_SWAPCHAIN_EXTENSION_NAME);
        // Presents then tell the window system which part of the window changed.
        core.incremental_present = has_device_extension(core.physical, VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME);
        if (core.incremental_present)
            enabled.push_back(VK_KHR_INCREMENTAL_PRESENT_EXTENSION_NAME);
    }

    float priority = 1.0f;
    VkDeviceQueueCreateInfo queue_info{};
    queue_info.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queue_info.queueFamilyIndex = core.queue_family;
    queue_info.queueCount = 1;
    queue_info.pQueuePriorities = &priority;
    VkPhysicalDeviceImageRobustnessFeatures enable_robust{};
    enable_robust.sType = VK_STRUCTURE_TYPE_PHYSICAL_DEVICE_IMAGE_ROBUSTNESS_FEATURES;
    enable_robust.robustImageAccess = VK_TRUE;
    VkDeviceCreateInfo device_info{};
    device_info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    device_info.pNext = robustness.supported ? &enable_robust : nullptr;
    device_info.queueCreateInfoCount = 1;
    device_info.pQueueCreateInfos = &queue_info;
    device_info.enabledExtensionCount = static_cast<std::uint32_t>(enabled.size());
    device_info.ppEnabledExtensionNames = enabled.data();
    if (auto r = vkCreateDevice(core.physical, &device_info, nullptr, &core.device); r != VK_SUCCESS)
        return vk_fail("create the Vulkan device", r);
    vkGetDeviceQueue(core.device, core.queue_family, 0, &core.queue);
    return robustness.supported;
}

GpuAdapterInfo adapter_info(const VkPhysicalDeviceProperties& props, bool robust_image_access) {
    GpuAdapterInfo info;
    info.name = props.deviceName;
    info.backend = "Vulkan";
    info.cpu = props.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU;
    info.max_texture_side = props.limits.maxImageDimension2D;
    info.robust_image_access = robust_image_access;
    return info;
}

// ---- frame slots ----

// For each frame in flight: its fence, and a command pool with the upload and main command
// buffers.
Result<void> create_frame_slots(GpuCore& core) {
    for (auto& slot : core.slots) {
        VkFenceCreateInfo fence{};
        fence.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
        if (auto r = vkCreateFence(core.device, &fence, nullptr, &slot.fence); r != VK_SUCCESS)
            return vk_fail("create a frame fence", r);
        VkCommandPoolCreateInfo pool{};
        pool.sType = VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO;
        pool.flags = VK_COMMAND_POOL_CREATE_RESET_COMMAND_BUFFER_BIT;
        pool.queueFamilyIndex = core.queue_family;
        if (auto r = vkCreateCommandPool(core.device, &pool, nullptr, &slot.pool); r != VK_SUCCESS)
            return vk_fail("create a command pool", r);
        VkCommandBufferAllocateInfo alloc{};
        alloc.sType = VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO;
        alloc.commandPool = slot.pool;
        alloc.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
        alloc.commandBufferCount = 2;
        VkCommandBuffer buffers[2];
        if (auto r = vkAllocateCommandBuffers(core.device, &alloc, buffers); r != VK_SUCCESS)
            return vk_fail("allocate command buffers", r);
        slot.upload = buffers[0];
        slot.main = buffers[1];
    }
    return {};
}

}  // namespace

// What a failing phase made is destroyed with the core.
Result<GpuDevice> GpuDevice::open(const GpuOptions& options) {
    auto core = std::make_shared<GpuCore>();
    core->on_message = options.on_message;
    core->budget = options.memory_budget;

    auto api = create_instance(*core, options);
    if (!api)
        return std::unexpected(api.error());
    core->presentation = options.present_to.has_value() || options.present_later;
    // The window's surface decides which devices count; the window gets a surface of its own later.
    VkSurfaceKHR probe = VK_NULL_HANDLE;
    if (options.present_to) {
        auto surface = create_xlib_surface(*core, *options.present_to);
        if (!surface)
            return std::unexpected(surface.error());
        probe = *surface;
    }
    auto chosen = choose_physical_device(*core, probe);
    if (probe)
        vkDestroySurfaceKHR(core->instance, probe, nullptr);
    if (!chosen)
        return std::unexpected(chosen.error());
    auto robust = create_device_and_queue(*core, std::min(*api, chosen->apiVersion));
    if (!robust)
        return std::unexpected(robust.error());
    core->info = adapter_info(*chosen, *robust);
    if (auto ok = create_frame_slots(*core); !ok)
        return std::unexpected(ok.error());
    // The bind group layouts and the pipeline layout every scene pipeline shares.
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
std::weak_ptr<const void> GpuDevice::core_lifetime() const { return core_; }

}  // namespace morv::gpu
