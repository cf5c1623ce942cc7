/*
 * Answers 40 times the zoom for a block of whichever kind.
 */
#include "view/editor/estimate.hpp"

#include <cmath>

namespace morv {

float estimate_block_height(float width, float zoom, const BlockKind& kind, ImageStatus) {
    (void)width;
    (void)kind;
    return 40 * zoom;
}

}  // namespace morv
