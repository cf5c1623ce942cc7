// The page breaker: measured break units in, pages of fragments out.
//
// It knows nothing of documents, fonts or drawing. The Classic Page view drives it one page at a
// time through `PageWork` (page_work.hpp) over units it lays out on demand; exports and checks
// paginate a finished list at once with `paginate_all`. Both run the same steps, so they break
// at the same places.
#pragma once

#include <span>
#include <vector>

#include "view/pagination/page_setup.hpp"
#include "view/pagination/page_work.hpp"
#include "view/pagination/units.hpp"

namespace morv::pagination {

// Every page of `units` from the top of the first: always at least one page (an empty list gives
// one empty page), the last with `more` false, each starting at the previous one's `next`.
std::vector<Page> paginate_all(const PageSetup& setup, std::span<const BreakUnit> units);

}  // namespace morv::pagination
