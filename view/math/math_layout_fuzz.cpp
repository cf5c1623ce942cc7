// libFuzzer target: layout_formula on any bytes (the first picks the size and the style) never
// crashes and always answers a layout: finite boxes, glyphs of the math font at positive sizes,
// a parse failure as the error layout with its message.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/text/builtin_fonts.hpp"
#include "platform/text/math_font.hpp"
#include "view/math/layout.hpp"

namespace {

[[noreturn]] void broken(const char* what) {
    std::fprintf(stderr, "math_layout_fuzz: %s\n", what);
    std::abort();
}

std::uint32_t glyph_count() {
    static const std::uint32_t count = [] {
        auto face = morv::text::MathFace::open(morv::text::math_font_data());
        return face ? face->glyph_count() : 0;
    }();
    return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0)
        return 0;
    constexpr float SIZES[] = {16.5f, 15, 11, 0, -3, NAN, 200, 0.01f};
    const float font_size = SIZES[data[0] & 7];
    const bool display = (data[0] & 8) != 0;
    const std::string_view source(reinterpret_cast<const char*>(data + 1), size - 1);

    auto l = morv::layout_formula(source, font_size, display);
    if (!l)
        broken("no layout");
    for (float f : {l->width, l->ascent, l->descent, l->axis})
        if (!std::isfinite(f) || (f < 0 && f != l->axis))
            broken("a box that is not finite or negative");
    if (l->error && (l->error->empty() || !l->fallback_text))
        broken("an error without its message or excerpt");
    for (const morv::BoxGlyph& g : l->glyphs) {
        if (!std::isfinite(g.x) || !std::isfinite(g.y) || !(g.size > 0) || !std::isfinite(g.size))
            broken("a glyph off the page");
        if (g.glyph_id == 0 || g.glyph_id >= glyph_count())
            broken("a glyph the math font does not have");
    }
    for (const morv::BoxRule& r : l->rules)
        if (!std::isfinite(r.x) || !std::isfinite(r.y) || !std::isfinite(r.width) || !std::isfinite(r.x1) ||
            !std::isfinite(r.y1) || !(r.thickness > 0))
            broken("a rule off the page");
    return 0;
}
