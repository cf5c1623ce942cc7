/*
 * Hands every caller the same clock object, built on the first call.
 */
#include "app/ui/clock.hpp"

namespace morv::ui {

const Clock& steady_clock() {
    static const SteadyClock clock;
    return clock;
}

}  // namespace morv::ui
