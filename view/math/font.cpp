// The math font: constants, character map, glyph metrics and stretching.
#include "view/math/font.hpp"

#include <algorithm>
#include <cmath>

#include "base/check.hpp"
#include "platform/text/builtin_fonts.hpp"

namespace morv {

namespace {

// Reads an OpenType math font and answers in em: constants, glyphs, metrics and shapes stretched
// to a target size. The constructor takes the units per em first, since raw values are divided by
// them, then the metrics and MATH tables. glyph_metrics measures a glyph on first use and keeps
// the result in a map behind a mutex. The stretching methods try the glyph itself and then its
// variants, and the vertical one can go on to build the shape from parts. Glyph 0 means that no
// glyph was found.
MathConstants read_constants(const std::array<std::int32_t, MATH_CONSTANT_COUNT>& raw, float upem) {
    // Font units to em: 250 units in a font of 1000 per em give 0.25.
    auto value = [&](MathConstant c) { return float(raw[std::size_t(c)]) / upem; };
    // A percentage as a factor: 70 gives 0.7. The clamp turns a 0 in the font into 0.3, so that
    // scaled text does not vanish.
    auto percent = [&](MathConstant c) { return std::clamp(float(raw[std::size_t(c)]) / 100.0f, 0.3f, 1.0f); };
    using C = MathConstant;
    MathConstants m;
    m.script_scale = percent(C::ScriptPercentScaleDown);
    m.scriptscript_scale = percent(C::ScriptScriptPercentScaleDown);
    m.display_operator_min_height = value(C::DisplayOperatorMinHeight);
    m.axis_height = value(C::AxisHeight);
    m.accent_base_height = value(C::AccentBaseHeight);
    m.subscript_shift_down = value(C::SubscriptShiftDown);
    m.subscript_top_max = value(C::SubscriptTopMax);
    m.subscript_baseline_drop_min = value(C::SubscriptBaselineDropMin);
    m.superscript_shift_up = value(C::SuperscriptShiftUp);
    m.superscript_shift_up_cramped = value(C::SuperscriptShiftUpCramped);
    m.superscript_bottom_min = value(C::SuperscriptBottomMin);
    m.superscript_baseline_drop_max = value(C::SuperscriptBaselineDropMax);
    m.sub_superscript_gap_min = value(C::SubSuperscriptGapMin);
    m.space_after_script = value(C::SpaceAfterScript);
    m.upper_limit_gap_min = value(C::UpperLimitGapMin);
    m.upper_limit_baseline_rise_min = value(C::UpperLimitBaselineRiseMin);
    m.lower_limit_gap_min = value(C::LowerLimitGapMin);
    m.lower_limit_baseline_drop_min = value(C::LowerLimitBaselineDropMin);
    m.fraction_numerator_shift_up = value(C::FractionNumeratorShiftUp);
    m.fraction_numerator_display_style_shift_up = value(C::FractionNumeratorDisplayStyleShiftUp);
    m.fraction_denominator_shift_down = value(C::FractionDenominatorShiftDown);
    m.fraction_denominator_display_style_shift_down = value(C::FractionDenominatorDisplayStyleShiftDown);
    m.fraction_numerator_gap_min = value(C::FractionNumeratorGapMin);
    m.fraction_num_display_style_gap_min = value(C::FractionNumDisplayStyleGapMin);
    m.fraction_rule_thickness = value(C::FractionRuleThickness);
    m.fraction_denominator_gap_min = value(C::FractionDenominatorGapMin);
    m.fraction_denom_display_style_gap_min = value(C::FractionDenomDisplayStyleGapMin);
    m.overbar_vertical_gap = value(C::OverbarVerticalGap);
    m.overbar_rule_thickness = value(C::OverbarRuleThickness);
    m.overbar_extra_ascender = value(C::OverbarExtraAscender);
    m.underbar_vertical_gap = value(C::UnderbarVerticalGap);
    m.underbar_rule_thickness = value(C::UnderbarRuleThickness);
    m.underbar_extra_descender = value(C::UnderbarExtraDescender);
    m.radical_vertical_gap = value(C::RadicalVerticalGap);
    m.radical_display_style_vertical_gap = value(C::RadicalDisplayStyleVerticalGap);
    m.radical_rule_thickness = value(C::RadicalRuleThickness);
    m.radical_extra_ascender = value(C::RadicalExtraAscender);
    m.radical_kern_before_degree = value(C::RadicalKernBeforeDegree);
    m.radical_kern_after_degree = value(C::RadicalKernAfterDegree);
    // Goes through the same clamp as the script scales, so it too lies between 0.3 and 1.
    m.radical_degree_bottom_raise = percent(C::RadicalDegreeBottomRaisePercent);
    return m;
}

// The fallback of glyph_for_char for a character the font lacks; 0 when it has none.
char32_t fallback_char(char32_t c) {
    // The no-break space and the invisible operators for function application and multiplication
    // become a space; the prime and the minus sign become their ASCII lookalikes.
    switch (c) {
    case 0x00A0:
    case 0x2061:
    case 0x2062:
        return U' ';
    case 0x2032:
        return U'\'';
    case 0x2212:
        return U'-';
    default:
        return 0;
    }
}

}  // namespace

MathFont::MathFont(text::MathFace face) : face_(std::move(face)) {
    units_per_em_ = read_units_per_em(face_.table(text::tag("head")));
    horizontal_ = HorizontalMetrics(face_.table(text::tag("hhea")), face_.table(text::tag("hmtx")));
    math_ = MathTable(face_.table(text::tag("MATH")));
    const float upem = units_per_em_;
    // Without constants in the MATH table, constants_ keeps its initial values. The same holds for
    // the overlap below.
    if (auto raw = math_.constants())
        constants_ = read_constants(*raw, upem);
    if (auto overlap = math_.min_connector_overlap())
        min_connector_overlap_ = float(*overlap) / upem;
}

Result<std::unique_ptr<MathFont>> MathFont::load(const text::FontData& data) {
    auto face = text::MathFace::open(data);
    if (!face)
        return fail(face.error().text);
    return std::unique_ptr<MathFont>(new MathFont(std::move(*face)));
}

const MathFont& MathFont::shared() {
    // Initialised once, even when several threads make the first call. The font is not destroyed
    // at exit, so references to it hold during static destruction too.
    static const MathFont* const font = [] {
        auto loaded = load(text::math_font_data());
        check(loaded.has_value(), "the built-in math font reads");
        return loaded->release();  // kept for the life of the process
    }();
    return *font;
}

std::uint16_t MathFont::glyph_id(char32_t c) const {
    // The maps are tried in order and the first usable glyph wins. Ids above 0xFFFF are passed
    // over because they do not fit the 16-bit result.
    for (const text::CharacterMap& map : face_.character_maps()) {
        std::uint32_t g = map.glyph(c);
        if (g != 0 && g <= 0xFFFF)
            return std::uint16_t(g);
    }
    return 0;
}

std::uint16_t MathFont::glyph_for_char(char32_t c) const {
    if (std::uint16_t g = glyph_id(c))
        return g;
    // One step only: when the font lacks the replacement as well, the result is 0.
    if (char32_t f = fallback_char(c))
        return glyph_id(f);
    return 0;
}

GlyphMetrics MathFont::glyph_metrics(std::uint16_t glyph) const {
    {
        std::lock_guard lock(metrics_mutex_);
        auto it = metrics_.find(glyph);
        if (it != metrics_.end())
            return it->second;
    }
    // Computed without the lock, so other threads can read the map meanwhile. Two threads may
    // measure the same glyph; emplace then keeps the first entry, and both results are equal.
    GlyphMetrics m = compute_metrics(glyph);
    std::lock_guard lock(metrics_mutex_);
    metrics_.emplace(glyph, m);
    return m;
}

GlyphMetrics MathFont::compute_metrics(std::uint16_t glyph) const {
    const float upem = units_per_em_;
    GlyphMetrics m;
    auto advance = horizontal_.advance(glyph);
    // A glyph without an advance counts as half an em wide.
    m.advance = advance ? float(*advance) / upem : 0.5f;
    if (auto italic = math_.italic_correction(glyph))
        m.italic_correction = float(*italic) / upem;
    if (auto accent = math_.top_accent_attachment(glyph)) {
        m.has_top_accent = true;
        m.top_accent_x = float(*accent) / upem;
    }
    auto box = face_.control_box(glyph);
    // Without a control box the glyph is taken to fill its advance and to rise 0.7 em, so layout
    // still reserves room for it.
    if (!box) {
        m.x_max = m.advance;
        m.y_max = 0.7f;
    } else if (box->empty) {
        // An empty outline, such as a space, keeps its width but gets no height.
        m.x_max = m.advance;
    } else {
        m.x_min = float(box->x_min) / upem;
        m.y_min = float(box->y_min) / upem;
        m.x_max = float(box->x_max) / upem;
        m.y_max = float(box->y_max) / upem;
    }
    return m;
}

StretchedGlyph MathFont::stretch_vertical(std::uint16_t glyph, float target) const {
    auto single = [&](std::uint16_t g) {
        StretchedGlyph s;
        s.glyph = g;
        s.metrics = glyph_metrics(g);
        return s;
    };
    // The ink height decides, with 0.02 em of tolerance, so that a near fit does not switch to a
    // larger variant.
    GlyphMetrics own = glyph_metrics(glyph);
    if (own.y_max - own.y_min >= target - 0.02f)
        return single(glyph);
    auto construction = math_.construction(glyph, true);
    if (!construction)
        return single(glyph);
    // Starts as the glyph itself, which is the result when there are neither variants nor an
    // assembly.
    std::uint16_t last = glyph;
    for (const MathVariantRecord& v : construction->variants) {
        last = v.glyph;
        // The variant's advance is in font units, so the target is converted: 1.5 em at 1000 units
        // per em needs 1500. A variant that misses this can still pass on its ink height below,
        // where 1.49 em is enough.
        if (float(v.advance) >= target * float(units_per_em_))
            return single(v.glyph);
        GlyphMetrics vm = glyph_metrics(v.glyph);
        if (vm.y_max - vm.y_min >= target - 0.02f)
            return single(v.glyph);
    }
    // Reached when every variant is too small. Without an assembly the last variant is used,
    // though it falls short of the target.
    if (construction->assembly)
        return assemble(*construction->assembly, target);
    return single(last);
}

StretchedGlyph MathFont::assemble(const MathGlyphAssembly& assembly, float target_em) const {
    const float upem = units_per_em_;
    const double target = double(target_em) * upem;
    const double min_overlap = double(min_connector_overlap_) * upem;
    const bool any_extender =
        std::any_of(assembly.parts.begin(), assembly.parts.end(), [](const MathGlyphPart& p) { return p.extender; });
    // Without an extender the repeat count cannot change the length. With one, 64 repeats bound
    // the work, and a larger target gets a shape that is too short.
    const int limit = any_extender ? 64 : 1;

    std::vector<MathGlyphPart> list;
    std::vector<double> lo, hi;  // per joint: minimal and maximal overlap; joint j sits before part j
    double length = 0;
    // Finds the smallest repeat count, the same for all extenders, whose length at minimal
    // overlaps reaches the target.
    for (int n = 0; n <= limit; ++n) {
        list.clear();
        for (const MathGlyphPart& p : assembly.parts) {
            int times = p.extender ? n : 1;
            for (int i = 0; i < times; ++i)
                list.push_back(p);
        }
        lo.assign(list.size(), 0);
        hi.assign(list.size(), 0);
        length = list.empty() ? 0 : list[0].full_advance;
        for (std::size_t j = 1; j < list.size(); ++j) {
            // Two parts can overlap by no more than the shorter of the connectors that meet.
            hi[j] = std::min(list[j - 1].end_connector, list[j].start_connector);
            // The font's minimum gives way where the connectors are shorter than it.
            lo[j] = std::min(min_overlap, hi[j]);
            length += std::max(double(list[j].full_advance) - lo[j], 0.0);
        }
        if (length >= target)
            break;
    }

    double slack = 0;
    for (std::size_t j = 1; j < list.size(); ++j)
        slack += std::max(hi[j] - lo[j], 0.0);
    // The share of the spare overlap that removes the excess length. With length 2100, target 2000
    // and two joints of 100 to 300, the slack is 400 and t is 0.25; each joint overlaps by 150 and
    // the length becomes 2000.
    const double t = slack > 0 ? std::clamp(length - target, 0.0, slack) / slack : 0.0;

    StretchedGlyph out;
    out.is_assembly = true;
    out.italic_correction = float(assembly.italic_correction) / upem;
    double start = 0;
    double end = 0;
    for (std::size_t j = 0; j < list.size(); ++j) {
        if (j > 0) {
            double overlap = lo[j] + t * std::max(hi[j] - lo[j], 0.0);
            start += double(list[j - 1].full_advance) - overlap;
        }
        GlyphMetrics m = glyph_metrics(list[j].glyph);
        // Subtracting y_min puts the bottom of the ink at start, wherever the glyph sits on its
        // own baseline. With start 1000, y_min -0.25 em and 1000 units per em, the offset is 1.25
        // em.
        out.parts.push_back({list[j].glyph, float((start - double(m.y_min) * upem) / upem)});
        out.width = std::max(out.width, m.advance);
        end = start + list[j].full_advance;
    }
    out.height = float(end / upem);
    return out;
}

std::pair<std::uint16_t, GlyphMetrics> MathFont::stretch_horizontal(std::uint16_t glyph, float target) const {
    GlyphMetrics own = glyph_metrics(glyph);
    // The tolerance is 0.05 em here, wider than in the vertical case.
    if (own.advance >= target - 0.05f)
        return {glyph, own};
    auto construction = math_.construction(glyph, false);
    if (!construction || construction->variants.empty())
        return {glyph, own};
    for (const MathVariantRecord& v : construction->variants)
        if (float(v.advance) >= target * float(units_per_em_))
            return {v.glyph, glyph_metrics(v.glyph)};
    // No variant is wide enough, so the last one is used. Assemblies are not tried in this
    // direction, and the result may be narrower than the target.
    std::uint16_t last = construction->variants.back().glyph;
    return {last, glyph_metrics(last)};
}

}  // namespace morv
