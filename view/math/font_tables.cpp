// The table readers: every read checks its bounds, every offset is taken from its own record.
#include "view/math/font_tables.hpp"

#include <algorithm>

namespace morv {

namespace {

// Big-endian reads that answer nothing past the end.
struct Bytes {
    std::span<const std::byte> data;

    // Comparing against what is left after `at` avoids the sum `at + size`, which could wrap. With
    // 10 bytes, a 2-byte read at 9 fails because only 1 byte is left. A size of 0 passes even at
    // the very end.
    bool has(std::size_t at, std::size_t size) const { return at <= data.size() && size <= data.size() - at; }
    std::optional<std::uint16_t> u16(std::size_t at) const {
        if (!has(at, 2))
            return std::nullopt;
        return std::uint16_t((std::uint16_t(data[at]) << 8) | std::uint16_t(data[at + 1]));
    }
    std::optional<std::int16_t> i16(std::size_t at) const {
        auto v = u16(at);
        if (!v)
            return std::nullopt;
        // The cast reinterprets the bits as two's complement, so 0xFFFE reads as -2.
        return std::int16_t(*v);
    }
    // The sub-record at a 16-bit offset read at `at` from `base`; nothing for a null offset.
    std::optional<std::size_t> offset(std::size_t base, std::size_t at) const {
        auto o = u16(base + at);
        // The zero-size check accepts a target that lies exactly at the end of the data. It only
        // keeps the position in range; whoever reads the sub-record still has to check its fields.
        if (!o || *o == 0 || !has(base + *o, 0))
            return std::nullopt;
        return base + *o;
    }
};

// The coverage index of a glyph in a Coverage table (formats 1 and 2).
std::optional<std::uint16_t> coverage_index(const Bytes& b, std::size_t at, std::uint16_t glyph) {
    // Both formats are binary searched, so the answer relies on the table's order. Unordered data
    // can miss a glyph, but the loops still end because the range shrinks at each step. An unknown
    // format covers nothing.
    auto format = b.u16(at);
    auto count = b.u16(at + 2);
    if (!format || !count)
        return std::nullopt;
    if (*format == 1) {
        // glyphs in increasing order
        std::size_t lo = 0, hi = *count;
        // The candidates are the half-open range [lo, hi). In this format the position in the
        // array is itself the coverage index.
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            auto g = b.u16(at + 4 + 2 * mid);
            if (!g)
                return std::nullopt;
            if (*g == glyph)
                return std::uint16_t(mid);
            if (*g < glyph)
                lo = mid + 1;
            else
                hi = mid;
        }
        return std::nullopt;
    }
    if (*format == 2) {
        // ranges of start, end and start coverage index, in increasing order
        std::size_t lo = 0, hi = *count;
        while (lo < hi) {
            std::size_t mid = (lo + hi) / 2;
            // Range records are 6 bytes each, after the 4 bytes of format and count.
            std::size_t r = at + 4 + 6 * mid;
            auto start = b.u16(r);
            auto end = b.u16(r + 2);
            auto first = b.u16(r + 4);
            if (!start || !end || !first)
                return std::nullopt;
            if (glyph < *start) {
                hi = mid;
            } else if (glyph > *end) {
                lo = mid + 1;
            } else {
                // A range stores only the index of its first glyph. With start 40, end 49 and
                // first index 12, glyph 43 gets 12 + 3 = 15. The sum is 32 bits wide so that an
                // overflow is seen and rejected instead of wrapping to another glyph's index.
                std::uint32_t index = std::uint32_t(*first) + (glyph - *start);
                if (index > 0xFFFF)
                    return std::nullopt;
                return std::uint16_t(index);
            }
        }
        return std::nullopt;
    }
    return std::nullopt;
}

// A value record list behind a coverage: MathItalicsCorrectionInfo and MathTopAccentAttachment
// share the shape (coverage offset, count, value records of 4 bytes).
std::optional<std::int16_t> covered_value(const Bytes& b, std::size_t record, std::uint16_t glyph) {
    auto coverage = b.offset(record, 0);
    auto count = b.u16(record + 2);
    if (!coverage || !count)
        return std::nullopt;
    auto index = coverage_index(b, *coverage, glyph);
    // The coverage and the value list have separate lengths, so an index past the count is treated
    // as not covered rather than read from whatever bytes follow.
    if (!index || *index >= *count)
        return std::nullopt;
    // Only the value is read, and the other two bytes of the 4-byte record are skipped. Index 3
    // reads at record + 16.
    return b.i16(record + 4 + 4 * std::size_t(*index));
}

// Follows two offsets: the glyph info record from the start of the table, then the sub-record
// named by `slot` from that record. Slot 0 leads to the italics corrections and slot 2 to the top
// accents.
std::optional<std::size_t> glyph_info(const Bytes& b, std::size_t slot) {
    auto info = b.offset(0, 6);
    if (!info)
        return std::nullopt;
    return b.offset(*info, slot);
}

}  // namespace

std::optional<std::array<std::int32_t, MATH_CONSTANT_COUNT>> MathTable::constants() const {
    Bytes b{bytes_};
    auto at = b.offset(0, 4);
    // This one size check covers each read below, which is why their results are dereferenced
    // untested. The last one takes bytes 212 and 213 of the 214.
    if (!at || !b.has(*at, MATH_CONSTANTS_RECORD_SIZE))
        return std::nullopt;
    std::array<std::int32_t, MATH_CONSTANT_COUNT> out{};
    // The percentages are signed and the two minimum heights unsigned; 32-bit elements hold both
    // without loss.
    out[0] = *b.i16(*at);
    out[1] = *b.i16(*at + 2);
    out[2] = *b.u16(*at + 4);
    out[3] = *b.u16(*at + 6);
    // 51 value records of a value and a device table offset
    for (std::size_t i = 0; i < 51; ++i)
        out[4 + i] = *b.i16(*at + 8 + 4 * i);
    // The value records end at 8 + 4 * 51 = 212, where the last percentage sits.
    out[55] = *b.i16(*at + 212);
    return out;
}

std::optional<std::uint16_t> MathTable::min_connector_overlap() const {
    Bytes b{bytes_};
    auto at = b.offset(0, 8);
    if (!at || !b.has(*at, MATH_VARIANTS_RECORD_SIZE))
        return std::nullopt;
    return b.u16(*at);
}

std::optional<std::int16_t> MathTable::italic_correction(std::uint16_t glyph) const {
    Bytes b{bytes_};
    auto record = glyph_info(b, 0);
    if (!record)
        return std::nullopt;
    return covered_value(b, *record, glyph);
}

std::optional<std::int16_t> MathTable::top_accent_attachment(std::uint16_t glyph) const {
    Bytes b{bytes_};
    auto record = glyph_info(b, 2);
    if (!record)
        return std::nullopt;
    return covered_value(b, *record, glyph);
}

// Finds the glyph in the coverage of the chosen direction, then follows the offset at that index
// to its construction record. The size check on the variants record makes the two counts safe to
// dereference.
std::optional<MathGlyphConstruction> MathTable::construction(std::uint16_t glyph, bool vertical) const {
    Bytes b{bytes_};
    auto at = b.offset(0, 8);
    if (!at || !b.has(*at, MATH_VARIANTS_RECORD_SIZE))
        return std::nullopt;
    auto coverage = b.offset(*at, vertical ? 2 : 4);
    auto vertical_count = b.u16(*at + 6);
    auto horizontal_count = b.u16(*at + 8);
    if (!coverage)
        return std::nullopt;
    auto index = coverage_index(b, *coverage, glyph);
    std::uint16_t count = vertical ? *vertical_count : *horizontal_count;
    // Without the count check, a vertical index that is too large would run on into the horizontal
    // offsets.
    if (!index || *index >= count)
        return std::nullopt;
    // The offsets for both directions form one array after the 10 fixed bytes, vertical ones
    // first. With 3 vertical glyphs, horizontal index 1 is at 10 + 2 * (3 + 1) = 18.
    std::size_t slot = 10 + 2 * (std::size_t(vertical ? 0 : *vertical_count) + *index);
    auto record = b.offset(*at, slot);
    if (!record)
        return std::nullopt;

    MathGlyphConstruction out;
    auto variant_count = b.u16(*record + 2);
    if (!variant_count)
        return std::nullopt;
    for (std::size_t i = 0; i < *variant_count; ++i) {
        auto g = b.u16(*record + 4 + 4 * i);
        auto advance = b.u16(*record + 6 + 4 * i);
        if (!g || !advance)
            break;  // a list cut short keeps what it has
        out.variants.push_back({*g, *advance});
    }
    // The assembly is optional: a null or out-of-range offset leaves a construction with variants
    // only.
    if (auto assembly = b.offset(*record, 0)) {
        auto italic = b.i16(*assembly);
        auto part_count = b.u16(*assembly + 4);
        if (italic && part_count) {
            MathGlyphAssembly a;
            a.italic_correction = *italic;
            for (std::size_t i = 0; i < *part_count; ++i) {
                std::size_t p = *assembly + 6 + 10 * i;
                // Checking the whole 10-byte part first lets its five fields be read without
                // further tests. A truncated list keeps the parts that are complete.
                if (!b.has(p, 10))
                    break;
                // The lowest flag bit marks an extender; the other bits are ignored.
                a.parts.push_back({*b.u16(p), *b.u16(p + 2), *b.u16(p + 4), *b.u16(p + 6),
                                   (*b.u16(p + 8) & 0x0001) != 0});
            }
            // An assembly without parts is dropped, so one that is present has at least one part.
            if (!a.parts.empty())
                out.assembly = std::move(a);
        }
    }
    return out;
}

std::uint16_t read_units_per_em(std::span<const std::byte> head) {
    Bytes b{head};
    if (!b.has(0, 54))
        return 1000;
    // A stored 0 becomes 1, so the result can be used as a divisor.
    return std::max<std::uint16_t>(*b.u16(18), 1);
}

HorizontalMetrics::HorizontalMetrics(std::span<const std::byte> hhea, std::span<const std::byte> hmtx) : hmtx_(hmtx) {
    Bytes b{hhea};
    if (!b.has(0, 36))
        return;
    // The header's count is capped by the 4-byte records hmtx really holds: 500 declared over 1200
    // bytes gives 300. When the header is too short, the count stays 0 and `advance` answers
    // nothing.
    count_ = std::min<std::size_t>(*b.u16(34), hmtx.size() / 4);
}

std::optional<std::uint16_t> HorizontalMetrics::advance(std::uint16_t glyph) const {
    // This has to come first, because `count_ - 1` would wrap around at 0.
    if (count_ == 0)
        return std::nullopt;
    Bytes b{hmtx_};
    // The advance is the first field of each 4-byte record. With 300 records, glyph 450 reads the
    // last one, at byte 1196.
    return b.u16(4 * std::min<std::size_t>(glyph, count_ - 1));
}

}  // namespace morv
