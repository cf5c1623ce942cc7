// Test support: FreeType's own unhinted rendering of one glyph, to compare bitmaps with.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstdint>
#include <vector>

#include "platform/glyphs/glyphs.hpp"

namespace morv::glyphs {

struct FreeTypeGlyph {
    std::uint32_t id = 0;
    std::uint32_t width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<std::uint8_t> pixels;
};

// The glyph of character `c` at `size` px, moved right by `x_offset` px.
inline FreeTypeGlyph freetype_glyph(const FontBytes& bytes, char32_t c, float size, float x_offset) {
    FreeTypeGlyph g;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        return g;
    FT_Face face;
    if (FT_New_Memory_Face(lib, bytes->data(), FT_Long(bytes->size()), 0, &face) == 0) {
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
        FT_Vector delta{FT_Pos(x_offset * 64), 0};
        FT_Set_Transform(face, nullptr, &delta);
        g.id = FT_Get_Char_Index(face, c);
        if (FT_Load_Glyph(face, g.id, FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP | FT_LOAD_RENDER) == 0) {
            auto& b = face->glyph->bitmap;
            g.width = b.width;
            g.height = b.rows;
            g.left = face->glyph->bitmap_left;
            g.top = face->glyph->bitmap_top;
            for (unsigned y = 0; y < b.rows; ++y)
                g.pixels.insert(g.pixels.end(), b.buffer + y * b.pitch, b.buffer + y * b.pitch + b.width);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return g;
}

}  // namespace morv::glyphs
