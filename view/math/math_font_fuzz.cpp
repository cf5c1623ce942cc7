// libFuzzer target: the math font's table readers on any bytes, read as a MATH table and as
// head, hhea and hmtx tables, never read out of bounds; what they answer stays in range.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <span>

#include "view/math/font_tables.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::span<const std::byte> bytes(reinterpret_cast<const std::byte*>(data), size);
    const morv::MathTable table(bytes);
    (void)table.constants();
    (void)table.min_connector_overlap();
    // the glyphs of the first bytes, and a few fixed ones
    for (std::size_t i = 0; i < 8; ++i) {
        const std::uint16_t glyph = i * 2 + 1 < size ? std::uint16_t(data[i * 2] << 8 | data[i * 2 + 1]) : std::uint16_t(i);
        (void)table.italic_correction(glyph);
        (void)table.top_accent_attachment(glyph);
        for (bool vertical : {true, false})
            if (auto c = table.construction(glyph, vertical))
                if (c->variants.size() > 0xFFFF || (c->assembly && c->assembly->parts.size() > 0xFFFF))
                    std::abort();
    }
    if (morv::read_units_per_em(bytes) == 0)
        std::abort();
    const std::size_t half = size / 2;
    const morv::HorizontalMetrics metrics(bytes.first(half), bytes.subspan(half));
    for (std::uint16_t glyph : {std::uint16_t(0), std::uint16_t(1), std::uint16_t(0xFFFF)})
        (void)metrics.advance(glyph);
    return 0;
}
