// Interface costs: the upkeep of typing 300 keys and the hostile table paste five times; the
// find bar and the palette scrim, which need a window's frame, are still to come.
#include <array>

#include <fmt/format.h>

#include "app/diagnostics/common/hostile_paste.hpp"
#include "app/diagnostics/common/suite_parts.hpp"
#include "app/diagnostics/common/typing_upkeep.hpp"
#include "app/diagnostics/gates.hpp"

namespace morv::diagnostics {

namespace {

double ms(std::chrono::nanoseconds d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

Result<std::string> check_typing_upkeep(SuiteGpu&, const SuiteFaults&) {
    auto profile = gate_profile();
    if (!profile)
        return std::unexpected(profile.error());
    const Gates gates{*profile};
    auto upkeep = measure_typing_upkeep();
    if (!upkeep)
        return std::unexpected(upkeep.error());
    if (upkeep->header_rebuilds != 1)
        return fail("typing rebuilt the chrome more than once (the header fade)");
    const auto p95 = *percentile_95(upkeep->refreshes);
    if (!gates.timing(p95 < std::chrono::microseconds(100)))
        return fail("chrome upkeep while typing exceeded 0.1 ms");
    return fmt::format("M3 chrome (typing upkeep p95 {:.1f} \u00b5s, 1 rebuild (header fade) / 300 keys)",
                       ms(p95) * 1000);
}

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
                       html.size() / 1000, cells, ms(slowest));
}

}  // namespace morv::diagnostics
