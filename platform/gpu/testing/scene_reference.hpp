// A CPU rendition of the scene shader for tests: the same formulas per pixel centre, blended
// ONE / ONE_MINUS_SRC_ALPHA into an 8-bit RGBA image one instance at a time.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/instance.hpp"

namespace morv::gpu {

// Computes on the CPU the pixels a scene of instances should produce. SceneReference holds the
// state: target size, globals, viewport origin, colour modes, a borrowed texture set and the
// pixels. Its fields are set first, then draw is called once per instance in paint order. For each
// covered pixel centre draw asks shade for a premultiplied colour, blends it over the stored pixel
// and has quantise round the result, so the next instance blends with what an 8-bit target would
// hold. At the end bytes turns the pixels into the stored image.
struct RefVec2 {
    float x = 0, y = 0;
};
struct RefVec4 {
    float r = 0, g = 0, b = 0, a = 0;
};

// Images the reference reads, row-major. The mask is one byte per texel, colour and photo four.
struct ReferenceTextures {
    std::uint32_t mask_width = 0, mask_height = 0;
    std::vector<std::uint8_t> mask;
    std::uint32_t color_width = 0, color_height = 0;
    std::vector<std::uint8_t> color;
    std::vector<std::uint32_t> rows;  // (start, end) pairs, one per texel row
    std::uint32_t photo_width = 0, photo_height = 0;
    std::vector<std::uint8_t> photo;
};

inline float ref_to_linear(float c) { return c <= 0.04045f ? c / 12.92f : std::pow((c + 0.055f) / 1.055f, 2.4f); }

// Needs e0 < e1, as equal edges would divide by zero; the blur in shade keeps them apart by using
// a blur of at least 1.
inline float ref_smoothstep(float e0, float e1, float x) {
    float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
    return t * t * (3 - 2 * t);
}

inline float ref_clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

// Signed distance from p to a rounded box centred in a space of size s: negative inside, zero on
// the edge. h is the box's own half extent and may be less than half of s, which the blur uses.
// With s = (20, 10), h = (10, 5), r = 0, the centre (10, 5) gives q = (-10, -5) and a distance of
// -5.
inline float ref_box_distance(RefVec2 p, RefVec2 s, RefVec2 h, float r) {
    float qx = std::abs(p.x - s.x * 0.5f) - h.x + r;
    float qy = std::abs(p.y - s.y * 0.5f) - h.y + r;
    float mx = std::max(qx, 0.0f), my = std::max(qy, 0.0f);
    return std::sqrt(mx * mx + my * my) + std::min(std::max(qx, qy), 0.0f) - r;
}

inline float ref_rounded_coverage(RefVec2 p, RefVec2 s, float radius) {
    float r = std::clamp(radius, 0.0f, std::min(s.x, s.y) * 0.5f);
    return ref_clamp01(0.5f - ref_box_distance(p, s, {s.x * 0.5f, s.y * 0.5f}, r));
}

struct SceneReference {
    std::uint32_t width, height;        // the target
    Globals globals;
    std::uint32_t view_x = 0, view_y = 0;  // viewport origin in the target
    bool decode_srgb = false;
    bool srgb_target = false;
    // Not owned, and must be set before a draw that covers a pixel: shade dereferences it for
    // every kind, textured or not.
    const ReferenceTextures* textures = nullptr;
    std::vector<float> pixels;  // linear float copy of the 8-bit target, quantised after each instance

    // Starts as transparent black. Widening w first keeps the product from wrapping in 32 bits.
    SceneReference(std::uint32_t w, std::uint32_t h) : width(w), height(h), pixels(std::size_t{w} * h * 4, 0.0f) {}

    float dec(float c) const { return decode_srgb ? ref_to_linear(c) : c; }

    RefVec4 photo_sample(float u, float v) const {
        const auto& t = *textures;
        auto texel = [&](int x, int y) {
            x = std::clamp(x, 0, int(t.photo_width) - 1);
            y = std::clamp(y, 0, int(t.photo_height) - 1);
            const std::uint8_t* p = &t.photo[(std::size_t(y) * t.photo_width + x) * 4];
            return RefVec4{p[0] / 255.0f, p[1] / 255.0f, p[2] / 255.0f, p[3] / 255.0f};
        };
        u = std::clamp(u, 0.0f, 1.0f);
        v = std::clamp(v, 0.0f, 1.0f);
        // Texel centres sit at half positions, hence the 0.5. With a width of 4, u = 0.5 gives x =
        // 1.5, an even mix of texels 1 and 2.
        float x = u * t.photo_width - 0.5f, y = v * t.photo_height - 0.5f;
        // Floor, not truncation: at u = 0, x is -0.5 and must give x0 = -1 with fx = 0.5, both
        // neighbours then clamping to texel 0.
        int x0 = int(std::floor(x)), y0 = int(std::floor(y));
        float fx = x - x0, fy = y - y0;
        RefVec4 a = texel(x0, y0), b = texel(x0 + 1, y0), c = texel(x0, y0 + 1), d = texel(x0 + 1, y0 + 1);
        auto mix = [](RefVec4 p, RefVec4 q, float f) {
            return RefVec4{p.r + (q.r - p.r) * f, p.g + (q.g - p.g) * f, p.b + (q.b - p.b) * f, p.a + (q.a - p.a) * f};
        };
        return mix(mix(a, b, fx), mix(c, d, fx), fy);
    }

    // The premultiplied output of one fragment, or nothing when it is discarded.
    bool shade(const Instance& in, RefVec2 frag, RefVec4& out) const {
        RefVec2 size{in.size[0], in.size[1]};
        RefVec2 local{frag.x - view_x - in.pos[0], frag.y - view_y - in.pos[1]};
        std::uint32_t kind = in.kind;
        float radius = in.radius;
        RefVec4 color{in.color[0] / 255.0f, in.color[1] / 255.0f, in.color[2] / 255.0f, in.color[3] / 255.0f};
        color.r = dec(color.r);
        color.g = dec(color.g);
        color.b = dec(color.b);
        const auto& t = *textures;
        // These kinds leave a hole: a row's pair (10, 20) drops pixels 10 to 19, counted from
        // globals.origin. A row past the table keeps the empty span (0, 0) and drops nothing.
        // Afterwards 7 goes on to the blur and 6 to the plain fill.
        if (kind == 6 || kind == 7) {
            std::uint32_t px = std::uint32_t(std::max(frag.x - globals.origin[0], 0.0f));
            std::uint32_t py = std::uint32_t(std::max(frag.y - globals.origin[1], 0.0f));
            std::uint32_t start = 0, end = 0;
            if (py < t.rows.size() / 2) {
                start = t.rows[py * 2];
                end = t.rows[py * 2 + 1];
            }
            if (start <= px && px < end)
                return false;
        }
        if (kind == 8) {
            // Capped at a tenth of the shorter side, so inner stays positive for a positive size
            // and can be divided by. A 100 by 60 instance with uv[0] = 8 gets a stroke of 6 and an
            // inner box of 88 by 48.
            float stroke = std::min(float(in.uv[0]), std::min(size.x, size.y) * 0.1f);
            RefVec2 inner{size.x - 2 * stroke, size.y - 2 * stroke};
            RefVec2 offset{local.x - stroke, local.y - stroke};
            RefVec4 s = photo_sample(offset.x / inner.x, offset.y / inner.y);
            auto target = [&](float c) { return dec(c); };
            // Exact comparison works because a colour byte of 255 divides to exactly 1. Any lower
            // alpha moves border and shade 62% of the way to the paper colour, mixed before
            // decoding.
            float dim = color.a == 1.0f ? 0.0f : 0.62f;
            auto mixf = [](float a, float b, float f) { return a + (b - a) * f; };
            const float* P = globals.paper;
            const float* E = globals.edge;
            const float* S = globals.shade;
            const float* R = globals.ring;
            float content_cov = ref_rounded_coverage(offset, inner, radius - stroke);
            float outer_cov = ref_rounded_coverage(local, size, radius);
            float ring_cov = 0;
            if (in.uv[1] != 0) {
                // The ring's box grows by pad on each side, so local shifts by pad to be measured
                // from the new corner, and the radius grows equally to keep the corners
                // concentric.
                float pad = float(in.uv[0]) * 1.5f;
                ring_cov = ref_rounded_coverage({local.x + pad, local.y + pad}, {size.x + 2 * pad, size.y + 2 * pad},
                                            radius + pad);
            }
            float sample[3] = {s.r, s.g, s.b};
            float result[3];
            for (int i = 0; i < 3; ++i) {
                float paper = target(P[i]);
                float border = target(mixf(E[i], P[i], dim));
                float shade = target(mixf(S[i], P[i], dim));
                float bitmap = mixf(shade, target(sample[i]), s.a * color.a);
                float content = mixf(border, bitmap, content_cov);
                float backing = paper;
                if (in.uv[1] != 0)
                    backing = mixf(paper, target(R[i]), ring_cov * R[3]);
                result[i] = mixf(backing, content, outer_cov);
            }
            // Alpha 1 makes the blend replace the pixel, so the rounded corners show paper or
            // ring, not what was drawn earlier.
            out = {result[0], result[1], result[2], 1.0f};
            return true;
        }
        float a;
        if (kind == 4 || kind == 7) {
            float blur = std::max(float(in.uv[0]), 1.0f);
            // Shrinking the box by blur makes the fade end at the instance's edge. For a width of
            // 40 and blur 8, h.x is 12: halfway down the left edge d is 8 and alpha 0, while full
            // alpha is reached at d = -4.
            RefVec2 h{std::max(size.x * 0.5f - blur, 0.5f), std::max(size.y * 0.5f - blur, 0.5f)};
            float r = std::min(radius, std::min(h.x, h.y));
            float d = ref_box_distance(local, size, h, r);
            a = color.a * (1 - ref_smoothstep(-blur * 0.5f, blur, d));
        } else if (kind == 9) {
            // uv holds sixteenths of a pixel here: 128 is a period of 8 pixels.
            float period = std::max(in.uv[0] / 16.0f, 2.0f);
            float thickness = std::max(in.uv[1] / 16.0f, 0.5f);
            float amplitude = std::max((size.y - thickness) * 0.5f - 1, 0.5f);
            float k = 6.2831853f / period;
            float wave = size.y * 0.5f + amplitude * std::sin(local.x * k);
            float slope = amplitude * k * std::cos(local.x * k);
            // Dividing the vertical distance by the curve's steepness approximates the
            // perpendicular distance; without it the steep parts would look thicker than the
            // crests.
            float d = std::abs(local.y - wave) / std::sqrt(1 + slope * slope) - thickness * 0.5f;
            a = color.a * ref_clamp01(0.5f - d);
        } else if (kind == 10) {
            float outer = size.x * 0.5f - 1;
            float inner = std::max(0.0f, outer - in.uv[0] / 16.0f);
            float dx = local.x - size.x * 0.5f, dy = local.y - size.y * 0.5f;
            float r = std::sqrt(dx * dx + dy * dy);
            // The larger of the two signed distances is negative only between the inner and outer
            // circles.
            float d = std::max(r - outer, inner - r);
            a = color.a * ref_clamp01(0.5f - d);
        } else if (kind == 5) {
            float th = in.uv[0] / 16.0f;
            // The inset leaves room for half the thickness and a pixel of soft edge, so the ends
            // are not cut off by the rectangle.
            float pad = th * 0.5f + 1;
            RefVec2 A{pad, pad}, B{size.x - pad, size.y - pad};
            if (in.uv[1] == 1) {
                A = {pad, size.y - pad};
                B = {size.x - pad, pad};
            }
            RefVec2 u{local.x - A.x, local.y - A.y}, w{B.x - A.x, B.y - A.y};
            // Position of the nearest point along the segment. Clamping it to 0..1 gives round
            // ends, and the small floor avoids dividing by zero when both ends coincide.
            float h = ref_clamp01((u.x * w.x + u.y * w.y) / std::max(w.x * w.x + w.y * w.y, 1e-6f));
            float ex = u.x - w.x * h, ey = u.y - w.y * h;
            float d = std::sqrt(ex * ex + ey * ey) - th * 0.5f;
            a = color.a * ref_clamp01(0.5f - d);
        } else if (kind == 1) {
            // One texel per pixel, unfiltered: uv is the texel at the instance's corner, so uv[0]
            // = 100 and local.x = 2.5 read column 102. Texels outside the mask count as no
            // coverage.
            int x = in.uv[0] + int(std::floor(local.x)), y = in.uv[1] + int(std::floor(local.y));
            float coverage = 0;
            if (x >= 0 && y >= 0 && std::uint32_t(x) < t.mask_width && std::uint32_t(y) < t.mask_height)
                coverage = t.mask[std::size_t(y) * t.mask_width + x] / 255.0f;
            a = coverage * color.a;
        } else if (kind == 2 || kind == 3) {
            int x = in.uv[0] + int(std::floor(local.x)), y = in.uv[1] + int(std::floor(local.y));
            RefVec4 p{};
            if (x >= 0 && y >= 0 && std::uint32_t(x) < t.color_width && std::uint32_t(y) < t.color_height) {
                const std::uint8_t* q = &t.color[(std::size_t(y) * t.color_width + x) * 4];
                p = {q[0] / 255.0f, q[1] / 255.0f, q[2] / 255.0f, q[3] / 255.0f};
            }
            // Kind 3 texels have straight alpha and are multiplied here. Kind 2 texels are already
            // premultiplied, and since decoding is not linear they are divided by alpha first:
            // 0.25 at alpha 0.5 becomes 0.5, decodes to about 0.214 and ends as 0.107, where
            // decoding 0.25 directly would give 0.051. Zero alpha skips the division.
            if (kind == 3)
                out = {dec(p.r) * p.a * color.a, dec(p.g) * p.a * color.a, dec(p.b) * p.a * color.a, p.a * color.a};
            else if (decode_srgb && p.a > 0)
                out = {dec(ref_clamp01(p.r / p.a)) * p.a * color.a, dec(ref_clamp01(p.g / p.a)) * p.a * color.a,
                       dec(ref_clamp01(p.b / p.a)) * p.a * color.a, p.a * color.a};
            else
                out = {p.r * color.a, p.g * color.a, p.b * color.a, p.a * color.a};
            return true;
        } else {
            a = color.a;
            // With no radius the edges stay hard: pixel centres alone decide what is covered, even
            // at fractional positions.
            if (radius > 0) {
                float r = std::min(radius, std::min(size.x, size.y) * 0.5f);
                a *= ref_clamp01(0.5f - ref_box_distance(local, size, {size.x * 0.5f, size.y * 0.5f}, r));
            }
        }
        out = {color.r * a, color.g * a, color.b * a, a};
        return true;
    }

    static bool finite(float v) { return std::isfinite(v); }

    // Draws one instance, clipped to the viewport rectangle.
    void draw(const Instance& in, std::uint32_t vw, std::uint32_t vh) {
        // Converting NaN or infinity to int below would be undefined.
        if (!finite(in.pos[0]) || !finite(in.pos[1]) || !finite(in.size[0]) || !finite(in.size[1]))
            return;
        float x0 = view_x + in.pos[0], y0 = view_y + in.pos[1];
        float x1 = x0 + in.size[0], y1 = y0 + in.size[1];
        // The first pixel whose centre is at or past the edge. The end follows the same rule but
        // is exclusive, so adjoining instances neither overlap nor leave a gap: 10.5 to 12.5
        // covers pixels 10 and 11. The viewport must lie inside the target, as nothing here checks
        // against width and height.
        int px0 = std::max<int>(int(std::ceil(x0 - 0.5f)), int(view_x));
        int py0 = std::max<int>(int(std::ceil(y0 - 0.5f)), int(view_y));
        int px1 = std::min<int>(int(std::ceil(x1 - 0.5f)), int(view_x + vw));
        int py1 = std::min<int>(int(std::ceil(y1 - 0.5f)), int(view_y + vh));
        for (int y = py0; y < py1; ++y)
            for (int x = px0; x < px1; ++x) {
                RefVec4 src;
                if (!shade(in, {x + 0.5f, y + 0.5f}, src))
                    continue;
                float* d = &pixels[(std::size_t(y) * width + x) * 4];
                float s[4] = {src.r, src.g, src.b, src.a};
                for (int i = 0; i < 4; ++i)
                    d[i] = ref_clamp01(s[i] + d[i] * (1 - src.a));
                quantise(d);
            }
    }

    // The stored value of a pixel, as the 8-bit target keeps it.
    void quantise(float* d) const {
        for (int i = 0; i < 4; ++i) {
            float v = d[i];
            // An sRGB target rounds the encoded value, which keeps more dark levels: 0.001 encodes
            // to 3 of 255 and survives, while linear rounding makes it 0. Alpha is rounded
            // linearly in both modes.
            if (srgb_target && i < 3) {
                float e = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
                e = std::round(ref_clamp01(e) * 255) / 255;
                v = ref_to_linear(e);
            } else {
                v = std::round(ref_clamp01(v) * 255) / 255;
            }
            d[i] = v;
        }
    }

    std::vector<std::uint8_t> bytes() const {
        std::vector<std::uint8_t> out(pixels.size());
        for (std::size_t i = 0; i < pixels.size(); ++i) {
            float v = pixels[i];
            // Encodes again what quantise decoded, so rounding lands on the same 8-bit level;
            // alpha was never encoded.
            if (srgb_target && i % 4 != 3)
                v = v <= 0.0031308f ? v * 12.92f : 1.055f * std::pow(v, 1 / 2.4f) - 0.055f;
            out[i] = std::uint8_t(std::lround(ref_clamp01(v) * 255));
        }
        return out;
    }
};

}  // namespace morv::gpu
