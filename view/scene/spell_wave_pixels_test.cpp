// The wavy underlines as pixels, rendered off screen on the GPU with the validation layer: the
// spelling colour under both misspellings of the fixture's prose paragraph and nowhere under the
// correct words, and in Focus Mode the faded colour outside the caret's block. With
// MORV_SPELL_WAVES_PNG set, the frame is also written there as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "core/markdown/read.hpp"
#include "platform/gpu/testing/validated_device.hpp"
#include "platform/image/image.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using testing::RendererRig;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr std::string_view FIXTURE =
    "# Spelling smoke\n\n"
    "The reciept is on the desk, and we seperate the piles by hand.\n\n"
    "Call `focusedMinutes()` at https://example.com/docs/attenton today.\n\n"
    "Rename snake_case_id to ALLCAPS before v0.3.0 ships.\n\n"
    "```js\nconst teh = \"blok\";\n```\n";

// How far a pixel lies from the paper toward `c` (0 paper, 1 the colour), or -1 when it is not a
// mix of the two (another colour, such as text).
float coverage(const std::uint8_t* px, Color paper, Color c) {
    const int d[3] = {c.r - paper.r, c.g - paper.g, c.b - paper.b};
    const int p[3] = {px[0] - paper.r, px[1] - paper.g, px[2] - paper.b};
    int k = 0;
    for (int i = 1; i < 3; ++i)
        if (std::abs(d[i]) > std::abs(d[k]))
            k = i;
    if (d[k] == 0)
        return -1;
    const float a = static_cast<float>(p[k]) / static_cast<float>(d[k]);
    for (int i = 0; i < 3; ++i)
        if (std::abs(p[i] - a * static_cast<float>(d[i])) > 10)
            return -1;
    return a;
}

// The strongest mix of `c` into the paper inside a viewport-point rectangle, and how many
// pixels carry at least a quarter of it.
struct Tint {
    float strongest = 0;
    std::size_t tinted = 0;
};
Tint tint_in(const std::vector<std::uint8_t>& pixels, const gpu::OffscreenTarget& t, float s, Rect r, Color paper,
             Color c) {
    Tint out;
    const auto x0 = static_cast<std::uint32_t>(std::max(0.f, std::floor(r.x * s)));
    const auto y0 = static_cast<std::uint32_t>(std::max(0.f, std::floor(r.y * s)));
    const auto x1 = std::min<std::uint32_t>(t.width, static_cast<std::uint32_t>(std::ceil((r.x + r.width) * s)));
    const auto y1 = std::min<std::uint32_t>(t.height, static_cast<std::uint32_t>(std::ceil((r.y + r.height) * s)));
    for (std::uint32_t y = y0; y < y1; ++y)
        for (std::uint32_t x = x0; x < x1; ++x) {
            const float a = coverage(&pixels[(std::size_t(y) * t.width + x) * 4], paper, c);
            out.strongest = std::max(out.strongest, a);
            out.tinted += a >= 0.25f;
        }
    return out;
}

class SpellWavePixels : public ::testing::TestWithParam<float> {};

TEST_P(SpellWavePixels, TheSpellingColourLiesUnderTheMisspellingsOnly) {
    const float s = GetParam();
    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown(FIXTURE), Rect{0, 0, 640, 360}, s);
    rig.view.set_spellcheck(true);
    rig.view.settle(rig.doc);
    const Document& doc = rig.doc;
    const BlockId prose = doc.blocks()[1].id, other = doc.blocks()[3].id;
    ASSERT_TRUE(rig.view.set_spelling(doc, prose, SubTarget::body(), rig.view.spell_stamp(prose), {{4, 11}, {35, 43}}));
    ASSERT_TRUE(rig.view.set_spelling(doc, other, SubTarget::body(), rig.view.spell_stamp(other), {{7, 20}}));
    rig.selection = Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), 0, Affinity::Downstream});
    const Color error = rig.view.palette().spell_error, paper = rig.view.palette().paper;

    auto frame = rig.frame();
    ASSERT_TRUE(frame) << frame.error().text;
    gpu::expect_no_validation_messages();
    const auto waves = rig.view.visible_spelling_rects(doc, rig.selection);
    ASSERT_EQ(waves.size(), 3u);
    for (const Rect& r : waves) {
        const Tint tint = tint_in(frame->pixels, rig.target, s, r, paper, error);
        EXPECT_GT(tint.tinted, r.width * s / 4) << "under a misspelling";
        EXPECT_GT(tint.strongest, 0.6f);
    }
    // Under the correct words between the two misspellings: the same band, no spelling colour.
    const Rect between{waves[0].x + waves[0].width + 4, waves[0].y, waves[1].x - waves[0].x - waves[0].width - 8,
                       waves[0].height};
    ASSERT_GT(between.width, 10);
    EXPECT_EQ(tint_in(frame->pixels, rig.target, s, between, paper, error).tinted, 0u);

    if (const char* png = std::getenv("MORV_SPELL_WAVES_PNG"); png && s == 2) {
        auto encoded = image::encode_png(image::PixelView(rig.target.width, rig.target.height, frame->pixels));
        ASSERT_TRUE(encoded) << encoded.error().text;
        std::ofstream(png, std::ios::binary).write(reinterpret_cast<const char*>(encoded->data()),
                                                   static_cast<std::streamsize>(encoded->size()));
    }

    // Focus Mode with the caret in the prose paragraph: its waves keep the colour, the other
    // block's fade toward the paper.
    rig.view.set_focus_mode(true);
    rig.selection = Selection::caret(TextPoint{prose, SubTarget::body(), 20, Affinity::Downstream});
    auto focused = rig.frame();
    ASSERT_TRUE(focused) << focused.error().text;
    gpu::expect_no_validation_messages();
    // The fade mixes 97/255 of the colour into the paper: at most that much of it remains.
    EXPECT_GT(tint_in(focused->pixels, rig.target, s, waves[0], paper, error).strongest, 0.6f);
    const Tint dim = tint_in(focused->pixels, rig.target, s, waves[2], paper, error);
    EXPECT_GT(dim.strongest, 0.2f);
    EXPECT_LT(dim.strongest, 97.f / 255 + 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Scales, SpellWavePixels, ::testing::Values(1.f, 2.f));

}  // namespace
}  // namespace morv
