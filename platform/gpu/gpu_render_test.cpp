// Every instance kind drawn offscreen and compared with the CPU rendition of the shader.
#include <gtest/gtest.h>
#include <fmt/format.h>
#include <png.h>

#include <cmath>
#include <filesystem>
#include <limits>

#include "platform/gpu/testing/scene_harness.hpp"
#include "platform/gpu/testing/validated_device.hpp"

namespace morv::gpu {
namespace {

// Draws small scenes offscreen and checks the pixels read back, either against render_reference,
// with at most 1 of difference per channel, or against values worked out by hand. scene_setup
// supplies the target, globals and textures, and every_kind places its cases in separate grid
// cells, so a test finds a case again by its cell number. Each test prepares its own SceneGpu on
// the shared ValidatedGpu device before it renders. The environment is registered during static
// initialization because GoogleTest must know it before the tests run, and GoogleTest then owns
// and deletes it.
[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new ValidatedGpu);

constexpr std::uint32_t CELL = 40;
// 320 / 40 gives 8 columns and 240 / 40 gives 6 rows, so cells run from 0 to 47. The viewport
// starts off the target's corner, so code that mixes up viewport and target coordinates lands on
// the wrong pixels.
constexpr std::uint32_t VIEW_X = 6, VIEW_Y = 4, VIEW_W = 320, VIEW_H = 240;

// Places a quad 4 px inside cell c, in viewport coordinates: cell 20 is column 4, row 2, so pos is
// (164, 84). A 32 px quad then leaves 4 px free on each side, which keeps neighbouring cases
// apart.
Instance quad(InstanceKind kind, int c, float w, float h, std::uint16_t u0 = 0, std::uint16_t u1 = 0,
              std::uint16_t radius = 0, std::array<std::uint8_t, 4> rgba = {255, 255, 255, 255}) {
    Instance i;
    i.pos[0] = float((c % 8) * CELL + 4);
    i.pos[1] = float((c / 8) * CELL + 4);
    i.size[0] = w;
    i.size[1] = h;
    i.uv[0] = u0;
    i.uv[1] = u1;
    i.kind = static_cast<std::uint16_t>(kind);
    i.radius = radius;
    std::copy(rgba.begin(), rgba.end(), i.color);
    return i;
}

// Takes a raw number so that a scene can hold kinds such as 999 that the tests expect to be drawn
// as a Rect.
Instance with_kind(Instance i, std::uint16_t kind) {
    i.kind = kind;
    return i;
}

SceneSetup scene_setup(GpuFormat format = GpuFormat::Rgba8Unorm, bool decode = false) {
    SceneSetup s;
    s.target_width = VIEW_X + VIEW_W + 4;  // 330: rows of 1,320 bytes pad to 1,536
    s.target_height = VIEW_Y + VIEW_H + 6;
    s.viewport = {VIEW_X, VIEW_Y, VIEW_W, VIEW_H};
    s.format = format;
    s.decode_srgb = decode;
    auto& g = s.globals;
    // Size and origin repeat the viewport set above. A test that moves the viewport has to change
    // both, as ViewportAndScissorLimitTheDraw does.
    g.size[0] = VIEW_W;
    g.size[1] = VIEW_H;
    g.origin[0] = VIEW_X;
    g.origin[1] = VIEW_Y;
    float paper[4] = {0.98f, 0.96f, 0.92f, 1}, shade[4] = {0.85f, 0.84f, 0.82f, 1}, edge[4] = {0.5f, 0.45f, 0.4f, 1},
          ring[4] = {0.2f, 0.4f, 0.9f, 184 / 255.0f};
    std::copy(paper, paper + 4, g.paper);
    std::copy(shade, shade + 4, g.shade);
    std::copy(edge, edge + 4, g.edge);
    std::copy(ring, ring + 4, g.ring);

    auto& t = s.textures;
    t.mask_width = t.mask_height = 64;
    t.mask.resize(64 * 64);
    for (std::uint32_t y = 0; y < 64; ++y)
        for (std::uint32_t x = 0; x < 64; ++x)
            t.mask[y * 64 + x] = std::uint8_t((x * 7 + y * 13) & 255);
    t.color_width = t.color_height = 64;
    t.color.assign(64 * 64 * 4, 0);
    for (std::uint32_t y = 0; y < 16; ++y)
        for (std::uint32_t x = 0; x < 32; ++x) {
            // Columns 0..15 hold colour already multiplied by alpha and columns 16..31 the same
            // colours unmultiplied, for ColorGlyph and StraightColor. At y = 0, x = 8 has alpha
            // 207 and stores red (128 * 207 + 127) / 255 = 104, while x = 24 stores 128. Alpha
            // falls from 255 to 75 and never wraps.
            std::uint8_t* p = &t.color[(y * 64 + x) * 4];
            std::uint32_t a = 255 - ((x % 16) + y) * 6;
            std::uint32_t rgb[3] = {(x % 16) * 16, y * 16, 128};
            for (int i = 0; i < 3; ++i)
                p[i] = x < 16 ? std::uint8_t((rgb[i] * a + 127) / 255) : std::uint8_t(rgb[i]);  // premultiplied | straight
            p[3] = std::uint8_t(a);
        }
    // Figure holes: viewport rows 92..99 open columns 172..183; the texture is 128 rows tall,
    // so rows from 128 on read as no hole.
    t.rows.assign(128 * 2, 0);
    // Each row is a pair of start and end column, the end excluded. The hole lies inside cell 20,
    // whose quad covers columns 164..195 and rows 84..115, so backdrop remains on all four sides
    // of it. Cell 40 begins at row 204, beyond the 128 rows stored here.
    for (std::uint32_t r = 92; r < 100; ++r) {
        t.rows[r * 2] = 172;
        t.rows[r * 2 + 1] = 184;
    }
    t.photo_width = t.photo_height = 28;
    t.photo.resize(28 * 28 * 4);
    for (std::uint32_t y = 0; y < 28; ++y)
        for (std::uint32_t x = 0; x < 28; ++x) {
            std::uint8_t* p = &t.photo[(y * 28 + x) * 4];
            p[0] = std::uint8_t(40 + x * 6);
            p[1] = std::uint8_t(200 - y * 5);
            p[2] = std::uint8_t(100 + (x + y) * 2);
            // The lower half is translucent, so the figures cover both opaque and blended photo
            // pixels.
            p[3] = y < 14 ? 255 : 160;
        }
    return s;
}

// The two lists stay apart because render and render_reference take them as separate arguments.
// Cell 20 has an entry in both: a figure, and the backdrop that covers it except at the hole.
struct Scene {
    std::vector<Instance> figures;
    std::vector<Instance> rest;
};

// One cell per case; cells are 40 px apart in an 8 × 6 grid.
Scene every_kind() {
    using K = InstanceKind;
    Scene s;
    auto& r = s.rest;
    r.push_back(quad(K::Rect, 0, 32, 32, 0, 0, 0, {200, 40, 40, 255}));
    r.push_back(quad(K::Rect, 1, 32, 24, 0, 0, 6, {40, 160, 90, 180}));
    r.push_back(quad(K::Rect, 2, 32, 20, 0, 0, 100, {60, 60, 220, 255}));  // radius cut to 10
    r.push_back(quad(K::MaskGlyph, 3, 20, 16, 3, 5, 0, {30, 60, 200, 230}));
    r.push_back(quad(K::ColorGlyph, 4, 16, 16, 0, 0, 0, {10, 20, 30, 255}));
    r.push_back(quad(K::ColorGlyph, 5, 16, 16, 0, 0, 0, {255, 255, 255, 128}));
    r.push_back(quad(K::StraightColor, 6, 16, 16, 16, 0, 0, {255, 255, 255, 200}));
    r.push_back(quad(K::SoftShadow, 7, 32, 32, 6, 0, 4, {0, 0, 0, 160}));
    r.push_back(quad(K::SoftShadow, 8, 32, 32, 0, 0, 3, {20, 20, 80, 200}));  // blur 0 → 1
    r.push_back(quad(K::SoftShadow, 9, 32, 32, 1, 0, 3, {20, 20, 80, 200}));
    r.push_back(quad(K::Segment, 10, 30, 20, 32, 0, 0, {90, 30, 30, 255}));
    r.push_back(quad(K::Segment, 11, 30, 30, 24, 1, 0, {30, 90, 30, 220}));
    r.push_back(quad(K::Segment, 12, 5, 5, 48, 0, 0, {30, 30, 90, 255}));  // zero length
    r.push_back(quad(K::WavyUnderline, 13, 32, 6, 96, 16, 0, {220, 30, 30, 255}));
    // Read in sixteenths of a pixel, 16 and 4 are a period of 1 px and a thickness of 0.25 px,
    // both under their floors. Cell 15 asks for exactly the floors, 32 / 16 = 2 and 8 / 16 = 0.5,
    // so PartCases can demand identical pixels. Change the two together.
    r.push_back(quad(K::WavyUnderline, 14, 32, 6, 16, 4, 0, {220, 30, 30, 255}));  // period and thickness floors
    r.push_back(quad(K::WavyUnderline, 15, 32, 6, 32, 8, 0, {220, 30, 30, 255}));
    r.push_back(quad(K::CircleOutline, 16, 24, 24, 32, 0, 0, {20, 120, 200, 255}));
    // Cells 17, 18 and 19 differ only in kind. Size, radius and colour must stay equal, as
    // PartCases compares the three cells byte for byte.
    r.push_back(with_kind(quad(K::Rect, 17, 30, 18, 0, 0, 5, {120, 80, 40, 200}), 11));
    r.push_back(quad(K::Rect, 18, 30, 18, 0, 0, 5, {120, 80, 40, 200}));
    r.push_back(with_kind(quad(K::Rect, 19, 30, 18, 0, 0, 5, {120, 80, 40, 200}), 999));
    // Backdrop over a figure: the hole rows open part of cell 20.
    r.push_back(quad(K::BackdropRect, 20, 32, 32, 0, 0, 0, {240, 230, 210, 255}));
    r.push_back(quad(K::BackdropShadow, 21, 32, 32, 4, 0, 4, {0, 0, 0, 120}));
    r.push_back(quad(K::BackdropRect, 22, 32, 32, 0, 0, 4, {200, 210, 240, 255}));
    r.push_back(quad(K::BackdropRect, 40, 32, 32, 0, 0, 0, {210, 240, 200, 255}));  // rows beyond the texture
    // Bad input: nothing is drawn for these.
    float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    auto bad = quad(K::Rect, 41, 32, 32, 0, 0, 0, {255, 0, 0, 255});
    bad.pos[0] = nan;
    r.push_back(bad);
    bad = quad(K::Rect, 42, 32, 32, 0, 0, 0, {255, 0, 0, 255});
    bad.size[1] = inf;
    r.push_back(bad);
    bad = quad(K::Rect, 43, 32, 32, 0, 0, 0, {255, 0, 0, 255});
    bad.pos[1] = -inf;
    r.push_back(bad);
    r.push_back(quad(K::Rect, 44, 0, 0, 0, 0, 0, {255, 0, 0, 255}));
    r.push_back(quad(K::Rect, 45, 0, 32, 0, 0, 0, {255, 0, 0, 255}));
    bad = quad(K::Rect, 46, 32, 32, 0, 0, 0, {255, 0, 0, 255});
    // Finite, unlike the values above, so a check for NaN and infinity alone would let this one
    // through.
    bad.pos[0] = 1e30f;
    r.push_back(bad);

    s.figures.push_back(quad(K::Figure, 20, 32, 32, 2, 0, 6, {255, 255, 255, 255}));
    s.figures.push_back(quad(K::Figure, 24, 32, 32, 2, 0, 6, {255, 255, 255, 255}));
    // In a Figure the alpha byte selects dimming and is not plain opacity.
    s.figures.push_back(quad(K::Figure, 25, 32, 32, 2, 0, 6, {255, 255, 255, 0x5c}));
    s.figures.push_back(quad(K::Figure, 26, 32, 32, 2, 1, 6, {255, 255, 255, 255}));
    // One step below cell 24's 255, and otherwise the same figure, so the two cells show that
    // dimming sets in as soon as alpha is not 255.
    s.figures.push_back(quad(K::Figure, 27, 32, 32, 2, 0, 6, {255, 255, 255, 254}));
    return s;
}

struct Compared {
    int worst = 0;
    std::string first;
};

// Finds the largest channel difference and describes the first one above the tolerance of 1. With
// a width of 330, byte 1325 is pixel 331, reported as (1, 1) channel 1. Bytes past the end of the
// shorter image are not looked at, so equal sizes need a check of their own.
Compared compare(const std::vector<std::uint8_t>& got, const std::vector<std::uint8_t>& want, std::uint32_t width) {
    Compared c;
    for (std::size_t i = 0; i < got.size() && i < want.size(); ++i) {
        int d = std::abs(int(got[i]) - int(want[i]));
        if (d > 1 && c.first.empty())
            c.first = fmt::format("pixel ({}, {}) channel {}: GPU {} CPU {}", (i / 4) % width, (i / 4) / width, i % 4,
                                  got[i], want[i]);
        c.worst = std::max(c.worst, d);
    }
    return c;
}

// Coordinates are those of the target, not the viewport, and must lie inside it, as nothing is
// checked here. Rows are taken as packed without padding: (10, 2) at width 330 starts at byte (2 *
// 330 + 10) * 4 = 2680.
std::array<std::uint8_t, 4> pixel(const std::vector<std::uint8_t>& p, std::uint32_t width, std::uint32_t x,
                                  std::uint32_t y) {
    const std::uint8_t* q = &p[(std::size_t(y) * width + x) * 4];
    return {q[0], q[1], q[2], q[3]};
}

// Pixels of the cell at viewport cell c.
std::vector<std::uint8_t> cell_pixels(const std::vector<std::uint8_t>& p, std::uint32_t width, int c) {
    std::vector<std::uint8_t> out;
    // Starts at the cell's own corner, 4 px before the quad, so comparing two cells also compares
    // their margins. Cell 20 starts at target pixel (166, 84).
    std::uint32_t x0 = VIEW_X + (c % 8) * CELL, y0 = VIEW_Y + (c / 8) * CELL;
    for (std::uint32_t y = y0; y < y0 + CELL; ++y)
        for (std::uint32_t x = x0; x < x0 + CELL; ++x) {
            auto q = pixel(p, width, x, y);
            out.insert(out.end(), q.begin(), q.end());
        }
    return out;
}

// Decodes a PNG file to packed 8-bit RGBA. On failure the result carries libpng's message, and w
// and h keep their old values.
Result<std::vector<std::uint8_t>> read_png(const std::filesystem::path& path, std::uint32_t& w, std::uint32_t& h) {
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.c_str()))
        return fail(image.message);
    // The format has to be set between the two libpng calls: PNG_IMAGE_SIZE computes the buffer
    // size from it, and the finishing call converts the pixels to it.
    image.format = PNG_FORMAT_RGBA;
    std::vector<std::uint8_t> out(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, out.data(), 0, nullptr))
        return fail(image.message);
    w = image.width;
    h = image.height;
    return out;
}

class GpuRender : public ::testing::Test {
protected:
    // Runs after the test body has returned, also when an ASSERT ended it early. The body's
    // locals, SceneGpu among them, are destroyed by then, so messages raised by their destructors
    // are caught too.
    void TearDown() override { expect_no_validation_messages(); }
};

TEST_F(GpuRender, EveryKindMatchesTheCpuFormulas) {
    auto& device = ValidatedGpu::device();
    auto setup = scene_setup();
    auto scene = every_kind();
    SceneGpu gpu(device);
    ASSERT_TRUE(gpu.prepare(setup)) << "prepare";
    auto got = gpu.render(setup, scene.figures, scene.rest);
    ASSERT_TRUE(got) << got.error().text;
    auto want = render_reference(setup, scene.figures, scene.rest);
    ASSERT_EQ(got->size(), want.size());

    auto path = std::filesystem::path(::testing::TempDir()) / "gpu_every_kind.png";
    // Saved before the comparison, so the image named in a failure message is there to look at.
    // Reading it back also proves that save_png keeps every byte, translucent pixels included.
    ASSERT_TRUE(save_png(path, setup.target_width, setup.target_height, *got));
    std::uint32_t w = 0, h = 0;
    auto decoded = read_png(path, w, h);
    ASSERT_TRUE(decoded) << decoded.error().text;
    EXPECT_EQ(w, setup.target_width);
    EXPECT_EQ(h, setup.target_height);
    EXPECT_EQ(*decoded, *got);

    auto result = compare(*got, want, setup.target_width);
    EXPECT_LE(result.worst, 1) << result.first << " (GPU image: " << path << ")";
}

// Checks single pixels against values stated here, so a mistake made alike in the shader and in
// render_reference still shows up.
TEST_F(GpuRender, PartCases) {
    auto& device = ValidatedGpu::device();
    auto setup = scene_setup();
    auto scene = every_kind();
    SceneGpu gpu(device);
    ASSERT_TRUE(gpu.prepare(setup));
    auto got = gpu.render(setup, scene.figures, scene.rest);
    ASSERT_TRUE(got) << got.error().text;
    auto W = setup.target_width;
    // dx and dy count from the quad's corner, not the cell's, hence the extra 4. An offset of 35
    // is past a 32 px quad but still in its own cell.
    auto at = [&](int c, std::uint32_t dx, std::uint32_t dy) {
        return pixel(*got, W, VIEW_X + (c % 8) * CELL + 4 + dx, VIEW_Y + (c / 8) * CELL + 4 + dy);
    };

    // Outside the viewport and where nothing is drawn: transparent black, not opaque.
    EXPECT_EQ(pixel(*got, W, 0, 0), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(pixel(*got, W, W - 1, setup.target_height - 1), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(at(0, 35, 35), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));

    // A square Rect has unfeathered edges: its corner pixel is full.
    EXPECT_EQ(at(0, 0, 0), (std::array<std::uint8_t, 4>{200, 40, 40, 255}));
    // A radius beyond half the shorter side is half of it: corner empty, edge middle full.
    EXPECT_EQ(at(2, 0, 0)[3], 0);
    EXPECT_EQ(at(2, 16, 0)[3], 255);
    // The quad is 20 px high and the radius 10, so the left side is a half circle that touches the
    // edge at mid-height and covers this pixel only in part.
    EXPECT_LT(at(2, 0, 10)[3], 255);

    // Figure with alpha 255 is undimmed: its border pixel is the edge colour; with 254 the
    // border moves 62 % toward the paper.
    auto undimmed = at(24, 16, 0);
    // x = 16 is the middle of the top border, clear of the rounded corners. The expected red is
    // 128 here, and for the dimmed figure 0.5 + 0.48 * 0.62 = 0.7976, which is 203.
    EXPECT_NEAR(undimmed[0], std::lround(0.5 * 255), 1);
    auto dimmed = at(27, 16, 0);
    EXPECT_NEAR(dimmed[0], std::lround((0.5 + (0.98 - 0.5) * 0.62) * 255), 1);
    EXPECT_EQ(undimmed[3], 255);
    // Outside its rounded corner a figure shows the paper, or the ring colour with uv.y ≠ 0.
    auto plain_corner = at(24, 0, 0);
    EXPECT_NEAR(plain_corner[0], std::lround(0.98 * 255), 1);
    auto ring_corner = at(26, 0, 0);
    // The paper's red is about 250 and the ring's own is 51, so even a partly transparent ring
    // falls well below the limit of 230.
    EXPECT_LT(ring_corner[0], plain_corner[0] - 20);

    // Backdrop holes: inside the span of rows 92..99 the figure below shows; outside it the
    // backdrop covers the figure; rows past the texture's height never discard.
    auto hole = pixel(*got, W, VIEW_X + 178, VIEW_Y + 95);
    auto covered = pixel(*got, W, VIEW_X + 178, VIEW_Y + 105);
    EXPECT_NE(hole, covered);
    EXPECT_EQ(covered, (std::array<std::uint8_t, 4>{240, 230, 210, 255}));
    // Row 95 has a hole, but column 168 lies left of its start at 172, so the backdrop must stay.
    // The covered pixel above tests the other direction: right column, wrong row.
    EXPECT_EQ(pixel(*got, W, VIEW_X + 168, VIEW_Y + 95), (std::array<std::uint8_t, 4>{240, 230, 210, 255}));
    EXPECT_EQ(at(40, 10, 10), (std::array<std::uint8_t, 4>{210, 240, 200, 255}));

    // Equal by the floors: blur 0 as 1; period under 2 px as 2 and thickness under 0.5 as 0.5;
    // kind 11 and 999 as Rect.
    auto cells = [&](int c) { return cell_pixels(*got, W, c); };
    EXPECT_EQ(cells(8), cells(9));
    EXPECT_EQ(cells(14), cells(15));
    EXPECT_EQ(cells(17), cells(18));
    EXPECT_EQ(cells(19), cells(18));
    // Cell 41 is blank, so this shows that the equalities above compare drawn pixels and not empty
    // cells.
    EXPECT_NE(cells(18), cells(41));

    // A zero-length segment is a dot of the stroke's thickness around its start.
    EXPECT_EQ(at(12, 2, 2)[3], 255);
    EXPECT_EQ(at(12, 0, 0)[3], 0);

    // NaN, infinite, zero-size and far-away quads draw nothing.
    for (int c : {41, 42, 43, 44, 45, 46})
        EXPECT_EQ(cells(c), std::vector<std::uint8_t>(CELL * CELL * 4, 0)) << "cell " << c;
}

TEST_F(GpuRender, DecodeSrgbBlendsInLinearLight) {
    auto& device = ValidatedGpu::device();
    using K = InstanceKind;
    std::vector<Instance> rest = {
        quad(K::Rect, 0, 16, 16, 0, 0, 0, {128, 128, 128, 255}),
        quad(K::Rect, 1, 16, 16, 0, 0, 0, {128, 128, 128, 128}),
        quad(K::MaskGlyph, 2, 8, 8, 0, 0, 0, {255, 255, 255, 255}),
    };
    auto setup = scene_setup(GpuFormat::Rgba8Unorm, true);
    // With one value everywhere, the glyph's coverage is 128 whichever texels it samples.
    setup.textures.mask.assign(64 * 64, 128);
    SceneGpu gpu(device);
    ASSERT_TRUE(gpu.prepare(setup));
    auto got = gpu.render(setup, {}, rest);
    ASSERT_TRUE(got) << got.error().text;
    auto W = setup.target_width;
    // 0.5 grey is blended as 0.214 linear; alpha and coverage are never decoded.
    EXPECT_EQ(pixel(*got, W, VIEW_X + 8, VIEW_Y + 8), (std::array<std::uint8_t, 4>{55, 55, 55, 255}));
    // Results are premultiplied: 128 decodes to about 55, and 55 * 128 / 255 rounds to 28.
    EXPECT_EQ(pixel(*got, W, VIEW_X + 48, VIEW_Y + 8), (std::array<std::uint8_t, 4>{28, 28, 28, 128}));
    // White stays 1.0 when decoded, so only the coverage of 128 scales it. Had coverage been
    // decoded as well, this would read 55.
    EXPECT_EQ(pixel(*got, W, VIEW_X + 88, VIEW_Y + 8), (std::array<std::uint8_t, 4>{128, 128, 128, 128}));

    // The whole scene with decoding matches too, into an sRGB target as well.
    for (auto format : {GpuFormat::Rgba8Unorm, GpuFormat::Rgba8UnormSrgb}) {
        auto full = scene_setup(format, true);
        auto scene = every_kind();
        SceneGpu g(device);
        ASSERT_TRUE(g.prepare(full));
        auto image = g.render(full, scene.figures, scene.rest);
        ASSERT_TRUE(image) << image.error().text;
        auto want = render_reference(full, scene.figures, scene.rest);
        auto result = compare(*image, want, full.target_width);
        EXPECT_LE(result.worst, 1) << result.first << (is_srgb(format) ? " (sRGB target)" : "");
    }

    // An sRGB target stores the linear result encoded again: opaque 0.5 grey reads back as 128.
    auto srgb = scene_setup(GpuFormat::Rgba8UnormSrgb, true);
    SceneGpu g(device);
    ASSERT_TRUE(g.prepare(srgb));
    auto image = g.render(srgb, {}, rest);
    ASSERT_TRUE(image);
    EXPECT_EQ(pixel(*image, srgb.target_width, VIEW_X + 8, VIEW_Y + 8),
              (std::array<std::uint8_t, 4>{128, 128, 128, 255}));
}

TEST_F(GpuRender, ViewportAndScissorLimitTheDraw) {
    auto& device = ValidatedGpu::device();
    auto setup = scene_setup();
    // Covers target columns 50..89 and rows 30..49. The quad below reaches past it on all sides,
    // so the probes just inside and just outside each edge show where drawing is cut off.
    setup.viewport = {50, 30, 40, 20};
    setup.globals.size[0] = 40;
    setup.globals.size[1] = 20;
    setup.globals.origin[0] = 50;
    setup.globals.origin[1] = 30;
    Instance big;
    big.pos[0] = -10;
    big.pos[1] = -10;
    big.size[0] = 1000;
    big.size[1] = 1000;
    big.color[0] = big.color[3] = 255;
    std::vector<Instance> rest = {big};
    SceneGpu gpu(device);
    ASSERT_TRUE(gpu.prepare(setup));
    auto got = gpu.render(setup, {}, rest);
    ASSERT_TRUE(got);
    auto W = setup.target_width;
    EXPECT_EQ(pixel(*got, W, 50, 30)[3], 255);
    EXPECT_EQ(pixel(*got, W, 89, 49)[3], 255);
    EXPECT_EQ(pixel(*got, W, 49, 30)[3], 0);
    EXPECT_EQ(pixel(*got, W, 90, 30)[3], 0);
    EXPECT_EQ(pixel(*got, W, 50, 50)[3], 0);

    // An empty viewport draws nothing at all.
    setup.viewport = {0, 0, 0, 0};
    // Uses the SceneGpu prepared earlier, as only the viewport changed. The target keeps its full
    // size, so the whole image must come back as the transparent clear.
    got = gpu.render(setup, {}, rest);
    ASSERT_TRUE(got);
    EXPECT_EQ(*got, std::vector<std::uint8_t>(got->size(), 0));
}

}  // namespace
}  // namespace morv::gpu
