// The m11 native stage, one step per driver call: the spelling smoke, and in the full run the
// submission stress loop, keys at submissions and the OFF/ON typing passes, then its report.
// Only the fixture's error ends the whole run; after the first call every failure is a check,
// and every phase holds a deadline, so a checker that never answers ends in the report.
#pragma once

#include <optional>

#include "app/diagnostics/native/native_driver.hpp"

namespace morv::diagnostics {

std::optional<Instant> step_spelling_smoke(EditorApp& app, window::EventLoop& loop, NativeSelfTest& run, Instant now);

}  // namespace morv::diagnostics
