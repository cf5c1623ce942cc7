// The math font: the built-in OpenType math font as the formula layout sees it. Its MATH
// constants in em, its character map, glyph metrics in em and the two stretching operations
// of the MATH table (size variants and glyph assemblies).
//
// One instance serves the process (`MathFont::shared`), created on first use and never freed;
// the main thread and export threads share it. Only the glyph metrics cache changes after
// creation, behind a mutex held for the lookup and the insertion only.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/error.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "platform/text/fonts.hpp"
#include "platform/text/math_font.hpp"
#include "view/math/font_tables.hpp"

namespace morv {

// The MATH constants the layout uses, in em (the two script scales and the degree raise as
// fractions). A font without them, or with a short record, gets the defaults below.
struct MathConstants {
    float script_scale = 0.7f;
    float scriptscript_scale = 0.55f;
    float display_operator_min_height = 1.8f;
    float axis_height = 0.25f;
    float accent_base_height = 0.45f;
    float subscript_shift_down = 0.21f;
    float subscript_top_max = 0.36f;
    float subscript_baseline_drop_min = 0.16f;
    float superscript_shift_up = 0.36f;
    float superscript_shift_up_cramped = 0.28f;
    float superscript_bottom_min = 0.11f;
    float superscript_baseline_drop_max = 0.25f;
    float sub_superscript_gap_min = 0.16f;
    float space_after_script = 0.042f;
    float upper_limit_gap_min = 0.15f;
    float upper_limit_baseline_rise_min = 0.3f;
    float lower_limit_gap_min = 0.15f;
    float lower_limit_baseline_drop_min = 0.4f;
    float fraction_numerator_shift_up = 0.58f;
    float fraction_numerator_display_style_shift_up = 0.68f;
    float fraction_denominator_shift_down = 0.5f;
    float fraction_denominator_display_style_shift_down = 0.68f;
    float fraction_numerator_gap_min = 0.08f;
    float fraction_num_display_style_gap_min = 0.15f;
    float fraction_rule_thickness = 0.068f;
    float fraction_denominator_gap_min = 0.08f;
    float fraction_denom_display_style_gap_min = 0.15f;
    float overbar_vertical_gap = 0.16f;
    float overbar_rule_thickness = 0.068f;
    float overbar_extra_ascender = 0.068f;
    float underbar_vertical_gap = 0.16f;
    float underbar_rule_thickness = 0.068f;
    float underbar_extra_descender = 0.068f;
    float radical_vertical_gap = 0.09f;
    float radical_display_style_vertical_gap = 0.12f;
    float radical_rule_thickness = 0.068f;
    float radical_extra_ascender = 0.068f;
    float radical_kern_before_degree = 0.25f;
    float radical_kern_after_degree = -0.55f;
    float radical_degree_bottom_raise = 0.6f;
};

// Defaulted on its own: when the variants record is missing or short.
inline constexpr float DEFAULT_MIN_CONNECTOR_OVERLAP = 0.05f;

// A glyph's metrics in em, y upwards.
struct GlyphMetrics {
    bool has_top_accent = false;
    float top_accent_x = 0;
    float advance = 0;
    float x_min = 0, y_min = 0, x_max = 0, y_max = 0;
    float italic_correction = 0;
};

// The result of a vertical stretch: one glyph, or an assembly of parts.
struct StretchedGlyph {
    struct Part {
        std::uint16_t glyph = 0;
        float offset = 0;  // em, of the part's origin above the assembly's bottom
    };
    bool is_assembly = false;
    // a single glyph
    std::uint16_t glyph = 0;
    GlyphMetrics metrics;
    // an assembly, in em
    std::vector<Part> parts;  // in drawing order
    float width = 0;          // the widest part's advance
    float height = 0;
    float italic_correction = 0;
};

class MathFont {
public:
    // The process-wide instance over the built-in math font.
    static const MathFont& shared();
    // A math font over any font file (tests and tools); fails for bytes no scaler reads.
    static Result<std::unique_ptr<MathFont>> load(const text::FontData& data);

    MathFont(const MathFont&) = delete;
    MathFont& operator=(const MathFont&) = delete;

    // The font file; its id is the identity by which the glyph atlas tells math faces apart.
    const text::FontData& data() const { return face_.data(); }
    std::span<const std::byte> bytes() const { return data().bytes(); }
    std::uint64_t id() const { return data().id(); }
    std::uint16_t units_per_em() const { return units_per_em_; }
    const MathConstants& constants() const { return constants_; }
    float min_connector_overlap() const { return min_connector_overlap_; }  // em

    // The first non-zero glyph of the character maps in order; 0 when none maps `c`.
    std::uint16_t glyph_id(char32_t c) const;
    // glyph_id with one fallback for characters the font lacks: no-break space and the
    // invisible function application and times to the space, prime to the apostrophe, minus
    // sign to the hyphen-minus.
    std::uint16_t glyph_for_char(char32_t c) const;
    GlyphMetrics glyph_metrics(std::uint16_t glyph) const;

    // The glyph, a size variant or an assembly at least `target` em tall (within 0.02 em),
    // as far as the font allows.
    StretchedGlyph stretch_vertical(std::uint16_t glyph, float target) const;
    // The glyph or a horizontal size variant at least `target` em wide (within 0.05 em).
    std::pair<std::uint16_t, GlyphMetrics> stretch_horizontal(std::uint16_t glyph, float target) const;

private:
    explicit MathFont(text::MathFace face);
    GlyphMetrics compute_metrics(std::uint16_t glyph) const;
    StretchedGlyph assemble(const MathGlyphAssembly& assembly, float target) const;

    text::MathFace face_;
    MathTable math_;
    HorizontalMetrics horizontal_;
    std::uint16_t units_per_em_ = 1000;
    MathConstants constants_;
    float min_connector_overlap_ = DEFAULT_MIN_CONNECTOR_OVERLAP;

    mutable std::mutex metrics_mutex_;
    mutable std::unordered_map<std::uint16_t, GlyphMetrics> metrics_;
};

}  // namespace morv
