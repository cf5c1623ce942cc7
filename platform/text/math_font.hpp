// A font file opened for formula layout: the raw bytes of its tables, its character maps, the
// control boxes of its glyph outlines, and HarfBuzz's own answers on the MATH variants and
// assemblies (the reference the layout's MATH reader is checked against).
//
// The formula layout reads the MATH, head, hhea and hmtx tables itself, because it needs what
// HarfBuzz's accessors hide (record lengths, whether a top-accent attachment exists); this layer
// only hands the bytes over. Every member function may be called from any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "platform/text/fonts.hpp"

namespace morv::text {

// One character map subtable: its code points with their glyph ids.
class CharacterMap {
public:
    CharacterMap(std::uint16_t platform_id, std::uint16_t encoding_id,
                 std::vector<std::pair<char32_t, std::uint32_t>> entries);

    // 0 when the subtable does not map `cp`.
    std::uint32_t glyph(char32_t cp) const;
    std::uint16_t platform_id() const { return platform_id_; }
    std::uint16_t encoding_id() const { return encoding_id_; }
    std::size_t size() const { return entries_.size(); }

private:
    std::uint16_t platform_id_ = 0;
    std::uint16_t encoding_id_ = 0;
    std::vector<std::pair<char32_t, std::uint32_t>> entries_;  // sorted by code point
};

// The extremes of an outline's points in font units, y upwards.
struct GlyphControlBox {
    std::int32_t x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    bool empty = false;  // an outline without points (a space)
};

// What HarfBuzz says of a glyph's stretching, in font units.
struct HbGlyphVariant {
    std::uint32_t glyph = 0;
    std::int32_t advance = 0;
};
struct HbGlyphPart {
    std::uint32_t glyph = 0;
    std::int32_t start_connector = 0;
    std::int32_t end_connector = 0;
    std::int32_t full_advance = 0;
    bool extender = false;
};
struct HbGlyphAssembly {
    std::vector<HbGlyphPart> parts;
    std::int32_t italic_correction = 0;
};

class MathFace {
public:
    // Fails when no scaler accepts the bytes as a font.
    static Result<MathFace> open(const FontData& data);

    const FontData& data() const;
    // The table's bytes, empty when the font has none; they live as long as the font data.
    std::span<const std::byte> table(std::uint32_t tag) const;
    // Every character map subtable the scaler accepted, in the order of the encoding records.
    std::span<const CharacterMap> character_maps() const;
    std::uint32_t glyph_count() const;
    // Nothing when the glyph's outline cannot be read (an id past the end, a broken outline,
    // a glyph that is not an outline).
    std::optional<GlyphControlBox> control_box(std::uint32_t glyph) const;

    // HarfBuzz's MATH accessors, for comparison.
    std::vector<HbGlyphVariant> hb_variants(std::uint32_t glyph, bool vertical) const;
    HbGlyphAssembly hb_assembly(std::uint32_t glyph, bool vertical) const;
    std::int32_t hb_min_connector_overlap(bool vertical) const;

    struct Impl;

private:
    std::shared_ptr<Impl> impl_;
};

}  // namespace morv::text
