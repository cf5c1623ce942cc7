// Glyph rasterising over FreeType 2.12.
#include "platform/glyphs/glyphs.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_MULTIPLE_MASTERS_H
#include FT_OUTLINE_H
#include FT_COLOR_H

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace morv::glyphs {

// Turns glyphs of in-memory fonts into bitmaps through FreeType. One library handle is shared by
// the rasteriser and the faces it opens, so a face keeps working after the rasteriser is gone.
// Opening a face settles its size, variation coordinates or bitmap strike; rendering then sets the
// transform, tries colour, falls back to coverage, and copies the pixels out of FreeType's glyph
// slot. Copies of a face share one FT_Face, whose slot and transform rendering overwrites, so
// calls on them must not overlap.
struct GlyphRasterizer::Library {
    FT_Library library = nullptr;
    ~Library() {
        if (library)
            FT_Done_FreeType(library);
    }
};

// The destructor body runs before the members are released, so FT_Done_Face still finds the
// library and the font bytes alive.
struct GlyphFace::Impl {
    std::shared_ptr<GlyphRasterizer::Library> library;  // outlives the face
    FontBytes bytes;                                    // the face reads them in place
    FT_Face face = nullptr;
    float size = 0;
    GlyphSynthesis synthesis;
    int strike = -1;  // the bitmap strike of a face without outlines
    ~Impl() {
        if (face)
            FT_Done_Face(face);
    }
};

namespace {

// FT_Error_String gives null when FreeType is built without its error texts; the number is shown
// then.
std::string ft_text(FT_Error error) {
    const char* text = FT_Error_String(error);
    return text ? std::string(text) : fmt::format("FreeType error {}", error);
}

}  // namespace

Result<GlyphRasterizer> GlyphRasterizer::create() {
    auto library = std::make_shared<Library>();
    if (auto e = FT_Init_FreeType(&library->library); e != 0)
        return fail(fmt::format("could not start the glyph rasteriser: {}", ft_text(e)));
    GlyphRasterizer r;
    r.library_ = std::move(library);
    return r;
}

Result<GlyphFace> GlyphRasterizer::open_face(FontBytes bytes, std::uint32_t index, float size,
                                             GlyphSynthesis synthesis, std::span<const std::int16_t> coords) {
    if (!bytes || bytes->empty())
        return fail("could not read the font: no data");
    // FreeType reads the bits above the low 16 of a face index as a named instance: 0x10000 would
    // mean instance 1 of face 0, not face 65,536.
    if (index > 0xffff)
        return fail("could not read the font: no such face in the collection");
    auto impl = std::make_shared<GlyphFace::Impl>();
    impl->library = library_;
    impl->bytes = bytes;
    if (auto e = FT_New_Memory_Face(library_->library, bytes->data(), static_cast<FT_Long>(bytes->size()),
                                    static_cast<FT_Long>(index), &impl->face);
        e != 0) {
        // Keeps the destructor from closing a face that never opened.
        impl->face = nullptr;
        return fail(fmt::format("could not read the font: {}", ft_text(e)));
    }
    // An unusable size does not fail the opening. At size 0 an outline face renders nothing, while
    // a bitmap face takes its smallest strike and draws it unscaled.
    if (!std::isfinite(size) || size < 0)
        size = 0;
    impl->size = size;
    impl->synthesis = synthesis;
    FT_Face face = impl->face;
    if (!coords.empty() && FT_HAS_MULTIPLE_MASTERS(face)) {
        // Widened before scaling so that the product cannot overflow 16 bits: 8192 (0.5 in 2.14)
        // becomes 32768 (0.5 in 16.16).
        std::vector<FT_Fixed> fixed(coords.begin(), coords.end());
        for (auto& c : fixed)
            c *= 4;  // 2.14 to 16.16
        FT_Set_Var_Blend_Coordinates(face, static_cast<FT_UInt>(fixed.size()), fixed.data());
    }
    if (FT_IS_SCALABLE(face)) {
        // Sizes are in 1/64 point, and at 72 dpi a point is a pixel: 15.5 becomes 992. The cap
        // bounds the value passed to FreeType.
        if (size > 0)
            FT_Set_Char_Size(face, 0, static_cast<FT_F26Dot6>(std::lround(std::min(size, 60000.0f) * 64)), 72, 72);
    } else if (face->num_fixed_sizes > 0) {
        // The smallest strike at least as large as the size, else the largest.
        int best = -1;
        // With strikes of 20, 40 and 109 and a size of 32, 20 is taken first, 40 replaces it
        // because it fits, and 109 loses for being larger than needed. At size 200 none fits and
        // 109 wins.
        for (int i = 0; i < face->num_fixed_sizes; ++i) {
            float ppem = face->available_sizes[i].y_ppem / 64.0f;
            float best_ppem = best < 0 ? 0 : face->available_sizes[best].y_ppem / 64.0f;
            bool fits = ppem >= size, best_fits = best >= 0 && best_ppem >= size;
            if (best < 0 || (fits && (!best_fits || ppem < best_ppem)) || (!fits && !best_fits && ppem > best_ppem))
                best = i;
        }
        impl->strike = best;
        FT_Select_Size(face, best);
    }
    GlyphFace result;
    result.impl_ = std::move(impl);
    result.size_ = size;
    return result;
}

bool GlyphFace::has_color() const { return impl_ && FT_HAS_COLOR(impl_->face); }

namespace {

// FreeType's BGRA, premultiplied, to premultiplied RGBA.
GlyphImage from_bgra(const FT_Bitmap& bitmap) {
    GlyphImage image;
    image.width = bitmap.width;
    image.height = bitmap.rows;
    image.content = GlyphContent::ColorPremultiplied;
    image.pixels.resize(std::size_t{image.width} * image.height * 4);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        // Source rows may carry padding, so they are stepped by pitch; the output has none.
        const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            std::uint8_t* out = &image.pixels[(std::size_t{y} * image.width + x) * 4];
            out[0] = row[x * 4 + 2];
            out[1] = row[x * 4 + 1];
            out[2] = row[x * 4 + 0];
            out[3] = row[x * 4 + 3];
        }
    }
    return image;
}

// Leaves the content at its default, Coverage, with one byte per pixel.
GlyphImage from_gray(const FT_Bitmap& bitmap) {
    GlyphImage image;
    image.width = bitmap.width;
    image.height = bitmap.rows;
    image.pixels.resize(std::size_t{image.width} * image.height);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* row = bitmap.buffer + static_cast<std::ptrdiff_t>(y) * bitmap.pitch;
        for (std::uint32_t x = 0; x < image.width; ++x) {
            // Mono rows hold eight pixels per byte, leftmost in the highest bit: x = 10 reads bit
            // 5 of byte 1, giving 0 or 255.
            std::uint8_t v = bitmap.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x / 8] >> (7 - x % 8)) & 1) * 255
                                                                     : row[x];
            image.pixels[std::size_t{y} * image.width + x] = v;
        }
    }
    return image;
}

// A colour strike drawn at another size: each output pixel averages the source area it covers
// (premultiplied, so edges do not darken).
GlyphImage scale_rgba(const GlyphImage& source, float scale) {
    GlyphImage out;
    out.content = source.content;
    out.from_bitmap = true;
    // A tiny scale still leaves one pixel, so the divisions below never meet a zero size.
    out.width = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(source.width * scale)));
    out.height = std::max<std::uint32_t>(1, static_cast<std::uint32_t>(std::lround(source.height * scale)));
    out.left = static_cast<std::int32_t>(std::lround(source.left * scale));
    out.top = static_cast<std::int32_t>(std::lround(source.top * scale));
    out.pixels.assign(std::size_t{out.width} * out.height * 4, 0);
    // Steps come from the rounded size, not from the scale, so the output spans the source
    // exactly: 10 pixels at 0.25 round to 3, each covering 3.33.
    float sx = float(source.width) / out.width, sy = float(source.height) / out.height;
    for (std::uint32_t y = 0; y < out.height; ++y)
        for (std::uint32_t x = 0; x < out.width; ++x) {
            float x0 = x * sx, x1 = (x + 1) * sx, y0 = y * sy, y1 = (y + 1) * sy;
            float sum[4] = {0, 0, 0, 0}, area = 0;
            for (auto yy = std::uint32_t(y0); yy < std::min<std::uint32_t>(source.height, std::uint32_t(std::ceil(y1))); ++yy)
                for (auto xx = std::uint32_t(x0); xx < std::min<std::uint32_t>(source.width, std::uint32_t(std::ceil(x1)));
                     ++xx) {
                    // The weight is the overlap of the two pixels. In that example output pixel 1
                    // spans 3.33 to 6.67, so source columns 3 and 6 count 0.67 and columns 4 and 5
                    // count 1.
                    float w = (std::min(x1, xx + 1.0f) - std::max(x0, float(xx))) *
                              (std::min(y1, yy + 1.0f) - std::max(y0, float(yy)));
                    if (w <= 0)
                        continue;
                    const std::uint8_t* p = &source.pixels[(std::size_t{yy} * source.width + xx) * 4];
                    for (int i = 0; i < 4; ++i)
                        sum[i] += p[i] * w;
                    // Dividing by the weight really gathered keeps the average right where the
                    // source's edge cuts the span short.
                    area += w;
                }
            std::uint8_t* o = &out.pixels[(std::size_t{y} * out.width + x) * 4];
            for (int i = 0; i < 4; ++i)
                o[i] = area > 0 ? std::uint8_t(std::clamp(std::lround(sum[i] / area), 0l, 255l)) : 0;
        }
    return out;
}

}  // namespace

std::optional<GlyphImage> GlyphFace::render(std::uint32_t glyph_id, float x_offset, float y_offset) const {
    if (!impl_ || glyph_id >= 65536)
        return std::nullopt;
    FT_Face face = impl_->face;
    if (glyph_id >= static_cast<std::uint32_t>(face->num_glyphs))
        return std::nullopt;
    // Checked before the clamp, which would let NaN through.
    if (!std::isfinite(x_offset))
        x_offset = 0;
    x_offset = std::clamp(x_offset, 0.0f, 1.0f);
    if (!std::isfinite(y_offset))
        y_offset = 0;
    y_offset = std::clamp(y_offset, 0.0f, 1.0f);
    bool scalable = FT_IS_SCALABLE(face);
    if (scalable && !(impl_->size > 0))
        return std::nullopt;
    if (!scalable && impl_->strike < 0)
        return std::nullopt;

    const auto& syn = impl_->synthesis;
    FT_Matrix matrix{0x10000, 0, 0, 0x10000};
    // 12 degrees give 0.2126 × 65536 = 13930 in 16.16. A skew that is not finite leaves the glyph
    // upright.
    if (syn.skew_degrees != 0 && std::isfinite(syn.skew_degrees))
        matrix.xy = static_cast<FT_Fixed>(std::lround(std::tan(syn.skew_degrees * 3.14159265358979 / 180) * 65536));
    // FreeType's y axis points up.
    FT_Vector delta{static_cast<FT_Pos>(std::lround(x_offset * 64)), -static_cast<FT_Pos>(std::lround(y_offset * 64))};
    // FT_Load_Glyph applies the transform, so it must be set before either load below. Setting it
    // on each call also replaces whatever an earlier call left on the face.
    FT_Set_Transform(face, &matrix, &delta);

    GlyphImage image;
    bool rendered = false;
    // A failed load, or a glyph without colour, is no error here: it falls through to the plain
    // pass, which loads the glyph afresh. Emboldening happens only there.
    if (FT_HAS_COLOR(face)) {
        FT_Int32 flags = FT_LOAD_COLOR | FT_LOAD_NO_HINTING;
        if (FT_Load_Glyph(face, glyph_id, flags) == 0) {
            FT_GlyphSlot slot = face->glyph;
            if (slot->format == FT_GLYPH_FORMAT_OUTLINE)
                FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL);
            // Rendering turns an outline slot into a bitmap slot, so this one test serves colour
            // outlines and colour strikes alike.
            if (slot->format == FT_GLYPH_FORMAT_BITMAP && slot->bitmap.pixel_mode == FT_PIXEL_MODE_BGRA) {
                image = from_bgra(slot->bitmap);
                image.left = slot->bitmap_left;
                image.top = slot->bitmap_top;
                image.from_bitmap = !scalable || !FT_IS_SCALABLE(face);
                if (!scalable && impl_->size > 0) {
                    float ppem = face->available_sizes[impl_->strike].y_ppem / 64.0f;
                    // A strike within 0.01 pixel of the size is kept as it is, sparing it a
                    // needless resampling. Otherwise a strike of 128 at size 32 is scaled by 0.25,
                    // bearings included.
                    if (ppem > 0 && std::abs(ppem - impl_->size) > 0.01f) {
                        auto scaled = scale_rgba(image, impl_->size / ppem);
                        image = std::move(scaled);
                    }
                    image.from_bitmap = true;
                }
                rendered = true;
            }
        }
    }
    if (!rendered) {
        // Scalable fonts must not answer with an embedded bitmap, which would ignore the transform
        // and the emboldening.
        FT_Int32 flags = FT_LOAD_NO_HINTING | (scalable ? FT_LOAD_NO_BITMAP : 0);
        if (FT_Load_Glyph(face, glyph_id, flags) != 0)
            return std::nullopt;
        FT_GlyphSlot slot = face->glyph;
        if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
            // Has to come before rendering, while the slot still holds an outline. At size 40 the
            // strength is 0.8 pixel, 51 in 26.6 units.
            if (syn.embolden && impl_->size > 0)
                FT_Outline_Embolden(&slot->outline, static_cast<FT_Pos>(std::lround(impl_->size * 0.02f * 64)));
            if (FT_Render_Glyph(slot, FT_RENDER_MODE_NORMAL) != 0)
                return std::nullopt;
        }
        if (slot->format != FT_GLYPH_FORMAT_BITMAP)
            return std::nullopt;
        auto mode = slot->bitmap.pixel_mode;
        if (mode == FT_PIXEL_MODE_BGRA)
            image = from_bgra(slot->bitmap);
        else if (mode == FT_PIXEL_MODE_GRAY || mode == FT_PIXEL_MODE_MONO)
            image = from_gray(slot->bitmap);
        else
            return std::nullopt;
        image.left = slot->bitmap_left;
        image.top = slot->bitmap_top;
    }
    FT_Set_Transform(face, nullptr, nullptr);
    // A blank glyph such as a space loads without error but has an empty bitmap.
    if (image.width == 0 || image.height == 0)
        return std::nullopt;
    return image;
}

}  // namespace morv::glyphs
