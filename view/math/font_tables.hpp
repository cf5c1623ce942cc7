// Bounds-checked readers of the font tables the math font needs: the OpenType MATH table (its
// constants, glyph info and variants) and the units per em, the horizontal header and the
// horizontal metrics. Values stay in font units; a record that is missing or runs past the end
// of its table reads as absent, so any bytes at all read without harm.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace morv {

// The values of the MATH constants record in record order: the two script percentages, the two
// minimum heights, the 51 value records, the degree raise percentage.
enum class MathConstant : std::uint8_t {
    ScriptPercentScaleDown,
    ScriptScriptPercentScaleDown,
    DelimitedSubFormulaMinHeight,
    DisplayOperatorMinHeight,
    MathLeading,
    AxisHeight,
    AccentBaseHeight,
    FlattenedAccentBaseHeight,
    SubscriptShiftDown,
    SubscriptTopMax,
    SubscriptBaselineDropMin,
    SuperscriptShiftUp,
    SuperscriptShiftUpCramped,
    SuperscriptBottomMin,
    SuperscriptBaselineDropMax,
    SubSuperscriptGapMin,
    SuperscriptBottomMaxWithSubscript,
    SpaceAfterScript,
    UpperLimitGapMin,
    UpperLimitBaselineRiseMin,
    LowerLimitGapMin,
    LowerLimitBaselineDropMin,
    StackTopShiftUp,
    StackTopDisplayStyleShiftUp,
    StackBottomShiftDown,
    StackBottomDisplayStyleShiftDown,
    StackGapMin,
    StackDisplayStyleGapMin,
    StretchStackTopShiftUp,
    StretchStackBottomShiftDown,
    StretchStackGapAboveMin,
    StretchStackGapBelowMin,
    FractionNumeratorShiftUp,
    FractionNumeratorDisplayStyleShiftUp,
    FractionDenominatorShiftDown,
    FractionDenominatorDisplayStyleShiftDown,
    FractionNumeratorGapMin,
    FractionNumDisplayStyleGapMin,
    FractionRuleThickness,
    FractionDenominatorGapMin,
    FractionDenomDisplayStyleGapMin,
    SkewedFractionHorizontalGap,
    SkewedFractionVerticalGap,
    OverbarVerticalGap,
    OverbarRuleThickness,
    OverbarExtraAscender,
    UnderbarVerticalGap,
    UnderbarRuleThickness,
    UnderbarExtraDescender,
    RadicalVerticalGap,
    RadicalDisplayStyleVerticalGap,
    RadicalRuleThickness,
    RadicalExtraAscender,
    RadicalKernBeforeDegree,
    RadicalKernAfterDegree,
    RadicalDegreeBottomRaisePercent,
};
inline constexpr std::size_t MATH_CONSTANT_COUNT = 56;
// The constants record's size; a shorter one is not read.
inline constexpr std::size_t MATH_CONSTANTS_RECORD_SIZE = 214;
// The variants record's fixed part; a shorter one is not read.
inline constexpr std::size_t MATH_VARIANTS_RECORD_SIZE = 10;

struct MathVariantRecord {
    std::uint16_t glyph = 0;
    std::uint16_t advance = 0;  // the advance measurement
};

struct MathGlyphPart {
    std::uint16_t glyph = 0;
    std::uint16_t start_connector = 0;
    std::uint16_t end_connector = 0;
    std::uint16_t full_advance = 0;
    bool extender = false;
};

struct MathGlyphAssembly {
    std::int16_t italic_correction = 0;
    std::vector<MathGlyphPart> parts;  // bottom to top, or left to right
};

struct MathGlyphConstruction {
    std::vector<MathVariantRecord> variants;  // smallest first
    std::optional<MathGlyphAssembly> assembly;
};

// A view of a MATH table's bytes; the bytes must outlive it.
class MathTable {
public:
    MathTable() = default;
    explicit MathTable(std::span<const std::byte> bytes) : bytes_(bytes) {}

    // Nothing when the table or its constants record is missing or shorter than 214 bytes.
    std::optional<std::array<std::int32_t, MATH_CONSTANT_COUNT>> constants() const;
    // Nothing when the variants record is missing or shorter than its 10 bytes.
    std::optional<std::uint16_t> min_connector_overlap() const;
    std::optional<std::int16_t> italic_correction(std::uint16_t glyph) const;
    // Present only for glyphs the top-accent coverage lists.
    std::optional<std::int16_t> top_accent_attachment(std::uint16_t glyph) const;
    // The vertical or horizontal construction of a glyph the variants cover.
    std::optional<MathGlyphConstruction> construction(std::uint16_t glyph, bool vertical) const;

private:
    std::span<const std::byte> bytes_;
};

// units per em from a head table: at least 1; 1000 when the table is shorter than 54 bytes.
std::uint16_t read_units_per_em(std::span<const std::byte> head);

// Advance widths from hhea and hmtx.
class HorizontalMetrics {
public:
    HorizontalMetrics() = default;
    HorizontalMetrics(std::span<const std::byte> hhea, std::span<const std::byte> hmtx);

    // Nothing when the header is missing or shorter than 36 bytes, or there are no metrics; an
    // id past the long metrics takes the last one.
    std::optional<std::uint16_t> advance(std::uint16_t glyph) const;

private:
    std::span<const std::byte> hmtx_;
    std::size_t count_ = 0;  // long metrics present in the bytes
};

}  // namespace morv
