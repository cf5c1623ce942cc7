/*
 * Turns a surface's configured present mode and maximum frame latency into one report string, such
 * as "Mailbox, latency=2"; a mode value outside the four cases reads as Fifo.
 */
#include "app/latency/surface_text.hpp"

#include <fmt/format.h>

namespace morv::latency {

std::string surface_text(const WindowSurface& surface) {
    std::string_view mode = "Fifo";
    switch (surface.config.present_mode) {
    case gpu::PresentMode::Fifo: mode = "Fifo"; break;
    case gpu::PresentMode::Immediate: mode = "Immediate"; break;
    case gpu::PresentMode::Mailbox: mode = "Mailbox"; break;
    case gpu::PresentMode::FifoRelaxed: mode = "FifoRelaxed"; break;
    }
    return fmt::format("{}, latency={}", mode, surface.config.max_frame_latency);
}

}  // namespace morv::latency
