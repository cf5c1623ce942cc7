// A burst of typed letters without a window: the engine's interactive dispatch, the view's dirty
// sync, settle and caret follow per key, as the key path does before it draws. The benchmark's
// peer in `make bench`, and the burst callgrind counts instructions of.
#pragma once

#include <chrono>
#include <vector>

#include "app/shell/tab/editor_tab.hpp"

namespace morv::latency {

inline constexpr std::size_t EDIT_BURST_KEYS = 150;

// A tab over the large fixture in a 1200 × 900 view, the caret in the middle of its middle
// paragraph (the Large / Middle case).
EditorTab edit_burst_tab();
// Types `keys` letters of the typing text; each key's time when `times` is given.
void type_edit_burst(EditorTab& tab, std::size_t keys, std::vector<std::chrono::nanoseconds>* times = nullptr);

}  // namespace morv::latency
