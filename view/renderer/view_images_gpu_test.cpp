// Figures on the GPU, with the validation layer watching: pictures drawn from their own
// textures, the figure-rows texture growing and capped at the device's largest side, the focus
// mark around a ready and a pending image, a picture freed while a frame samples it, a texture
// that does not fit in memory, and a PNG from a Debian package drawn end to end and compared
// with ImageMagick's scaling of the same file.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>

#include <fmt/format.h>

#include "platform/gpu/testing/validated_device.hpp"
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "view/renderer/testing/rig.hpp"

namespace morv {
namespace {

using testing::RendererRig;

// Registered while statics are initialised, so the environment is known before the tests run.
// GoogleTest takes ownership of the pointer, so nothing here deletes it; the variable exists only
// to give the call a place at namespace scope.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

// One colour in tightly packed rows, four bytes a pixel in the order r, g, b, a. A uniform picture
// keeps its colour under scaling, so the tests can compare a sampled centre exactly.
DecodedImage solid(std::uint32_t w, std::uint32_t h, Color c) {
    // The width is widened before the multiplication, so the byte count is computed in std::size_t
    // and not in 32 bits. The largest picture here, 2048 × 2048, takes 16,777,216 bytes.
    DecodedImage image{w, h, std::vector<std::uint8_t>(std::size_t{w} * h * 4), {}};
    for (std::size_t i = 0; i < image.pixels.size(); i += 4) {
        image.pixels[i] = c.r;
        image.pixels[i + 1] = c.g;
        image.pixels[i + 2] = c.b;
        image.pixels[i + 3] = c.a;
    }
    return image;
}

// Coordinates are pixels of the target, not points, and fractions are cut off: 60.5 reads pixel
// 60. They must not be negative, because the conversion to an unsigned type has no defined result
// for that.
Color at(const OffscreenFrame& f, const gpu::OffscreenTarget& t, double x, double y) {
    const std::uint8_t* p = RendererRig::pixel(f, t, static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y));
    return Color{p[0], p[1], p[2], p[3]};
}

// The largest difference over the four channels, alpha included, so a limit of 1 bounds each
// channel separately. The channels are promoted to int before the subtraction, so a negative
// difference is not wrapped.
int distance(Color a, Color b) {
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b), std::abs(a.a - b.a)});
}

// `top` over `under` with the shader's blending (one, one minus source alpha) at `alpha`.
Color over(Color top, std::uint8_t alpha, Color under) {
    // The alpha comes from the argument; `top`'s own alpha is not used, and the result is opaque.
    // For 200 over 100 at alpha 184 the weight is about 0.722, which gives 172.16 and so 172.
    const double a = alpha / 255.0;
    auto mix = [&](std::uint8_t t, std::uint8_t u) { return std::uint8_t(std::lround(t * a + u * (1 - a))); };
    return Color{mix(top.r, under.r), mix(top.g, under.g), mix(top.b, under.b), 255};
}

// Failure messages show the colour as rrggbbaa, which is easier to compare with a palette than
// four separate numbers.
std::string describe(Color c) { return fmt::format("{:02x}{:02x}{:02x}{:02x}", c.r, c.g, c.b, c.a); }

// Both ends of the selection sit at offset 0 of the block's body, which is the collapsed caret
// that asks for a focus mark on an image. `block` is the position in the document, and must exist
// because it is not checked.
void caret_on(RendererRig& rig, std::size_t block) {
    rig.selection = Selection::caret(TextPoint{rig.doc.blocks()[block].id, SubTarget::body(), 0, Affinity::Downstream});
}

TEST(ImageFigures, PicturesAreDrawnFromTheirOwnTexturesFirst) {
    // Block 0 is text and blocks 1 to 3 are images; the first two name the same source. At display
    // scale 2 a point covers two pixels, so sizes read from the figures are twice the picture's.
    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown("Text above.\n\n![a](a.png)\n\n![b](a.png)\n\n![c](c.png)\n"),
                    Rect{0, 0, 800, 700}, 2);
    const Color red{200, 30, 40, 255}, blue{20, 40, 220, 255};
    // Pictures are set by source name, not by block, so this one call makes both images of a.png
    // ready.
    rig.view.set_image_ready(rig.doc, "a.png", solid(60, 40, red));
    rig.view.set_image_ready(rig.doc, "c.png", solid(30, 30, blue));
    // The counters run on for the life of the renderer, so the draws of one frame are the
    // difference from this value.
    const auto draws = rig.renderer->counters().draw_calls;
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_EQ(f->outcome, FrameOutcome::Drawn);
    const auto& figures = rig.renderer->figures();
    ASSERT_EQ(figures.size(), 3u);
    EXPECT_EQ(rig.renderer->counters().draw_calls - draws, 4u) << "one draw per figure and one for the rest";
    EXPECT_EQ(rig.renderer->counters().image_textures, 2u) << "a picture shown twice has one texture";
    EXPECT_EQ(rig.renderer->residency().size(), 2u);
    // The shared picture is counted once: 60 × 40 plus 30 × 30 is 3300 pixels, or 13,200 bytes at
    // four bytes each.
    EXPECT_EQ(rig.renderer->residency().total(), (60u * 40 + 30 * 30) * 4);
    const auto& instances = rig.renderer->instances();
    ASSERT_GE(instances.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i)
        EXPECT_EQ(instances[instances.size() - 3 + i].kind, std::uint16_t(gpu::InstanceKind::Figure)) << "appended last";
    EXPECT_EQ(instances[0].kind, std::uint16_t(gpu::InstanceKind::BackdropRect)) << "the canvas leaves the holes";
    const Color expected[] = {red, red, blue};
    // The figures come in document order, so the colours above can be matched by index. A wrong
    // texture binding would show as red and blue exchanged.
    for (std::size_t i = 0; i < 3; ++i) {
        const DrawImage& d = figures[i];
        EXPECT_EQ(d.width, i < 2 ? 120 : 60);
        const Color c = at(*f, rig.target, d.left + d.width / 2, d.top + d.height / 2);
        EXPECT_EQ(c, expected[i]) << i << ": " << describe(c);
        // The first rows of the figure lie under the backdrop's hole: the border shows.
        EXPECT_EQ(at(*f, rig.target, d.left + d.width / 2, d.top), rig.view.palette().border);
    }

    // An unchanged frame makes no texture and writes the rows again.
    const auto writes = rig.renderer->counters().figure_rows_writes;
    // Textures outlive the frame, but the rows are written once in each frame that has figures,
    // even when nothing moved.
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.renderer->counters().image_textures, 2u);
    EXPECT_EQ(rig.renderer->counters().figure_rows_writes, writes + 1);
    gpu::expect_no_validation_messages();
}

// One renderer goes through a series of viewport heights, so what each step expects depends on the
// ones before it.
TEST(ImageFigures, TheRowsTextureGrowsByPowersOfTwo) {
    // At display scale 1 the viewport's height in points is also its number of rows.
    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown("![a](a.png)\n\nText.\n"), Rect{0, 0, 300, 700}, 1);
    ASSERT_TRUE(rig.frame());
    EXPECT_EQ(rig.renderer->figure_rows_height(), 1u) << "no ready picture: the rows are not touched";
    EXPECT_EQ(rig.renderer->counters().figure_rows_writes, 0u);
    rig.view.set_image_ready(rig.doc, "a.png", solid(20, 20, Color{1, 2, 3, 255}));
    // The expected state after a frame of the given height. The two counts are totals since the
    // renderer was made, not the work of that step.
    struct Step {
        float height;
        std::uint32_t texture;
        std::uint64_t textures, bindings;
    };
    // 700 rows replace the one-row texture with 1024, and 1000 rows still fit. 1500 rows need
    // 2048, and 600 rows keep it because the texture never shrinks. Each new texture also needs a
    // new binding, so both counts rise together.
    const Step steps[] = {{700, 1024, 2, 2}, {1000, 1024, 2, 2}, {1500, 2048, 3, 3}, {600, 2048, 3, 3}};
    for (const Step& step : steps) {
        rig.view.set_geometry(rig.doc, Rect{0, 0, 300, step.height}, 1);
        auto f = rig.frame(nullptr, false);
        ASSERT_TRUE(f) << f.error().text;
        EXPECT_EQ(rig.renderer->figure_rows_height(), step.texture) << step.height;
        EXPECT_EQ(rig.renderer->counters().figure_rows_textures, step.textures) << step.height;
        EXPECT_EQ(rig.renderer->counters().globals_bindings, step.bindings) << "group 0 names the new texture";
        // The rows kept on the CPU follow the viewport exactly, down as well as up: in the last
        // step there are 600 rows while the texture still has 2048.
        EXPECT_EQ(rig.renderer->figure_rows().size(), static_cast<std::size_t>(step.height));
    }
    // The messages are checked once the device has finished the frames submitted in the loop.
    ASSERT_TRUE(gpu::ValidatedGpu::device().wait_idle());
    gpu::expect_no_validation_messages();
}

TEST(ImageFigures, AViewportTallerThanTheLargestTextureWritesOnlyTheRowsItHolds) {
    gpu::GpuDevice& device = gpu::ValidatedGpu::device();
    // The limit is asked of the device, since it differs between GPUs; the test scales its
    // viewport to whatever is reported.
    const std::uint32_t side = device.info().max_texture_side;
    ASSERT_GT(side, 0u);
    RendererRig rig(device, parse_markdown("![a](a.png)\n\nText.\n"), Rect{0, 0, 200, 200}, 1);
    rig.view.set_image_ready(rig.doc, "a.png", solid(20, 20, Color{9, 8, 7, 255}));
    // This puts 300 rows beyond the largest texture. With a side of 16384 the viewport asks for
    // 16,684 rows, and only 16,384 can be stored.
    rig.view.set_geometry(rig.doc, Rect{0, 0, 200, float(side) + 300}, 1);
    // The second frame is the point of the loop. The viewport still wants more rows than the
    // texture has, so a renderer that compared the two without the cap would make a new texture
    // each time.
    for (int i = 0; i < 2; ++i) {
        auto f = rig.frame();
        ASSERT_TRUE(f) << f.error().text;
        EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
    }
    EXPECT_EQ(rig.renderer->figure_rows_height(), side);
    EXPECT_EQ(rig.renderer->figure_rows().size(), side) << "capped at the texture's height";
    // The two are the one-row texture the renderer starts with and the capped one.
    EXPECT_EQ(rig.renderer->counters().figure_rows_textures, 2u) << "made once, not every frame";
    ASSERT_EQ(rig.renderer->figures().size(), 1u);
    gpu::expect_no_validation_messages();
}

// A collapsed caret on an image: before its picture is ready the whole padded box is accent
// behind the placeholder; once ready only a 1.5-point accent border shows around the figure.
TEST(ImageFigures, TheFocusMarkOfAPendingAndOfAReadyImage) {
    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown("Text above.\n\n![a](a.png)\n"), Rect{0, 0, 600, 400}, 2);
    // Block 1 is the image; the caret stays there through both stages and the unfocused frame.
    caret_on(rig, 1);
    const Palette palette = rig.view.palette();
    // The mark is translucent, so the colour on screen is a mixture: 0xb8 is 184 of 255, about 72
    // percent accent over the paper.
    const Color accent_band = over(palette.accent, 0xb8, palette.paper);
    const Color green{30, 160, 60, 255};
    // With the size known before the pixels, the pending box is laid out at 80 × 60 points too,
    // and the same coordinates serve both stages.
    rig.view.set_image_dimensions(rig.doc, "a.png", 80, 60);

    struct Stage {
        const char* name;
        Color centre;
    };
    // The pending stage must come first, since nothing in the loop takes a ready picture back. The
    // expected centre colour also tells the stages apart in the branches below.
    for (const Stage stage : {Stage{"pending", palette.shade}, Stage{"ready", green}}) {
        SCOPED_TRACE(stage.name);
        if (stage.centre == green)
            rig.view.set_image_ready(rig.doc, "a.png", solid(80, 60, green));
        auto f = rig.frame();
        ASSERT_TRUE(f) << f.error().text;
        rig.view.settle(rig.doc);
        const CachedBlockLayout* layout = rig.view.layout_of(rig.doc.blocks()[1].id);
        ASSERT_TRUE(layout && layout->image_rect);
        const auto p = rig.view.placement_at(1, 0);
        ASSERT_TRUE(p);
        // The block's position and the image's offset are rounded separately, as the figure's own
        // position is. Rounding the sum could be a pixel off: 10.4 and 5.4 give 10 + 5 = 15, but
        // 15.8 rounds to 16.
        const double left = std::round(2 * p->x) + std::round(2 * layout->image_rect->x);
        const double top = std::round(2 * p->top);
        // 80 × 60 points at scale 2. Right and bottom are exclusive: the last pixel of the box is
        // at right - 1.
        const double right = left + 160, bottom = top + 120;
        if (stage.centre == green) {
            ASSERT_EQ(rig.renderer->figures().size(), 1u);
            EXPECT_EQ(rig.renderer->figures()[0].left, left);
            EXPECT_EQ(rig.renderer->figures()[0].top, top);
        } else {
            EXPECT_TRUE(rig.renderer->figures().empty());
        }
        // Three pixels of accent band around the box, then paper.
        for (double d : {1.0, 2.0, 3.0}) {
            EXPECT_LE(distance(at(*f, rig.target, left - d, top + 60), accent_band), 1) << d;
            EXPECT_LE(distance(at(*f, rig.target, right - 1 + d, top + 60), accent_band), 1) << d;
            EXPECT_LE(distance(at(*f, rig.target, left + 80, top - d), accent_band), 1) << d;
            EXPECT_LE(distance(at(*f, rig.target, left + 80, bottom - 1 + d), accent_band), 1) << d;
        }
        // The fourth pixel out must be plain paper, which fixes the band's width from the other
        // side. Paper is not blended, so the comparison is exact.
        EXPECT_EQ(at(*f, rig.target, left - 4, top + 60), palette.paper);
        EXPECT_EQ(at(*f, rig.target, left + 80, bottom + 3), palette.paper);
        EXPECT_EQ(at(*f, rig.target, left, top + 60), palette.border) << "the image's border";
        // Inside the box's rounded corner the band goes on: the mark behind the placeholder, or
        // the figure's own ring; the box's very corner lies outside both.
        const Color corner = at(*f, rig.target, left + 2, top + 2);
        EXPECT_LE(distance(corner, accent_band), 1) << describe(corner);
        EXPECT_EQ(at(*f, rig.target, left, top), palette.paper);
        // A ready figure lies in the mark's hole, untouched; a pending box covers the mark.
        const Color centre = at(*f, rig.target, left + 80, top + 60);
        EXPECT_EQ(centre, stage.centre) << describe(centre);
    }

    // Without the keyboard focus neither the mark nor the ring is drawn.
    auto unfocused = rig.frame(nullptr, true, false);
    ASSERT_TRUE(unfocused);
    ASSERT_EQ(rig.renderer->figures().size(), 1u);
    const DrawImage& d = rig.renderer->figures()[0];
    // This field of the instance carries the ring: 0 for none, 1 when it is drawn.
    EXPECT_EQ(d.instance.uv[1], 0);
    EXPECT_EQ(at(*unfocused, rig.target, d.left - 1, d.top + 60), palette.paper);
    gpu::expect_no_validation_messages();
}

// The view drops the picture while the frame that samples it is still on the GPU: the texture
// stays until that frame has finished.
TEST(ImageFigures, APictureFreedWhileAFrameSamplesItIsKeptUntilTheFrameEnds) {
    gpu::GpuDevice& device = gpu::ValidatedGpu::device();
    RendererRig rig(device, parse_markdown("![a](a.png)\n"), Rect{0, 0, 300, 300}, 1);
    // The test gives its only strong reference to the view below and keeps a weak one, so it can
    // see the moment the last owner lets go.
    auto picture = std::make_shared<const DecodedImage>(solid(64, 64, Color{250, 0, 250, 255}));
    std::weak_ptr<const DecodedImage> watch = picture;
    rig.view.set_image_ready_shared(rig.doc, "a.png", std::move(picture));
    auto first = rig.frame(nullptr, false);
    ASSERT_TRUE(first) << first.error().text;
    ASSERT_EQ(rig.renderer->residency().size(), 1u);
    // The pixels are freed here, but the residency entry remains until a frame notices that the
    // view's image revision has changed.
    rig.view.clear_images(rig.doc);
    EXPECT_TRUE(watch.expired()) << "the renderer keeps no strong reference";
    // The cache forgets the picture in this frame, without a wait for the first one. Destroying
    // its texture at that moment could pull it from under the GPU, which the validation layer
    // would report.
    auto second = rig.frame(nullptr, false);
    ASSERT_TRUE(second) << second.error().text;
    EXPECT_EQ(rig.renderer->residency().size(), 0u) << "swept: the view's image revision changed";
    EXPECT_EQ(rig.renderer->residency().total(), 0u);
    // Once the second submission is finished, one more frame runs with the picture already gone,
    // before the messages are checked.
    ASSERT_TRUE(device.wait(second->submission));
    auto third = rig.frame();
    ASSERT_TRUE(third);
    gpu::expect_no_validation_messages();
}

// A device with little memory: the picture whose texture does not fit shows its placeholder,
// the small one beside it its figure, and the frame is drawn.
TEST(ImageFigures, APictureWhoseTextureDoesNotFitShowsItsPlaceholder) {
    // The budget is 16 MiB, exactly the size of the big picture's pixels (2048 × 2048 × 4), so
    // nothing is left for the renderer's other memory. The small picture needs only 6,400 bytes.
    // This test opens its own device so that the limit does not touch the shared one.
    auto device = gpu::GpuDevice::open(gpu::validated_options(16 << 20));
    ASSERT_TRUE(device) << device.error().text;
    RendererRig rig(*device, parse_markdown("![big](big.png)\n\n![small](small.png)\n"), Rect{0, 0, 500, 700}, 1);
    rig.view.set_image_ready(rig.doc, "big.png", solid(2048, 2048, Color{255, 0, 0, 255}));
    rig.view.set_image_ready(rig.doc, "small.png", solid(40, 40, Color{0, 0, 255, 255}));
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    EXPECT_EQ(f->outcome, FrameOutcome::Drawn);
    // A failed allocation is an ordinary error for one picture and must not be treated as the loss
    // of the device.
    EXPECT_FALSE(device->lost());
    EXPECT_EQ(rig.renderer->counters().image_failures, 1u);
    EXPECT_NE(rig.renderer->last_image_failure().find("out of device memory"), std::string::npos)
        << rig.renderer->last_image_failure();
    ASSERT_EQ(rig.renderer->figures().size(), 1u);
    // The index is the block's position in the document, not the position among the figures, so
    // the small picture keeps 1 although it is the only one left.
    EXPECT_EQ(rig.renderer->figures()[0].index, 1u);
    // The big picture has no figure to give a position, so the sample point comes from its layout
    // box. At scale 1 points and pixels are the same.
    const CachedBlockLayout* big = rig.view.layout_of(rig.doc.blocks()[0].id);
    ASSERT_TRUE(big && big->image_rect);
    const auto p = rig.view.placement_at(0, 0);
    const Rect r = *big->image_rect;
    const Color centre = at(*f, rig.target, std::round(p->x + r.x + r.width / 2), std::round(p->top + r.height / 2));
    EXPECT_EQ(centre, rig.view.palette().shade) << "the placeholder's shade: " << describe(centre);
    EXPECT_EQ(rig.renderer->residency().size(), 1u);
    gpu::expect_no_validation_messages();
}

// ---- End to end ----

const std::filesystem::path ICON = "/usr/share/icons/Adwaita/256x256/places/user-trash.png";

// Errors from opening and from decoding are passed on unchanged. On success the pixels are moved
// out of the bitmap, not copied.
Result<DecodedImage> decode_png(const std::filesystem::path& path) {
    auto opened = image::open_for_reading(path);
    if (!opened)
        return std::unexpected(opened.error());
    // The limits stop a picture beyond 2048 pixels a side or 64 MiB; the header callback adds no
    // condition of its own and accepts what it is given. `opened` stays alive through the call,
    // because the reader works on its file.
    auto bitmap = image::decode_still(image::Codec::Png, image::file_reader(opened->file),
                                      image::CodecLimits{2048, 2048, 64 << 20},
                                      [](const image::Header&) -> Result<void> { return {}; });
    if (!bitmap)
        return std::unexpected(bitmap.error());
    return DecodedImage{bitmap->width, bitmap->height, std::move(bitmap->pixels), {}};
}

TEST(ImageFigures, APngDrawnEndToEndMatchesImageMagicksScaling) {
    ASSERT_TRUE(std::filesystem::exists(ICON)) << "adwaita-icon-theme ships " << ICON;
    auto decoded = decode_png(ICON);
    ASSERT_TRUE(decoded) << decoded.error().text;
    // A copy, because the decoded picture is moved into the view below and the comparison still
    // needs the source's alpha.
    const DecodedImage source = *decoded;
    ASSERT_EQ(source.width, 256u);

    RendererRig rig(gpu::ValidatedGpu::device(), parse_markdown("Above the icon.\n\n![trash](trash.png)\n\nBelow.\n"),
                    Rect{0, 0, 700, 500}, 2);
    caret_on(rig, 1);
    rig.view.set_image_ready(rig.doc, "trash.png", std::move(*decoded));
    auto f = rig.frame();
    ASSERT_TRUE(f) << f.error().text;
    ASSERT_EQ(rig.renderer->figures().size(), 1u);
    const DrawImage d = rig.renderer->figures()[0];
    ASSERT_EQ(d.width, 512) << "256 pixels shown at 256 points, display scale 2";
    ASSERT_EQ(d.height, 512);
    ASSERT_EQ(d.instance.uv[0], 2);
    ASSERT_EQ(d.instance.uv[1], 1) << "the focus ring under the collapsed caret";
    const Palette palette = rig.view.palette();
    // The figure lies on whole pixels, so the conversion loses nothing and the comparisons below
    // can use integers.
    const std::uint32_t left = static_cast<std::uint32_t>(d.left), top = static_cast<std::uint32_t>(d.top);
    // The border takes two pixels on each side, which leaves 508 × 508 for the picture; the radius
    // bounds the corner areas that are left out of the comparisons.
    const std::uint32_t stroke = 2, inner = 512 - 2 * stroke, radius = 12;

    // The backdrop leaves exactly the figure's rectangle: its rows name its columns, the border
    // is on the rectangle's outermost pixels and the accent band right outside them.
    const auto& rows = rig.renderer->figure_rows();
    // Each row holds a half-open range of columns, start included and end excluded. Rows above and
    // below the figure must be (0, 0), or the backdrop would leave a hole where nothing is drawn.
    for (std::uint32_t y = 0; y < rows.size(); ++y) {
        const bool inside = y >= top && y < top + 512;
        ASSERT_EQ(rows[y].start, inside ? left : 0u) << y;
        ASSERT_EQ(rows[y].end, inside ? left + 512 : 0u) << y;
    }
    const Color band = over(palette.accent, 0xb8, palette.paper);
    // The walk runs from 14 to 497, two pixels clear of the rounded corners, where border and band
    // are not straight.
    for (std::uint32_t t = radius + 2; t < 512 - radius - 2; ++t) {
        // The pairs are the left, right, top and bottom edges, each the last pixel inside the
        // rectangle and its neighbour outside. A shift of one pixel in any direction breaks at
        // least one of them.
        for (const auto& [inside, outside] : {std::pair{at(*f, rig.target, left, top + t), at(*f, rig.target, left - 1, top + t)},
                                              std::pair{at(*f, rig.target, left + 511, top + t), at(*f, rig.target, left + 512, top + t)},
                                              std::pair{at(*f, rig.target, left + t, top), at(*f, rig.target, left + t, top - 1)},
                                              std::pair{at(*f, rig.target, left + t, top + 511), at(*f, rig.target, left + t, top + 512)}}) {
            ASSERT_EQ(inside, palette.border) << t << ": " << describe(inside);
            ASSERT_LE(distance(outside, band), 1) << t << ": " << describe(outside);
        }
    }

    // The picture inside the border against ImageMagick's triangle-filtered scaling of the file,
    // flattened on the shade colour. Straight and premultiplied filtering differ only where
    // neighbouring source pixels have different alphas.
    const std::string shade = fmt::format("#{:02x}{:02x}{:02x}", palette.shade.r, palette.shade.g, palette.shade.b);
    // The exclamation mark forces the exact size, whatever the aspect ratio. The scaling comes
    // before the flattening, so transparency is filtered first and the shade is put behind the
    // result, as in the frame.
    const auto pam = image::testing::run(fmt::format("{} {} -filter Triangle -resize {}x{}! -background '{}' -flatten pam:-",
                                                     image::testing::CONVERT, image::testing::quoted(ICON), inner,
                                                     inner, shade));
    ASSERT_TRUE(pam) << "ImageMagick's convert";
    const auto reference = image::testing::read_netpbm(*pam);
    ASSERT_TRUE(reference);
    ASSERT_EQ(reference->width, inner);
    // Positions outside the picture take the nearest edge pixel. The caller needs this: the first
    // column asks for pixel -1 and the last for pixel 256.
    auto alpha = [&](int x, int y) {
        x = std::clamp(x, 0, int(source.width) - 1);
        y = std::clamp(y, 0, int(source.height) - 1);
        return source.pixels[(std::size_t(y) * source.width + x) * 4 + 3];
    };
    // Source pixels per drawn pixel: 256 / 508, about 0.504.
    const double k = double(source.width) / inner;
    std::size_t compared = 0, edges = 0, shaded = 0;
    int worst_flat = 0;
    for (std::uint32_t j = 0; j < inner; ++j)
        for (std::uint32_t i = 0; i < inner; ++i) {
            // The four 12 × 12 corners are skipped, because rounding cuts the picture there and
            // ImageMagick's result has square corners. That leaves 258,064 - 576 = 257,488 pixels.
            const bool in_corner = (i < radius || i >= inner - radius) && (j < radius || j >= inner - radius);
            if (in_corner)
                continue;
            const Color got = at(*f, rig.target, left + stroke + i, top + stroke + j);
            const std::uint8_t* want = &reference->pixels[(std::size_t(j) * inner + i) * 4];
            const int diff = distance(got, Color{want[0], want[1], want[2], 255});
            // The centre of the drawn pixel is mapped into the source, and the floor gives the
            // first of the two neighbours that linear filtering mixes. For i = 100 this is 50.15,
            // so columns 50 and 51.
            const int sx = int(std::floor((i + 0.5) * k - 0.5)), sy = int(std::floor((j + 0.5) * k - 0.5));
            const std::uint8_t a = alpha(sx, sy);
            // Flat means that all four source pixels in the mixture have the same alpha; there
            // both orders of filtering and premultiplying agree.
            const bool flat = alpha(sx + 1, sy) == a && alpha(sx, sy + 1) == a && alpha(sx + 1, sy + 1) == a;
            ++compared;
            shaded += got == palette.shade;
            // Only flat pixels are held to a colour limit. The others are counted, and the count
            // is bounded below so that they cannot hide a general mismatch.
            if (flat)
                worst_flat = std::max(worst_flat, diff);
            else
                ++edges;
        }
    EXPECT_LE(worst_flat, 2) << "where the alpha is even the pixels agree";
    // At most a tenth may escape the colour check: fewer than 25,749 of the 257,488 pixels.
    EXPECT_LT(edges * 10, compared) << "alpha edges are a small part of the icon";
    // Without enough transparent pixels the test would say nothing about blending with the shade,
    // so their share is checked too.
    EXPECT_GT(shaded, compared / 10) << "the transparent parts show the shade colour";
    gpu::expect_no_validation_messages();
}

}  // namespace
}  // namespace morv
