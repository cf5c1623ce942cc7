// Scripts and limits of large operators stay off the operator's ink, in display and in text
// style, also where the math font gives the operator no italic correction (its slanted integral
// signs reach past their advance).
#include <gtest/gtest.h>

#include <string>

#include "view/math/font.hpp"
#include "view/math/layout.hpp"

namespace morv {
namespace {

struct Ink {
    float x0, y0, x1, y1;  // y downwards, as the layout places glyphs
};

Ink ink_of(const BoxGlyph& g) {
    const GlyphMetrics m = MathFont::shared().glyph_metrics(g.glyph_id);
    return {g.x + g.size * m.x_min, g.y - g.size * m.y_max, g.x + g.size * m.x_max, g.y - g.size * m.y_min};
}

bool overlap(const Ink& a, const Ink& b) { return a.x0 < b.x1 && b.x0 < a.x1 && a.y0 < b.y1 && b.y0 < a.y1; }

TEST(LargeOperators, LimitsAndScriptsKeepOffTheOperatorsInk) {
    struct Case {
        const char* tex;
        char32_t op;
    };
    for (const Case c : {Case{"\\int_0^\\infty", 0x222B}, Case{"\\sum_{i=1}^n", 0x2211}, Case{"\\oint_C^x", 0x222E},
                         Case{"\\iint_D^{2}", 0x222C}, Case{"\\prod_{k=1}^{m}", 0x220F}, Case{"\\int\\limits_0^1", 0x222B},
                         Case{"\\int_{-\\infty}^{\\infty} f", 0x222B}})
        for (bool display : {true, false})
            for (float size : {16.f, 23.f}) {
                SCOPED_TRACE(std::string(c.tex) + (display ? " display " : " text ") + std::to_string(size));
                const auto layout = layout_formula(c.tex, size, display);
                ASSERT_FALSE(layout->error.has_value()) << *layout->error;
                const BoxGlyph* op = nullptr;
                for (const BoxGlyph& g : layout->glyphs)
                    if (g.ch == c.op)
                        op = &g;
                ASSERT_NE(op, nullptr);
                const Ink sign = ink_of(*op);
                std::size_t scripts = 0;
                for (const BoxGlyph& g : layout->glyphs) {
                    // The integrand, an italic f, may leave its box on the right; it is not a script.
                    if (&g == op || g.ch == 0x1D453)
                        continue;
                    ++scripts;
                    const Ink limit = ink_of(g);
                    EXPECT_FALSE(overlap(sign, limit))
                        << "U+" << std::hex << std::uint32_t(g.ch) << std::dec << " at " << limit.x0 << "," << limit.y0
                        << ".." << limit.x1 << "," << limit.y1 << " on the sign " << sign.x0 << "," << sign.y0 << ".."
                        << sign.x1 << "," << sign.y1;
                    // Everything stays inside the formula's box.
                    EXPECT_GE(limit.x0, -0.01f);
                    EXPECT_LE(limit.x1, layout->width + 0.01f);
                }
                EXPECT_GE(scripts, 2u);
            }
}

TEST(LargeOperators, ScriptsOfAnIntegralStayCloseToTheSign) {
    // Off the ink, but not pushed away: the scripts start within a fifth of an em of the ink's
    // right edge.
    for (bool display : {true, false}) {
        const auto layout = layout_formula("\\int_0^\\infty", 20, display);
        const BoxGlyph* op = nullptr;
        for (const BoxGlyph& g : layout->glyphs)
            if (g.ch == 0x222B)
                op = &g;
        ASSERT_NE(op, nullptr);
        const Ink sign = ink_of(*op);
        for (const BoxGlyph& g : layout->glyphs) {
            if (&g != op) {
                EXPECT_LT(ink_of(g).x0, sign.x1 + 0.2f * 20) << display;
            }
        }
    }
}

}  // namespace
}  // namespace morv
