// The driver's warm-up: an instance that lists the devices, which loads every driver, kept until
// the warm-up ends so that the driver stays loaded for the device opened meanwhile.
#include "platform/gpu/warmup.hpp"

#include <thread>

#include <vulkan/vulkan.h>

namespace morv::gpu {

struct DriverWarmup::State {
    VkInstance instance = VK_NULL_HANDLE;
    std::thread thread;

    ~State() {
        if (thread.joinable())
            thread.join();
        if (instance)
            vkDestroyInstance(instance, nullptr);
    }
};

DriverWarmup DriverWarmup::start() {
    DriverWarmup warmup;
    warmup.state_ = std::make_unique<State>();
    State* state = warmup.state_.get();
    state->thread = std::thread([state] {
        VkApplicationInfo app{};
        app.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
        app.pApplicationName = "Morv";
        app.apiVersion = VK_API_VERSION_1_1;
        VkInstanceCreateInfo info{};
        info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
        info.pApplicationInfo = &app;
        if (vkCreateInstance(&info, nullptr, &state->instance) != VK_SUCCESS) {
            state->instance = VK_NULL_HANDLE;
            return;
        }
        std::uint32_t count = 0;
        (void)vkEnumeratePhysicalDevices(state->instance, &count, nullptr);
    });
    return warmup;
}

DriverWarmup::DriverWarmup() = default;
DriverWarmup::DriverWarmup(DriverWarmup&&) noexcept = default;
DriverWarmup& DriverWarmup::operator=(DriverWarmup&&) noexcept = default;
DriverWarmup::~DriverWarmup() = default;

}  // namespace morv::gpu
