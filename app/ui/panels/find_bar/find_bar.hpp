// The find bar's state and its search refresh. The chrome keeps it while the bar is open and
// asks for a refresh once the document has changed; the bar's layout and painting come with the
// find bar panel.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/chrome_key.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/redraw.hpp"
#include "app/ui/clock.hpp"
#include "core/search/search.hpp"
#include "core/selection/selection.hpp"

namespace morv {
class Document;
}

namespace morv::ui {

struct Painter;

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

// The query a selection seeds: the selected text when anchor and focus lie in one field, differ,
// fall on character boundaries, span at most 120 bytes and hold no line feed.
std::optional<std::string> find_seed(const Document& document, const Selection& selection);
// For the Find command: opens the bar when closed and focuses its field. A seed that differs
// from the query replaces it and searches, answering the current match's selection; otherwise
// the field's whole text is selected.
std::optional<Selection> open_find_bar(std::optional<FindBar>& slot, Redraw& redraw, const Document& document,
                                       const Selection& selection);
// Find Next / Find Previous: searches again first when the document changed since the last
// search; steps with wrap-around and answers the match's selection. Nothing when closed or
// without matches.
std::optional<Selection> step_find_match(std::optional<FindBar>& slot, Redraw& redraw, bool forward,
                                         const Document& document, const Selection& selection);
// The "Aa" toggle: flips case sensitivity and searches again, moving to the current match.
UiResponse toggle_find_case(std::optional<FindBar>& slot, Redraw& redraw, const Document& document, const Selection& selection);
void close_find_bar(std::optional<FindBar>& slot, Redraw& redraw);
// A key while the find field has the focus: Return / Shift+Return and Down / Up step, Escape
// closes, Tab gives up the focus, other keys edit the query and search again.
UiResponse find_bar_handle_key(std::optional<FindBar>& slot, Redraw& redraw, const ChromeKey& key,
                                  const Document& document, const Selection& selection);
// After the query's text changed: redraw, search again and move to the current match.
UiResponse after_find_edit(std::optional<FindBar>& slot, Redraw& redraw, const Document& document, const Selection& selection);
// The match counter: empty for an empty query, "No matches", or "{} of {}".
std::string find_count_text(const FindBar& bar);

// Lays out and paints the open bar at the window's top right (`right` edge, `top`), pushing its
// hit regions; answers the panel's box and the query field's rectangle.
std::pair<Rect, Rect> layout_find_bar(FindBar& bar, Painter& p, bool caret_phase, float right, float top);

}  // namespace morv::ui
