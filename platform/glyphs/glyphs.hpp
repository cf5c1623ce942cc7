// Glyph rasterising over FreeType: one glyph of one font at a pixel size, unhinted, with an
// optional sub-pixel x offset, variation coordinates, synthetic bold and slant.
//
// A GlyphRasterizer holds the scaler; a GlyphFace is one font at one size and synthesis, made
// by it. Rendering asks for colour outlines first, then colour bitmaps (the best-fitting strike,
// scaled to the size here), then plain outlines as 8-bit coverage. Colour images come back
// premultiplied RGBA, as the scaler produces them.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "base/error.hpp"

namespace morv::glyphs {

// The bytes of a font file, shared and never changed; their address is the font's identity.
using FontBytes = std::shared_ptr<const std::vector<std::uint8_t>>;

enum class GlyphContent : std::uint8_t {
    Coverage,            // one byte per pixel
    ColorPremultiplied,  // RGBA, colour premultiplied by alpha
};

struct GlyphImage {
    std::vector<std::uint8_t> pixels;  // rows top to bottom, packed
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::int32_t left = 0;  // from the pen position to the left edge
    std::int32_t top = 0;   // from the baseline up to the top edge
    GlyphContent content = GlyphContent::Coverage;
    bool from_bitmap = false;  // a colour bitmap strike rather than colour outlines
};

struct GlyphSynthesis {
    float skew_degrees = 0;  // slant: x' = x + tan(skew) · y
    bool embolden = false;   // outlines grow by 2 % of the size
};

class GlyphFace;

class GlyphRasterizer {
public:
    static Result<GlyphRasterizer> create();

    // `coords` are normalised variation coordinates in 2.14 fixed point, axis by axis. Fails
    // with a readable text when the bytes are not a font the scaler can read.
    Result<GlyphFace> open_face(FontBytes bytes, std::uint32_t index, float size, GlyphSynthesis synthesis = {},
                                std::span<const std::int16_t> coords = {});

    struct Library;

private:
    std::shared_ptr<Library> library_;
};

class GlyphFace {
public:
    // The glyph with its left edge moved right by `x_offset` pixels and its outline moved down by
    // `y_offset` pixels (each 0 ≤ offset < 1; bitmap strikes do not move), or nothing: glyph ids
    // of 65,536 or more, ids the font lacks, empty glyphs and glyphs the scaler cannot render.
    std::optional<GlyphImage> render(std::uint32_t glyph_id, float x_offset = 0, float y_offset = 0) const;

    float size() const { return size_; }
    bool has_color() const;

    struct Impl;

private:
    friend class GlyphRasterizer;
    std::shared_ptr<Impl> impl_;
    float size_ = 0;
};

}  // namespace morv::glyphs
