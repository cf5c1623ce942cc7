#include "view/pagination/page_setup.hpp"

#include <cmath>

#include "base/check.hpp"

namespace morv::pagination {
namespace {

constexpr std::int64_t MIN_LIMIT = 16;
// Far beyond any paper, and low enough that the page breaker's sums of a limit and a page's
// worth of sixteenths stay clear of int64 overflow.
constexpr std::int64_t MAX_LIMIT = std::int64_t{1} << 60;

}  // namespace

PaperDimensions paper_dimensions(PaperSize paper) {
    switch (paper) {
    case PaperSize::A4:
        return {793.7008f, 1122.5198f};
    case PaperSize::Letter:
        return {816.0f, 1056.0f};
    }
    fatal("paper size is A4 or Letter");
}

std::int64_t content_limit(const PageSetup& setup) {
    const float available = paper_dimensions(setup.paper).height - setup.margin_top - setup.margin_bottom;
    const double sixteenths = std::floor(static_cast<double>(available) * 16.0);
    // NaN fails both comparisons and ends at the minimum.
    if (!(sixteenths >= static_cast<double>(MIN_LIMIT)))
        return MIN_LIMIT;
    if (sixteenths >= static_cast<double>(MAX_LIMIT))
        return MAX_LIMIT;
    return static_cast<std::int64_t>(sixteenths);
}

}  // namespace morv::pagination
