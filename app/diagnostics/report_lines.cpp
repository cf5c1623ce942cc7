// The shared A/B delta line of the typing reports.
#include "app/diagnostics/report_lines.hpp"

#include <fmt/format.h>

namespace morv {

std::string on_off_delta_text(std::optional<Nanoseconds128> delta) {
    if (!delta)
        return "n/a";
    // The division goes through a double and leaves rounding to the format, which writes the sign
    // of positive values too: a delta of -1 ns prints as -0.000001 raw and -0.00 rounded, so its
    // direction still shows.
    double ms = static_cast<double>(*delta) / 1e6;
    return fmt::format("{:+.6f} ms raw / {:+.2f} ms rounded", ms, ms);
}

void print_on_off_line(std::string_view label, std::optional<Nanoseconds128> edit_layout,
                       std::optional<Nanoseconds128> key_to_present, std::FILE* out) {
    fmt::print(out, "  {} ON\u2212OFF: editLayout {}, key\u2192present {}\n", label, on_off_delta_text(edit_layout),
               on_off_delta_text(key_to_present));
}

}  // namespace morv
