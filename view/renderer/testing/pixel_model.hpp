// Test support: the picture a frame should show, worked out apart from the renderer. A model
// starts from a frame read back without the overlay under test and has rectangles composited
// onto it by their alpha, as the blending of straight colours over an opaque paper gives
// (c·a + under·(255 − a)) / 255 per channel; then a frame read back with the overlay is
// compared with it pixel by pixel, ±1 per channel. Pixels whose colour the model cannot
// know (rounded corners, anything under content drawn later) are left out of the comparison.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "view/editor/view_state.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv::testing {

// A rectangle of target pixels, half open: [x0, x1) × [y0, y1).
struct PixelBox {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool empty() const { return x1 <= x0 || y1 <= y0; }
};

inline int round_px(double v) { return static_cast<int>(std::round(v)); }

// A rectangle in window points snapped to the pixels of display scale s: each edge rounded,
// at least one pixel each way.
inline PixelBox window_box(const Rect& r, float s) {
    const int x0 = round_px(double(r.x) * s), y0 = round_px(double(r.y) * s);
    return {x0, y0, std::max(round_px(double(r.x + r.width) * s), x0 + 1),
            std::max(round_px(double(r.y + r.height) * s), y0 + 1)};
}

// A block-local rectangle of a placed block (viewport at whole points, unscrolled residue):
// snapped with k = scale × s, then moved to the block's own snapped origin.
inline PixelBox local_box(const Placement& p, const Rect& viewport, float s, const Rect& r) {
    const double k = double(p.scale) * s;
    const int ox = round_px(double(p.x) * s), oy = round_px(double(viewport.y) * s) + round_px(p.top * s);
    const int x0 = round_px(k * r.x), y0 = round_px(k * r.y);
    const int x1 = std::max(round_px(k * (r.x + r.width)), x0 + 1), y1 = std::max(round_px(k * (r.y + r.height)), y0 + 1);
    return {ox + x0, oy + y0, ox + x1, oy + y1};
}

// A window rectangle of a placed block back in its block-local points.
inline Rect to_local(const Placement& p, const Rect& viewport, const Rect& r) {
    return Rect{(r.x - p.x) / p.scale, static_cast<float>((r.y - viewport.y - p.top) / p.scale), r.width / p.scale,
                r.height / p.scale};
}

inline std::uint8_t over_channel(int top, int alpha, int under) {
    return static_cast<std::uint8_t>((top * alpha + under * (255 - alpha) + 127) / 255);
}

// `top` with its alpha over an opaque `under`.
inline Color over(Color top, Color under) {
    return Color{over_channel(top.r, top.a, under.r), over_channel(top.g, top.a, under.g),
                 over_channel(top.b, top.a, under.b), 255};
}

inline Color with_alpha_of(Color c, std::uint8_t a) { return Color{c.r, c.g, c.b, a}; }

class PixelModel {
public:
    PixelModel(std::vector<std::uint8_t> base, std::uint32_t width, std::uint32_t height, Color paper)
        : base_(base), expected_(std::move(base)), care_(std::size_t(width) * height, 1), width_(width),
          height_(height), paper_(paper) {}

    // Drawn under the content: where the base shows anything but paper, content lies on top
    // and the pixel is left out.
    void under(PixelBox box, Color c, int radius = 0) { paint(box, c, radius, true); }
    // Drawn over everything the base shows.
    void over_all(PixelBox box, Color c, int radius = 0) { paint(box, c, radius, false); }
    void ignore(PixelBox box) {
        for_each(box, [&](std::size_t i) { care_[i] = 0; });
    }

    // Pixels the model expects to differ from the base; a comparison that changes none shows nothing.
    std::size_t changed() const {
        std::size_t n = 0;
        for (std::size_t i = 0; i < care_.size(); ++i)
            n += care_[i] && !same(&expected_[i * 4], &base_[i * 4], 0);
        return n;
    }

    // Every compared pixel of `got` equals the model's within `tolerance` per channel; the first
    // few that do not are listed.
    ::testing::AssertionResult matches(const std::vector<std::uint8_t>& got, int tolerance = 1) const {
        if (got.size() != expected_.size())
            return ::testing::AssertionFailure() << "the frame has " << got.size() << " bytes, the model " << expected_.size();
        std::size_t bad = 0, compared = 0;
        std::string listed;
        for (std::size_t i = 0; i < care_.size(); ++i) {
            if (!care_[i])
                continue;
            ++compared;
            if (same(&got[i * 4], &expected_[i * 4], tolerance))
                continue;
            if (++bad <= 8)
                listed += describe(i, &got[i * 4], &expected_[i * 4]);
        }
        if (bad == 0)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << bad << " of " << compared << " pixels differ:\n" << listed;
    }

    Color expected_at(int x, int y) const {
        const std::uint8_t* p = &expected_[(std::size_t(y) * width_ + x) * 4];
        return Color{p[0], p[1], p[2], p[3]};
    }

private:
    template <class F>
    void for_each(PixelBox b, F&& f) {
        b.x0 = std::max(b.x0, 0);
        b.y0 = std::max(b.y0, 0);
        b.x1 = std::min(b.x1, int(width_));
        b.y1 = std::min(b.y1, int(height_));
        for (int y = b.y0; y < b.y1; ++y)
            for (int x = b.x0; x < b.x1; ++x)
                f(std::size_t(y) * width_ + x);
    }

    void paint(PixelBox box, Color c, int radius, bool under_content) {
        const int r = std::min({radius, (box.x1 - box.x0) / 2, (box.y1 - box.y0) / 2});
        for_each(box, [&](std::size_t i) {
            const int x = int(i % width_), y = int(i / width_);
            const bool corner = (x < box.x0 + r || x >= box.x1 - r) && (y < box.y0 + r || y >= box.y1 - r);
            if (corner || (under_content && !is_paper(&base_[i * 4]))) {
                care_[i] = 0;
                return;
            }
            std::uint8_t* e = &expected_[i * 4];
            const Color mixed = over(c, Color{e[0], e[1], e[2], 255});
            e[0] = mixed.r;
            e[1] = mixed.g;
            e[2] = mixed.b;
            e[3] = 255;
        });
    }

    bool is_paper(const std::uint8_t* p) const {
        return p[0] == paper_.r && p[1] == paper_.g && p[2] == paper_.b && p[3] == 255;
    }
    static bool same(const std::uint8_t* a, const std::uint8_t* b, int tolerance) {
        for (int c = 0; c < 4; ++c)
            if (std::abs(int(a[c]) - int(b[c])) > tolerance)
                return false;
        return true;
    }
    std::string describe(std::size_t i, const std::uint8_t* got, const std::uint8_t* want) const {
        char line[160];
        std::snprintf(line, sizeof line, "  (%zu, %zu): got %d %d %d %d, expected %d %d %d %d\n", i % width_, i / width_,
                      got[0], got[1], got[2], got[3], want[0], want[1], want[2], want[3]);
        return line;
    }

    std::vector<std::uint8_t> base_, expected_;
    std::vector<std::uint8_t> care_;
    std::uint32_t width_, height_;
    Color paper_;
};

}  // namespace morv::testing
