// The launch's steps for a developer: with MORV_TRACE_LAUNCH set, each step prints on the error
// stream its time since the program's entry and the thread that reached it, up to the first
// presented frame, so the path to it can be read off one run. Off, a step costs an atomic load.
#pragma once

#include <cstdio>
#include <string_view>

#include "platform/window/window.hpp"

namespace morv {

// Turns the trace on when the variable is set; `start` is the program's entry and `out` where
// the steps print.
void begin_launch_trace(window::Instant start, std::FILE* out);
// One step, from any thread.
void trace_launch(std::string_view step);
// The last step, at the first presented frame: later frames print nothing.
void end_launch_trace(std::string_view step);

}  // namespace morv
