/*
 * Turns raw block measurements into break units with finite, bounded numbers, and pixels into
 * sixteenths, the integer grid on which offsets are compared. The `flow` and `table` factories
 * only decide which breakpoints are preferred; both end in the constructor, which does the
 * repairs. `snap_offset` relies on the ascending order the constructor leaves.
 */
#include "view/pagination/units.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace morv::pagination {
namespace {

float finite_or_zero(float v) { return std::isfinite(v) ? v : 0.0f; }

}  // namespace

std::int64_t round16(float v) {
    // In double, the largest float times 16 is still finite and the product is exact.
    const double x = std::round(static_cast<double>(v) * 16.0);
    if (std::isnan(x))
        return 0;
    // 2^63 is exact in a double; anything at or past it saturates.
    constexpr double LIMIT = 9223372036854775808.0;
    // The check comes before the cast, because casting a value out of range is undefined.
    if (x >= LIMIT)
        return std::numeric_limits<std::int64_t>::max();
    if (x <= -LIMIT)
        return std::numeric_limits<std::int64_t>::min();
    return static_cast<std::int64_t>(x);
}

BreakUnit::BreakUnit(UnitKind kind, std::vector<Breakpoint> breakpoints, float header, float height, float lead,
                     float tail)
    : breakpoints_(std::move(breakpoints)), kind_(kind) {
    // Each clamp uses the result of the one before, so this order matters: the tail gets only what
    // the lead leaves.
    height_ = std::max(finite_or_zero(height), 0.0f);
    lead_ = std::min(std::max(finite_or_zero(lead), 0.0f), height_);
    tail_ = std::min(std::max(finite_or_zero(tail), 0.0f), height_ - lead_);
    header_ = kind == UnitKind::Table ? std::min(std::max(finite_or_zero(header), 0.0f), height_) : 0.0f;

    // Strictly inside the content: a break at the lead or at the content end would leave an
    // empty slice on one of the two pages.
    const std::int64_t first = round16(lead_);
    // Reads height_ and tail_, so both must be final by now.
    const std::int64_t end = content_end();
    std::erase_if(breakpoints_, [&](const Breakpoint& b) {
        if (!std::isfinite(b.offset))
            return true;
        const std::int64_t at = round16(b.offset);
        return at <= first || at >= end;
    });
    std::stable_sort(breakpoints_.begin(), breakpoints_.end(),
                     [](const Breakpoint& a, const Breakpoint& b) { return a.offset < b.offset; });
    // std::unique compares neighbours only, hence the sort first.
    const auto last =
        std::unique(breakpoints_.begin(), breakpoints_.end(),
                    [](const Breakpoint& a, const Breakpoint& b) { return round16(a.offset) == round16(b.offset); });
    breakpoints_.erase(last, breakpoints_.end());
}

BreakUnit BreakUnit::flow(std::span<const float> line_boundaries, float height, float lead, float tail) {
    const std::size_t lines = line_boundaries.size() + 1;
    std::vector<Breakpoint> breakpoints;
    breakpoints.reserve(line_boundaries.size());
    for (std::size_t k = 0; k < line_boundaries.size(); ++k) {
        // Written as k + 3 <= lines because the subtraction could wrap around in an unsigned type.
        const bool preferred = lines < 4 || (k >= 1 && k + 3 <= lines);
        breakpoints.push_back({line_boundaries[k], preferred});
    }
    return BreakUnit(UnitKind::Flow, std::move(breakpoints), 0, height, lead, tail);
}

BreakUnit BreakUnit::table(std::span<const float> row_boundaries, std::span<const float> inner_boundaries, float height,
                           float tail, float header) {
    // Rows first: the stable sort keeps a row boundary ahead of an equal inner one, and the
    // first of equals is the one that stays.
    std::vector<Breakpoint> breakpoints;
    breakpoints.reserve(row_boundaries.size() + inner_boundaries.size());
    for (float offset : row_boundaries)
        breakpoints.push_back({offset, true});
    for (float offset : inner_boundaries)
        breakpoints.push_back({offset, false});
    return BreakUnit(UnitKind::Table, std::move(breakpoints), header, height, 0, tail);
}

// Rounds each number before subtracting, so the result is on the same grid as the breakpoints.
std::int64_t BreakUnit::content_end() const { return round16(height_) - round16(tail_); }

std::int64_t snap_offset(std::span<const Breakpoint> breakpoints, float y) {
    const std::int64_t target = round16(y);
    // Going backwards, the first breakpoint not past the target is the largest one.
    for (auto it = breakpoints.rbegin(); it != breakpoints.rend(); ++it) {
        const std::int64_t at = round16(it->offset);
        if (at <= target)
            return at;
    }
    return 0;
}

}  // namespace morv::pagination
