// The find bar's state and its search refresh. The chrome keeps it while the bar is open and
// asks for a refresh once the document has changed; the bar's layout and painting come with the
// find bar panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "app/ui/fields/input_field.hpp"
#include "app/ui/mod/clock.hpp"
#include "core/search/search.hpp"
#include "core/selection/selection.hpp"

namespace morv {
class Document;
}

namespace morv::ui {

struct FindBar {
    // Invariant after every search: present exactly when `matches` is not empty, and in range.
    std::optional<std::size_t> current;
    InputField query{"Find in document"};
    std::vector<search::SearchMatch> matches;  // document order
    std::optional<Instant> refresh_deadline;
    std::optional<std::uint64_t> searched_version;
    bool case_sensitive = false;
    bool focused = true;
    bool matches_changed = true;
    bool current_changed = false;
};

// Searches again and chooses the current match: the first match at or after the start of the
// selection, wrapping to the first. With `move` and a match, the match's selection.
std::optional<Selection> refresh_find_matches(FindBar& bar, const Document& document, const Selection& selection,
                                              bool move);

}  // namespace morv::ui
