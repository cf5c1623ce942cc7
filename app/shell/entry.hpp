// The process entry: the command line, the developer modes' dispatch, run_app and the exit status.
#pragma once

#include <span>
#include <string>

#include "app/shell/editor_app.hpp"

namespace morv {

// Builds the one EditorApp, runs the event loop until the application quits and returns the
// run's outcome: the stored error, or whether it passed.
Result<bool> run_app(LaunchMode launch, Instant start, const AppEnvironment& env);

// The whole process: `args` without the program name; the exit status (0 success, 1 failure).
int app_main(std::span<const std::string> args, const AppEnvironment& env = {});

}  // namespace morv
