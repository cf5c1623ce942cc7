#include "app/shell/window/gpu_ahead.hpp"

#include <thread>

namespace morv {

struct GpuAhead::State {
    std::shared_ptr<GpuContext> context;
    std::thread thread;
};

GpuAhead::GpuAhead() : state_(std::make_unique<State>()) {}

GpuAhead::~GpuAhead() {
    if (state_->thread.joinable())
        state_->thread.join();
}

std::unique_ptr<GpuAhead> GpuAhead::start(gpu::GpuOptions options) {
    std::unique_ptr<GpuAhead> ahead(new GpuAhead());
    options.present_to.reset();
    options.present_later = true;
    State* state = ahead->state_.get();
    state->thread = std::thread([state, options = std::move(options)] {
        auto device = gpu::GpuDevice::open(options);
        if (!device)
            return;
        auto context = std::make_shared<GpuContext>(std::move(*device));
        // The format nearly every X11 window offers; another one compiles its own later.
        if (!pipeline_for(*context, gpu::GpuFormat::Bgra8Unorm))
            return;
        state->context = std::move(context);
    });
    return ahead;
}

std::shared_ptr<GpuContext> GpuAhead::take() {
    if (state_->thread.joinable())
        state_->thread.join();
    return std::move(state_->context);
}

}  // namespace morv
