// The spelling menu's state: the word it is about, its suggestions, and a request still waiting
// for them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/model/block_id.hpp"
#include "core/model/sub_target.hpp"
#include "view/rect.hpp"

namespace morv::ui {

// The misspelled word a menu or request is about, and where it was asked.
struct SpellTarget {
    std::string word;
    BlockId block;
    SubTarget sub;
    std::size_t start = 0, end = 0;
    std::uint64_t tab = 0;
    std::uint64_t window = 0;
    std::uint64_t doc_version = 0;
    std::uint64_t generation = 0;  // the tab's spelling generation: a reload moves it on
};

struct SpellMenu {
    SpellTarget target;
    std::vector<std::string> suggestions;  // at most 5
    Rect anchor;
    std::optional<std::size_t> highlighted;
    bool can_learn = false;
};

struct PendingSpellRequest {
    std::uint64_t id = 0;
    SpellTarget target;
    Rect anchor;
};

}  // namespace morv::ui
