// The hostile HTML table paste: HTML pasted as the shell pastes it, into a fresh document of two
// paragraphs, with the view settled after it; the table cells it produced and the time taken.
#pragma once

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace morv::diagnostics {

// One row of 3,000 cells, then 2,999 rows of one cell, no cell or row closed: 36,011 bytes.
std::string hostile_html_table();

struct HostilePaste {
    std::size_t cells = 0;  // of every table in the document afterwards
    std::chrono::nanoseconds time{};  // parse, dispatch and layout
};

// Pastes `html` at the end of "Intro paragraph." (before "Outro paragraph.") through the rich
// paste and the engine, then settles the view; an error when nothing could be pasted or the
// paste changed nothing.
Result<HostilePaste> hostile_html_paste_check(std::string_view html);

}  // namespace morv::diagnostics
