// The overlay build the chrome's update calls when something drawn changed.
//
// This build records its inputs: it takes the metrics the update stored, refreshes the top-bar
// cache's key when the top bar is out of date, and answers the inputs as the record the next
// update compares against. Painting the top bar and the panels into the frame overlay and its
// hit regions comes with the panels themselves.
#pragma once

#include "app/ui/mod/chrome.hpp"

namespace morv::ui {

// Stops with "snapshot set before rebuild" when the update stored no metrics.
OverlayInputs build_chrome_overlay(Chrome& chrome, EditorView& view, const OverlayInputs& inputs,
                                   const HeaderKey& header);

}  // namespace morv::ui
