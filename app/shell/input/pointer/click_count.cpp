/*
 * Decides whether a press continues the remembered one and which click it makes, from one to
 * three.
 */
#include <cmath>

#include "app/shell/input/pointer/pointer_state.hpp"

namespace morv {

bool continues_press(const PressMemory& last, window::Instant now, float x, float y) {
    auto since = now - last.at;
    if (since < window::Clock::duration::zero())
        since = window::Clock::duration::zero();
    return since <= CLICK_INTERVAL && std::fabs(x - last.x) <= CLICK_SLOP && std::fabs(y - last.y) <= CLICK_SLOP;
}

unsigned update_click_count(const std::optional<PressMemory>& last, window::Instant now, float x, float y) {
    if (!last || !continues_press(*last, now, x, y))
        return 1;
    // After a triple click, 3 % 3 + 1 gives 1.
    return last->count % 3 + 1;
}

}  // namespace morv
