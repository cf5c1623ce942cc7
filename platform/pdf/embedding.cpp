// Whether a face's licence and form let a PDF embed it as a subset.
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_TRUETYPE_TAGS_H

#include <vector>

#include "platform/pdf/detail/fonts.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv::pdf {

namespace {

constexpr FT_ULong MIN_OS2_LENGTH = 78;
constexpr unsigned RESTRICTED = 0x0002, NO_SUBSETTING = 0x0100, BITMAPS_ONLY = 0x0200;

// The face's fsType when it has an OS/2 table long enough to hold the fields a PDF writer
// reads; none otherwise, or when the scaler cannot open the face at that index.
std::optional<unsigned> embedding_flags(std::span<const std::byte> bytes, std::uint32_t index) {
    FT_Library library = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return std::nullopt;
    std::optional<unsigned> flags;
    FT_Face face = nullptr;
    auto data = reinterpret_cast<const FT_Byte*>(bytes.data());
    // Index -1 only counts the faces; FreeType reads an index's upper half as a named instance,
    // so the index is checked against the count first.
    if (FT_New_Memory_Face(library, data, FT_Long(bytes.size()), -1, &face) == 0) {
        FT_Long faces = face->num_faces;
        FT_Done_Face(face);
        face = nullptr;
        if (FT_Long(index) < faces && FT_New_Memory_Face(library, data, FT_Long(bytes.size()), FT_Long(index), &face) == 0) {
            FT_ULong length = 0;
            if (FT_Load_Sfnt_Table(face, TTAG_OS2, 0, nullptr, &length) == 0 && length >= MIN_OS2_LENGTH) {
                std::vector<FT_Byte> os2(length);
                if (FT_Load_Sfnt_Table(face, TTAG_OS2, 0, os2.data(), &length) == 0)
                    flags = unsigned(os2[8]) << 8 | os2[9];
            }
            FT_Done_Face(face);
        }
    }
    FT_Done_FreeType(library);
    return flags;
}

}  // namespace

bool font_permits_pdf_embedding(const text::FontData& data, std::uint32_t index) {
    if (!data)
        return false;
    auto flags = embedding_flags(data.bytes(), index);
    if (!flags || (*flags & (RESTRICTED | NO_SUBSETTING | BITMAPS_ONLY)) != 0)
        return false;
    auto face = detail::SourceFace::open(data, index);
    return face != nullptr && detail::subsets_at_default(*face);
}

}  // namespace morv::pdf
