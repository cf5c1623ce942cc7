/*
 * Opens a GPU device on a background thread, makes the pipeline and a warmed renderer there, and
 * hands the results over through take and take_renderer. The thread writes into State and both
 * readers join it first, so the fields need no lock. A failed device or pipeline leaves both
 * results empty, while a failed warm-up loses only the renderer.
 */
#include "app/shell/window/gpu_ahead.hpp"

#include <thread>

#include "app/shell/launch_trace.hpp"

namespace morv {

namespace {

// The format nearly every X11 window offers; another one compiles its own later.
constexpr gpu::GpuFormat USUAL_FORMAT = gpu::GpuFormat::Bgra8Unorm;
// Large enough for every warm-up quad.
constexpr std::uint32_t WARM_UP_SIDE = 32;

// A renderer over the pipeline, with one off-screen draw submitted; none when a step fails,
// and the first window then makes its own.
std::shared_ptr<GpuRenderer> warmed_renderer(gpu::GpuDevice& device, const gpu::GpuPipeline& pipeline) {
    auto renderer = GpuRenderer::with_pipeline(device, pipeline);
    if (!renderer)
        return nullptr;
    auto target = device.create_texture("morv warm-up target", WARM_UP_SIDE, WARM_UP_SIDE, USUAL_FORMAT,
                                        gpu::GpuRenderTarget);
    if (!target)
        return nullptr;
    auto encoder = device.begin_frame();
    if (!encoder || !renderer->warm_up(*encoder, *target) || !device.submit(std::move(*encoder)))
        return nullptr;
    return std::make_shared<GpuRenderer>(std::move(*renderer));
}

}  // namespace

// Held through a unique_ptr, so its address stays put while the thread writes through a raw
// pointer. The renderer is declared after the context and is therefore released before it.
struct GpuAhead::State {
    std::shared_ptr<GpuContext> context;
    std::shared_ptr<GpuRenderer> renderer;
    std::thread thread;
};

GpuAhead::GpuAhead() : state_(std::make_unique<State>()) {}

// Destroying a joinable std::thread would terminate the process, and the thread writes into State,
// so it must end before state_ goes.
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
        trace_launch("GPU device open");
        auto context = std::make_shared<GpuContext>(std::move(*device));
        auto pipeline = pipeline_for(*context, USUAL_FORMAT);
        if (!pipeline)
            return;
        trace_launch("GPU pipeline made");
        state->renderer = warmed_renderer(context->device, *pipeline);
        trace_launch("GPU warm-up submitted");
        state->context = std::move(context);
    });
    return ahead;
}

std::shared_ptr<GpuContext> GpuAhead::take() {
    if (state_->thread.joinable())
        state_->thread.join();
    return std::move(state_->context);
}

std::shared_ptr<GpuRenderer> GpuAhead::take_renderer(gpu::GpuFormat format) {
    if (state_->thread.joinable())
        state_->thread.join();
    // On a format mismatch the renderer stays in State. After a successful take the pointer is
    // null, so a second call gives none.
    if (!state_->renderer || state_->renderer->pipeline().target_format() != format)
        return nullptr;
    return std::move(state_->renderer);
}

}  // namespace morv
