// The embedded font files and their registration.
#include "platform/text/builtin_fonts.hpp"

#include <algorithm>
#include <mutex>

#include "base/check.hpp"
#include "base/error.hpp"
#include "platform/text/detail/embedded_fonts.hpp"

namespace morv::text {

namespace {

struct Builtins {
    std::vector<BuiltinFont> fonts;
    std::vector<FontFace> text_faces;  // the 17 text faces, then the heavier weights
    std::vector<FontFace> backstops;   // one per built-in family
    FontData math;
};

// Built once, on the first call from any thread, and kept until the program ends, so the spans and
// references handed out below stay valid.
const Builtins& builtins() {
    static const Builtins b = [] {
        Builtins b;
        for (std::size_t i = 0; i < detail::EMBEDDED_FONT_COUNT; ++i) {
            auto& e = detail::EMBEDDED_FONTS[i];
            auto bytes = std::span<const std::byte>(reinterpret_cast<const std::byte*>(e.begin), std::size_t(e.end - e.begin));
            b.fonts.push_back({e.id, e.family, FontData::from_static(bytes)});
        }
        std::vector<std::string> families;
        FontData backstop;
        for (auto& f : b.fonts) {
            // The math font is kept as data only and never becomes a face, so registration does
            // not offer it for text.
            if (f.id == "math") {
                b.math = f.data;
                continue;
            }
            // Only remembered here: its faces need the full list of families, which is known once
            // the loop is over, wherever the entry stands in the table.
            if (f.id == "backstop") {
                backstop = f.data;
                continue;
            }
            auto face = load_face(f.data, 0, {.family = std::string(f.family), .backstop = false, .coverage = {}});
            check(face.has_value(), "built-in font readable");
            b.text_faces.push_back(*face);
            // Several files can share a family. Each name is kept once, in order of first
            // appearance, so a family gets a single backstop face: three files under two families
            // make three text faces and two backstops.
            if (std::find(families.begin(), families.end(), f.family) == families.end())
                families.emplace_back(f.family);
        }
        // The backstop only fills list markers and arrows, so script coverage still comes from
        // the stack's own families and fallback.
        for (auto& family : families) {
            // The same font data is loaded again under each family's name, limited to the arrows
            // block, the bullet U+2022 and the geometric shapes block.
            auto face = load_face(backstop, 0,
                                  {.family = family, .backstop = true,
                                   .coverage = {{0x2190, 0x21FF}, {0x2022, 0x2022}, {0x25A0, 0x25FF}}});
            check(face.has_value(), "built-in font readable");
            b.backstops.push_back(*face);
        }
        return b;
    }();
    return b;
}

}  // namespace

std::span<const BuiltinFont> builtin_fonts() { return builtins().fonts; }

void register_builtin_fonts(FontCollection& fonts) {
    // The faces are loaded once and shared, so filling a further collection only registers them
    // again.
    auto& b = builtins();
    for (auto& f : b.text_faces)
        fonts.register_face(f);
    for (auto& f : b.backstops)
        fonts.register_face(f, true);
}

const FontData& math_font_data() { return builtins().math; }

}  // namespace morv::text
