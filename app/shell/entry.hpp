// The process entry: the command line, the hand-over to the developer modes, run_app and the
// exit status.
#pragma once

#include <functional>
#include <span>
#include <string>

#include "app/shell/editor_app.hpp"

namespace morv {

// The developer modes the command line can select (self-tests, the benchmark, captures,
// previews). Their code sits above the shell, which only hands them the parsed arguments; the
// program fills them in (app/launch/main.cpp). A mode left empty ends with "not built yet".
// Each returns an error (printed "morv: {}") or whether the run passed.
struct DeveloperModes {
    std::function<Result<bool>(const SelfTestSelection& selection, Instant start, const AppEnvironment& env)> self_test;
    std::function<Result<bool>(Instant start, const AppEnvironment& env)> bench;
    std::function<Result<bool>(const CommandLine::Capture& capture, const AppEnvironment& env)> capture;
    std::function<Result<bool>(const CommandLine::PreviewScene& preview, Instant start, const AppEnvironment& env)>
        preview;
};

// Builds the one EditorApp, runs the event loop until the application quits and returns the
// run's outcome: the stored error, or whether it passed.
Result<bool> run_app(LaunchMode launch, Instant start, const AppEnvironment& env);

// The whole process: `args` without the program name; the exit status (0 success, 1 failure).
int app_main(std::span<const std::string> args, const AppEnvironment& env = {}, const DeveloperModes& modes = {});

}  // namespace morv
