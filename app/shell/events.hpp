// Finding the tab a background reply belongs to.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "app/shell/editor_app.hpp"

namespace morv {

struct ReplyTab {
    WindowId window;
    std::size_t index = 0;
};

// The window that holds the tab now and the tab's place in it; none when the tab is gone.
std::optional<ReplyTab> find_reply_tab(const EditorApp& app, std::uint64_t tab_id);
// Only the window's active tab is drawn, with at most one redraw outstanding.
void redraw_tab_window(EditorWindow& window, std::size_t index);

}  // namespace morv
