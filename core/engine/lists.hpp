// List indentation shared by the commands that move items between nesting levels.
#pragma once

#include <cstddef>

#include "core/engine/delta.hpp"

namespace morv {

class EditState;

// Items [first, end) of a list block, with the deeper items that hang below them, one level
// deeper (indent) or shallower. Indenting is refused at the list's first item, below a shallower
// item and past depth 5; outdenting stops at 0. Records at most one SetItemDepths, over the span
// whose depths really change.
void shift_item_range(EditState& engine, PendingEdit& edit, BlockId block, std::size_t first, std::size_t end,
                      bool indent);

}  // namespace morv
