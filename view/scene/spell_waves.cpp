/*
 * Turns the spelling results of one placed block into wavy underline quads for the scene.
 * spell_waves finds the block and its cached layout, has the projection split the misspelled
 * ranges into line pieces, and passes each piece through wave_instance before it is clipped to the
 * fragment. The sizes come from a WaveStyle computed beforehand by wave_style, so pieces drawn
 * with one style share band, period and stroke.
 */
#include "view/scene/spell_waves.hpp"

#include <algorithm>
#include <cmath>

#include "view/editor/wave_projection.hpp"

namespace morv {

namespace {

// Fixed point with four fractional bits: 4 pixels become 64. The clamp keeps the value within 16
// bits and above zero.
std::uint16_t sixteenths(float v) {
    return static_cast<std::uint16_t>(std::clamp(std::round(v * 16.f), 1.f, 65535.f));
}

// The weights 97 and 158 add up to 255, so the result fits a byte and a colour equal to the paper
// stays unchanged; 127 rounds to nearest.
std::uint8_t toward_paper(std::uint8_t c, std::uint8_t paper) {
    return static_cast<std::uint8_t>((97u * c + 158u * paper + 127u) / 255u);
}

}  // namespace

WaveStyle wave_style(float k, Color colour, Color paper, bool faded) {
    WaveStyle s;
    s.k = k;
    s.stroke = std::max(k, 1.f);
    s.period = std::max(4 * k, 3.f);
    s.band = std::max(std::round(4 * k), s.stroke + 4);
    s.colour = colour;
    s.paper = paper;
    s.faded = faded;
    return s;
}

gpu::Instance wave_instance(const WaveSegment& g, const WaveStyle& style) {
    const float k = style.k;
    // Both edges are rounded, not the width, so pieces that share an edge meet without a gap.
    const float x0 = std::round(k * g.x), x1 = std::round(k * (g.x + g.width));
    const float yc = k * (g.y + g.height / 2);
    const float y0 = std::round(yc - style.band / 2);
    gpu::Instance i;
    i.pos[0] = x0;
    i.pos[1] = y0;
    i.size[0] = std::max(x1 - x0, 1.f);
    i.size[1] = std::max(style.band, 1.f);
    i.uv[0] = sixteenths(style.period);
    i.uv[1] = sixteenths(style.stroke);
    i.kind = static_cast<std::uint16_t>(gpu::InstanceKind::WavyUnderline);
    Color c = style.colour;
    if (style.faded) {
        c.r = toward_paper(c.r, style.paper.r);
        c.g = toward_paper(c.g, style.paper.g);
        c.b = toward_paper(c.b, style.paper.b);
    }
    i.color[0] = c.r;
    i.color[1] = c.g;
    i.color[2] = c.b;
    i.color[3] = c.a;
    return i;
}

void spell_waves(EditorView& view, const Document& document, const Selection& selection,
                 const FragmentPlacement& fragment, float lo, float hi, const WaveStyle& style,
                 std::vector<gpu::Instance>& out) {
    const SpellingState& state = view.spelling();
    if (state.results.empty())
        return;
    const std::size_t index = fragment.placement.index;
    const BlockId block = view.block_id_at(document, index);
    if (!state.results.contains(block) || !document.block(block))
        return;
    const CachedBlockLayout* layout = view.layout_of(view.display_id_at(index));
    if (!layout)
        return;
    const auto points = view.block_points(block, selection);
    const auto& preedit = view.preedit();
    // The field being composed is passed on only when the composition is in this block.
    const std::optional<SubTarget> composing =
        preedit && preedit->block == block ? std::optional<SubTarget>(preedit->sub) : std::nullopt;
    std::vector<WaveSegment> pieces;
    project_block_waves(state, block, *layout, lo, hi, points, composing, pieces);
    for (const WaveSegment& g : pieces)
        push_clipped_instance(fragment, out, wave_instance(g, style));
}

}  // namespace morv
