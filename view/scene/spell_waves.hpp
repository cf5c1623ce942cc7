// The wavy underlines of one placed block: one WavyUnderline quad per line piece of each
// misspelled range on the block's visible lines.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/gpu/instance.hpp"
#include "view/editor/wave_cache.hpp"
#include "view/scene/scene.hpp"
#include "view/theme.hpp"

namespace morv {

// What the scene gives the waves of one fragment. `k` is the fragment's scale times the display
// scale; the band, period and stroke follow from it (wave_metrics).
struct WaveStyle {
    float k = 1;
    float band = 5, period = 4, stroke = 1;
    Color colour, paper;
    bool faded = false;  // Focus Mode, outside the caret's block: toward the paper
};

// The band height max(round(4k), stroke + 4), the period max(4k, 3) and the stroke max(k, 1).
WaveStyle wave_style(float k, Color colour, Color paper, bool faded);

// The quad of one piece (block-local points) in block-local pixels.
gpu::Instance wave_instance(const WaveSegment& piece, const WaveStyle& style);

// Projects the block of the fragment and appends its quads, moved to the fragment and cut to
// its band. Nothing for a block without results.
void spell_waves(EditorView& view, const Document& document, const Selection& selection,
                 const FragmentPlacement& fragment, float lo, float hi, const WaveStyle& style,
                 std::vector<gpu::Instance>& out);

}  // namespace morv
