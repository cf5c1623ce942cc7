// The wheel over the drawn interface. Offsets are in points and grow with the wheel's motion:
// positive dy scrolls down (the content moves up), positive dx to the right; `lines` is the
// same motion in text lines (round(dy × 36 / 30) as the shell offers it). The shell asks the
// interface first; only a wheel the interface did not consume scrolls the document.
#pragma once

#include <cstdint>

#include "app/ui/chrome/chrome.hpp"

namespace morv::ui {

// In this order: the export dialog swallows the wheel; the settings window takes it (its page
// scrolls only inside the page's content area); the edit-source popover and the math popover
// scroll their editors (a wheel outside the math popover closes it and goes on); the palette's
// and the slash menu's rows scroll under the point, and an open palette swallows the wheel
// elsewhere; the drawer's font list, theme list and body scroll; the tab strip scrolls with a
// horizontal swipe, or a vertical wheel without one. True when consumed. Non-finite deltas
// are consumed as no motion.
bool scroll_wheel(Chrome& chrome, std::int64_t lines, float x, float y, float dx, float dy);

}  // namespace morv::ui
