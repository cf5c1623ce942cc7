// Pictures padded out to sides that are powers of two: the padding repeats their edges, and the
// frame is the same to the byte as with textures of the pictures' own sizes.
#include <gtest/gtest.h>

#include "platform/gpu/testing/validated_device.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

// Every pixel different from its neighbours, alpha included, so that any shift of the sampling
// shows.
DecodedImage pattern(std::uint32_t w, std::uint32_t h) {
    DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4), {}};
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x) {
            std::uint8_t* p = &image.pixels[(std::size_t{y} * w + x) * 4];
            p[0] = std::uint8_t(x * 37 + y * 11);
            p[1] = std::uint8_t(x * 5 + y * 71);
            p[2] = std::uint8_t((x ^ y) * 29);
            p[3] = std::uint8_t(128 + ((x * 13 + y * 7) & 127));
        }
    return image;
}

TEST(RendererPaddedPictures, PaddingRepeatsTheLastColumnAndRow) {
    const DecodedImage picture = pattern(3, 2);
    const auto padded = pad_picture(picture, 4, 4);
    ASSERT_EQ(padded.size(), 4u * 4 * 4);
    auto source = [&](std::uint32_t x, std::uint32_t y) { return &picture.pixels[(std::size_t{y} * 3 + x) * 4]; };
    for (std::uint32_t y = 0; y < 4; ++y)
        for (std::uint32_t x = 0; x < 4; ++x)
            for (int c = 0; c < 4; ++c)
                ASSERT_EQ(padded[(std::size_t{y} * 4 + x) * 4 + c], source(std::min(x, 2u), std::min(y, 1u))[c])
                    << x << "," << y;
    EXPECT_EQ(pad_picture(picture, 3, 2), picture.pixels) << "nothing to pad";
}

TEST(RendererPaddedPictures, TheFrameIsTheSameWithAndWithoutPadding) {
    // Pictures of every kind of side, drawn enlarged and reduced, one with the focus ring.
    const std::string markdown = "Text above.\n\n![a](a.png)\n\n![b](b.png)\n\n![c](c.png)\n\n![d](d.png)\n";
    const std::pair<const char*, DecodedImage> pictures[] = {
        {"a.png", pattern(37, 23)}, {"b.png", pattern(256, 104)}, {"c.png", pattern(600, 64)}, {"d.png", pattern(5, 3)}};
    // Padded, and padded with the plain pipelines, which draw the backdrop around the figures'
    // holes instead of discarding them.
    std::vector<std::uint8_t> frames[3];
    std::uint64_t draws[3] = {};
    for (int config : {0, 1, 2}) {
        const bool pad = config > 0;
        RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown(markdown), Rect{0, 0, 700, 1400}, 2);
        rig.renderer->pad_pictures_to_powers_of_two(pad);
        if (config == 2) {
            ASSERT_TRUE(rig.renderer->use_plain_pipelines());
        }
        rig.selection = Selection::caret(TextPoint{rig.doc.blocks()[2].id, SubTarget::body(), 0, Affinity::Downstream});
        for (const auto& [name, picture] : pictures)
            rig.view.set_image_ready(rig.doc, name, DecodedImage(picture));
        auto f = rig.frame();
        ASSERT_TRUE(f) << f.error().text;
        ASSERT_EQ(rig.renderer->figures().size(), 4u);
        frames[config] = std::move(f->pixels);
        draws[config] = rig.renderer->counters().draw_calls;
    }
    ASSERT_EQ(frames[0].size(), frames[1].size());
    EXPECT_TRUE(frames[0] == frames[1]) << "every pixel as drawn from the pictures' own sizes";
    EXPECT_TRUE(frames[0] == frames[2]) << "every pixel as the scene pipeline draws it";
    EXPECT_GE(draws[2], draws[1] + 4) << "the backdrop drawn in pieces around the figures";
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
