// The glyph atlas: glyphs rasterised once per face, size and quarter-pixel phase, shelf-packed
// into a coverage texture and a colour texture, and emitted as quad instances that copy their
// texels 1:1. When a texture is full the renderer resets or grows it (apply_full) and builds
// the frame again. New glyphs reach the textures through an AtlasUpload (upload.hpp).
//
// A glyph whose bitmap cannot be staged (the frame is out of upload memory) is skipped without
// being remembered, so it is rasterised again on its next push; unstaged() counts such skips,
// and whatever caches the atlas's instances across frames must not keep a result during which
// that count grew.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <unordered_map>
#include <vector>

#include "base/error.hpp"
#include "platform/glyphs/glyphs.hpp"
#include "platform/gpu/instance.hpp"
#include "view/atlas/run.hpp"
#include "view/atlas/upload.hpp"

namespace morv {

// Atlas 0 (mask) or 1 (colour) has no room for a glyph needing `side` pixels.
struct AtlasFull {
    std::uint32_t atlas = 0;
    std::uint32_t side = 0;
};

// The outcome of a push: success, or full with the atlas and side.
using AtlasPush = std::optional<AtlasFull>;

// What apply_full did. After Grown the caller binds the new texture.
enum class AtlasRemedy : std::uint8_t { Reset, Grown, MarkedFull };

struct AtlasClip {
    float x0 = 0, x1 = 0;
};

struct AtlasRect {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
};

class GlyphAtlas {
public:
    struct Face {
        std::vector<std::int16_t> coords;
        glyphs::FontBytes font;
        std::uint32_t index = 0;
        float size = 0;
        float skew = 0;
        bool embolden = false;
        std::optional<glyphs::GlyphFace> scaler;
    };

    struct Glyph {
        std::uint16_t x = 0, y = 0, width = 0, height = 0;
        std::int32_t left = 0, top = 0;
        std::uint16_t kind = 0;
    };

    struct Shelf {
        std::uint32_t side = 0, cursor_x = 0, top = 0, height = 0;
    };

    // `max_side` is min(device maximum texture side, 65535).
    GlyphAtlas(std::uint32_t mask_side, std::uint32_t color_side, std::uint32_t max_side);

    AtlasPush push_run(const AtlasRun& run, AtlasUpload& upload, std::vector<gpu::Instance>& instances,
                       const std::uint8_t color[4], float scale, float x, float y);
    AtlasPush push_run_clipped(const AtlasRun& run, AtlasUpload& upload, std::vector<gpu::Instance>& instances,
                               const std::uint8_t color[4], std::optional<AtlasClip> clip, float origin_x,
                               float origin_y, float scale, float x, float y);
    AtlasPush push_math_glyph(const glyphs::FontBytes& math_font, std::uint32_t glyph_id, AtlasUpload& upload,
                              std::vector<gpu::Instance>& instances, const std::uint8_t color[4], float size, float x,
                              float y);
    AtlasPush push_math_glyph_clipped(const glyphs::FontBytes& math_font, std::uint32_t glyph_id, AtlasUpload& upload,
                                      std::vector<gpu::Instance>& instances, const std::uint8_t color[4],
                                      std::optional<AtlasRect> clip, float origin_x, float origin_y, float size,
                                      float x, float y);

    std::optional<std::uint32_t> ensure_face(const AtlasRun& run, float size);
    std::optional<std::uint32_t> math_face(const glyphs::FontBytes& math_font, float size);

    // The reset and growth policy for a push that reported `full`: reset, grow (the upload's
    // texture of that atlas is replaced), or mark the atlas full when it cannot grow (at the
    // largest side, or out of memory). The caller then rebuilds its frame.
    AtlasRemedy apply_full(AtlasFull full, AtlasUpload& upload);
    // Clears the full flags and the reset marks; call at the start of every frame.
    void begin_frame();

    void reset();
    std::uint64_t generation() const { return generation_; }
    bool full(std::uint32_t atlas) const { return full_[atlas]; }
    const Shelf& shelf(std::uint32_t atlas) const { return shelves_[atlas]; }
    std::size_t face_count() const { return faces_.size(); }
    std::size_t glyph_count() const { return glyphs_.size(); }
    std::uint32_t max_side() const { return max_side_; }
    // Glyphs skipped so far because their upload could not be staged; only grows.
    std::uint64_t unstaged() const { return unstaged_; }

    static std::uint64_t key(std::uint32_t face, std::uint32_t glyph_id, std::uint32_t phase) {
        return (std::uint64_t{face} << 34) | (std::uint64_t{glyph_id} << 2) | phase;
    }

private:
    struct GlyphHasher {
        std::size_t operator()(std::uint64_t k) const {
            std::uint64_t m = k * 0x9e3779b97f4a7c15ull;
            return static_cast<std::size_t>(m ^ (m >> 29));
        }
    };

    enum class Raster { Placed, Nothing, Full, Unstaged };
    Raster rasterize(std::uint32_t face, std::uint32_t glyph_id, std::uint32_t phase, AtlasUpload& upload,
                     Glyph& placed, AtlasFull& full);
    AtlasPush lookup(std::uint32_t face, std::uint32_t glyph_id, std::uint32_t phase, AtlasUpload& upload,
                     const Glyph*& glyph);

    std::optional<glyphs::GlyphRasterizer> rasterizer_;
    std::vector<Face> faces_;
    std::unordered_map<std::uint64_t, std::optional<Glyph>, GlyphHasher> glyphs_;
    // Glyphs found lately, by key, in front of the map: a paragraph baked again looks up the same
    // few hundred glyphs. The map's elements stay where they are until it is cleared.
    struct Hit {
        std::uint64_t key = ~std::uint64_t{0};
        const Glyph* glyph = nullptr;
    };
    static constexpr std::size_t HITS = 1024;
    std::array<Hit, HITS> hits_{};
    Shelf shelves_[2];
    std::uint64_t generation_ = 0;
    std::uint64_t unstaged_ = 0;
    std::uint32_t max_side_ = 0;
    bool full_[2] = {false, false};
    bool reset_this_frame_[2] = {false, false};
};

// Draws a fresh number from the process-wide counter of atlas generations.
std::uint64_t next_atlas_generation();

}  // namespace morv
