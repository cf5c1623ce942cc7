// The math face over FreeType (character maps, outlines) and HarfBuzz (tables, MATH answers).
#include "platform/text/math_font.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include <hb-ot.h>
#include <hb.h>

#include <algorithm>
#include <mutex>

namespace morv::text {

// Opens a font held in memory with both FreeType and HarfBuzz and answers queries from whichever
// library suits. Opening does the setup once: it copies the character maps into sorted arrays and
// freezes the HarfBuzz objects, so later reads of these need no lock. Outline queries go through
// the FreeType face and table queries through a growing cache, each behind its own mutex. Copies
// of a face share one implementation object, which releases the library handles when the last copy
// goes.
CharacterMap::CharacterMap(std::uint16_t platform_id, std::uint16_t encoding_id,
                           std::vector<std::pair<char32_t, std::uint32_t>> entries)
    : platform_id_(platform_id), encoding_id_(encoding_id), entries_(std::move(entries)) {
    // Lookup is a binary search and needs this order. Pairs also compare by glyph id, so of two
    // entries for one code point the lower id is found: (0x41, 5) and (0x41, 3) give 3.
    std::sort(entries_.begin(), entries_.end());
}

std::uint32_t CharacterMap::glyph(char32_t cp) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), cp,
                               [](const std::pair<char32_t, std::uint32_t>& e, char32_t c) { return e.first < c; });
    // The search stops at the first code point not below `cp`, which may be a larger one: with
    // 0x41 and 0x43 mapped, 0x42 lands on 0x43 and gives 0.
    return it != entries_.end() && it->first == cp ? it->second : 0;
}

struct MathFace::Impl {
    FontData data;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    std::mutex face_mutex;  // FreeType faces are not safe to share between threads
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    std::vector<CharacterMap> maps;
    std::uint32_t glyph_count = 0;
    std::mutex tables_mutex;
    // Holds one blob reference per tag asked for, which keeps the spans handed out by `table`
    // valid.
    std::vector<std::pair<std::uint32_t, hb_blob_t*>> tables;

    Impl() = default;
    Impl(const Impl&) = delete;
    Impl& operator=(const Impl&) = delete;
    // Also runs when `open` fails halfway, hence the null checks. The FreeType face must go before
    // its library, since closing the library destroys the faces still open in it.
    ~Impl() {
        for (auto& [tag, blob] : tables)
            hb_blob_destroy(blob);
        if (hb_font)
            hb_font_destroy(hb_font);
        if (hb_face)
            hb_face_destroy(hb_face);
        if (face)
            FT_Done_Face(face);
        if (library)
            FT_Done_FreeType(library);
    }
};

Result<MathFace> MathFace::open(const FontData& data) {
    auto impl = std::make_shared<Impl>();
    impl->data = data;
    auto bytes = data.bytes();
    if (FT_Init_FreeType(&impl->library) != 0)
        return fail("the font scaler could not start");
    if (FT_New_Memory_Face(impl->library, reinterpret_cast<const FT_Byte*>(bytes.data()), FT_Long(bytes.size()), 0,
                           &impl->face) != 0)
        return fail("not a font file");
    // FreeType's count is signed; a negative one becomes 0, so `control_box` then refuses every
    // id.
    impl->glyph_count = std::uint32_t(std::max<FT_Long>(impl->face->num_glyphs, 0));

    for (FT_Int i = 0; i < impl->face->num_charmaps; ++i) {
        FT_CharMap map = impl->face->charmaps[i];
        std::vector<std::pair<char32_t, std::uint32_t>> entries;
        if (FT_Set_Charmap(impl->face, map) == 0) {
            FT_UInt glyph = 0;
            FT_ULong cp = FT_Get_First_Char(impl->face, &glyph);
            // FreeType reports the end of the map, or an empty map, through glyph 0.
            while (glyph != 0) {
                if (cp <= 0x10FFFF)
                    entries.emplace_back(char32_t(cp), std::uint32_t(glyph));
                cp = FT_Get_Next_Char(impl->face, cp, &glyph);
            }
        }
        // A subtable that could not be selected is still added, without entries, so positions here
        // match FreeType's charmap list.
        impl->maps.emplace_back(map->platform_id, map->encoding_id, std::move(entries));
    }

    // HarfBuzz reads these bytes in place and gets no destroy callback, so their lifetime is not
    // its concern.
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), unsigned(bytes.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    impl->hb_face = hb_face_create(blob, 0);
    // The face holds its own reference to the blob.
    hb_blob_destroy(blob);
    hb_face_make_immutable(impl->hb_face);
    impl->hb_font = hb_font_create(impl->hb_face);  // scaled to the units per em: font units
    hb_font_make_immutable(impl->hb_font);

    MathFace out;
    out.impl_ = std::move(impl);
    return out;
}

const FontData& MathFace::data() const { return impl_->data; }

std::span<const std::byte> MathFace::table(std::uint32_t tag) const {
    std::lock_guard lock(impl_->tables_mutex);
    auto it = std::find_if(impl_->tables.begin(), impl_->tables.end(), [&](auto& t) { return t.first == tag; });
    hb_blob_t* blob = nullptr;
    if (it != impl_->tables.end()) {
        blob = it->second;
    } else {
        blob = hb_face_reference_table(impl_->hb_face, tag);
        // A missing table's empty blob is cached too. Growing the vector leaves earlier spans
        // intact, as they point at blob data and not at its elements.
        impl_->tables.emplace_back(tag, blob);
    }
    unsigned length = 0;
    const char* bytes = hb_blob_get_data(blob, &length);
    if (bytes == nullptr || length == 0)
        return {};
    return {reinterpret_cast<const std::byte*>(bytes), length};
}

std::span<const CharacterMap> MathFace::character_maps() const { return impl_->maps; }

std::uint32_t MathFace::glyph_count() const { return impl_->glyph_count; }

std::optional<GlyphControlBox> MathFace::control_box(std::uint32_t glyph) const {
    // Loading overwrites the face's single glyph slot, so the lock is held until the box has been
    // copied out.
    std::lock_guard lock(impl_->face_mutex);
    if (glyph >= impl_->glyph_count)
        return std::nullopt;
    if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0)
        return std::nullopt;
    FT_GlyphSlot slot = impl_->face->glyph;
    if (slot->format != FT_GLYPH_FORMAT_OUTLINE)
        return std::nullopt;
    if (slot->outline.n_points == 0)
        return GlyphControlBox{.empty = true};
    FT_BBox box;
    // Off-curve points count as well, so the box can exceed the drawn shape: a quadratic curve
    // from y 0 to y 0 with its control point at y 100 peaks at 50, yet `y_max` is 100.
    FT_Outline_Get_CBox(&slot->outline, &box);
    return GlyphControlBox{.x_min = std::int32_t(box.xMin),
                           .y_min = std::int32_t(box.yMin),
                           .x_max = std::int32_t(box.xMax),
                           .y_max = std::int32_t(box.yMax),
                           .empty = false};
}

namespace {
hb_direction_t direction(bool vertical) { return vertical ? HB_DIRECTION_BTT : HB_DIRECTION_LTR; }
}  // namespace

std::vector<HbGlyphVariant> MathFace::hb_variants(std::uint32_t glyph, bool vertical) const {
    // Without a buffer this call only returns the total; the second takes `count` as capacity and
    // sets it to the number written.
    unsigned total = hb_ot_math_get_glyph_variants(impl_->hb_font, glyph, direction(vertical), 0, nullptr, nullptr);
    std::vector<hb_ot_math_glyph_variant_t> raw(total);
    unsigned count = total;
    hb_ot_math_get_glyph_variants(impl_->hb_font, glyph, direction(vertical), 0, &count, raw.data());
    std::vector<HbGlyphVariant> out;
    for (unsigned i = 0; i < count; ++i)
        out.push_back({raw[i].glyph, std::int32_t(raw[i].advance)});
    return out;
}

HbGlyphAssembly MathFace::hb_assembly(std::uint32_t glyph, bool vertical) const {
    hb_position_t italic = 0;
    unsigned total =
        hb_ot_math_get_glyph_assembly(impl_->hb_font, glyph, direction(vertical), 0, nullptr, nullptr, &italic);
    std::vector<hb_ot_math_glyph_part_t> raw(total);
    unsigned count = total;
    hb_ot_math_get_glyph_assembly(impl_->hb_font, glyph, direction(vertical), 0, &count, raw.data(), &italic);
    HbGlyphAssembly out;
    out.italic_correction = std::int32_t(italic);
    // Only the entries written are read, and the part flags are reduced to the extender bit.
    for (unsigned i = 0; i < count; ++i)
        out.parts.push_back({raw[i].glyph, std::int32_t(raw[i].start_connector_length),
                             std::int32_t(raw[i].end_connector_length), std::int32_t(raw[i].full_advance),
                             (raw[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
    return out;
}

std::int32_t MathFace::hb_min_connector_overlap(bool vertical) const {
    return std::int32_t(hb_ot_math_get_min_connector_overlap(impl_->hb_font, direction(vertical)));
}

}  // namespace morv::text
