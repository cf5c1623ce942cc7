// math_formula_sheet OUT.png [SIZE]: the TeX corpus laid out in display style, each formula
// under its source, rasterised with the glyph layer into one PNG for a person to look at. A
// few extra rows show tall delimiters, the placeholders and the error layout.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "base/error.hpp"
#include "platform/glyphs/glyphs.hpp"
#include "platform/gpu/offscreen.hpp"
#include "view/math/box.hpp"
#include "view/math/layout.hpp"
#include "view/math/testing/tex_corpus.hpp"

namespace morv {
namespace {

// Lays out all sources first, because the canvas size comes from the measured columns, then paints
// label and formula pairs down each column and saves the pixels. Labels are turned into the same
// layout type as formulas, so one paint routine serves both by adding an origin to coordinates
// that run downwards. Rules become sampled shapes and glyphs become coverage images, and both
// reach the pixel buffer through a single clipped blend. A missing output argument ends the run
// with status 2; a failed rasterizer, paint or save ends it with 1.
struct Rgb {
    float r, g, b;
};

Rgb tone_colour(std::uint8_t tone) {
    switch (tone) {
    case TONE_PLACEHOLDER: return {0.45f, 0.45f, 0.5f};
    case TONE_ERROR: return {0.75f, 0.1f, 0.1f};
    case TONE_FOURTH: return {0.1f, 0.3f, 0.8f};
    // Ink leaves the switch and shares the final return with values that have no case, so an
    // unknown tone is drawn as ink.
    case TONE_INK: break;
    }
    return {0.07f, 0.07f, 0.1f};
}

class Canvas {
public:
    // Four bytes a pixel, all 255: the sheet starts opaque white, and blend() writes only the
    // first three, so it stays opaque.
    Canvas(std::uint32_t width, std::uint32_t height) : width_(width), height_(height), pixels_(width * height * 4, 255) {}

    // Paints `colour` over the pixel at the coverage `alpha` (0 to 1).
    void blend(int x, int y, Rgb colour, float alpha) {
        // Clipping happens here, so fill(), frame() and the glyph loop may pass coordinates
        // outside the canvas.
        if (x < 0 || y < 0 || x >= int(width_) || y >= int(height_) || alpha <= 0)
            return;
        alpha = std::min(alpha, 1.0f);
        std::uint8_t* p = &pixels_[(std::size_t(y) * width_ + std::size_t(x)) * 4];
        const float c[3] = {colour.r, colour.g, colour.b};
        // Red 0.07 at alpha 0.5 over white gives 255 × 0.5 + 17.85 × 0.5 = 136.4, stored as 136.
        // With alpha capped at 1 and colours within 0 to 1, the result fits a byte.
        for (int i = 0; i < 3; ++i)
            p[i] = std::uint8_t(std::lround(p[i] * (1 - alpha) + c[i] * 255 * alpha));
    }

    // A shape given by an inside test, 4 × 4 samples a pixel over its bounds.
    template <class Inside>
    void fill(float x0, float y0, float x1, float y1, Rgb colour, Inside inside) {
        // Both ends are inclusive, which may visit a pixel row or column beyond the shape. For y
        // from 2.3 to 4.1 the rows are 2 to 5; row 5 gets no hits, and blend() ignores a coverage
        // of 0.
        for (int y = int(std::floor(y0)); y <= int(std::ceil(y1)); ++y)
            for (int x = int(std::floor(x0)); x <= int(std::ceil(x1)); ++x) {
                int hits = 0;
                // Samples sit at 0.125, 0.375, 0.625 and 0.875 of the pixel each way. A bar
                // covering its upper half catches 8 of the 16, a coverage of 0.5.
                for (int sy = 0; sy < 4; ++sy)
                    for (int sx = 0; sx < 4; ++sx)
                        hits += inside(x + (sx + 0.5f) / 4, y + (sy + 0.5f) / 4) ? 1 : 0;
                blend(x, y, colour, hits / 16.0f);
            }
    }

    // A hard outline one pixel wide. The corners are painted twice, which changes nothing at full
    // alpha.
    void frame(float x, float y, float w, float h, Rgb colour) {
        for (int i = int(x); i <= int(x + w); ++i) {
            blend(i, int(y), colour, 1);
            blend(i, int(y + h), colour, 1);
        }
        for (int j = int(y); j <= int(y + h); ++j) {
            blend(int(x), j, colour, 1);
            blend(int(x + w), j, colour, 1);
        }
    }

    std::uint32_t width() const { return width_; }
    std::uint32_t height() const { return height_; }
    const std::vector<std::uint8_t>& pixels() const { return pixels_; }

private:
    std::uint32_t width_, height_;
    std::vector<std::uint8_t> pixels_;
};

class Painter {
public:
    // The font bytes are copied once into a shared buffer, which face_at() hands to the rasterizer
    // for each size it opens.
    explicit Painter(glyphs::GlyphRasterizer rasterizer) : rasterizer_(std::move(rasterizer)) {
        auto bytes = MathFont::shared().data().bytes();
        font_ = std::make_shared<const std::vector<std::uint8_t>>(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                                                  reinterpret_cast<const std::uint8_t*>(bytes.data()) +
                                                                      bytes.size());
    }

    Result<void> paint(Canvas& canvas, const MathLayout& l, float ox, float oy, bool show_box) {
        // The box goes down first so that rules and glyphs are painted over it.
        if (show_box)
            canvas.frame(ox, oy, l.width, l.ascent + l.descent, {0.85f, 0.88f, 0.95f});
        for (const BoxRule& r : l.rules) {
            const Rgb c = tone_colour(r.tone);
            if (r.kind == BoxRule::Kind::Bar) {
                const float x0 = ox + r.x, y0 = oy + r.y, x1 = x0 + r.width, y1 = y0 + r.thickness;
                // The right and bottom edges are excluded, so two bars that touch don't both claim
                // a sample on the shared edge.
                canvas.fill(x0, y0, x1, y1, c, [&](float x, float y) { return x >= x0 && x < x1 && y >= y0 && y < y1; });
            } else {
                const float ax = ox + r.x, ay = oy + r.y, bx = ox + r.x1, by = oy + r.y1, half = r.thickness / 2;
                // The bounds grow by half the thickness on each side, or the stroke's edges and
                // ends would be cut off.
                canvas.fill(std::min(ax, bx) - half, std::min(ay, by) - half, std::max(ax, bx) + half,
                            std::max(ay, by) + half, c, [&](float x, float y) {
                                const float dx = bx - ax, dy = by - ay;
                                // Projects the sample onto the segment; clamping t to the end
                                // points gives the stroke round ends. From (0,0) to (10,0) with
                                // half 1, the sample (10.5,0.5) has t = 1.05, clamped to 1, and
                                // lies 0.71 from the end: inside.
                                const float t = std::clamp(((x - ax) * dx + (y - ay) * dy) / (dx * dx + dy * dy), 0.0f, 1.0f);
                                return std::hypot(x - (ax + t * dx), y - (ay + t * dy)) <= half;
                            });
            }
        }
        for (const BoxGlyph& g : l.glyphs) {
            auto face = face_at(g.size);
            if (!face)
                return fail(face.error().text);
            const float x = ox + g.x;
            // Horizontally the glyph keeps its subpixel position: x = 10.6 becomes pixel 10 and a
            // fraction of 0.6 for the rasterizer. floor() keeps the fraction from going negative
            // left of the origin, where a cast would round toward zero.
            const float px = std::floor(x);
            auto image = (*face)->render(g.glyph_id, x - px);
            // A glyph that yields no image is left out and painting goes on, while a face that
            // can't be opened fails the whole call.
            if (!image)
                continue;
            const int left = int(px) + image->left;
            // The baseline is rounded to a whole pixel, and the image's top counts upwards from
            // it: baseline 40.3 and top 12 start at row 28.
            const int top = int(std::lround(oy + g.y)) - image->top;
            for (std::uint32_t j = 0; j < image->height; ++j)
                for (std::uint32_t i = 0; i < image->width; ++i)
                    canvas.blend(left + int(i), top + int(j), tone_colour(g.tone),
                                 image->pixels[j * image->width + i] / 255.0f);
        }
        return {};
    }

private:
    // Opens a face at the first request for a size and keeps it. The returned pointer stays valid
    // as more sizes are added, because map insertions don't move existing elements.
    Result<const glyphs::GlyphFace*> face_at(float size) {
        auto it = faces_.find(size);
        if (it == faces_.end()) {
            auto face = rasterizer_.open_face(font_, 0, size);
            if (!face)
                return fail(face.error().text);
            it = faces_.emplace(size, std::move(*face)).first;
        }
        return &it->second;
    }

    glyphs::GlyphRasterizer rasterizer_;
    glyphs::FontBytes font_;
    std::map<float, glyphs::GlyphFace> faces_;
};

struct Entry {
    std::string source;
    std::shared_ptr<const MathLayout> formula;
    std::shared_ptr<const MathLayout> label;
};

int run(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: math_formula_sheet OUT.png [SIZE]\n");
        return 2;
    }
    const float size = argc > 2 ? std::strtof(argv[2], nullptr) : 22;
    std::vector<std::string> sources(std::begin(testing::TEX_CORPUS), std::end(testing::TEX_CORPUS));
    for (const char* extra : {
             R"tex(\big( \Big( \bigg( \Bigg( x \Bigg) \bigg) \Big) \big))tex",
             R"tex(\left( \begin{matrix} a \\ b \\ c \\ d \\ e \\ f \end{matrix} \right\} \left\| \frac{\frac{\frac{1}{2}}{3}}{4} \right\|)tex",
             R"tex(\sqrt{\frac{\frac{\frac{a}{b}}{c}}{\frac{d}{\frac{e}{f}}}} \sqrt[n]{\frac{x^2}{y^2}})tex",
             R"tex(\int_0^1 \iint_D \oint_C \sum_{k=0}^{\infty} \prod_{p} \bigcup_{i} A_i)tex",
             R"tex(\widehat{x} \widehat{xyz} \widetilde{abcdef} \overrightarrow{AB} \vec{v} \hat{\imath})tex",
             "",
             R"tex(\frac{a}{b} + \left( \text{a formula that stops too soon)tex",
         })
        sources.emplace_back(extra);

    const MathFont& font = MathFont::shared();
    std::vector<Entry> entries;
    for (const std::string& s : sources) {
        Entry e{s, layout_formula(s, size, true), nullptr};
        MathLayout label;
        MathBox box = text_run(font, s.empty() ? "(empty source)" : s, size * 0.5f, TONE_PLACEHOLDER);
        label.width = box.width;
        label.ascent = box.height;
        label.descent = box.depth;
        for (BoxGlyph& g : box.glyphs) {
            // The run measures heights upwards from its baseline, a layout downwards from its top:
            // with an ascent of 8, a glyph on the baseline moves from 0 to 8.
            g.y = label.ascent - g.y;
            label.glyphs.push_back(g);
        }
        e.label = std::make_shared<const MathLayout>(std::move(label));
        entries.push_back(std::move(e));
    }

    // three columns, filled top to bottom
    constexpr std::size_t COLUMNS = 3;
    const float margin = size, gap = size * 0.4f;
    // Rounded up so that i / per_column stays below COLUMNS: 10 entries give 4 a column, filled 4,
    // 4 and 2.
    const std::size_t per_column = (entries.size() + COLUMNS - 1) / COLUMNS;
    std::vector<float> column_width(COLUMNS, 0), column_height(COLUMNS, 0);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        const std::size_t c = i / per_column;
        const Entry& e = entries[i];
        column_width[c] = std::max({column_width[c], e.formula->width, e.label->width});
        // The two gaps must match what the paint loop adds for each entry, half a gap after the
        // label and one and a half after the formula, or the column would outgrow the canvas.
        column_height[c] += e.label->ascent + e.label->descent + e.formula->ascent + e.formula->descent + 2 * gap;
    }
    float width = margin;
    for (float w : column_width)
        width += w + margin;
    const float height = *std::max_element(column_height.begin(), column_height.end()) + 2 * margin;
    Canvas canvas(std::uint32_t(std::ceil(width)), std::uint32_t(std::ceil(height)));

    auto rasterizer = glyphs::GlyphRasterizer::create();
    if (!rasterizer) {
        std::fprintf(stderr, "math_formula_sheet: %s\n", rasterizer.error().text.c_str());
        return 1;
    }
    Painter painter(std::move(*rasterizer));
    float x = margin;
    for (std::size_t c = 0; c < COLUMNS; ++c) {
        float y = margin;
        // The bound on entries.size() covers a short or empty last column: with 4 entries, 2 a
        // column, the third starts at 4 and paints nothing.
        for (std::size_t i = c * per_column; i < std::min(entries.size(), (c + 1) * per_column); ++i) {
            const Entry& e = entries[i];
            auto r = painter.paint(canvas, *e.label, x, y, false);
            y += e.label->ascent + e.label->descent + gap * 0.5f;
            // The formula is painted only if its label succeeded, so the check below reports
            // whichever of the two failed.
            if (r)
                r = painter.paint(canvas, *e.formula, x, y, true);
            if (!r) {
                std::fprintf(stderr, "math_formula_sheet: %s\n", r.error().text.c_str());
                return 1;
            }
            y += e.formula->ascent + e.formula->descent + gap * 1.5f;
        }
        x += column_width[c] + margin;
    }
    // Written only after every entry has been painted, so an earlier failure leaves the output
    // path untouched.
    auto saved = gpu::save_png(argv[1], canvas.width(), canvas.height(), canvas.pixels());
    if (!saved) {
        std::fprintf(stderr, "math_formula_sheet: %s\n", saved.error().text.c_str());
        return 1;
    }
    std::printf("%zu formulas, %u x %u pixels: %s\n", entries.size(), canvas.width(), canvas.height(), argv[1]);
    return 0;
}

}  // namespace
}  // namespace morv

int main(int argc, char** argv) { return morv::run(argc, argv); }
