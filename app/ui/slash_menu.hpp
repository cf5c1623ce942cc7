// The block filter (the slash menu's state) while it is open. Its rows and layout come with the
// slash menu itself.
#pragma once

#include <cstddef>
#include <vector>

#include "app/ui/fields/input_field.hpp"
#include "core/model/block_id.hpp"

namespace morv::ui {

struct BlockFilter {
    InputField query{std::string_view{}};
    std::vector<std::size_t> rows;  // matching item indices
    std::size_t selected = 0;
    std::size_t first_visible = 0;
    std::size_t row_count = 0;
    std::size_t visible_rows = 10;
    BlockId block;  // the block it was opened in
};

}  // namespace morv::ui
