// A shaped run as the glyph atlas reads it, and the bridge from the text layer's runs: each
// font's bytes are handed to the rasteriser as one shared FontBytes, made once per font.
#pragma once

#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "platform/glyphs/glyphs.hpp"
#include "platform/text/fonts.hpp"
#include "platform/text/layout.hpp"

namespace morv {

// One glyph of a run: its pen position along the line plus its x offset, and its y offset.
struct AtlasGlyph {
    std::uint32_t id = 0;
    float x = 0;
    float y = 0;
};

// A shaped run as the atlas needs it.
struct AtlasRun {
    glyphs::FontBytes font;
    std::uint32_t index = 0;  // face inside a collection
    float font_size = 0;
    std::int8_t skew = 0;     // synthetic slant in degrees
    bool embolden = false;
    std::span<const std::int16_t> coords;  // normalised variation coordinates (2.14)
    float baseline = 0;                    // the line's baseline in run coordinates
    std::span<const AtlasGlyph> glyphs;
};

// The font bytes the atlas rasterises from, one FontBytes per font (by FontData::id()) for as
// long as this object lives, and a reused list of pen positions for adapting runs. The atlas
// tells faces apart by the FontBytes' address, so a font must always map to the same one.
class AtlasFonts {
public:
    // The bytes of `data`, copied on first use; empty for empty data.
    const glyphs::FontBytes& bytes(const text::FontData& data);
    // The built-in math font's bytes.
    const glyphs::FontBytes& math();

    // The atlas's view of a text run: pen positions are the run's x plus the advances of the
    // glyphs before each one. The glyph list lives in this object until the next call.
    AtlasRun run_of(const text::GlyphRun& run);

    std::size_t font_count() const { return fonts_.size(); }

private:
    std::unordered_map<std::uint64_t, glyphs::FontBytes> fonts_;
    std::vector<AtlasGlyph> glyphs_;
};

}  // namespace morv
