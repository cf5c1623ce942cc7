// Orientation transforms against the EXIF definitions, and the resampler against the peer
// library's triangle filter and against what a triangle filter must do to flat and linear
// pictures.
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "platform/image/testing/peer.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace morv::image {
namespace {

// A 3 × 2 picture whose pixel i has red = 'A' + i: stored rows "ABC" and "DEF".
Bitmap letters() {
    Bitmap b{3, 2, std::vector<std::uint8_t>(3 * 2 * 4)};
    for (std::size_t i = 0; i < 6; ++i) {
        b.pixels[i * 4] = static_cast<std::uint8_t>('A' + i);
        b.pixels[i * 4 + 3] = 255;
    }
    return b;
}

std::string rows(const Bitmap& b) {
    std::string out;
    for (std::uint32_t y = 0; y < b.height; ++y) {
        if (y > 0)
            out += '/';
        for (std::uint32_t x = 0; x < b.width; ++x)
            out += static_cast<char>(b.pixels[(std::size_t{y} * b.width + x) * 4]);
    }
    return out;
}

TEST(ImagePixels, OrientationsTurnAsExifDefinesThem) {
    // What the stored "ABC/DEF" shows as, for each orientation.
    const std::pair<Orientation, const char*> cases[] = {
        {Orientation::Upright, "ABC/DEF"},     {Orientation::MirrorLeftRight, "CBA/FED"},
        {Orientation::Turn180, "FED/CBA"},     {Orientation::MirrorTopBottom, "DEF/ABC"},
        {Orientation::Transpose, "AD/BE/CF"},  {Orientation::TurnRight, "DA/EB/FC"},
        {Orientation::Transverse, "FC/EB/DA"}, {Orientation::TurnLeft, "CF/BE/AD"},
    };
    for (const auto& [orientation, expected] : cases) {
        const Bitmap shown = apply_orientation(letters(), orientation);
        EXPECT_EQ(rows(shown), expected) << static_cast<int>(orientation);
        EXPECT_EQ(shown.pixels.size(), std::size_t{6} * 4);
        EXPECT_EQ(swaps_sides(orientation), shown.width == 2);
    }
}

Bitmap flat(std::uint32_t w, std::uint32_t h, std::array<std::uint8_t, 4> colour) {
    Bitmap b{w, h, {}};
    for (std::size_t i = 0; i < std::size_t{w} * h; ++i)
        b.pixels.insert(b.pixels.end(), colour.begin(), colour.end());
    return b;
}

TEST(ImagePixels, FlatColourSurvivesEveryScale) {
    const std::array<std::uint8_t, 4> colour{17, 128, 254, 3};
    const std::pair<std::array<std::uint32_t, 2>, std::array<std::uint32_t, 2>> sizes[] = {
        {{97, 61}, {13, 7}}, {{2048, 1}, {3, 1}}, {{5, 5}, {17, 11}}, {{1, 1}, {4, 3}}, {{16384, 2}, {2048, 1}},
        {{7, 9000}, {1, 1}},
    };
    for (const auto& [from, to] : sizes) {
        const Bitmap image = flat(from[0], from[1], colour);
        const auto out = resample(image.pixels, from[0], from[1], to[0], to[1]);
        ASSERT_EQ(out.size(), std::size_t{to[0]} * to[1] * 4);
        for (std::size_t i = 0; i < out.size(); i += 4)
            ASSERT_EQ((std::array<std::uint8_t, 4>{out[i], out[i + 1], out[i + 2], out[i + 3]}), colour)
                << from[0] << "x" << from[1] << " -> " << to[0] << "x" << to[1];
    }
}

TEST(ImagePixels, LinearRampStaysLinearAwayFromTheEdges) {
    // A triangle filter reproduces a linear function exactly where its support is inside the
    // picture: destination pixel i shows the source value at its centre.
    const std::uint32_t w = 1000, h = 4, nw = 300;
    Bitmap ramp{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4)};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = ramp.pixels.data() + (std::size_t{y} * w + x) * 4;
            p[0] = static_cast<std::uint8_t>(x / 4);
            p[1] = static_cast<std::uint8_t>(255 - x / 4);
            p[3] = 255;
        }
    const auto out = resample(ramp.pixels, w, h, nw, 2);
    const double scale = double(w) / nw;
    for (std::uint32_t i = 3; i + 3 < nw; ++i) {
        // the mean of floor(x / 4) over the filter, against the ramp's centre value
        const double centre = (i + 0.5) * scale - 0.5;
        EXPECT_NEAR(out[i * 4], centre / 4 - 0.375, 1.0) << i;
        EXPECT_NEAR(out[i * 4 + 1], 255 - (centre / 4 - 0.375), 1.0) << i;
    }
}

TEST(ImagePixels, MatchesThePeerTriangleFilterInside) {
    const Bitmap pattern = testing::test_pattern(401, 263, true);
    const std::pair<std::uint32_t, std::uint32_t> targets[] = {{200, 131}, {97, 64}, {13, 9}, {400, 262}, {802, 526}};
    for (const auto& [nw, nh] : targets) {
        const auto ours = resample(pattern.pixels, pattern.width, pattern.height, nw, nh);
        const auto peer = testing::peer_resample(pattern, nw, nh);
        // The edges differ by design (ours renormalises, the peer clamps); compare the inside.
        int worst = 0;
        const std::uint32_t margin = std::max(2u, pattern.width / nw + 2);
        for (std::uint32_t y = margin; y + margin < nh; ++y)
            for (std::uint32_t x = margin; x + margin < nw; ++x)
                for (int c = 0; c < 4; ++c) {
                    const std::size_t i = (std::size_t{y} * nw + x) * 4 + c;
                    worst = std::max(worst, std::abs(int(ours[i]) - int(peer[i])));
                }
        EXPECT_LE(worst, 2) << nw << " x " << nh;
    }
}

TEST(ImagePixels, AlphaIsFilteredStraight) {
    // Half clear red, half opaque blue: colour and alpha are averaged alike, not weighted by
    // alpha.
    Bitmap b{2, 1, {255, 0, 0, 0, 0, 0, 255, 255}};
    const auto out = resample(b.pixels, 2, 1, 1, 1);
    EXPECT_EQ((std::vector<std::uint8_t>(out.begin(), out.end())), (std::vector<std::uint8_t>{128, 0, 128, 128}));
}

}  // namespace
}  // namespace morv::image
