// Test support: FreeType's own unhinted rendering of one glyph, to compare bitmaps with.
#pragma once

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "platform/glyphs/glyphs.hpp"

namespace morv::glyphs {

struct FreeTypeGlyph {
    std::uint32_t id = 0;
    std::uint32_t width = 0, height = 0;
    int left = 0, top = 0;
    std::vector<std::uint8_t> pixels;  // coverage, or premultiplied RGBA when `color`
    bool color = false;
};

// A variation axis by its tag ('wght') and its value in the axis's own design units.
using DesignCoordinate = std::pair<std::uint32_t, float>;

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

// Glyph `glyph_id` at `size` px, moved right by `x_offset` px, at the design coordinates given
// (FreeType's own normalisation; other axes at their defaults). With `color`, colour outlines
// are rendered as FreeType renders them (FT_LOAD_COLOR), as premultiplied RGBA.
inline FreeTypeGlyph freetype_glyph_id(const FontBytes& bytes, std::uint32_t glyph_id, float size, float x_offset,
                                       std::span<const DesignCoordinate> design = {}, bool color = false) {
    FreeTypeGlyph g;
    g.id = glyph_id;
    FT_Library lib;
    if (FT_Init_FreeType(&lib) != 0)
        return g;
    FT_Face face;
    if (FT_New_Memory_Face(lib, bytes->data(), FT_Long(bytes->size()), 0, &face) == 0) {
        FT_MM_Var* mm = nullptr;
        if (!design.empty() && FT_Get_MM_Var(face, &mm) == 0) {
            std::vector<FT_Fixed> coords(mm->num_axis);
            for (FT_UInt a = 0; a < mm->num_axis; ++a) {
                coords[a] = mm->axis[a].def;
                for (auto [tag, value] : design)
                    if (mm->axis[a].tag == tag)
                        coords[a] = FT_Fixed(value * 65536);
            }
            FT_Set_Var_Design_Coordinates(face, mm->num_axis, coords.data());
            FT_Done_MM_Var(lib, mm);
        }
        FT_Set_Char_Size(face, 0, FT_F26Dot6(size * 64), 72, 72);
        FT_Vector delta{FT_Pos(x_offset * 64), 0};
        FT_Set_Transform(face, nullptr, &delta);
        const FT_Int32 flags = FT_LOAD_NO_HINTING | (color ? FT_LOAD_COLOR : FT_LOAD_NO_BITMAP);
        if (FT_Load_Glyph(face, glyph_id, flags) == 0 &&
            (face->glyph->format == FT_GLYPH_FORMAT_BITMAP || FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0)) {
            auto& b = face->glyph->bitmap;
            g.width = b.width;
            g.height = b.rows;
            g.left = face->glyph->bitmap_left;
            g.top = face->glyph->bitmap_top;
            g.color = b.pixel_mode == FT_PIXEL_MODE_BGRA;
            for (unsigned y = 0; y < b.rows; ++y) {
                const unsigned char* row = b.buffer + y * b.pitch;
                for (unsigned x = 0; x < b.width; ++x) {
                    if (g.color)
                        g.pixels.insert(g.pixels.end(), {row[4 * x + 2], row[4 * x + 1], row[4 * x], row[4 * x + 3]});
                    else
                        g.pixels.push_back(row[x]);
                }
            }
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(lib);
    return g;
}

}  // namespace morv::glyphs
