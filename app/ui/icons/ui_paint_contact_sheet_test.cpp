// The contact sheet: the 47 icons at 16, 18 and 20 px and the 11 glyphs, in every theme's ink
// and muted on its interface background, drawn through the GPU renderer off screen (validation
// layer on) into contact_sheet/icons.png in the test's working folder for a person to look at.
// Read back, every cell must hold a mark drawn in its colour and stay inside its cell.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>

#include "app/ui/icons/icons.hpp"
#include "app/ui/testing/overlay_frames.hpp"

namespace morv::ui {
namespace {

using testing::OverlayFrames;

[[maybe_unused]] auto* const environment = ::testing::AddGlobalTestEnvironment(new gpu::ValidatedGpu);

constexpr float CELL = 28, LEFT = 96, TOP = 8, TITLE = 22;
constexpr std::size_t GLYPH_COUNT = 11;
constexpr std::array<float, 3> SIZES{16, 18, 20};
constexpr float ROWS = 2 * (SIZES.size() + 1);
constexpr float BAND = TITLE + ROWS * CELL + 10;
constexpr float WIDTH = LEFT + ICON_COUNT * CELL + 12;
constexpr float HEIGHT = 2 * TOP + 3 * BAND;

struct Band {
    Theme theme;
    const char* name;
};
constexpr std::array<Band, 3> BANDS{Band{Theme::PaperLight, "Paper Light"}, Band{Theme::WarmSepia, "Warm Sepia"},
                                    Band{Theme::QuietDark, "Quiet Dark"}};

// One drawn cell: where it is, what colour it is drawn in, on what.
struct Cell {
    Rect rect;
    Color color, background;
    std::string what;
    std::optional<Rect> mark;  // an icon's: its polylines' extent, stroke included
};

// Where an icon's polylines land at `size` centred in `rect`, their stroke included.
Rect icon_extent(std::size_t icon, const Rect& rect, float size) {
    float x0 = 1e9f, y0 = 1e9f, x1 = -1e9f, y1 = -1e9f, half = 0;
    const float scale = size / 20;
    for (const IconPolyline& line : icon_lines(icon)) {
        half = std::max(half, std::max(scale * line.width, 1.1f) / 2);
        for (const IconPoint& q : line.points) {
            x0 = std::min(x0, q.x), y0 = std::min(y0, q.y), x1 = std::max(x1, q.x), y1 = std::max(y1, q.y);
        }
    }
    const float ox = rect.x + (rect.width - size) / 2, oy = rect.y + (rect.height - size) / 2;
    return Rect{ox + scale * x0 - half, oy + scale * y0 - half, scale * (x1 - x0) + 2 * half, scale * (y1 - y0) + 2 * half};
}

// Paints the sheet for one theme's band and lists its cells.
void paint_band(OverlayFrames& f, const Band& band, float y0, std::vector<Cell>& cells) {
    Painter& p = f.painter;
    p.colors = builtin_chrome_colors(band.theme);
    const ChromeColors c = p.colors;
    push_fill(p, {4, y0, WIDTH - 8, BAND - 4}, c.chrome_bg, 10);
    const LabelStyle title{13, 600, 18};
    push_label_at(p, cached_label(p, band.name, title), c.ink, 14, y0 + 4);
    const LabelStyle row_label{11, 450, 14};
    float y = y0 + TITLE;
    for (const auto& [color, color_name] : {std::pair{c.ink, "ink"}, std::pair{c.muted, "muted"}}) {
        for (float size : SIZES) {
            push_label_at(p, cached_label(p, std::string(color_name) + " " + std::to_string(int(size)), row_label), c.muted,
                          14, y + 7);
            for (std::size_t i = 0; i < ICON_COUNT; ++i) {
                const Rect r{LEFT + float(i) * CELL, y, CELL, CELL};
                draw_icon(p, i, r, color, size);
                cells.push_back({r, color, c.chrome_bg, std::string(band.name) + " icon " + std::to_string(i) + " at " +
                                                            std::to_string(int(size)),
                                 icon_extent(i, r, size)});
            }
            y += CELL;
        }
        push_label_at(p, cached_label(p, std::string(color_name) + " glyphs", row_label), c.muted, 14, y + 7);
        for (std::size_t g = 0; g < GLYPH_COUNT; ++g) {
            const Rect r{LEFT + float(g) * CELL, y, CELL, CELL};
            draw_glyph(p, static_cast<std::uint8_t>(g), r, color, c.chrome_bg);
            cells.push_back({r, color, c.chrome_bg, std::string(band.name) + " glyph " + std::to_string(g), std::nullopt});
        }
        y += CELL;
    }
}

// How far a pixel lies from the line between the background and the colour (per channel), and
// where along it (0 at the background, 1 at the colour).
struct Along {
    double t = 0, off = 0;
};
Along along(const std::uint8_t* px, Color bg, Color c) {
    const double d[3] = {double(c.r) - bg.r, double(c.g) - bg.g, double(c.b) - bg.b};
    const double v[3] = {double(px[0]) - bg.r, double(px[1]) - bg.g, double(px[2]) - bg.b};
    const double dd = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
    const double t = dd > 0 ? std::clamp((v[0] * d[0] + v[1] * d[1] + v[2] * d[2]) / dd, 0.0, 1.0) : 0;
    double off = 0;
    for (int k = 0; k < 3; ++k)
        off = std::max(off, std::abs(v[k] - t * d[k]));
    return {t, off};
}

TEST(UiPaintContactSheet, IconsAndGlyphsInEveryThemeThroughTheRenderer) {
    OverlayFrames f(WIDTH, HEIGHT, 1, Theme::PaperLight);
    std::vector<Cell> cells;
    for (std::size_t b = 0; b < BANDS.size(); ++b)
        paint_band(f, BANDS[b], TOP + float(b) * BAND, cells);
    ASSERT_EQ(cells.size(), 3 * 2 * (3 * ICON_COUNT + GLYPH_COUNT));
    const auto pixels = f.render();
    ASSERT_FALSE(pixels.empty());
    const auto png = f.save("contact_sheet", "icons.png", pixels);

    // Read from the file by ImageMagick: one pixel per point.
    EXPECT_EQ(testing::command_output("identify -format '%w %h' '" + png.string() + "'"),
              std::to_string(int(WIDTH)) + " " + std::to_string(int(HEIGHT)));

    for (const Cell& cell : cells) {
        SCOPED_TRACE(cell.what);
        const int x0 = int(cell.rect.x), y0 = int(cell.rect.y), x1 = x0 + int(CELL), y1 = y0 + int(CELL);
        std::size_t marked = 0, stray = 0, off_colour = 0;
        double strongest = 0;
        int mx0 = x1, my0 = y1, mx1 = x0, my1 = y0;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::uint8_t* px = f.pixel(pixels, x, y);
                const Along a = along(px, cell.background, cell.color);
                const bool drawn = a.t > 0.06 || a.off > 3;
                // The three points along the cell's edges stay clear: nothing spills over.
                const bool edge = x < x0 + 3 || x >= x1 - 3 || y < y0 + 3 || y >= y1 - 3;
                stray += drawn && edge;
                marked += drawn;
                off_colour += a.off > 3;
                strongest = std::max(strongest, a.t);
                if (a.t > 0.25) {
                    mx0 = std::min(mx0, x), my0 = std::min(my0, y), mx1 = std::max(mx1, x + 1), my1 = std::max(my1, y + 1);
                }
            }
        EXPECT_GE(marked, 12u) << "the cell is nearly empty";
        EXPECT_EQ(stray, 0u) << "marks reach the cell's edge";
        EXPECT_EQ(off_colour, 0u) << "pixels that are neither the colour nor the background nor between them";
        EXPECT_GE(strongest, 0.6) << "no pixel comes near the colour";
        // An icon's marks cover its polylines' extent: placed and scaled as drawn, to a pixel
        // and a half (antialiased ends fade below the threshold).
        if (cell.mark) {
            const Rect& e = *cell.mark;
            EXPECT_NEAR(mx0, e.x, 1.5) << "left";
            EXPECT_NEAR(mx1, e.x + e.width, 1.5) << "right";
            EXPECT_NEAR(my0, e.y, 1.5) << "top";
            EXPECT_NEAR(my1, e.y + e.height, 1.5) << "bottom";
        }
    }
    // Outside the bands' cells and labels the bands show their background and nothing else.
    for (std::size_t b = 0; b < BANDS.size(); ++b) {
        const Color bg = builtin_chrome_colors(BANDS[b].theme).chrome_bg;
        const int y = int(TOP + float(b) * BAND + TITLE + ROWS * CELL + 2);
        for (int x = 20; x < int(WIDTH) - 20; x += 7) {
            const std::uint8_t* px = f.pixel(pixels, x, y);
            EXPECT_TRUE(px[0] == bg.r && px[1] == bg.g && px[2] == bg.b) << BANDS[b].name << " at " << x;
        }
    }
}

}  // namespace
}  // namespace morv::ui
