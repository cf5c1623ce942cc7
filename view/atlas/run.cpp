// Text runs adapted for the atlas, and the font bytes it reads.
#include "view/atlas/run.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "platform/text/builtin_fonts.hpp"

namespace morv {
namespace {

// Turns the text layer's fonts and runs into what the atlas reads: font bytes are copied once and
// then handed out by reference, and a run's advances become pen positions.
glyphs::FontBytes copy_bytes(const text::FontData& data) {
    auto bytes = data.bytes();
    auto out = std::make_shared<std::vector<std::uint8_t>>(bytes.size());
    if (!bytes.empty())
        std::memcpy(out->data(), bytes.data(), bytes.size());
    return out;
}

}  // namespace

const glyphs::FontBytes& AtlasFonts::bytes(const text::FontData& data) {
    // The function returns a reference, so the null result needs an object that outlives the call.
    static const glyphs::FontBytes none;
    if (!data || data.id() == 0)
        return none;
    // Adding other fonts later doesn't move this entry, so references handed out earlier stay
    // valid.
    auto [it, added] = fonts_.try_emplace(data.id());
    if (added)
        it->second = copy_bytes(data);
    return it->second;
}

const glyphs::FontBytes& AtlasFonts::math() {
    // One value for the process: every atlas recognises its math faces by this identity.
    static const glyphs::FontBytes math = copy_bytes(text::math_font_data());
    return math;
}

AtlasRun AtlasFonts::run_of(const text::GlyphRun& run) {
    glyphs_.clear();
    float pen = run.x;
    for (const text::Glyph& g : run.glyphs) {
        // A glyph's own x offset shifts that glyph alone: with run.x 5 and an advance of 10, the
        // pens are 5 and 15.
        glyphs_.push_back({g.id, pen + g.x, g.y});
        pen += g.advance;
    }
    AtlasRun out;
    if (run.face)
        out.font = bytes(run.face.data());
    out.index = run.face ? run.face.index() : 0;
    out.font_size = run.size;
    // NaN or infinity becomes 0, and the clamp below keeps the int8 cast defined.
    const float skew = std::isfinite(run.synthesis.skew) ? std::round(run.synthesis.skew) : 0.f;
    out.skew = static_cast<std::int8_t>(std::clamp(skew, -128.f, 127.f));
    out.embolden = run.synthesis.embolden;
    out.coords = run.coords;
    out.baseline = run.baseline;
    out.glyphs = glyphs_;
    return out;
}

}  // namespace morv
