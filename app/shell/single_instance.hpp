// The single running instance of the full application: the first launch registers on the
// session bus and hears later ones; a later launch hands its document (or a plain reopen) over.
#pragma once

#include <string_view>

#include "app/shell/command_line.hpp"
#include "base/error.hpp"

namespace morv {

class EditorApp;

inline constexpr std::string_view APPLICATION_ID = "app.morv.Morv";

// True when another process runs: the launch was handed to it and this one ends. Without a
// session bus this process runs alone, after one line on standard error.
Result<bool> start_single_instance(EditorApp& app, const LaunchMode::Normal& launch);

}  // namespace morv
