// The editing overlays of a frame: everything drawn over the document besides its content,
// rebuilt every frame from the view, the document and the selection.
#pragma once

#include <span>
#include <vector>

#include "view/scene/scene.hpp"

namespace morv {

// The block-local vertical range a fragment shows.
struct LocalRange {
    float top = 0, bottom = 0;
};

struct SceneOverlays {
    EditorView& view;
    const Document& document;
    const Selection& selection;
    const SceneFrame& frame;
    const Palette& palette;
    float s;
    std::span<const FragmentPlacement> fragments;
    std::span<const LocalRange> ranges;

    // Before pass 1: the mark of a selected atomic block.
    void focus_mark(std::vector<gpu::Instance>& out);
    // Between the backgrounds and the fills: the flash, the selection, search hits, the
    // spelling waves and the formula frame.
    void between_base_and_fill(std::vector<gpu::Instance>& out);
    // Between the strokes and the glyphs: the cell-range outline, the column guide and the
    // composition's clause boxes.
    void between_fill_and_glyphs(std::vector<gpu::Instance>& out);
    // Last: the composition's underlines, the rule bar or the caret, and the scroll bar.
    void over_glyphs(std::vector<gpu::Instance>& out);
};

}  // namespace morv
