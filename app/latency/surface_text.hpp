// "{present mode}, latency={n}" of a window's surface, as the benchmark and self-test reports
// name it.
#pragma once

#include <string>

#include "app/surface.hpp"

namespace morv::latency {

std::string surface_text(const WindowSurface& surface);

}  // namespace morv::latency
