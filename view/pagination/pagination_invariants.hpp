// What every run of the page breaker must hold, for the property test and the fuzz target:
// the pages chain up and end, no unit is lost, cut short or placed twice, and nothing sticks out
// of a page. Header-only, standard library and {fmt} only.
#pragma once

#include <cmath>
#include <cstdint>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "view/pagination/pagination.hpp"

namespace morv::pagination {

// Readable test failures.
inline void PrintTo(const Fragment& f, std::ostream* out) {
    *out << fmt::format("{}unit {} {}..{} at {}{}", f.repeated_header ? "header of " : "", f.unit, f.from, f.to, f.y,
                        f.scale == 1 ? "" : fmt::format(" ×{}", f.scale));
}

inline void PrintTo(const Page& page, std::ostream* out) {
    *out << fmt::format("\n  page ({}, {}) → ({}, {}){}:", page.start.unit, page.start.offset, page.next.unit,
                        page.next.offset, page.more ? " more" : "");
    for (const Fragment& f : page.fragments) {
        *out << "\n    ";
        PrintTo(f, out);
    }
}

}  // namespace morv::pagination

namespace morv::pagination::testing {

// A list of units behind a request budget, as a lazy source has: once the budget is spent every
// request is refused until it is set again (0 allowed: the next call just waits).
class BudgetSource final : public UnitSource {
public:
    explicit BudgetSource(std::span<const BreakUnit> units) : units_(units) {}
    void set_budget(std::uint32_t budget) { budget_ = budget; }

    UnitReply unit(std::uint64_t index) override {
        if (budget_ == 0)
            return UnitReply::not_yet();
        --budget_;
        return index < units_.size() ? UnitReply::ready(units_[index]) : UnitReply::none();
    }

private:
    std::span<const BreakUnit> units_;
    std::uint32_t budget_ = 0;
};

// An incremental run: `next_budget` gives the request budget of each call to `advance`, and the
// work in progress is held between calls and resumed. Gives up after `max_calls` calls and
// returns the pages it has.
template <class NextBudget>
std::vector<Page> paginate_interrupted(const PageSetup& setup, std::span<const BreakUnit> units, NextBudget next_budget,
                                       std::uint64_t max_calls) {
    BudgetSource source(units);
    std::vector<Page> pages;
    std::optional<PageWork> work;
    UnitPosition start;
    for (std::uint64_t call = 0; call < max_calls; ++call) {
        if (!work)
            work.emplace(start, setup);
        source.set_budget(next_budget());
        std::optional<Page> page = work->advance(source);
        if (!page)
            continue;
        work.reset();
        start = page->next;
        const bool more = page->more;
        pages.push_back(std::move(*page));
        if (!more)
            break;
    }
    return pages;
}

// The first broken rule of `pages` as a run over `units`, or an empty text.
inline std::string violation(const PageSetup& setup, std::span<const BreakUnit> units, std::span<const Page> pages) {
    if (pages.empty())
        return "no pages";
    std::uint64_t breakpoints = 0;
    for (const BreakUnit& unit : units)
        breakpoints += unit.breakpoints().size();
    // Each page takes at least one unit or moves past one breakpoint.
    if (pages.size() > units.size() + breakpoints + 1)
        return fmt::format("{} pages for {} units with {} breakpoints", pages.size(), units.size(), breakpoints);

    const double limit = static_cast<double>(content_limit(setup));
    std::uint64_t unit = 0;  // the unit being placed, or the next one to start
    bool started = false;    // whether `unit` has a slice already
    float reached = 0;       // where its last slice ended
    UnitPosition expected_start;
    for (std::size_t p = 0; p < pages.size(); ++p) {
        const Page& page = pages[p];
        if (page.start != expected_start)
            return fmt::format("page {} starts at ({}, {}), not where the last one ended", p, page.start.unit,
                               page.start.offset);
        if (page.more != (p + 1 < pages.size()))
            return fmt::format("page {} of {} says more = {}", p, pages.size(), page.more);
        if (page.more && !(page.next > page.start))
            return fmt::format("page {} does not move past its start", p);
        expected_start = page.next;

        bool top = true;  // nothing but a repeated header on the page yet
        // Where the previous fragment ended on the page, in pixels; once a piece is squeezed
        // nothing may follow it.
        float bottom = 0;
        bool exact = true;  // whether `bottom` holds every sixteenth
        bool squeezed = false;
        for (std::size_t f = 0; f < page.fragments.size(); ++f) {
            const Fragment& fragment = page.fragments[f];
            const std::string where = fmt::format("page {} fragment {} (unit {})", p, f, fragment.unit);
            if (fragment.unit >= units.size())
                return where + ": no such unit";
            const BreakUnit& u = units[fragment.unit];
            if (!(fragment.scale > 0 && fragment.scale <= 1))
                return fmt::format("{}: scale {}", where, fragment.scale);
            if (!(fragment.from <= fragment.to))
                return fmt::format("{}: from {} after to {}", where, fragment.from, fragment.to);
            if (squeezed)
                return where + ": placed below a squeezed piece";
            // Slices stack without gaps or overlaps; exactly checkable while floats hold every
            // sixteenth.
            constexpr float EXACT = 1 << 19;
            if (exact && fragment.y < EXACT ? fragment.y != bottom : !(fragment.y >= 0))
                return fmt::format("{}: y {} where the previous fragment ended at {}", where, fragment.y, bottom);
            squeezed = fragment.scale < 1;
            exact = fragment.y < EXACT && std::abs(fragment.from) < EXACT && std::abs(fragment.to) < EXACT;
            bottom = fragment.y + (fragment.to - fragment.from);
            if (fragment.repeated_header) {
                if (f != 0 || u.kind() != UnitKind::Table || fragment.unit != page.start.unit || page.start.offset <= 0)
                    return where + ": a repeated header that does not open a continued table";
                if (fragment.from != 0 || fragment.to != pixels(round16(u.header())) || fragment.y != 0 ||
                    fragment.scale != 1)
                    return where + ": a repeated header other than the table's header";
                continue;
            }
            // Slices of one unit follow each other exactly; a new unit is the next one, starts
            // at its top (its lead dropped at the top of a page) and the last one was finished.
            if (started && fragment.unit == unit) {
                if (fragment.from != reached)
                    return fmt::format("{}: starts at {}, the last slice ended at {}", where, fragment.from, reached);
            } else {
                if (started && reached < pixels(units[unit].content_end()))
                    return fmt::format("unit {} stops at {}, before its content ends at {}", unit, reached,
                                       pixels(units[unit].content_end()));
                const std::uint64_t wanted = started ? unit + 1 : unit;
                if (fragment.unit != wanted)
                    return fmt::format("{}: unit {} was expected", where, wanted);
                const float top_of_unit = top ? pixels(round16(u.lead())) : 0.0f;
                if (fragment.from != top_of_unit)
                    return fmt::format("{}: starts at {}, not {}", where, fragment.from, top_of_unit);
                unit = fragment.unit;
                started = true;
            }
            if (fragment.to > pixels(round16(u.height())))
                return fmt::format("{}: reaches {} past the unit's height", where, fragment.to);
            reached = fragment.to;
            // The slice as drawn stays on the page (within float rounding): a tail that does not
            // fit is cut, and a squeezed piece is scaled to the room there is.
            const double drawn = static_cast<double>(fragment.y) * 16.0 +
                                 (static_cast<double>(fragment.to) - fragment.from) * 16.0 * fragment.scale;
            const double slack = 1.0 + 1e-6 * (std::abs(static_cast<double>(fragment.to)) * 16.0 + limit);
            if (drawn > limit + slack)
                return fmt::format("{}: it ends {} sixteenths down a page of {}", where, drawn, limit);
            top = false;
        }
    }
    if (units.empty())
        return {};
    if (!started || unit + 1 != units.size())
        return fmt::format("the run ends before unit {} of {}", started ? unit + 1 : 0, units.size());
    if (reached < pixels(units[unit].content_end()))
        return fmt::format("the last unit stops at {}, before its content ends", reached);
    return {};
}

}  // namespace morv::pagination::testing
