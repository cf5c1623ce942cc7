// What the application keeps for Hot Exit: its claim on the session folder and the saver thread
// over it, the save deadline, and what it last saw of each window, so that any change to a
// window's tabs, caret, scroll or frame arms the deadline again.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "app/session/restore.hpp"
#include "app/session/saver.hpp"
#include "core/model/text_point.hpp"
#include "platform/window/window.hpp"

namespace morv {

// A window frame in points, as a Hot Exit session stores it.
struct WindowFrame {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0, height = 0;
    friend bool operator==(const WindowFrame&, const WindowFrame&) = default;
};

// The values of a window whose change means the session must be saved again.
struct HotExitMark {
    TextPoint focus;
    std::size_t active_tab = 0;
    std::size_t tabs = 0;
    std::uint64_t revision = 0;
    double scroll = 0;
    bool conflict = false;
    friend bool operator==(const HotExitMark& a, const HotExitMark& b) {
        return a.focus.block == b.focus.block && a.focus.sub == b.focus.sub && a.focus.offset == b.focus.offset &&
               a.focus.affinity == b.focus.affinity && a.active_tab == b.active_tab && a.tabs == b.tabs &&
               a.revision == b.revision && a.scroll == b.scroll && a.conflict == b.conflict;
    }
};

struct HotExitState {
    // Only the process holding the claim restores and saves; the saver writes into its folder.
    std::optional<SessionClaim> claim;
    std::optional<SessionSaver> saver;
    // When the session is handed to the saver next; none while nothing changed.
    std::optional<window::Instant> deadline;
    // The last values seen of each window, and each window's frame as last saved.
    std::map<window::WindowId, HotExitMark> marks;
    std::map<window::WindowId, std::optional<WindowFrame>> frames;
    // Told to the user in an alert once the launch has a window: a stored session set aside.
    std::optional<std::string> launch_alert;
    // Snapshots handed to the saver in this run.
    std::uint64_t saves = 0;
};

}  // namespace morv
