// The launch's steps for a developer: with MORV_TRACE_LAUNCH set, each step prints to stderr
// its time since the program's entry and the thread that reached it, so the path to the first
// frame can be read off one run. Off, a step costs one relaxed load.
#pragma once

#include <string_view>

#include "platform/window/window.hpp"

namespace morv {

// Turns the trace on when the variable is set; `start` is the program's entry.
void begin_launch_trace(window::Instant start);
// One step, from any thread.
void trace_launch(std::string_view step);
// The last step, at the first presented frame: later frames print nothing.
void end_launch_trace(std::string_view step);

}  // namespace morv
