// The math font against independent readers of the embedded font: ttx (Debian's fonttools)
// for the MATH, head, hhea and hmtx tables, HarfBuzz's MATH accessors for the variants and
// assemblies, FreeType's control boxes for the glyph bounds. Reference values come from the
// font actually embedded, never from numbers written here.
#include <gtest/gtest.h>

#include <cmath>
#include <thread>

#include "platform/text/builtin_fonts.hpp"
#include "view/math/font.hpp"
#include "view/math/testing/ttx.hpp"

namespace morv {
namespace {

using testing::XmlElement;

// What ttx says of the embedded math font, by glyph id.
struct Reference {
    // Field order matters: constructions() fills a Part by position in a braced list, so moving a
    // field here would silently swap numbers of the same type. Lengths stay in font design units,
    // as the dump gives them.
    struct Part {
        std::uint16_t glyph;
        long start, end, full;
        bool extender;
    };
    // One glyph's construction in one direction. The italic and parts fields carry meaning when
    // has_assembly is set; the flag is separate so that an assembly with an empty part list still
    // differs from no assembly.
    struct Construction {
        std::vector<std::pair<std::uint16_t, long>> variants;
        bool has_assembly = false;
        long italic = 0;
        std::vector<Part> parts;
    };

    // Stays empty on success. The fixture's SetUp tests it before a test body runs, and the other
    // fields are left at their initial values when it is set.
    std::string problem;  // why there is no reference
    // Glyph names to ids. The dump refers to glyphs by name while the readers under test work with
    // ids, so this map has to be filled before anything that goes through id_of().
    std::map<std::string, std::uint16_t> ids;
    long units_per_em = 0;
    // Starts at -1 for each glyph, which a real width cannot be, so a glyph that the hmtx dump
    // leaves out shows up as a failed assertion instead of a false zero.
    std::vector<long> advances;  // by glyph id
    // Raw numbers keyed by ttx element name. Lengths are in design units and percentages are whole
    // percents, so the test that reads them has to choose the right divisor.
    std::map<std::string, long> constants;
    std::map<std::uint16_t, long> top_accents;
    std::map<std::uint16_t, long> italics;
    long min_connector_overlap = -1;
    std::map<std::uint16_t, Construction> vertical, horizontal;
};

// Throws on an unknown name, because a default id of 0 would quietly compare the wrong glyph. When
// this happens while reference() builds its static, the static stays uninitialised and the next
// call tries again.
std::uint16_t id_of(const Reference& r, const std::string& name) {
    auto it = r.ids.find(name);
    if (it == r.ids.end())
        throw std::runtime_error("no glyph " + name);
    return it->second;
}

// A coverage list and its value records, as MathTopAccentAttachment and
// MathItalicsCorrectionInfo write them.
std::map<std::uint16_t, long> covered_values(const Reference& r, const XmlElement* e, const char* coverage,
                                             const char* value) {
    std::map<std::uint16_t, long> out;
    // A font may lack the whole subtable, in which case child() gave null and an empty map means
    // that no glyph has a value.
    if (e == nullptr)
        return out;
    // The format keeps glyphs and values in two parallel lists: the i-th covered glyph owns the
    // i-th value record. With coverage [A, B] and values [10, 20] the result is A to 10 and B to
    // 20. Document order must therefore be kept, and if the lists differ in length the surplus is
    // dropped.
    auto glyphs = e->child(coverage)->all("Glyph");
    auto values = e->all(value);
    for (std::size_t i = 0; i < glyphs.size() && i < values.size(); ++i)
        out[id_of(r, glyphs[i]->attribute("value"))] = values[i]->child("Value")->number("value");
    return out;
}

// Builds the expected constructions for one direction; the caller picks the direction through the
// two element names. It needs r.ids to be filled already, since covered glyphs, variants and
// assembly parts are all resolved through id_of().
std::map<std::uint16_t, Reference::Construction> constructions(const Reference& r, const XmlElement& variants,
                                                                 const char* coverage, const char* construction) {
    std::map<std::uint16_t, Reference::Construction> out;
    const XmlElement* cov = variants.child(coverage);
    if (cov == nullptr)
        return out;
    auto glyphs = cov->all("Glyph");
    auto records = variants.all(construction);
    // Coverage and construction records are paired by position, as in covered_values(), and
    // anything beyond the shorter list is ignored.
    for (std::size_t i = 0; i < glyphs.size() && i < records.size(); ++i) {
        Reference::Construction c;
        // Variants keep their order in the dump, because the tests compare them index by index
        // with what the table reader returns.
        for (const XmlElement* v : records[i]->all("MathGlyphVariantRecord"))
            c.variants.emplace_back(id_of(r, v->child("VariantGlyph")->attribute("value")),
                                    v->child("AdvanceMeasurement")->number("value"));
        // The assembly is optional within a construction: a glyph may have size variants alone.
        // Without this element the flag stays false and the part list stays empty.
        if (const XmlElement* a = records[i]->child("GlyphAssembly")) {
            c.has_assembly = true;
            c.italic = a->child("ItalicsCorrection")->child("Value")->number("value");
            // Parts keep the order of the dump too. Bit 0 of PartFlags marks an extender, a part
            // that may be repeated; masking with 1 keeps other flag bits from influencing the
            // result.
            for (const XmlElement* p : a->all("PartRecords"))
                c.parts.push_back({id_of(r, p->child("glyph")->attribute("value")),
                                   p->child("StartConnectorLength")->number("value"),
                                   p->child("EndConnectorLength")->number("value"),
                                   p->child("FullAdvance")->number("value"),
                                   (p->child("PartFlags")->number("value") & 1) != 0});
        }
        out[id_of(r, glyphs[i]->attribute("value"))] = std::move(c);
    }
    return out;
}

// Runs ttx once per process and shares the result, since the static's initialiser runs on the
// first call that completes. A ttx that cannot run is reported through the problem field, so the
// caller decides how to fail.
const Reference& reference() {
    static const Reference ref = [] {
        Reference r;
        const auto font = testing::temp_file("morv-math-font") += ".otf";
        // ttx works on a file, so the embedded bytes are written out first. These are the same
        // bytes the font under test is loaded from, which keeps both sides on one font.
        testing::write_file(font, text::math_font_data().bytes());
        auto dump = testing::ttx_dump(font, {"GlyphOrder", "MATH", "head", "hhea", "hmtx"});
        // The file is removed before the result is looked at, so that the early return for a
        // failed dump leaves nothing behind.
        std::filesystem::remove(font);
        if (!dump) {
            r.problem = "ttx did not run (Debian package fonttools)";
            return r;
        }
        XmlElement root = testing::parse_xml(*dump);
        const XmlElement& tt = *root.child("ttFont");
        // This must come first: the hmtx and MATH steps below look names up in r.ids, and the size
        // of that map sets the length of the advances vector.
        for (const XmlElement* g : tt.child("GlyphOrder")->all("GlyphID"))
            r.ids[g->attribute("name")] = std::uint16_t(g->number("id"));
        r.units_per_em = tt.child("head")->child("unitsPerEm")->number("value");
        r.advances.assign(r.ids.size(), -1);
        for (const XmlElement* m : tt.child("hmtx")->all("mtx"))
            r.advances[id_of(r, m->attribute("name"))] = m->number("width");
        const XmlElement& math = *tt.child("MATH");
        // ttx writes constants in two shapes: some wrap the number in a Value child, others carry
        // it as an attribute of the element itself. Checking for the child first handles both
        // without a list of names.
        for (const XmlElement& c : math.child("MathConstants")->children)
            r.constants[c.name] = c.child("Value") ? c.child("Value")->number("value") : c.number("value");
        const XmlElement* info = math.child("MathGlyphInfo");
        r.top_accents = covered_values(r, info->child("MathTopAccentAttachment"), "TopAccentCoverage",
                                       "TopAccentAttachment");
        r.italics = covered_values(r, info->child("MathItalicsCorrectionInfo"), "Coverage",
                                   "ItalicsCorrection");
        const XmlElement& variants = *math.child("MathVariants");
        r.min_connector_overlap = variants.child("MinConnectorOverlap")->number("value");
        r.vertical = constructions(r, variants, "VertGlyphCoverage", "VertGlyphConstruction");
        r.horizontal = constructions(r, variants, "HorizGlyphCoverage", "HorizGlyphConstruction");
        return r;
    }();
    return ref;
}

// Gives each test the shared font and the ttx reference. The member initialisers run in the
// constructor, so the dump is already made, or has already failed, by the time SetUp looks at it.
class MathFontTtx : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes GoogleTest skip the test body. A machine without ttx thus
    // gets a clear failure, and no body runs against an empty reference.
    void SetUp() override {
        if (!reference().problem.empty())
            FAIL() << reference().problem;
    }
    const MathFont& font = MathFont::shared();
    const Reference& ref = reference();
};

TEST_F(MathFontTtx, UnitsPerEmAndConstantsInEm) {
    EXPECT_EQ(font.units_per_em(), ref.units_per_em);
    // The table stores integers in design units while MathFont answers in em, so lengths are
    // divided by this. With 1000 units per em, a stored 250 is expected as 0.25.
    const float upem = float(ref.units_per_em);
    struct Row {
        const char* name;
        // A pointer to member lets one loop check all the length constants. A new length constant
        // needs one more row here; percentages do not belong in the table, as they are not scaled
        // by units per em.
        float MathConstants::*field;
    };
    const Row rows[] = {
        {"DisplayOperatorMinHeight", &MathConstants::display_operator_min_height},
        {"AxisHeight", &MathConstants::axis_height},
        {"AccentBaseHeight", &MathConstants::accent_base_height},
        {"SubscriptShiftDown", &MathConstants::subscript_shift_down},
        {"SubscriptTopMax", &MathConstants::subscript_top_max},
        {"SubscriptBaselineDropMin", &MathConstants::subscript_baseline_drop_min},
        {"SuperscriptShiftUp", &MathConstants::superscript_shift_up},
        {"SuperscriptShiftUpCramped", &MathConstants::superscript_shift_up_cramped},
        {"SuperscriptBottomMin", &MathConstants::superscript_bottom_min},
        {"SuperscriptBaselineDropMax", &MathConstants::superscript_baseline_drop_max},
        {"SubSuperscriptGapMin", &MathConstants::sub_superscript_gap_min},
        {"SpaceAfterScript", &MathConstants::space_after_script},
        {"UpperLimitGapMin", &MathConstants::upper_limit_gap_min},
        {"UpperLimitBaselineRiseMin", &MathConstants::upper_limit_baseline_rise_min},
        {"LowerLimitGapMin", &MathConstants::lower_limit_gap_min},
        {"LowerLimitBaselineDropMin", &MathConstants::lower_limit_baseline_drop_min},
        {"FractionNumeratorShiftUp", &MathConstants::fraction_numerator_shift_up},
        {"FractionNumeratorDisplayStyleShiftUp", &MathConstants::fraction_numerator_display_style_shift_up},
        {"FractionDenominatorShiftDown", &MathConstants::fraction_denominator_shift_down},
        {"FractionDenominatorDisplayStyleShiftDown", &MathConstants::fraction_denominator_display_style_shift_down},
        {"FractionNumeratorGapMin", &MathConstants::fraction_numerator_gap_min},
        {"FractionNumDisplayStyleGapMin", &MathConstants::fraction_num_display_style_gap_min},
        {"FractionRuleThickness", &MathConstants::fraction_rule_thickness},
        {"FractionDenominatorGapMin", &MathConstants::fraction_denominator_gap_min},
        {"FractionDenomDisplayStyleGapMin", &MathConstants::fraction_denom_display_style_gap_min},
        {"OverbarVerticalGap", &MathConstants::overbar_vertical_gap},
        {"OverbarRuleThickness", &MathConstants::overbar_rule_thickness},
        {"OverbarExtraAscender", &MathConstants::overbar_extra_ascender},
        {"UnderbarVerticalGap", &MathConstants::underbar_vertical_gap},
        {"UnderbarRuleThickness", &MathConstants::underbar_rule_thickness},
        {"UnderbarExtraDescender", &MathConstants::underbar_extra_descender},
        {"RadicalVerticalGap", &MathConstants::radical_vertical_gap},
        {"RadicalDisplayStyleVerticalGap", &MathConstants::radical_display_style_vertical_gap},
        {"RadicalRuleThickness", &MathConstants::radical_rule_thickness},
        {"RadicalExtraAscender", &MathConstants::radical_extra_ascender},
        {"RadicalKernBeforeDegree", &MathConstants::radical_kern_before_degree},
        {"RadicalKernAfterDegree", &MathConstants::radical_kern_after_degree},
    };
    for (const Row& row : rows) {
        // Checked before at(), which would throw on a missing key; this way the failure names the
        // constant.
        ASSERT_TRUE(ref.constants.contains(row.name)) << row.name;
        EXPECT_FLOAT_EQ(font.constants().*row.field, float(ref.constants.at(row.name)) / upem) << row.name;
    }
    // Percentages are divided by 100, not by units per em, and then limited to 0.3 to 1.0. A
    // stored 80 is expected as 0.8, a stored 20 as 0.3 and a stored 120 as 1.0, so changing the
    // loader's limits means changing them here.
    auto percent = [&](const char* name) { return std::clamp(float(ref.constants.at(name)) / 100, 0.3f, 1.0f); };
    EXPECT_FLOAT_EQ(font.constants().script_scale, percent("ScriptPercentScaleDown"));
    EXPECT_FLOAT_EQ(font.constants().scriptscript_scale, percent("ScriptScriptPercentScaleDown"));
    EXPECT_FLOAT_EQ(font.constants().radical_degree_bottom_raise, percent("RadicalDegreeBottomRaisePercent"));
    EXPECT_FLOAT_EQ(font.min_connector_overlap(), float(ref.min_connector_overlap) / upem);
}

TEST_F(MathFontTtx, AdvancesItalicCorrectionsAndTopAccentsOfEveryGlyph) {
    const float upem = float(ref.units_per_em);
    std::size_t accents = 0;
    for (std::size_t g = 0; g < ref.advances.size(); ++g) {
        const GlyphMetrics m = font.glyph_metrics(std::uint16_t(g));
        // Catches the -1 left for a glyph without an hmtx entry before it is scaled and compared
        // as if it were a width.
        ASSERT_GE(ref.advances[g], 0) << g;
        EXPECT_FLOAT_EQ(m.advance, float(ref.advances[g]) / upem) << g;
        auto italic = ref.italics.find(std::uint16_t(g));
        // A glyph that the reference does not list is expected to answer exactly zero, so absence
        // is tested as well as the values.
        EXPECT_FLOAT_EQ(m.italic_correction, italic == ref.italics.end() ? 0 : float(italic->second) / upem) << g;
        auto accent = ref.top_accents.find(std::uint16_t(g));
        EXPECT_EQ(m.has_top_accent, accent != ref.top_accents.end()) << g;
        if (accent != ref.top_accents.end()) {
            EXPECT_FLOAT_EQ(m.top_accent_x, float(accent->second) / upem) << g;
            ++accents;
        }
    }
    // The count goes up once per reference entry met in the loop, so equality shows that no entry
    // has an id beyond the glyphs visited, which would otherwise go untested.
    EXPECT_EQ(accents, ref.top_accents.size());
    EXPECT_GT(accents, 0u);  // the presence flag was seen both ways
}

// The embedded font has no italic corrections; a copy given some reads them back, and ttx's
// dump of that copy agrees.
TEST_F(MathFontTtx, ItalicCorrectionsAreReadWhereTheFontHasThem) {
    // The MATH table goes through XML: patch_font hands its dump to the lambda and builds a new
    // font from the edited text. The cmap tests further down use the same route.
    auto bytes = testing::patch_font(text::math_font_data().bytes(), "MATH", [](std::string math) {
        return testing::with_italic_corrections(std::move(math), {{"f", 120}, {"uni222B", 300}, {"uni222E", -40}});
    });
    ASSERT_TRUE(bytes) << "ttx could not rebuild the font";
    auto patched = MathFont::load(text::FontData::from_bytes(*bytes));
    ASSERT_TRUE(patched.has_value());
    const float upem = float(ref.units_per_em);
    struct Case {
        const char* name;
        long value;  // 0: none
    };
    // The negative value tests the sign: -40 read as an unsigned 16-bit number would be 65496. The
    // two glyphs with 0 were not given a correction, so they show that values do not leak to other
    // glyphs. Ids come from the original font's reference, which relies on the rebuild keeping the
    // glyph order.
    for (Case c : {Case{"f", 120}, Case{"uni222B", 300}, Case{"uni222E", -40}, Case{"g", 0}, Case{"uni222C", 0}}) {
        const GlyphMetrics m = (*patched)->glyph_metrics(id_of(ref, c.name));
        EXPECT_FLOAT_EQ(m.italic_correction, float(c.value) / upem) << c.name;
        // the rest of the glyph's metrics are the embedded font's
        EXPECT_EQ(m.advance, font.glyph_metrics(id_of(ref, c.name)).advance) << c.name;
    }
}

// Our MATH reader against ttx's dump, construction by construction.
TEST_F(MathFontTtx, SizeVariantsAndAssembliesOfEveryCoveredGlyph) {
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    // The table reader is used directly here, not through MathFont, so the values compared below
    // are plain integers in design units and need no tolerance.
    const MathTable table(face->table(text::tag("MATH")));
    for (bool vertical : {true, false}) {
        const auto& expected = vertical ? ref.vertical : ref.horizontal;
        // An empty reference would let the loop pass while proving nothing more than that our
        // reader finds nothing.
        ASSERT_FALSE(expected.empty());
        for (std::size_t g = 0; g < ref.advances.size(); ++g) {
            auto ours = table.construction(std::uint16_t(g), vertical);
            auto it = expected.find(std::uint16_t(g));
            // Both directions of presence are checked over all glyph ids: a covered glyph must
            // have a construction and an uncovered one must have none. Fatal, because the code
            // below dereferences both sides.
            ASSERT_EQ(ours.has_value(), it != expected.end()) << g << " vertical " << vertical;
            if (!ours)
                continue;
            const Reference::Construction& c = it->second;
            // Sizes are asserted before the loop indexes our list with the reference's bounds; a
            // plain expectation would let it run past a shorter list.
            ASSERT_EQ(ours->variants.size(), c.variants.size()) << g;
            for (std::size_t i = 0; i < c.variants.size(); ++i) {
                EXPECT_EQ(ours->variants[i].glyph, c.variants[i].first) << g;
                EXPECT_EQ(ours->variants[i].advance, c.variants[i].second) << g;
            }
            ASSERT_EQ(ours->assembly.has_value(), c.has_assembly) << g;
            if (!c.has_assembly)
                continue;
            EXPECT_EQ(ours->assembly->italic_correction, c.italic) << g;
            ASSERT_EQ(ours->assembly->parts.size(), c.parts.size()) << g;
            for (std::size_t i = 0; i < c.parts.size(); ++i) {
                const MathGlyphPart& p = ours->assembly->parts[i];
                EXPECT_EQ(p.glyph, c.parts[i].glyph) << g;
                EXPECT_EQ(p.start_connector, c.parts[i].start) << g;
                EXPECT_EQ(p.end_connector, c.parts[i].end) << g;
                EXPECT_EQ(p.full_advance, c.parts[i].full) << g;
                EXPECT_EQ(p.extender, c.parts[i].extender) << g;
            }
        }
    }
    EXPECT_EQ(table.min_connector_overlap(), ref.min_connector_overlap);
}

// The same constructions as HarfBuzz's hb_ot_math answers give them.
TEST(MathFontHarfBuzz, VariantsAndAssembliesEqualHarfBuzz) {
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    const MathTable table(face->table(text::tag("MATH")));
    std::size_t covered = 0;
    // The counter is wider than a glyph id, so the loop still ends for a font with 65536 glyphs,
    // where a 16-bit counter would wrap back to 0.
    for (std::uint32_t g = 0; g < face->glyph_count(); ++g) {
        for (bool vertical : {true, false}) {
            auto ours = table.construction(std::uint16_t(g), vertical);
            auto variants = face->hb_variants(g, vertical);
            auto assembly = face->hb_assembly(g, vertical);
            // The HarfBuzz helpers answer with lists and have no separate sign for a missing
            // construction, so a missing one on our side has to match two empty lists.
            if (!ours) {
                EXPECT_TRUE(variants.empty()) << g;
                EXPECT_TRUE(assembly.parts.empty()) << g;
                continue;
            }
            ++covered;
            ASSERT_EQ(ours->variants.size(), variants.size()) << g;
            for (std::size_t i = 0; i < variants.size(); ++i) {
                EXPECT_EQ(ours->variants[i].glyph, variants[i].glyph) << g;
                EXPECT_EQ(ours->variants[i].advance, variants[i].advance) << g;
            }
            // For the same reason an absent assembly counts as zero parts, which makes the two
            // sides comparable with one size check.
            const std::size_t parts = ours->assembly ? ours->assembly->parts.size() : 0;
            ASSERT_EQ(parts, assembly.parts.size()) << g;
            for (std::size_t i = 0; i < parts; ++i) {
                const MathGlyphPart& p = ours->assembly->parts[i];
                EXPECT_EQ(p.glyph, assembly.parts[i].glyph) << g;
                EXPECT_EQ(p.start_connector, assembly.parts[i].start_connector) << g;
                EXPECT_EQ(p.end_connector, assembly.parts[i].end_connector) << g;
                EXPECT_EQ(p.full_advance, assembly.parts[i].full_advance) << g;
                EXPECT_EQ(p.extender, assembly.parts[i].extender) << g;
            }
            if (ours->assembly) {
                EXPECT_EQ(ours->assembly->italic_correction, assembly.italic_correction) << g;
            }
        }
    }
    // Counts pairs of glyph and direction that were really compared. Without it, two readers that
    // both found nothing would agree and pass.
    EXPECT_GT(covered, 100u);
    EXPECT_EQ(table.min_connector_overlap(), face->hb_min_connector_overlap(true));
}

// Compares in em against FreeType's box in design units. A control box spans the outline's control
// points as well, so it may be larger than the drawn shape; an exact ink box would be a different
// number.
TEST(MathFontBounds, EveryGlyphsBoundsAreFreeTypesControlBoxInEm) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    const float upem = font.units_per_em();
    std::size_t empty = 0;
    for (std::uint32_t g = 0; g < face->glyph_count(); ++g) {
        const GlyphMetrics m = font.glyph_metrics(std::uint16_t(g));
        auto box = face->control_box(g);
        ASSERT_TRUE(box.has_value()) << g;
        // An outline without points has no box to scale. Its metrics are expected to span the full
        // advance at zero height, so it still takes up width in a layout.
        if (box->empty) {
            ++empty;
            EXPECT_EQ(m.x_min, 0) << g;
            EXPECT_EQ(m.x_max, m.advance) << g;
            EXPECT_EQ(m.y_min, 0) << g;
            EXPECT_EQ(m.y_max, 0) << g;
            continue;
        }
        EXPECT_FLOAT_EQ(m.x_min, float(box->x_min) / upem) << g;
        EXPECT_FLOAT_EQ(m.y_min, float(box->y_min) / upem) << g;
        EXPECT_FLOAT_EQ(m.x_max, float(box->x_max) / upem) << g;
        EXPECT_FLOAT_EQ(m.y_max, float(box->y_max) / upem) << g;
    }
    EXPECT_GT(empty, 0u);  // the space, at least
}

TEST(MathFontGlyphs, AGlyphWithoutAnOutlineKeepsAnAdvanceAndStandsSevenTenthsTall) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    // Keeps both ids tested below outside the font: the glyph count must fit in 16 bits without
    // wrapping to 0, and 0xFFFF must not be a real glyph.
    ASSERT_LT(face->glyph_count(), 0xFFFFu);
    const std::uint16_t last = std::uint16_t(face->glyph_count() - 1);
    for (std::uint16_t g : {std::uint16_t(face->glyph_count()), std::uint16_t(0xFFFF)}) {
        const GlyphMetrics m = font.glyph_metrics(g);
        EXPECT_EQ(m.advance, font.glyph_metrics(last).advance) << "past the long metrics: the last one";
        EXPECT_GT(m.advance, 0);
        EXPECT_EQ(m.x_min, 0);
        EXPECT_EQ(m.y_min, 0);
        EXPECT_EQ(m.x_max, m.advance);
        EXPECT_FLOAT_EQ(m.y_max, 0.7f);
    }
    // the space has an outline without points
    const GlyphMetrics space = font.glyph_metrics(font.glyph_id(U' '));
    EXPECT_GT(space.advance, 0);
    EXPECT_EQ(space.y_max, 0);
    EXPECT_EQ(space.x_max, space.advance);
}

TEST(MathFontGlyphs, MetricsAreTheSameFromManyThreads) {
    const MathFont& font = MathFont::shared();
    // Sized before the threads start, so the outer vector does not move while they run and each
    // thread appends to its own inner vector. That leaves the shared font as the object they
    // contend for.
    std::vector<std::vector<GlyphMetrics>> seen(8);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&, t] {
            // Odd threads ask one id higher than even ones: 3000 to 3399 against 3001 to 3400. The
            // threads therefore meet on the same glyphs at slightly different moments, both when
            // an answer is new and when it has been asked for before.
            for (std::uint16_t g = 3000; g < 3400; ++g)
                seen[t].push_back(font.glyph_metrics(std::uint16_t(g + t % 2)));
        });
    for (auto& t : threads)
        t.join();
    // Threads of the same parity asked for the same ids in the same order, so each later thread is
    // compared with thread 0 or 1. The joins above must come first, as the vectors are read here
    // without a lock.
    for (std::size_t t = 2; t < seen.size(); ++t)
        for (std::size_t i = 0; i < seen[t].size(); ++i) {
            EXPECT_EQ(seen[t][i].advance, seen[t % 2][i].advance);
            EXPECT_EQ(seen[t][i].y_max, seen[t % 2][i].y_max);
        }
}

// ---------------------------------------------------------------------------------------------
// Characters

// The embedded font with some characters taken out of its character maps.
std::unique_ptr<MathFont> font_without(const std::vector<std::string>& codes, std::string& problem) {
    // Works on the text of the cmap dump line by line, so a listed code goes from all the
    // character maps that have it. Codes must be spelled as the dump spells them, in lower-case
    // hex without padding, or nothing is removed.
    auto bytes = testing::patch_font(text::math_font_data().bytes(), "cmap", [&](std::string cmap) {
        std::string edited;
        std::size_t at = 0;
        while (at < cmap.size()) {
            std::size_t end = cmap.find('\n', at);
            // The end is moved past the newline, so kept lines are copied with their line breaks;
            // a last line without one runs to the end of the text. Each pass moves forward by at
            // least one character, so the loop ends.
            end = end == std::string::npos ? cmap.size() : end + 1;
            const std::string_view line(cmap.data() + at, end - at);
            bool drop = false;
            // The quotes are part of the search text: code="0xa0" does not match a line for 0xa01,
            // which a bare prefix would.
            for (const std::string& c : codes)
                drop = drop || line.find("code=\"" + c + "\"") != std::string_view::npos;
            if (!drop)
                edited += line;
            at = end;
        }
        return edited;
    });
    if (!bytes) {
        problem = "ttx could not rebuild the font (Debian package fonttools)";
        return nullptr;
    }
    auto font = MathFont::load(text::FontData::from_bytes(std::move(*bytes)));
    if (!font) {
        problem = font.error().text;
        return nullptr;
    }
    return std::move(*font);
}

TEST(MathFontChars, CharactersTheFontLacksFallBackToTheirStandIns) {
    std::string problem;
    auto font = font_without({"0x2212", "0x2032", "0xa0", "0x2061", "0x2062"}, problem);
    ASSERT_TRUE(font) << problem;
    const MathFont& full = MathFont::shared();
    // A precondition for the check below: if minus and hyphen shared a glyph in the full font,
    // falling back would look the same as finding the character.
    ASSERT_NE(full.glyph_id(0x2212), full.glyph_id(U'-'));
    struct Case {
        char32_t c;
        char32_t stand_in;
    };
    for (Case k : {Case{0x2212, U'-'}, Case{0x2032, U'\''}, Case{0x00A0, U' '}, Case{0x2061, U' '}, Case{0x2062, U' '}}) {
        EXPECT_EQ(font->glyph_id(k.c), 0) << std::hex << unsigned(k.c);
        EXPECT_NE(font->glyph_id(k.stand_in), 0);
        EXPECT_EQ(font->glyph_for_char(k.c), font->glyph_id(k.stand_in)) << std::hex << unsigned(k.c);
    }
    // a character with no stand-in stays unmapped; one the font has is its own glyph
    EXPECT_EQ(font->glyph_for_char(0xE000), 0);
    EXPECT_EQ(full.glyph_for_char(0x2212), full.glyph_id(0x2212));
}

TEST(MathFontChars, EveryCharacterMapIsAskedInTurn) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    ASSERT_TRUE(face.has_value());
    ASSERT_GE(face->character_maps().size(), 2u);
    // a character of the full-range map only (past the Basic Multilingual Plane)
    const char32_t italic_a = 0x1D44E;
    // The first map answers 0 for this character and the second has it, so the font can find it
    // only by going on after a miss. The last code point, which no map has, shows that the search
    // ends with 0.
    EXPECT_EQ(face->character_maps()[0].glyph(italic_a), 0u);
    EXPECT_NE(font.glyph_id(italic_a), 0);
    EXPECT_EQ(font.glyph_id(italic_a), face->character_maps()[1].glyph(italic_a));
    EXPECT_EQ(font.glyph_id(0x10FFFF), 0);
}

// ---------------------------------------------------------------------------------------------
// Stretching

float height_of(const StretchedGlyph& s) { return s.is_assembly ? s.height : s.metrics.y_max - s.metrics.y_min; }

TEST(MathFontStretch, WithinTwoHundredthsOfAnEmTheGlyphItselfServes) {
    const MathFont& font = MathFont::shared();
    const std::uint16_t paren = font.glyph_id(U'(');
    const GlyphMetrics own = font.glyph_metrics(paren);
    const float h = own.y_max - own.y_min;
    // Targets below the glyph's own height show that stretching does not pick something smaller,
    // and h + 0.019 sits just inside the 0.02 em tolerance. The request for h + 0.03 further down
    // lies just outside it and must give another glyph.
    for (float target : {0.0f, h - 0.5f, h, h + 0.019f}) {
        StretchedGlyph s = font.stretch_vertical(paren, target);
        EXPECT_FALSE(s.is_assembly);
        EXPECT_EQ(s.glyph, paren) << target;
    }
    StretchedGlyph bigger = font.stretch_vertical(paren, h + 0.03f);
    EXPECT_FALSE(bigger.is_assembly);
    EXPECT_NE(bigger.glyph, paren);
    EXPECT_GE(height_of(bigger), h + 0.03f - 0.02f);
}

TEST(MathFontStretch, SizeVariantsAreTakenByAdvanceMeasurementOrByHeight) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    const MathTable table(face->table(text::tag("MATH")));
    const std::uint16_t paren = font.glyph_id(U'(');
    auto c = table.construction(paren, true);
    // At least three variants, so the loop from index 1 tries two sizes or more.
    ASSERT_TRUE(c && c->variants.size() >= 3);
    const float upem = font.units_per_em();
    // just at each variant's measurement: that variant or an earlier one that is tall enough
    for (std::size_t i = 1; i < c->variants.size(); ++i) {
        const float target = float(c->variants[i].advance) / upem;
        StretchedGlyph s = font.stretch_vertical(paren, target);
        ASSERT_FALSE(s.is_assembly) << i;
        auto chosen = std::find_if(c->variants.begin(), c->variants.end(),
                                   [&](const MathVariantRecord& v) { return v.glyph == s.glyph; });
        ASSERT_NE(chosen, c->variants.end());
        // A later variant would be larger than needed. An earlier one is allowed, since a glyph's
        // real height may reach the target even when its listed measurement does not; the next
        // check asks that one of the two does.
        EXPECT_LE(std::size_t(chosen - c->variants.begin()), i);
        EXPECT_TRUE(float(chosen->advance) >= target * upem || height_of(s) >= target - 0.02f);
    }
}

// An assembly's length with every joint overlapping minimally, and how much more its joints
// may overlap, from the font's own parts.
struct Extent {
    double length = 0;
    double slack = 0;
};

// An independent model of an assembly in design units, with extenders repeated the given number of
// times and other parts taken once. Zero repeats leaves the fixed parts alone, and an empty list
// has length 0.
Extent minimal_extent(const MathGlyphAssembly& a, std::size_t repeats, double min_overlap) {
    std::vector<MathGlyphPart> list;
    for (const MathGlyphPart& p : a.parts)
        for (std::size_t i = 0; i < (p.extender ? repeats : 1); ++i)
            list.push_back(p);
    Extent e;
    e.length = list.empty() ? 0 : list[0].full_advance;
    for (std::size_t j = 1; j < list.size(); ++j) {
        // A joint can overlap no further than the shorter of its two connectors, and the minimum
        // is lowered to that when connectors are short. Parts of 500 and 400 with connectors 100
        // and 80 and a minimum of 20 give hi 80 and lo 20: the length is 500 + 380 = 880 and the
        // slack 60, so the pair can shrink to 820.
        const double hi = std::min(list[j - 1].end_connector, list[j].start_connector);
        const double lo = std::min(min_overlap, hi);
        e.length += std::max(list[j].full_advance - lo, 0.0);
        e.slack += std::max(hi - lo, 0.0);
    }
    return e;
}

TEST(MathFontStretch, AssembliesComeOutAtTheTargetWhileThereIsSlackAndNeverPastTheMinimalLength) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    const MathTable table(face->table(text::tag("MATH")));
    const float upem = font.units_per_em();
    // MathFont gives the overlap in em; it is scaled back because minimal_extent() adds it to part
    // lengths in design units.
    const double min_overlap = font.min_connector_overlap() * upem;
    for (char32_t c : {U'(', U'{', U'[', U'|', char32_t(0x221A)}) {
        const std::uint16_t glyph = font.glyph_id(c);
        auto construction = table.construction(glyph, true);
        ASSERT_TRUE(construction && construction->assembly) << std::hex << unsigned(c);
        const MathGlyphAssembly& a = *construction->assembly;
        std::size_t fixed = 0, extenders = 0;
        for (const MathGlyphPart& p : a.parts)
            (p.extender ? extenders : fixed) += 1;
        // Also guards the division by extenders below.
        ASSERT_GT(extenders, 0u);
        std::size_t exact = 0;
        // About seventy targets for each character. They start at 4 em, where size variants are
        // expected to have run out, and the uneven step makes the targets fall at varying
        // distances from the assembly's natural lengths.
        for (float target = 4; target < 30; target += 0.37f) {
            StretchedGlyph s = font.stretch_vertical(glyph, target);
            ASSERT_TRUE(s.is_assembly) << target;
            // Recovers the repeat count from the result: with 3 fixed parts and 2 extenders, 13
            // parts mean 5 repeats. The next assertion rejects a remainder, which would mean that
            // the extenders were not repeated equally.
            const std::size_t repeats = (s.parts.size() - fixed) / extenders;
            ASSERT_EQ(fixed + repeats * extenders, s.parts.size());
            const Extent e = minimal_extent(a, repeats, min_overlap);
            const double length = e.length / upem, slack = e.slack / upem;
            EXPECT_LE(s.height, length + 1e-4) << target;
            // the fewest repeats that reach the target
            EXPECT_GE(length, target - 1e-4);
            // One repeat fewer must fall short of the target. At zero repeats there is nothing to
            // take away, and subtracting would wrap the unsigned count.
            if (repeats > 0) {
                EXPECT_LT(minimal_extent(a, repeats - 1, min_overlap).length / upem, target);
            }
            // the surplus goes into the joints as far as they allow
            if (length - target <= slack) {
                // For a length of 5.2 and a target of 5.0, a slack of 0.3 absorbs the surplus and
                // the height is 5.0. With a slack of 0.1 the other branch applies: the height
                // stops at 5.1, a little above the target.
                EXPECT_NEAR(s.height, target, 1e-3) << target;
                ++exact;
            } else {
                EXPECT_NEAR(s.height, length - slack, 1e-3) << target;
            }
            // parts stand on each other from the bottom up
            for (std::size_t i = 1; i < s.parts.size(); ++i)
                EXPECT_GT(s.parts[i].offset - font.glyph_metrics(s.parts[i].glyph).y_min,
                          s.parts[i - 1].offset - font.glyph_metrics(s.parts[i - 1].glyph).y_min);
            // The first offset cancels the part's own y_min, so the assembly starts at height 0: a
            // part that reaches 0.2 em below its origin is raised by 0.2.
            EXPECT_FLOAT_EQ(s.parts[0].offset, -font.glyph_metrics(s.parts[0].glyph).y_min);
            EXPECT_FLOAT_EQ(s.italic_correction, float(a.italic_correction) / upem);
        }
        // Makes sure that the exact branch was taken often enough for the test to say something
        // about it.
        EXPECT_GT(exact, 20u) << std::hex << unsigned(c);
    }
}

TEST(MathFontStretch, AFarTargetStopsAtSixtyFourRepeats) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    const MathTable table(face->table(text::tag("MATH")));
    const std::uint16_t glyph = font.glyph_id(U'(');
    auto construction = table.construction(glyph, true);
    ASSERT_TRUE(construction && construction->assembly);
    const MathGlyphAssembly& a = *construction->assembly;
    std::size_t fixed = 0, extenders = 0;
    for (const MathGlyphPart& p : a.parts)
        (p.extender ? extenders : fixed) += 1;
    // The repeat count has to stay bounded whatever the target, or a huge one would exhaust
    // memory. The infinite target also checks that no infinity or NaN gets into the height.
    for (float target : {1000.0f, 1e9f, INFINITY}) {
        StretchedGlyph s = font.stretch_vertical(glyph, target);
        ASSERT_TRUE(s.is_assembly);
        EXPECT_EQ(s.parts.size(), fixed + 64 * extenders);
        EXPECT_LT(s.height, target);
        EXPECT_TRUE(std::isfinite(s.height));
    }
}

TEST(MathFontStretch, HorizontalStretchTakesTheFirstWideEnoughVariant) {
    const MathFont& font = MathFont::shared();
    auto face = text::MathFace::open(text::math_font_data());
    const MathTable table(face->table(text::tag("MATH")));
    const float upem = font.units_per_em();
    const std::uint16_t hat = font.glyph_id(0x02C6);
    auto c = table.construction(hat, false);
    ASSERT_TRUE(c && !c->variants.empty());
    const GlyphMetrics own = font.glyph_metrics(hat);
    // The horizontal tolerance is 0.05 em, wider than the 0.02 em of the vertical case, and it is
    // measured on the advance instead of the height.
    EXPECT_EQ(font.stretch_horizontal(hat, own.advance + 0.049f).first, hat);
    for (std::size_t i = 0; i < c->variants.size(); ++i) {
        const float target = float(c->variants[i].advance) / upem;
        // Skips variants that the glyph itself already covers within the tolerance, as the stretch
        // would rightly return the glyph and not the variant.
        if (own.advance >= target - 0.05f)
            continue;
        auto [g, m] = font.stretch_horizontal(hat, target);
        EXPECT_EQ(g, c->variants[i].glyph) << i;
        EXPECT_EQ(m.advance, font.glyph_metrics(g).advance);
    }
    // Past the widest variant the last one is the answer: the horizontal result is a single glyph
    // with its metrics, with no parts to extend it.
    EXPECT_EQ(font.stretch_horizontal(hat, 1000).first, c->variants.back().glyph);
    // a glyph with no horizontal construction stays itself
    EXPECT_EQ(font.stretch_horizontal(font.glyph_id(U'x'), 1000).first, font.glyph_id(U'x'));
}

// ---------------------------------------------------------------------------------------------
// Defaults and malformed tables

TEST(MathFontDefaults, AFontWithoutAMathTableTakesTheDefaults) {
    const text::FontData* inter = nullptr;
    for (const text::BuiltinFont& f : text::builtin_fonts())
        if (f.id == "inter")
            inter = &f.data;
    ASSERT_NE(inter, nullptr);
    auto font = MathFont::load(*inter);
    ASSERT_TRUE(font.has_value());
    const MathConstants defaults;
    EXPECT_EQ((*font)->constants().axis_height, defaults.axis_height);
    // These are written out as numbers so that a change to a default fails here, which comparing
    // against a default-constructed MathConstants would not reveal.
    EXPECT_EQ((*font)->constants().script_scale, 0.7f);
    EXPECT_EQ((*font)->constants().radical_kern_after_degree, -0.55f);
    EXPECT_EQ((*font)->min_connector_overlap(), 0.05f);
    // no constructions: every stretch answers the glyph itself
    const std::uint16_t paren = (*font)->glyph_id(U'(');
    // Glyph 0 is the missing glyph; without this check the stretch below could return 0 for 0 and
    // pass without testing a real character.
    ASSERT_NE(paren, 0);
    EXPECT_EQ((*font)->stretch_vertical(paren, 10).glyph, paren);
    EXPECT_FALSE((*font)->glyph_metrics(paren).has_top_accent);
}

TEST(MathFontDefaults, NotAFontFailsToLoad) {
    std::vector<std::byte> junk(100, std::byte{0x42});
    auto font = MathFont::load(text::FontData::from_bytes(junk));
    ASSERT_FALSE(font.has_value());
    EXPECT_FALSE(font.error().text.empty());
}

// A MATH table of a header, a constants record of `constants` bytes and a variants record of
// `variants` bytes; the shorter of the two comes last, so that the table's end cuts it.
std::vector<std::byte> math_table(std::size_t constants, std::size_t variants) {
    // Everything starts at zero, and a zero offset or count means absent. The fields not written
    // below, such as the glyph info offset, thus leave the reader nothing to find.
    std::vector<std::byte> t(10 + constants + variants, std::byte{0});
    // Font tables are big-endian: 300 is stored as 0x01 0x2C.
    auto put = [&](std::size_t at, std::uint16_t v) {
        t[at] = std::byte(v >> 8);
        t[at + 1] = std::byte(v & 0xFF);
    };
    // A short record in the middle would borrow bytes from the record after it and look complete.
    // With 213 and 10 the variants go to 10 and the constants to 20, ending at 233, one byte
    // short; with 214 and 9 the constants go to 10 and the variants to 224, again one byte short.
    const bool constants_last = constants < MATH_CONSTANTS_RECORD_SIZE;
    const std::size_t c = constants_last ? 10 + variants : 10;
    const std::size_t v = constants_last ? 10 : 10 + constants;
    put(0, 1);
    put(4, constants ? std::uint16_t(c) : 0);
    put(8, variants ? std::uint16_t(v) : 0);
    if (constants >= 2)
        put(c, 80);  // script percent scale down
    if (constants >= 12)
        put(c + 8 + 4, 300);  // axis height, the second value record
    if (variants >= 2)
        put(v, 77);  // min connector overlap
    return t;
}

TEST(MathFontDefaults, ShortRecordsReadAsAbsent) {
    struct Case {
        std::size_t constants, variants;
        bool has_constants, has_overlap;
    };
    // 214 and 10 are the smallest sizes that read as present, 213 and 9 miss by one byte, zeros
    // give null offsets, and the last case shows that surplus bytes do no harm.
    for (Case c : {Case{214, 10, true, true}, Case{213, 10, false, true}, Case{214, 9, true, false},
                   Case{0, 0, false, false}, Case{300, 40, true, true}}) {
        auto bytes = math_table(c.constants, c.variants);
        MathTable table(bytes);
        auto k = table.constants();
        EXPECT_EQ(k.has_value(), c.has_constants) << c.constants;
        if (k) {
            EXPECT_EQ((*k)[std::size_t(MathConstant::ScriptPercentScaleDown)], 80);
            EXPECT_EQ((*k)[std::size_t(MathConstant::AxisHeight)], 300);
        }
        auto overlap = table.min_connector_overlap();
        EXPECT_EQ(overlap.has_value(), c.has_overlap) << c.variants;
        if (overlap) {
            EXPECT_EQ(*overlap, 77);
        }
        // nothing else is there to find
        EXPECT_FALSE(table.construction(3, true));
        EXPECT_FALSE(table.italic_correction(3));
        EXPECT_FALSE(table.top_accent_attachment(3));
    }
    // a table cut anywhere reads without harm
    auto font = text::MathFace::open(text::math_font_data());
    auto math = font->table(text::tag("MATH"));
    // The results are dropped on purpose: the point is that each call returns for a truncated
    // table. The step of 97 keeps the run short while cuts fall at many different places within
    // records.
    for (std::size_t cut = 0; cut < math.size(); cut += 97) {
        MathTable table(math.first(cut));
        (void)table.constants();
        for (std::uint16_t g : {std::uint16_t(3), std::uint16_t(3947), std::uint16_t(1071)}) {
            (void)table.construction(g, true);
            (void)table.top_accent_attachment(g);
        }
    }
}

TEST(MathFontDefaults, HeadAndHorizontalMetricsFallBack) {
    std::vector<std::byte> head(54, std::byte{0});
    // The units per em sit at byte 18 as a big-endian 16-bit number, so 0x08 0x00 is 2048. One
    // byte less than the full 54 makes the table unusable and gives 1000.
    head[18] = std::byte{0x08};  // 2048
    EXPECT_EQ(read_units_per_em(head), 2048);
    EXPECT_EQ(read_units_per_em(std::span(head).first(53)), 1000);
    EXPECT_EQ(read_units_per_em({}), 1000);
    // A stored zero becomes 1, since lengths are divided by this value throughout.
    head[18] = std::byte{0};
    EXPECT_EQ(read_units_per_em(head), 1) << "at least 1";

    std::vector<std::byte> hhea(36, std::byte{0});
    // The count of long metrics is the last 16-bit field of the 36-byte table, so cutting a single
    // byte loses it and no advance can be given. Each long metric takes four bytes, the advance
    // first: 0x01F4 is 500 and 0x0258 is 600.
    hhea[35] = std::byte{2};  // two long metrics
    const std::vector<std::byte> hmtx = {std::byte{0x01}, std::byte{0xF4}, std::byte{0}, std::byte{0},
                                         std::byte{0x02}, std::byte{0x58}, std::byte{0}, std::byte{0}};
    HorizontalMetrics m(hhea, hmtx);
    EXPECT_EQ(m.advance(0), 500);
    EXPECT_EQ(m.advance(1), 600);
    EXPECT_EQ(m.advance(7), 600) << "past the long metrics: the last one";
    EXPECT_FALSE(HorizontalMetrics(std::span(hhea).first(35), hmtx).advance(0));
    EXPECT_FALSE(HorizontalMetrics({}, {}).advance(0));
    // a header that promises more metrics than the table holds reads what is there
    hhea[35] = std::byte{9};
    EXPECT_EQ(HorizontalMetrics(hhea, hmtx).advance(8), 600);
}

}  // namespace
}  // namespace morv
