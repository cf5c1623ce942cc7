// FreeType's outlines of an instance: the check of the subsetter's instancing and the static
// TrueType font built from them when that check fails.
#include "platform/pdf/detail/outlines.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <vector>

namespace morv::pdf::detail {

namespace {

// Two font units of tolerance: the subsetter rounds instanced coordinates to whole units, and a
// composite glyph's component offsets once more, while the scaler keeps fractions.
constexpr long TOLERANCE = 2 * 64;  // 26.6 at one pixel per font unit

// Owns a FreeType library and at most one face, and releases the face before the library it
// belongs to. FreeType reads the font bytes in place, so they must outlive this object. Call open
// once per object, and load only after it returned true; a face left by a failed open goes with
// the destructor.
class Scaler {
public:
    Scaler() {
        if (FT_Init_FreeType(&library_) != 0)
            library_ = nullptr;
    }
    ~Scaler() {
        if (face_ != nullptr)
            FT_Done_Face(face_);
        if (library_ != nullptr)
            FT_Done_FreeType(library_);
    }
    Scaler(const Scaler&) = delete;
    Scaler& operator=(const Scaler&) = delete;

    // The face at one pixel per font unit, at `axis_values` when there are any.
    bool open(std::span<const std::byte> bytes, std::uint32_t index, std::span<const float> axis_values) {
        // FreeType reads an index's upper half as a named instance.
        if (library_ == nullptr || index > 0xFFFF)
            return false;
        if (FT_New_Memory_Face(library_, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()),
                               FT_Long(index), &face_) != 0) {
            face_ = nullptr;
            return false;
        }
        if (!FT_IS_SCALABLE(face_) || face_->units_per_EM == 0)
            return false;
        if (!axis_values.empty()) {
            FT_MM_Var* mm = nullptr;
            if (FT_Get_MM_Var(face_, &mm) != 0)
                return false;
            // FreeType takes coordinates by position, so the values must cover all axes in the
            // font's own order. The count is what can be checked here.
            bool same = mm->num_axis == axis_values.size();
            FT_Done_MM_Var(library_, mm);
            if (!same)
                return false;
            std::vector<FT_Fixed> coords;
            // Design coordinates are 16.16 fixed point: 87.5 becomes 5734400.
            for (float v : axis_values)
                coords.push_back(FT_Fixed(std::lround(double(v) * 65536.0)));
            if (FT_Set_Var_Design_Coordinates(face_, FT_UInt(coords.size()), coords.data()) != 0)
                return false;
        }
        // With as many pixels per em as there are font units, one unit is one pixel, or 64 in the
        // 26.6 outline coordinates.
        return FT_Set_Pixel_Sizes(face_, face_->units_per_EM, face_->units_per_EM) == 0;
    }

    // The glyph's outline in 26.6 units, or null.
    FT_GlyphSlot load(std::uint32_t glyph) const {
        // Hinting would move the points, and an embedded bitmap could come back in place of the
        // outline. The slot belongs to the face and is overwritten by the next load, so callers
        // copy what they need first.
        if (FT_Load_Glyph(face_, glyph, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0)
            return nullptr;
        if (face_->glyph->format != FT_GLYPH_FORMAT_OUTLINE)
            return nullptr;
        return face_->glyph;
    }

    FT_Face face() const { return face_; }

private:
    FT_Library library_ = nullptr;
    FT_Face face_ = nullptr;
};

struct GlyphShape {
    std::vector<long> points;  // x, y pairs in 26.6
    std::vector<short> contours;
    std::vector<bool> on_curve;
    long advance = 0;
};

// Copies the slot into `out`, replacing what it held, so one GlyphShape can serve many glyphs.
// Contours are kept as the index of their last point.
bool load_shape(const Scaler& scaler, std::uint32_t glyph, GlyphShape& out) {
    FT_GlyphSlot slot = scaler.load(glyph);
    if (slot == nullptr)
        return false;
    const FT_Outline& o = slot->outline;
    out.points.clear();
    out.on_curve.clear();
    out.contours.assign(o.contours, o.contours + o.n_contours);
    for (int i = 0; i < o.n_points; ++i) {
        out.points.push_back(o.points[i].x);
        out.points.push_back(o.points[i].y);
        out.on_curve.push_back(FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON);
    }
    out.advance = slot->advance.x;
    return true;
}

// Font files are big-endian. Only the low 16 bits are kept, so a negative value passed through
// uint16_t is stored in two's complement: -2 becomes FF FE.
void put16(std::string& out, std::uint32_t v) {
    out += char((v >> 8) & 0xFF);
    out += char(v & 0xFF);
}

void put32(std::string& out, std::uint32_t v) {
    put16(out, v >> 16);
    put16(out, v & 0xFFFF);
}

// Overwrites four bytes that must already exist.
void set32(std::string& out, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        out[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
}

// Sums the table as big-endian 32-bit words, wrapping on overflow, with the last word filled up
// with zeros. The bytes 00 00 00 01 80 give 1 + 0x80000000 = 0x80000001.
std::uint32_t checksum(std::string_view table) {
    std::uint32_t sum = 0;
    for (std::size_t i = 0; i < table.size(); i += 4) {
        std::uint32_t word = 0;
        for (std::size_t k = 0; k < 4; ++k)
            word = (word << 8) | (i + k < table.size() ? std::uint8_t(table[i + k]) : 0u);
        sum += word;
    }
    return sum;
}

struct Box {
    int x_min = 0, y_min = 0, x_max = 0, y_max = 0;
};

// A simple glyph in the glyf format from whole-unit points; false for points that do not fit.
bool encode_glyph(const FT_Outline& o, std::string& out, Box& box) {
    std::vector<int> xs, ys;
    for (int i = 0; i < o.n_points; ++i) {
        // From 26.6 back to whole units, halves away from zero: 96 is 1.5 units and becomes 2.
        long x = std::lround(double(o.points[i].x) / 64.0), y = std::lround(double(o.points[i].y) / 64.0);
        if (x < -32768 || x > 32767 || y < -32768 || y > 32767)
            return false;
        // The glyf format has quadratic curves only.
        if (FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_CUBIC)
            return false;
        xs.push_back(int(x));
        ys.push_back(int(y));
    }
    // The outline must have at least one point, or these iterators would point at nothing; the
    // caller skips empty glyphs. Control points off the curve count too, so the box can be larger
    // than the ink. Up to here `out` is untouched, so a refused glyph leaves no partial record.
    box.x_min = *std::min_element(xs.begin(), xs.end());
    box.x_max = *std::max_element(xs.begin(), xs.end());
    box.y_min = *std::min_element(ys.begin(), ys.end());
    box.y_max = *std::max_element(ys.begin(), ys.end());
    put16(out, std::uint16_t(o.n_contours));
    put16(out, std::uint16_t(box.x_min));
    put16(out, std::uint16_t(box.y_min));
    put16(out, std::uint16_t(box.x_max));
    put16(out, std::uint16_t(box.y_max));
    for (int c = 0; c < o.n_contours; ++c)
        put16(out, std::uint16_t(o.contours[c]));
    put16(out, 0);  // no instructions
    std::string flags, xbytes, ybytes;
    // Coordinates are stored as differences from the previous point, the first from the origin.
    // Flags, x and y go to separate strings because the format wants all flags first, then all x,
    // then all y.
    int px = 0, py = 0;
    for (std::size_t i = 0; i < xs.size(); ++i) {
        std::uint8_t flag = FT_CURVE_TAG(o.tags[i]) == FT_CURVE_TAG_ON ? 0x01 : 0x00;
        int dx = xs[i] - px, dy = ys[i] - py;
        px = xs[i];
        py = ys[i];
        // Bit 0x02 says that x takes one byte, and 0x10 then gives its sign; without 0x02, bit
        // 0x10 means an unchanged x with no bytes. So -5 sets 0x02 and writes 05, while 300 sets
        // neither and writes 01 2C.
        if (dx == 0) {
            flag |= 0x10;
        } else if (std::abs(dx) < 256) {
            flag |= 0x02 | (dx > 0 ? 0x10 : 0);
            xbytes += char(std::abs(dx));
        } else {
            put16(xbytes, std::uint16_t(dx));
        }
        // The same scheme for y, with 0x04 for one byte and 0x20 for the sign or an unchanged
        // value.
        if (dy == 0) {
            flag |= 0x20;
        } else if (std::abs(dy) < 256) {
            flag |= 0x04 | (dy > 0 ? 0x20 : 0);
            ybytes += char(std::abs(dy));
        } else {
            put16(ybytes, std::uint16_t(dy));
        }
        flags += char(flag);
    }
    out += flags;
    out += xbytes;
    out += ybytes;
    // `out` is the whole glyf table so far, so this starts the next glyph on a multiple of four.
    while (out.size() % 4 != 0)
        out += '\0';
    return true;
}

struct Table {
    std::uint32_t tag;
    std::string data;
};

// Lays out the table directory and then the tables. `tables` must include head, whose adjustment
// field is filled in last.
std::string assemble(std::vector<Table> tables) {
    // The directory has to be in ascending tag order, since readers may search it by halving.
    std::sort(tables.begin(), tables.end(), [](const Table& a, const Table& b) { return a.tag < b.tag; });
    std::uint16_t n = std::uint16_t(tables.size());
    std::uint16_t power = 1, log2 = 0;
    // Finds the largest power of two not above the table count, for the directory's search fields.
    // Seven tables give a power of 4 and a log2 of 2, so the fields are 64, 2 and 112 - 64 = 48.
    while (power * 2 <= n) {
        power *= 2;
        ++log2;
    }
    std::string out;
    put32(out, 0x00010000);
    put16(out, n);
    put16(out, power * 16u);
    put16(out, log2);
    put16(out, n * 16u - power * 16u);
    // Table data starts after the 12-byte header and 16 bytes per directory entry: at 124 for
    // seven tables.
    std::size_t offset = 12 + 16 * std::size_t(n);
    std::size_t head_at = 0;
    for (const Table& t : tables) {
        put32(out, t.tag);
        put32(out, checksum(t.data));
        put32(out, std::uint32_t(offset));
        put32(out, std::uint32_t(t.data.size()));
        if (t.tag == TTAG_head)
            head_at = offset;
        // This rounding must agree with the padding written in the loop below, or the directory
        // would point to the wrong places. The 54-byte head table takes 56.
        offset += (t.data.size() + 3) & ~std::size_t(3);
    }
    for (const Table& t : tables) {
        out += t.data;
        while (out.size() % 4 != 0)
            out += '\0';
    }
    // The adjustment sits 8 bytes into head and must still be zero while the file is summed.
    // Storing the difference makes the sum of the whole font come out as 0xB1B0AFBA.
    set32(out, head_at + 8, 0xB1B0AFBAu - checksum(out));
    return out;
}

struct Metrics {
    Box box;
    int advance_max = 0, min_lsb = 0, min_rsb = 0, max_extent = 0, max_points = 0, max_contours = 0;
    std::uint16_t count = 0;
};

// head, hhea, maxp and post for the glyphs measured in `m`.
std::vector<Table> header_tables(FT_Face face, const Metrics& m) {
    std::string head;
    put32(head, 0x00010000);  // version
    put32(head, 0x00010000);  // font revision
    put32(head, 0);           // checksum adjustment, set when assembled
    put32(head, 0x5F0F3CF5);  // magic
    put16(head, 0x0003);      // baseline at y = 0, left side bearing at x = 0
    put16(head, face->units_per_EM);
    for (int i = 0; i < 4; ++i)
        put32(head, 0);  // created and modified: none, so the bytes stay the same
    put16(head, std::uint16_t(m.box.x_min));
    put16(head, std::uint16_t(m.box.y_min));
    put16(head, std::uint16_t(m.box.x_max));
    put16(head, std::uint16_t(m.box.y_max));
    put16(head, 0);  // mac style
    put16(head, 8);  // lowest readable size
    put16(head, 2);  // direction hint
    put16(head, 1);  // long loca offsets
    put16(head, 0);

    std::string hhea;
    put32(hhea, 0x00010000);
    put16(hhea, std::uint16_t(face->ascender));
    put16(hhea, std::uint16_t(face->descender));
    // The line gap is what the line height leaves beyond ascender and descender, the latter being
    // negative: 2500 - 1900 + (-500) = 100. A negative result becomes 0.
    put16(hhea, std::uint16_t(std::max(0, face->height - face->ascender + face->descender)));
    put16(hhea, std::uint16_t(m.advance_max));
    put16(hhea, std::uint16_t(m.min_lsb));
    put16(hhea, std::uint16_t(m.min_rsb));
    put16(hhea, std::uint16_t(m.max_extent));
    put16(hhea, 1);  // caret slope rise
    put16(hhea, 0);  // caret slope run
    put16(hhea, 0);  // caret offset
    for (int i = 0; i < 4; ++i)
        put16(hhea, 0);
    put16(hhea, 0);  // metric data format
    // Equal to the glyph count, because hmtx holds a full advance and bearing pair for each glyph.
    put16(hhea, m.count);

    std::string maxp;
    put32(maxp, 0x00010000);
    put16(maxp, m.count);
    put16(maxp, std::uint16_t(m.max_points));
    put16(maxp, std::uint16_t(m.max_contours));
    put16(maxp, 0);  // composite points
    put16(maxp, 0);  // composite contours
    put16(maxp, 2);  // zones
    // The limits for instructions and composites are zero, as encode_glyph writes neither.
    for (int i = 0; i < 8; ++i)
        put16(maxp, 0);

    std::string post;
    put32(post, 0x00030000);  // no glyph names
    for (int i = 0; i < 7; ++i)
        put32(post, 0);

    return {{TTAG_head, std::move(head)}, {TTAG_hhea, std::move(hhea)}, {TTAG_maxp, std::move(maxp)},
            {TTAG_post, std::move(post)}};
}

}  // namespace

// Compares the original at `axis_values` with the already static `instance`, glyph by glyph under
// the same numbers. False also covers a font or glyph that could not be loaded, so it means "not
// confirmed" rather than "different".
bool outlines_match(std::span<const std::byte> original, std::uint32_t index, std::span<const float> axis_values,
                    std::string_view instance, std::span<const std::uint32_t> glyphs) {
    Scaler reference, embedded;
    if (!reference.open(original, index, axis_values))
        return false;
    if (!embedded.open(std::as_bytes(std::span(instance.data(), instance.size())), 0, {}))
        return false;
    GlyphShape a, b;
    for (std::uint32_t g : glyphs) {
        if (!load_shape(reference, g, a) || !load_shape(embedded, g, b))
            return false;
        // The structure has to be identical, and equal sizes are what lets the loop below index
        // both point lists. There a difference of 128, two font units, still passes and 129 does
        // not.
        if (a.contours != b.contours || a.on_curve != b.on_curve || a.points.size() != b.points.size())
            return false;
        for (std::size_t i = 0; i < a.points.size(); ++i)
            if (std::abs(a.points[i] - b.points[i]) > TOLERANCE)
                return false;
        if (std::abs(a.advance - b.advance) > TOLERANCE)
            return false;
    }
    return true;
}

// Builds a TrueType font with no axes from the scaler's outlines. Composite glyphs arrive already
// flattened, so they are written as simple ones. Nothing is returned if any requested glyph cannot
// be loaded or encoded.
std::optional<std::string> static_truetype_instance(std::span<const std::byte> original, std::uint32_t index,
                                                    std::span<const float> axis_values,
                                                    std::span<const std::uint32_t> glyphs) {
    Scaler scaler;
    if (!scaler.open(original, index, axis_values))
        return std::nullopt;
    FT_Face face = scaler.face();
    FT_ULong glyf_length = 0;
    // With a null buffer the call just reports the table's length, which is enough to learn that
    // the table exists.
    if (FT_Load_Sfnt_Table(face, TTAG_glyf, 0, nullptr, &glyf_length) != 0)
        return std::nullopt;  // only quadratic outlines fit a glyf table
    std::uint32_t count = 1;
    for (std::uint32_t g : glyphs) {
        // The second limit keeps `count` at 65535 or less, so that it fits the 16-bit fields of
        // maxp and hhea.
        if (g >= std::uint32_t(face->num_glyphs) || g > 0xFFFE)
            return std::nullopt;
        // The font runs up to the highest glyph asked for, so glyph numbers stay as they were:
        // glyphs 3 and 40 give 41 slots, most of them empty.
        count = std::max(count, g + 1);
    }
    std::vector<bool> used(count, false);
    used[0] = true;
    for (std::uint32_t g : glyphs)
        used[g] = true;

    std::string glyf, loca, hmtx;
    Box font_box;
    bool any_box = false;
    int max_points = 0, max_contours = 0, advance_max = 0;
    int min_lsb = INT_MAX, min_rsb = INT_MAX, max_extent = INT_MIN;
    for (std::uint32_t g = 0; g < count; ++g) {
        // A glyph's length is the distance to the next offset, so unused and blank glyphs end up
        // with two equal offsets. The entry after the loop closes the last glyph.
        put32(loca, std::uint32_t(glyf.size()));
        int advance = 0;
        Box box;
        bool drawn = false;
        if (used[g]) {
            FT_GlyphSlot slot = scaler.load(g);
            if (slot == nullptr)
                return std::nullopt;
            // This advance is 16.16 in pixels, and thus in font units at the size open has set.
            advance = int(std::lround(double(slot->linearHoriAdvance) / 65536.0));
            if (slot->outline.n_points > 0) {
                if (!encode_glyph(slot->outline, glyf, box))
                    return std::nullopt;
                drawn = true;
                max_points = std::max(max_points, int(slot->outline.n_points));
                max_contours = std::max(max_contours, int(slot->outline.n_contours));
            }
        }
        advance = std::clamp(advance, 0, 0xFFFF);
        put16(hmtx, std::uint16_t(advance));
        // The bearing equals the glyph's left edge, as the flags in head declare.
        put16(hmtx, std::uint16_t(drawn ? box.x_min : 0));
        advance_max = std::max(advance_max, advance);
        if (drawn) {
            // The first drawn glyph seeds the font's box. Starting from the zeros in Box would
            // pull the origin into it.
            if (!any_box) {
                font_box = box;
                any_box = true;
            }
            font_box.x_min = std::min(font_box.x_min, box.x_min);
            font_box.y_min = std::min(font_box.y_min, box.y_min);
            font_box.x_max = std::max(font_box.x_max, box.x_max);
            font_box.y_max = std::max(font_box.y_max, box.y_max);
            min_lsb = std::min(min_lsb, box.x_min);
            // Negative where the outline passes its advance: 600 - 620 = -20.
            min_rsb = std::min(min_rsb, advance - box.x_max);
            max_extent = std::max(max_extent, box.x_max);
        }
    }
    put32(loca, std::uint32_t(glyf.size()));
    // Without a drawn glyph these still hold their extreme starting values, which have no meaning
    // in 16-bit fields.
    if (!any_box)
        min_lsb = min_rsb = max_extent = 0;

    Metrics m{font_box, advance_max, min_lsb, min_rsb, max_extent, max_points, max_contours,
              std::uint16_t(count)};
    auto tables = header_tables(face, m);
    tables.push_back({TTAG_glyf, std::move(glyf)});
    tables.push_back({TTAG_hmtx, std::move(hmtx)});
    tables.push_back({TTAG_loca, std::move(loca)});
    return assemble(std::move(tables));
}

}  // namespace morv::pdf::detail
