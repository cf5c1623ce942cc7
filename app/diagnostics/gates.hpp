// Whether timing gates decide a report's verdict.
//
// Functional checks and counts always gate. Timing gates follow the gate profile, read once from
// MORV_GATE_PROFILE: "strict" (also when unset or empty) fails a report whose timing gate
// fails, "report" prints the figures and the verdict but lets timing gates pass, so a test suite
// on a loaded machine does not depend on the wall clock. Gates bound by the GPU (surface
// acquire, key to present, window creation and first present) are report-only on a CPU device
// as well, whatever the profile: a software rasteriser's figures say nothing about a GPU.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace morv {

enum class GateProfile : std::uint8_t { Strict, Report };

// The profile named by the variable's value; none or "" is Strict, anything but "strict" or
// "report" an error naming the variable.
Result<GateProfile> parse_gate_profile(const char* value);
// MORV_GATE_PROFILE of this process, read on the first call.
Result<GateProfile> gate_profile();

struct Gates {
    GateProfile profile = GateProfile::Strict;
    bool cpu_device = false;  // the Vulkan device is a software one (lavapipe)

    // Whether a report passes a gate that measured `met`.
    bool timing(bool met) const { return met || profile == GateProfile::Report; }
    bool gpu_bound(bool met) const { return timing(met) || cpu_device; }

    // The one line that says how the gates are read: "Gate profile: strict\n", "Gate profile:
    // report (timing gates report only)\n", each with "; CPU device: GPU-bound gates report
    // only" before the line feed on a CPU device.
    std::string line() const;
};

}  // namespace morv
