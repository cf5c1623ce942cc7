// The gate profile of this process.
#include "app/diagnostics/gates.hpp"

#include <cstdlib>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv {

Result<GateProfile> parse_gate_profile(const char* value) {
    std::string_view text = value ? value : "";
    if (text.empty() || text == "strict")
        return GateProfile::Strict;
    if (text == "report")
        return GateProfile::Report;
    return fail(fmt::format("MORV_GATE_PROFILE must be strict or report, not \"{}\"", utf8::repair(text)));
}

Result<GateProfile> gate_profile() {
    static const Result<GateProfile> profile = parse_gate_profile(std::getenv("MORV_GATE_PROFILE"));
    return profile;
}

std::string Gates::line() const {
    std::string line = profile == GateProfile::Strict ? "Gate profile: strict" : "Gate profile: report (timing gates report only)";
    if (cpu_device)
        line += "; CPU device: GPU-bound gates report only";
    return line + "\n";
}

}  // namespace morv
