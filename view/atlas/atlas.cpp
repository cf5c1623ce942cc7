// The glyph atlas: faces, the glyph cache, shelf packing, uploads and the reset/growth policy.
#include "view/atlas/atlas.hpp"
#include "base/check.hpp"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstring>

namespace morv {

// Turns text runs and single math glyphs into quad instances, rasterising and uploading a bitmap
// the first time its key is looked up. A push finds or opens a face, splits x into a whole pixel
// and a quarter phase, then calls lookup, which tries hits_, then glyphs_, then rasterize. If the
// bitmap finds no room, the push returns an AtlasFull; the caller hands that to apply_full and
// rebuilds the frame from the start, because a reset drops faces, glyphs and both shelves
// together. Marks left from the last frame would still steer apply_full, so begin_frame must come
// first.
std::uint64_t next_atlas_generation() {
    // Shared by all atlases and atomic, so two atlases don't draw the same number even from
    // different threads.
    static std::atomic<std::uint64_t> counter{1};
    return counter.fetch_add(1);
}

GlyphAtlas::GlyphAtlas(std::uint32_t mask_side, std::uint32_t color_side, std::uint32_t max_side)
    : max_side_(std::min<std::uint32_t>(max_side, 65535)) {
    shelves_[0] = {mask_side, 0, 0, 0};
    shelves_[1] = {color_side, 0, 0, 0};
    generation_ = next_atlas_generation();
    // If creation fails, rasterizer_ stays empty; both face lookups then return nothing and pushes
    // draw nothing.
    if (auto r = glyphs::GlyphRasterizer::create())
        rasterizer_.emplace(std::move(*r));
}

// Glyphs skipped because an atlas was marked full get another try, and each atlas may again be
// reset once before it has to grow.
void GlyphAtlas::begin_frame() {
    full_[0] = full_[1] = false;
    reset_this_frame_[0] = reset_this_frame_[1] = false;
}

// Both atlases are emptied even if one was full, since faces_ and glyphs_ serve both and keys hold
// indices into faces_. The sides stay, and so do the reset marks, which apply_full needs to see
// that a reset has already been tried this frame.
void GlyphAtlas::reset() {
    faces_.clear();
    glyphs_.clear();
    // These entries point into glyphs_, so they must go whenever the map is cleared.
    hits_.fill(Hit{});
    for (auto& s : shelves_)
        s = {s.side, 0, 0, 0};
    full_[0] = full_[1] = false;
    generation_ = next_atlas_generation();
}

std::optional<std::uint32_t> GlyphAtlas::ensure_face(const AtlasRun& run, float size) {
    if (!run.font || !rasterizer_)
        return std::nullopt;
    for (std::uint32_t i = 0; i < faces_.size(); ++i) {
        // Fonts compare by pointer. The face holds its own reference, so the address can't be
        // reused by another font while the face is listed.
        auto& f = faces_[i];
        if (f.font == run.font && f.index == run.index && f.size == size && f.embolden == run.embolden &&
            f.skew == float(run.skew) && std::ranges::equal(f.coords, run.coords))
            return i;
    }
    auto scaler = rasterizer_->open_face(run.font, run.index, size, {float(run.skew), run.embolden}, run.coords);
    if (!scaler)
        return std::nullopt;  // an unreadable font draws nothing
    Face f;
    f.coords.assign(run.coords.begin(), run.coords.end());
    f.font = run.font;
    f.index = run.index;
    f.size = size;
    f.skew = run.skew;
    f.embolden = run.embolden;
    f.scaler.emplace(std::move(*scaler));
    faces_.push_back(std::move(f));
    return static_cast<std::uint32_t>(faces_.size() - 1);
}

std::optional<std::uint32_t> GlyphAtlas::math_face(const glyphs::FontBytes& math_font, float size) {
    if (!math_font || !rasterizer_)
        return std::nullopt;
    for (std::uint32_t i = 0; i < faces_.size(); ++i) {
        auto& f = faces_[i];
        // Matches plain faces, including one that ensure_face opened for a text run, so math and
        // text can share bitmaps.
        if (f.font == math_font && std::abs(f.size - size) < 0.01f && !f.embolden && f.skew == 0 && f.coords.empty())
            return i;
    }
    // An OpenType file: TrueType, "true" or CFF outlines.
    const auto& b = *math_font;
    // An OpenType file starts with a 12-byte header; the check also covers the four tag bytes read
    // below, which are stored big-endian.
    if (b.size() < 12)
        return std::nullopt;
    std::uint32_t tag = std::uint32_t(b[0]) << 24 | std::uint32_t(b[1]) << 16 | std::uint32_t(b[2]) << 8 | b[3];
    if (tag != 0x00010000u && tag != 0x74727565u && tag != 0x4f54544fu)
        return std::nullopt;
    auto scaler = rasterizer_->open_face(math_font, 0, size);
    if (!scaler)
        return std::nullopt;
    Face f;
    f.font = math_font;
    f.size = size;
    f.scaler.emplace(std::move(*scaler));
    faces_.push_back(std::move(f));
    return static_cast<std::uint32_t>(faces_.size() - 1);
}

// Renders one glyph and packs it on the current shelf or a new one below. Shelf state changes
// after the upload has succeeded, so the Full and Unstaged outcomes leave the packing as it was.
GlyphAtlas::Raster GlyphAtlas::rasterize(std::uint32_t face, std::uint32_t glyph_id, std::uint32_t phase,
                                         AtlasUpload& up, Glyph& placed, AtlasFull& full) {
    if (glyph_id >= 65536 || face >= faces_.size() || !faces_[face].scaler)
        return Raster::Nothing;
    auto image = faces_[face].scaler->render(glyph_id, phase / 4.0f);
    if (!image || image->width == 0 || image->height == 0)
        return Raster::Nothing;
    // No growth could make room for this bitmap, so it counts as nothing to draw instead of
    // setting off resets.
    if (std::max(image->width, image->height) > max_side_)
        return Raster::Nothing;
    std::uint32_t atlas = image->content == glyphs::GlyphContent::Coverage ? 0 : 1;
    auto& s = shelves_[atlas];
    std::uint32_t w = image->width, h = image->height;
    // Too big even for an empty atlas: the reported side exceeds the shelf's, which tells
    // apply_full to skip the reset.
    if (w > s.side || h > s.side) {
        full = {atlas, std::max(w, h)};
        return Raster::Full;
    }
    std::uint32_t x = 0, y = 0;
    bool new_shelf = false;
    // The sum is taken in 64 bits so it can't wrap. An empty shelf takes any w up to the side, so
    // the first glyph lands at 0, 0.
    if (std::uint64_t{s.cursor_x} + w <= s.side) {
        x = s.cursor_x;
        y = s.top;
    } else {
        x = 0;
        y = s.top + s.height + 1;
        new_shelf = true;
    }
    // If a taller glyph fails here on the current shelf, a new shelf would start lower still, so
    // there is no point in trying one.
    if (std::uint64_t{y} + h > s.side) {
        full = {atlas, std::max(w, h)};
        return Raster::Full;
    }
    if (!up.upload(atlas, *image, x, y))
        return Raster::Unstaged;  // out of staging memory: the space stays free for the retry
    // The extra 1 leaves an empty column between neighbours: a glyph 10 wide at x 0 puts the next
    // at 11.
    s.cursor_x = x + w + 1;
    s.height = new_shelf ? h : std::max(s.height, h);
    s.top = y;
    placed.x = static_cast<std::uint16_t>(x);
    placed.y = static_cast<std::uint16_t>(y);
    placed.width = static_cast<std::uint16_t>(w);
    placed.height = static_cast<std::uint16_t>(h);
    placed.left = image->left;
    placed.top = image->top;
    // Both colour sources come from the scaler premultiplied.
    placed.kind = atlas == 0 ? std::uint16_t(gpu::InstanceKind::MaskGlyph)
                             : std::uint16_t(gpu::InstanceKind::ColorGlyph);
    return Raster::Placed;
}

// Sets glyph to the cached or new entry, or leaves it null when there is nothing to draw; a value
// is returned only when the caller must run apply_full. The pointer holds until the next reset.
AtlasPush GlyphAtlas::lookup(std::uint32_t face, std::uint32_t glyph_id, std::uint32_t phase, AtlasUpload& up,
                             const Glyph*& glyph) {
    glyph = nullptr;
    auto k = key(face, glyph_id & 0xffffffffu, phase);
    if (glyph_id >= 65536) {
        glyphs_[k] = std::nullopt;
        return std::nullopt;
    }
    // One slot per hash value: a colliding key simply overwrites it, and the full key is compared
    // before use.
    Hit& hit = hits_[GlyphHasher{}(k) % HITS];
    if (hit.key == k) {
        glyph = hit.glyph;
        return std::nullopt;
    }
    // An entry without a value records a glyph known to draw nothing, so it isn't rasterised
    // again.
    if (auto it = glyphs_.find(k); it != glyphs_.end()) {
        if (it->second) {
            glyph = &*it->second;
            hit = Hit{k, glyph};
        }
        return std::nullopt;
    }
    Glyph placed;
    AtlasFull full;
    switch (rasterize(face, glyph_id, phase, up, placed, full)) {
    case Raster::Full:
        // Once apply_full has marked the atlas full, reporting it again would keep the caller
        // rebuilding, so the glyph is dropped.
        if (!full_[full.atlas])
            return full;
        return std::nullopt;  // skipped this frame, not cached
    case Raster::Nothing:
        glyphs_[k] = std::nullopt;
        return std::nullopt;
    case Raster::Unstaged:
        ++unstaged_;  // not cached: the next push of this glyph tries again
        return std::nullopt;
    case Raster::Placed: {
        auto [it, _] = glyphs_.insert_or_assign(k, placed);
        glyph = &*it->second;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

namespace {

gpu::Instance glyph_instance(const GlyphAtlas::Glyph& g, float left, float top, const std::uint8_t color[4]) {
    gpu::Instance i;
    i.pos[0] = left;
    i.pos[1] = top;
    i.size[0] = g.width;
    i.size[1] = g.height;
    i.uv[0] = g.x;
    i.uv[1] = g.y;
    i.kind = g.kind;
    std::memcpy(i.color, color, 4);
    return i;
}

// round(4·X) as an integer, or nothing when X is not a usable position.
std::optional<std::int64_t> quarter(float x) {
    // Works in double so that the scaling adds no float rounding: 10.40 gives 41.6, then 42.
    double q = std::round(double(x) * 4);
    // NaN and infinity stop here, and the bound keeps the cast to int64 defined.
    if (!std::isfinite(q) || std::abs(q) > 1e15)
        return std::nullopt;
    return static_cast<std::int64_t>(q);
}

}  // namespace

AtlasPush GlyphAtlas::push_run(const AtlasRun& run, AtlasUpload& upload, std::vector<gpu::Instance>& instances,
                               const std::uint8_t color[4], float scale, float x, float y) {
    return push_run_clipped(run, upload, instances, color, std::nullopt, 0, 0, scale, x, y);
}

AtlasPush GlyphAtlas::push_run_clipped(const AtlasRun& run, AtlasUpload& upload, std::vector<gpu::Instance>& instances,
                                       const std::uint8_t color[4], std::optional<AtlasClip> clip, float origin_x,
                                       float origin_y, float scale, float x, float y) {
    // Size and glyph offsets take the same scale, so bitmaps are rendered at their final pixel
    // size and not stretched.
    auto face = ensure_face(run, scale * run.font_size);
    if (!face)
        return std::nullopt;
    for (const auto& g : run.glyphs) {
        auto u = quarter(x + scale * g.x);
        if (!u)
            continue;
        // The low two bits also work left of zero: x = -0.25 gives u = -1, phase 3 and whole pixel
        // -1, and -1 + 0.75 is -0.25.
        auto phase = static_cast<std::uint32_t>(*u & 3);
        const Glyph* glyph = nullptr;
        // Instances already appended for this run stay in the vector, so the caller must clear it
        // before building again.
        if (auto full = lookup(*face, g.id, phase, upload, glyph))
            return full;
        if (!glyph)
            continue;
        float left = float((*u >> 2) + glyph->left);  // floor(u / 4)
        // Only x has sub-pixel phases; the baseline snaps to a whole pixel row.
        float top = std::round(y + scale * (run.baseline + g.y)) - float(glyph->top);
        if (!std::isfinite(top))
            continue;
        // A run's glyph must lie wholly between x0 and x1; one that is cut by an edge is left out.
        if (clip && !(clip->x0 <= left && left + glyph->width <= clip->x1))
            continue;
        instances.push_back(glyph_instance(*glyph, left - origin_x, top - origin_y, color));
    }
    return std::nullopt;
}

AtlasPush GlyphAtlas::push_math_glyph(const glyphs::FontBytes& math_font, std::uint32_t glyph_id, AtlasUpload& upload,
                                      std::vector<gpu::Instance>& instances, const std::uint8_t color[4], float size,
                                      float x, float y) {
    return push_math_glyph_clipped(math_font, glyph_id, upload, instances, color, std::nullopt, 0, 0, size, x, y);
}

AtlasPush GlyphAtlas::push_math_glyph_clipped(const glyphs::FontBytes& math_font, std::uint32_t glyph_id,
                                              AtlasUpload& upload, std::vector<gpu::Instance>& instances,
                                              const std::uint8_t color[4], std::optional<AtlasRect> clip,
                                              float origin_x, float origin_y, float size, float x, float y) {
    // Glyph 0 is the font's missing-glyph shape. The negated comparison also rejects a NaN size.
    if (glyph_id == 0 || !(size > 0.5f) || !std::isfinite(size))
        return std::nullopt;
    // Quarter-pixel steps limit the number of faces: 12.005 becomes 48.02, then 48, then 12.0.
    float quantised = std::round(size * 4) / 4;
    auto face = math_face(math_font, quantised);
    if (!face)
        return std::nullopt;
    auto u = quarter(x);
    if (!u || !std::isfinite(y))
        return std::nullopt;
    const Glyph* glyph = nullptr;
    if (auto full = lookup(*face, glyph_id, static_cast<std::uint32_t>(*u & 3), upload, glyph))
        return full;
    if (!glyph)
        return std::nullopt;
    float left = float((*u >> 2) + glyph->left);
    float top = std::round(y) - float(glyph->top);
    // Unlike the run clip, this keeps any glyph that touches the rectangle, even partly.
    if (clip && !(left <= clip->x1 && left + glyph->width >= clip->x0 && top <= clip->y1 &&
                  top + glyph->height >= clip->y0))
        return std::nullopt;
    instances.push_back(glyph_instance(*glyph, left - origin_x, top - origin_y, color));
    return std::nullopt;
}

AtlasRemedy GlyphAtlas::apply_full(AtlasFull full, AtlasUpload& upload) {
    auto k = full.atlas == 1 ? 1u : 0u;
    auto& shelf = shelves_[k];
    const std::uint32_t side = shelf.side;
    // A reset helps only if the glyph fits the present side, and is tried once per frame; a second
    // full report means the frame needs more room.
    if (full.side <= side && !reset_this_frame_[k]) {
        reset();
        reset_this_frame_[k] = true;
        return AtlasRemedy::Reset;
    }
    if (side >= max_side_) {
        full_[k] = true;
        return AtlasRemedy::MarkedFull;
    }
    // For side 2048 and a glyph of 3060, needed and doubled are both 4096. The clamp keeps
    // bit_ceil within 32 bits.
    const std::uint32_t needed = std::bit_ceil(std::clamp<std::uint32_t>(full.side, 1, 1u << 31));
    const auto doubled = std::uint32_t(std::min<std::uint64_t>(2ull * side, 0xffffffffu));
    const std::uint32_t grown = std::min(max_side_, std::max(doubled, needed));
    // Replacing comes first: if it fails, the shelves and cached glyphs still describe the old
    // texture.
    if (!upload.replace(k, grown)) {
        // No memory for a larger texture: the atlas stays at the side it has.
        full_[k] = true;
        return AtlasRemedy::MarkedFull;
    }
    shelf.side = grown;
    reset();
    reset_this_frame_[k] = true;
    return AtlasRemedy::Grown;
}

}  // namespace morv
