// Loading the Vulkan driver ahead of the first device. A driver that renders on the CPU brings a
// compiler with it, whose loading and relocation take a good part of a launch; done on a thread
// of its own while the window system starts, the first device opens sooner.
#pragma once

#include <memory>

namespace morv::gpu {

class DriverWarmup {
public:
    // Starts loading on a new thread. Any failure is left for opening the device to report.
    static DriverWarmup start();

    DriverWarmup();
    DriverWarmup(DriverWarmup&&) noexcept;
    DriverWarmup& operator=(DriverWarmup&&) noexcept;
    // Waits for the thread; the driver is let go unless a device holds it.
    ~DriverWarmup();

private:
    struct State;
    std::unique_ptr<State> state_;
};

}  // namespace morv::gpu
