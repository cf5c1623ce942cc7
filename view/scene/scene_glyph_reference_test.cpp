// Glyphs painted through the atlas against outside references: pen positions against Debian's
// hb-shape for lines of a real Markdown file at display scale 2, and bitmaps against FreeType's own
// rendering for the variable Inter at several weights and optical sizes and for a COLR glyph of a
// font built by fontTools.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <limits>
#include <sstream>

#include "platform/glyphs/testing/freetype_reference.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "view/scene/testing/painter.hpp"

namespace morv {
namespace {

using testing::Painter;
using text::tag;

// Serves with its negative as the limits handed to emit_text_layout(), so that no glyph is cut off
// and the counts in compare() can match.
constexpr float INF = std::numeric_limits<float>::infinity();

// Returns a reference, so a failed search still needs an object to refer to: the static empty one.
// ADD_FAILURE marks the test as failed without returning, which a function with a result needs.
const text::FontData& inter_data() {
    for (auto& f : text::builtin_fonts())
        if (f.id == "inter")
            return f.data;
    ADD_FAILURE() << "no built-in Inter";
    static text::FontData none;
    return none;
}

// The process id keeps test processes that run at the same time from writing to each other's
// files.
std::filesystem::path temp_path(const std::string& name) {
    return std::filesystem::temp_directory_path() / ("morv-scene-" + std::to_string(::getpid()) + "-" + name);
}

// The stream's destructor flushes and closes the file on return, so the caller can hand the path
// to another program at once. The caller removes the file.
std::string write_temp(const text::FontData& data, const std::string& name) {
    auto path = temp_path(name);
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data.bytes().data()), std::streamsize(data.bytes().size()));
    return path.string();
}

// Inside single quotes the shell takes each character literally, including the $ and backticks
// that Markdown lines may hold. A single quote itself has to close the string, stand escaped and
// open it again: it's becomes 'it'\''s'.
std::string shell_quote(std::string_view s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// Returns what the command writes to its standard output, and an empty string if it cannot be
// started. The exit status is not reported, so callers judge by the text or by the file the
// command leaves.
std::string run_command(const std::string& cmd) {
    std::string out;
    FILE* p = popen(cmd.c_str(), "r");
    if (!p)
        return out;
    char buf[4096];
    while (std::size_t n = fread(buf, 1, sizeof buf, p))
        out.append(buf, n);
    pclose(p);
    return out;
}

struct HbGlyph {
    std::uint32_t id;
    double x, y;  // pen position plus offset, in pixels; y upwards
};

// hb-shape's "[gid=cluster@x,y+adv|...]" at a size of `size` × 64, read as pen positions.
std::vector<HbGlyph> hb_shape(const std::string& font, std::string_view text, float size, const std::string& vars) {
    // The options have to agree with shape_line(), where liga is off too. Glyph ids are asked for
    // instead of names because expected_glyph() loads by id. The size is multiplied by 64 so that
    // whole numbers in the output are 1/64 pixel: 16 becomes 1024, and an advance of 640 means 10
    // pixels.
    const std::string cmd = "hb-shape --no-glyph-names --language=en --features=liga=0 --font-size=" +
                            std::to_string(std::lround(size * 64)) + " --variations=" + vars + " " +
                            shell_quote(font) + " --text=" + shell_quote(text);
    const std::string s = run_command(cmd);
    std::vector<HbGlyph> out;
    // Without brackets, as when hb-shape is not installed and prints nothing here, the list stays
    // empty and the caller's ASSERT_FALSE reports it.
    const auto open = s.find('['), close = s.rfind(']');
    if (open == std::string::npos || close == std::string::npos)
        return out;
    std::stringstream items(s.substr(open + 1, close - open - 1));
    // Summed in whole 1/64 pixels, so no rounding error builds up along the line.
    long pen = 0;
    for (std::string item; std::getline(items, item, '|');) {
        unsigned long id = 0, cluster = 0;
        long x = 0, y = 0, advance = 0;
        // The offset is printed only where there is one, hence two formats; without it x and y
        // stay 0. For "36=0+640|37=1@-8,0+600" the first glyph stands at 0 and the second at (640
        // − 8) / 64 = 9.875. An offset moves its own glyph only, while the advance moves the pen
        // for those that follow.
        if (item.find('@') != std::string::npos)
            std::sscanf(item.c_str(), "%lu=%lu@%ld,%ld+%ld", &id, &cluster, &x, &y, &advance);
        else
            std::sscanf(item.c_str(), "%lu=%lu+%ld", &id, &cluster, &advance);
        out.push_back({std::uint32_t(id), (pen + x) / 64.0, y / 64.0});
        pen += advance;
    }
    return out;
}

// The text and the defaults have to be in place before build(). The optical size is set only when
// given, as the colour font's test passes none. Whether the text stayed on one line is left for
// all_in() to check.
text::Layout shape_line(text::LayoutBuilder& b, std::string_view s, const std::string& family, float size,
                        float weight, std::optional<float> opsz) {
    b.begin(s);
    b.push_default(text::prop::Families{{text::FamilyName::named(family)}});
    b.push_default(text::prop::Size{size});
    b.push_default(text::prop::Weight{weight});
    if (opsz)
        b.push_default(text::prop::Variation{tag("opsz"), *opsz});
    b.push_default(text::prop::Feature{tag("liga"), 0});
    return b.build(std::nullopt, text::Alignment::Start);
}

// The references come from one font file and one running pen, so they hold only if each run uses
// that family and there is a single line. Glyph ids of a fallback font would mean other glyphs. An
// empty layout counts as a failure too.
bool all_in(const text::Layout& layout, const std::string& family) {
    for (auto& r : layout.runs())
        if (r.face.family() != family)
            return false;
    return !layout.runs().empty() && layout.unresolved().empty() && layout.lines().size() == 1;
}

// Where the glyph of a pen position lands in the bake: the quarter-pixel phase picks the
// bitmap, whose own placement moves it from the pen.
struct Expected {
    // The corner of the bitmap in whole pixels, with y downwards.
    float left, top;
    glyphs::FreeTypeGlyph bitmap;
};

Expected expected_glyph(const glyphs::FontBytes& font, std::uint32_t id, double x, double baseline, float px,
                        std::span<const glyphs::DesignCoordinate> design, bool color = false) {
    // x is rounded to quarter pixels and split into a whole pixel and a phase: 24.6 gives u = 98,
    // so pixel 24 and phase 2/4. It also works left of zero: -0.3 gives u = -1, so pixel -1 and
    // phase 3/4, which is -0.25.
    const auto u = static_cast<std::int64_t>(std::round(4 * x));
    auto bitmap = glyphs::freetype_glyph_id(font, id, px, float(u & 3) / 4, design, color);
    // The baseline is rounded to a whole pixel, so there is no vertical phase. bitmap.top counts
    // upwards from it and is therefore subtracted. Braces evaluate from left to right, so left and
    // top are read before the bitmap is moved.
    return {float((u >> 2) + bitmap.left), float(std::round(baseline) - bitmap.top), std::move(bitmap)};
}

// The bake's glyphs against the expected ones, empty bitmaps left out, in order: position, size
// and every pixel.
void compare(const Painter& painter, std::span<const gpu::Instance> got, const std::vector<Expected>& want,
             int tolerance, float position_slack) {
    // Glyphs such as spaces have an empty bitmap and get no instance, so they must go before the
    // two lists are matched by index. The pointers refer into want, which outlives them.
    std::vector<const Expected*> drawn;
    for (auto& e : want)
        if (e.bitmap.width > 0 && e.bitmap.height > 0)
            drawn.push_back(&e);
    ASSERT_EQ(got.size(), drawn.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        const gpu::Instance& g = got[i];
        const Expected& e = *drawn[i];
        SCOPED_TRACE("glyph " + std::to_string(i) + " id " + std::to_string(e.bitmap.id));
        EXPECT_LE(std::abs(g.pos[0] - e.left), position_slack);
        EXPECT_LE(std::abs(g.pos[1] - e.top), position_slack);
        // Colour glyphs live in atlas 1 and masks in atlas 0. The instance's uv then leads back to
        // the image that was uploaded at that place.
        const std::uint32_t atlas = e.bitmap.color ? 1 : 0;
        EXPECT_EQ(g.kind, std::uint16_t(e.bitmap.color ? gpu::InstanceKind::ColorGlyph : gpu::InstanceKind::MaskGlyph));
        const glyphs::GlyphImage* image = painter.upload.image_at(atlas, g.uv[0], g.uv[1]);
        ASSERT_TRUE(image);
        ASSERT_EQ(image->width, e.bitmap.width);
        ASSERT_EQ(image->height, e.bitmap.height);
        ASSERT_EQ(image->pixels.size(), e.bitmap.pixels.size());
        // Only the largest difference is checked, which gives one failure for a bad glyph instead
        // of one for each pixel.
        int worst = 0;
        for (std::size_t p = 0; p < image->pixels.size(); ++p)
            worst = std::max(worst, std::abs(int(image->pixels[p]) - int(e.bitmap.pixels[p])));
        EXPECT_LE(worst, tolerance);
    }
}

TEST(SceneGlyphReference, MarkdownLinesStandWhereHbShapePutsTheirGlyphsAtDisplayScaleTwo) {
    // Markdown files that the build's font packages install.
    const char* const files[] = {"/usr/share/doc/fonts-dejavu-core/README.md", "/usr/share/doc/fonts-ebgaramond/README.md"};
    // hb-shape reads fonts from a file, so the built-in data is written out once and used for each
    // line.
    const std::string font_file = write_temp(inter_data(), "inter.ttf");
    text::LayoutBuilder builder(testing::builtin_fonts());
    Painter painter;
    const float k = 2, size = 16, ox = 12.3f, oy = 40;
    const float opsz = 17;  // the view's optical size of 16-point text
    // These coordinates, the arguments of shape_line() and the variation string for hb_shape()
    // have to name the same instance, weight 400 and optical size 17. A change to one needs the
    // others changed too.
    const glyphs::DesignCoordinate design[] = {{tag("wght"), 400}, {tag("opsz"), opsz}};
    int checked = 0;
    for (const char* file : files) {
        std::ifstream in(file);
        if (!in)
            continue;
        for (std::string line; std::getline(in, line);) {
            if (line.find_first_not_of(" \t") == std::string::npos)
                continue;
            auto layout = shape_line(builder, line, "Inter", size, 400, opsz);
            // Lines with characters that Inter lacks are passed over, since their glyphs would
            // come from another font.
            if (!all_in(layout, "Inter"))
                continue;
            SCOPED_TRACE(line);
            auto hb = hb_shape(font_file, line, size, "wght=400,opsz=17");
            ASSERT_FALSE(hb.empty());
            BakeLayers bake;
            auto ctx = painter.context(k);
            ASSERT_FALSE(emit_text_layout(bake, {layout}, ctx, ox, oy, -INF, INF));
            const glyphs::FontBytes& bytes = painter.fonts.bytes(inter_data());
            const double baseline = k * (oy + layout.lines()[0].baseline);
            std::vector<Expected> want;
            // hb-shape ran at 16, not 32, so its positions are in points and are scaled by k here
            // together with the origin. Its y points upwards while pixels count downwards, hence
            // the minus.
            for (const HbGlyph& g : hb)
                want.push_back(expected_glyph(bytes, g.id, k * (ox + g.x), baseline - k * g.y, k * size, design));
            compare(painter, bake.glyph_layer, want, 1, 0.5f);
            ++checked;
        }
    }
    std::filesystem::remove(font_file);
    if (checked == 0)
        GTEST_SKIP() << "the font packages' README files are not installed";
    // Guards against a run that passes because nearly all lines were filtered out.
    EXPECT_GT(checked, 20);
}

TEST(SceneGlyphReference, VariableInterAtSeveralWeightsAndOpticalSizesMatchesFreeType) {
    text::LayoutBuilder builder(testing::builtin_fonts());
    struct Case {
        float weight, opsz, size, k;
    };
    for (Case c : {Case{100, 14, 20, 2}, Case{400, 17, 16, 1.5f}, Case{650, 24, 24, 2}, Case{900, 32, 13, 3}}) {
        SCOPED_TRACE("wght " + std::to_string(c.weight) + " opsz " + std::to_string(c.opsz));
        // A new painter for each case starts with its own atlas, so no bitmap of an earlier weight
        // or size can be found in it.
        Painter painter;
        auto layout = shape_line(builder, "Rag@%&Wg", "Inter", c.size, c.weight, c.opsz);
        ASSERT_TRUE(all_in(layout, "Inter"));
        // Without coordinates the run would use the font's default instance, and the case would
        // not test variation at all.
        ASSERT_FALSE(layout.runs()[0].coords.empty());
        BakeLayers bake;
        auto ctx = painter.context(c.k);
        ASSERT_FALSE(emit_text_layout(bake, {layout}, ctx, 0, 10, -INF, INF));
        const glyphs::DesignCoordinate design[] = {{tag("wght"), c.weight}, {tag("opsz"), c.opsz}};
        const glyphs::FontBytes& bytes = painter.fonts.bytes(inter_data());
        std::vector<Expected> want;
        const auto& run = layout.runs()[0];
        // The pen follows the layout's own advances, so this test judges bitmaps and placement but
        // not shaping. Unlike hb-shape's offset, g.y is added to the baseline here.
        float pen = run.x;
        for (const auto& g : run.glyphs) {
            want.push_back(expected_glyph(bytes, g.id, c.k * (pen + g.x), c.k * (10 + run.baseline + g.y), c.k * c.size,
                                          design));
            pen += g.advance;
        }
        compare(painter, bake.glyph_layer, want, 1, 0);
    }
}

TEST(SceneGlyphReference, AColourGlyphOfACOLRFontMatchesFreeType) {
    const auto font_path = temp_path("colr.ttf");
    const std::string script = std::string(MORV_TESTDATA) + "/scene/colr_font.py";
    // The script's output is dropped; whether it worked shows when the font is loaded from the
    // path.
    run_command("/usr/bin/python3 " + shell_quote(script) + " " + shell_quote(font_path.string()) + " 2>&1");
    auto data = text::FontData::from_file(font_path.string());
    ASSERT_TRUE(data) << "fontTools (python3-fonttools) did not build the test font";
    std::filesystem::remove(font_path);
    text::FontCollection fonts(false);
    // The family name given here is the one that shape_line() asks for and all_in() checks.
    ASSERT_TRUE(fonts.register_font(*data, {.family = "Morv Colour Test", .backstop = false, .coverage = {}}));
    text::LayoutBuilder builder(fonts);
    auto layout = shape_line(builder, "AA", "Morv Colour Test", 30, 400, std::nullopt);
    ASSERT_TRUE(all_in(layout, "Morv Colour Test"));
    Painter painter;
    // Both scales share one painter, so bitmaps of the same glyph at 30 and 60 pixels have to be
    // kept apart in the atlas.
    for (float k : {1.f, 2.f}) {
        BakeLayers bake;
        auto ctx = painter.context(k);
        ASSERT_FALSE(emit_text_layout(bake, {layout}, ctx, 0.3f, 5, -INF, INF));
        const glyphs::FontBytes& bytes = painter.fonts.bytes(*data);
        const auto& run = layout.runs()[0];
        std::vector<Expected> want;
        float pen = run.x;
        for (const auto& g : run.glyphs) {
            want.push_back(expected_glyph(bytes, g.id, k * (0.3f + pen + g.x), k * (5 + run.baseline), k * 30, {}, true));
            pen += g.advance;
        }
        ASSERT_EQ(want.size(), 2u);
        // If FreeType gave a plain mask, compare() would expect a mask glyph and the test would no
        // longer be about colour.
        ASSERT_TRUE(want[0].bitmap.color) << "FreeType renders the glyph in colour";
        compare(painter, bake.glyph_layer, want, 1, 0);
        // Red under half-transparent blue: the colour atlas keeps both.
        const auto* image = painter.upload.image_at(1, bake.glyph_layer[0].uv[0], bake.glyph_layer[0].uv[1]);
        ASSERT_TRUE(image);
        bool red = false, mixed = false;
        // Four bytes a pixel, with red at 0, blue at 2 and alpha at 3. Half-transparent blue over
        // opaque red leaves about 128 of each, well above the limit of 100, while red alone stays
        // at 255 and 0.
        for (std::size_t p = 0; p + 3 < image->pixels.size(); p += 4) {
            red |= image->pixels[p] == 255 && image->pixels[p + 2] == 0 && image->pixels[p + 3] == 255;
            mixed |= image->pixels[p] > 100 && image->pixels[p + 2] > 100;
        }
        EXPECT_TRUE(red);
        EXPECT_TRUE(mixed);
    }
}

}  // namespace
}  // namespace morv
