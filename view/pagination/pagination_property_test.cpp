// Seeded random unit lists (running text, tables, images, heading chains, hostile numbers) on
// random page heights: an incremental run through a source that keeps refusing gives the pages
// of the one-shot run, every unit's slices cover it exactly once, and the run ends.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "view/pagination/pagination.hpp"
#include "view/pagination/pagination_invariants.hpp"

namespace morv::pagination {
namespace {

class Generator {
public:
    explicit Generator(std::uint64_t seed) : rng_(seed) {}

    PageSetup setup() {
        PageSetup setup;
        setup.paper = chance(0.5) ? PaperSize::A4 : PaperSize::Letter;
        // Mostly short pages, so that everything gets split, squeezed and moved.
        const float content = pick(8) == 0 ? uniform(-50, 1) : uniform(1, pick(4) == 0 ? 1000 : 200);
        setup.margin_top = uniform(0, 50);
        setup.margin_bottom = paper_dimensions(setup.paper).height - setup.margin_top - content;
        if (pick(50) == 0)
            setup.margin_bottom = hostile();
        return setup;
    }

    std::vector<BreakUnit> units() {
        std::vector<BreakUnit> out;
        const std::uint32_t count = pick(60);
        while (out.size() < count) {
            switch (pick(6)) {
            case 0:
            case 1:
                out.push_back(flow());
                break;
            case 2:
                out.push_back(table());
                break;
            case 3:
                out.push_back(BreakUnit(UnitKind::Atomic, {}, 0, length(400), length(10), length(10)));
                break;
            case 4:
                chain(out);
                break;
            default:
                out.push_back(hostile_unit());
                break;
            }
        }
        return out;
    }

    std::uint32_t budget() { return pick(4); }

private:
    std::uint32_t pick(std::uint32_t n) { return static_cast<std::uint32_t>(rng_() % n); }
    bool chance(double p) { return std::bernoulli_distribution(p)(rng_); }
    float uniform(float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng_); }

    float hostile() {
        constexpr float VALUES[] = {
            std::numeric_limits<float>::quiet_NaN(),
            std::numeric_limits<float>::infinity(),
            -std::numeric_limits<float>::infinity(),
            std::numeric_limits<float>::max(),
            -std::numeric_limits<float>::max(),
            std::numeric_limits<float>::denorm_min(),
            -0.0f,
            -5,
            1e30f,
            1e9f,
            0.03125f,
        };
        return VALUES[pick(std::size(VALUES))];
    }

    // Mostly a plain length, now and then a hostile number.
    float length(float scale) { return pick(30) == 0 ? hostile() : uniform(0, scale); }

    BreakUnit flow() {
        const float lead = length(8);
        const std::uint32_t lines = 1 + pick(30);
        std::vector<float> boundaries;
        float y = lead;
        for (std::uint32_t k = 0; k < lines; ++k) {
            if (k > 0)
                boundaries.push_back(y);
            y += pick(10) == 0 ? uniform(0, 0.1f) : uniform(8, 40);  // some lines thinner than a sixteenth
        }
        if (pick(10) == 0 && !boundaries.empty())
            boundaries[pick(static_cast<std::uint32_t>(boundaries.size()))] = hostile();
        if (pick(10) == 0 && !boundaries.empty())
            boundaries.push_back(boundaries[pick(static_cast<std::uint32_t>(boundaries.size()))]);
        const float tail = length(8);
        return BreakUnit::flow(boundaries, y + tail, lead, tail);
    }

    BreakUnit table() {
        const std::uint32_t rows = 1 + pick(25);
        std::vector<float> tops;
        std::vector<float> inner;
        float y = 0;
        for (std::uint32_t r = 0; r < rows; ++r) {
            tops.push_back(y);
            const float height = uniform(10, pick(8) == 0 ? 300 : 60);
            for (std::uint32_t line = pick(3); line > 0; --line)
                inner.push_back(y + uniform(0, height));
            y += height;
        }
        std::vector<float> row_boundaries;
        for (std::uint32_t r = 2; r < rows; ++r)
            row_boundaries.push_back(tops[r] + 1);
        const float header = rows > 1 ? tops[1] + 1 : 0;
        if (rows > 1)
            inner.push_back(header);
        const float tail = length(6);
        return BreakUnit::table(row_boundaries, inner, y + tail, tail, pick(20) == 0 ? hostile() : header);
    }

    // Headings in a row, now and then more than the keep-with-next scan looks at.
    void chain(std::vector<BreakUnit>& out) {
        // A long chain of thin headings runs into the scan's cap rather than the page's height.
        const std::uint32_t count = pick(10) == 0 ? 250 + pick(60) : 1 + pick(5);
        const float scale = count > 100 ? 0.2f : 40;
        for (std::uint32_t i = 0; i < count; ++i) {
            const float height = length(scale);
            std::vector<Breakpoint> breakpoints;
            if (pick(4) == 0)
                breakpoints.push_back({uniform(0, height), false});
            out.push_back(BreakUnit(UnitKind::Heading, breakpoints, 0, height, length(scale / 4), length(scale / 4)));
        }
    }

    BreakUnit hostile_unit() {
        const auto kind = static_cast<UnitKind>(pick(4));
        std::vector<Breakpoint> breakpoints;
        for (std::uint32_t i = pick(6); i > 0; --i)
            breakpoints.push_back({pick(2) == 0 ? hostile() : uniform(-10, 500), chance(0.5)});
        return BreakUnit(kind, breakpoints, hostile(), pick(3) == 0 ? uniform(0, 600) : hostile(), hostile(),
                         hostile());
    }

    std::mt19937_64 rng_;
};

TEST(PaginationProperty, InterruptedRunsEqualOneShotAndCoverEveryUnit) {
    constexpr std::uint64_t SEEDS = 400;
    for (std::uint64_t seed = 1; seed <= SEEDS; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Generator generate(seed);
        const PageSetup setup = generate.setup();
        const std::vector<BreakUnit> units = generate.units();

        const std::vector<Page> once = paginate_all(setup, units);
        ASSERT_EQ(testing::violation(setup, units, once), "");

        // Budgets of 0 to 3 requests a call; some calls make no progress at all.
        const std::vector<Page> stepwise = testing::paginate_interrupted(
            setup, units, [&] { return generate.budget(); }, 10'000'000);
        ASSERT_FALSE(stepwise.empty());
        ASSERT_FALSE(stepwise.back().more) << "the interrupted run did not end";
        ASSERT_EQ(stepwise, once);
    }
}

// At every point where a page had to wait, a copy of the held work resumed with an unlimited
// budget completes the very page of the one-shot run, and so does the held work itself.
TEST(PaginationProperty, EveryInterruptionResumesToTheSamePage) {
    for (std::uint64_t seed = 1000; seed < 1100; ++seed) {
        SCOPED_TRACE(::testing::Message() << "seed " << seed);
        Generator generate(seed);
        const PageSetup setup = generate.setup();
        const std::vector<BreakUnit> units = generate.units();
        testing::BudgetSource source(units);
        for (const Page& page : paginate_all(setup, units)) {
            PageWork work(page.start, setup);
            for (;;) {
                source.set_budget(generate.budget());
                const std::optional<Page> got = work.advance(source);
                if (got) {
                    ASSERT_EQ(*got, page);
                    break;
                }
                PageWork copy = work;
                source.set_budget(std::numeric_limits<std::uint32_t>::max());
                const std::optional<Page> resumed = copy.advance(source);
                ASSERT_TRUE(resumed.has_value());
                ASSERT_EQ(*resumed, page);
            }
        }
    }
}

}  // namespace
}  // namespace morv::pagination
