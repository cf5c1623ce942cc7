// The interface-cost sub-suite's last step, run on its own until the capture window it shares
// with the other steps is built: the hostile table paste five times, capped and timed.
#include <array>

#include <fmt/format.h>

#include "app/diagnostics/common/hostile_paste.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/gates.hpp"

namespace morv::diagnostics {

Result<std::string> check_hostile_table_paste(SuiteGpu&, const SuiteFaults&) {
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    const Gates gates{*profile};
    const std::string html = hostile_html_table();
    std::array<std::chrono::nanoseconds, 5> times{};
    std::size_t cells = 0;
    for (auto& time : times) {
        auto run = hostile_html_paste_check(html);
        if (!run)
            return std::unexpected(run.error());
        cells = run->cells;
        time = run->time;
    }
    if (cells < 1 || cells > 10000)
        return fail("hostile table paste was not capped");
    const auto slowest = *slowest_duration(times);
    if (!gates.timing(slowest < std::chrono::milliseconds(50)))
        return fail("hostile table paste + layout exceeded 50 ms");
    return fmt::format("hostile {} KB HTML table paste \u2192 {} cells, parse+dispatch+layout worst of 5 {:.1f} ms",
                       html.size() / 1000, cells, std::chrono::duration<double, std::milli>(slowest).count());
}

}  // namespace morv::diagnostics
