// The icons against an outside renderer: every icon's shapes written as SVG are rasterised by
// librsvg's rsvg-convert to 64 × 64, the lines draw_icon pushes for the same icon at 64 points
// are rasterised to the same grid, and the two must overlap by at least 0.9 (intersection over
// union). A wrong arc flag, sweep or number split moves whole strokes and drops far below that.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include <fmt/format.h>

#include "app/ui/icons/icons.hpp"
#include "platform/fs/testing/scratch_folder.hpp"
#include "platform/image/image.hpp"
#include "platform/image/testing/fixtures.hpp"
#include "view/layout/shaping.hpp"

namespace morv::ui {
namespace {

constexpr int GRID = 64;          // pixels per icon side
constexpr int PITCH = 72;         // cells of the contact image: the icon and a margin
constexpr int COLUMNS = 8;
constexpr int SUBSAMPLES = 8;     // per axis, for our coverage
constexpr double MIN_OVERLAP = 0.9;
constexpr std::string_view RSVG = "/usr/bin/rsvg-convert";

using Mask = std::vector<bool>;  // GRID × GRID, row by row

std::string number(float v) { return fmt::format("{}", v); }

std::string svg_shape(const IconShape& shape) {
    using namespace icon_shape;
    if (auto* p = std::get_if<Path>(&shape))
        return fmt::format("<path d=\"{}\"/>", p->data);
    if (auto* p = std::get_if<PathWidth>(&shape))
        return fmt::format("<path d=\"{}\" stroke-width=\"{}\"/>", p->data, number(p->width));
    if (auto* c = std::get_if<Circle>(&shape))
        return fmt::format("<circle cx=\"{}\" cy=\"{}\" r=\"{}\"/>", number(c->cx), number(c->cy), number(c->r));
    const auto& r = std::get<RoundRect>(shape);
    return fmt::format("<rect x=\"{}\" y=\"{}\" width=\"{}\" height=\"{}\" rx=\"{}\"/>", number(r.x), number(r.y),
                       number(r.width), number(r.height), number(r.radius));
}

// All icons in one picture, so that one run of the renderer serves the whole set.
std::string contact_svg() {
    const int rows = int(ICON_COUNT + COLUMNS - 1) / COLUMNS;
    std::string svg = fmt::format(
        "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"{}\" height=\"{}\">"
        "<g fill=\"none\" stroke=\"#000\" stroke-width=\"{}\" stroke-linecap=\"round\" stroke-linejoin=\"round\">",
        COLUMNS * PITCH, rows * PITCH, number(ICON_STROKE));
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
        svg += fmt::format("<g transform=\"translate({} {}) scale({})\">", int(i % COLUMNS) * PITCH,
                           int(i / COLUMNS) * PITCH, number(GRID / 20.0f));
        for (const IconShape& shape : icon_shapes(i))
            svg += svg_shape(shape);
        svg += "</g>";
    }
    return svg + "</g></svg>";
}

// The reference masks, one per icon: pixels at least half covered.
std::vector<Mask> reference_masks() {
    fs::ScratchFolder folder;
    const auto path = folder / "icons.svg";
    fs::write_bytes(path, contact_svg());
    auto png = image::testing::run(fmt::format("{} -f png {}", RSVG, image::testing::quoted(path)));
    if (!png) {
        ADD_FAILURE() << RSVG << " failed; scripts/install-deps installs librsvg2-bin";
        return {};
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(png->data());
    auto bitmap = image::decode_still(image::Codec::Png, image::memory_reader({bytes, png->size()}),
                                      {4096, 4096, 64u << 20}, [](const image::Header&) -> Result<void> { return {}; });
    if (!bitmap) {
        ADD_FAILURE() << "rsvg-convert's PNG does not decode: " << bitmap.error().text;
        return {};
    }
    std::vector<Mask> out(ICON_COUNT, Mask(GRID * GRID));
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
        const std::uint32_t ox = std::uint32_t(i % COLUMNS) * PITCH, oy = std::uint32_t(i / COLUMNS) * PITCH;
        for (int y = 0; y < GRID; ++y)
            for (int x = 0; x < GRID; ++x)
                out[i][y * GRID + x] = bitmap->pixels[((oy + y) * bitmap->width + ox + x) * 4 + 3] >= 128;
    }
    return out;
}

double segment_distance(float px, float py, const Prim::Line& l) {
    const double dx = l.x2 - l.x1, dy = l.y2 - l.y1, len2 = dx * dx + dy * dy;
    double t = len2 > 0 ? ((px - l.x1) * dx + (py - l.y1) * dy) / len2 : 0;
    t = std::clamp(t, 0.0, 1.0);
    return std::hypot(px - (l.x1 + t * dx), py - (l.y1 + t * dy));
}

// Round-capped segments, as the renderer strokes them: pixels more than half covered, as the
// reference's alpha of at least 128 is. Only pixels near an edge are subsampled.
Mask rasterise(const std::vector<Prim::Line>& lines) {
    auto inside = [&](float px, float py) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const Prim::Line& l) { return segment_distance(px, py, l) <= l.width / 2; });
    };
    Mask out(GRID * GRID);
    for (int y = 0; y < GRID; ++y)
        for (int x = 0; x < GRID; ++x) {
            double edge = 1e9;  // distance from the centre to the nearest stroke edge, negative inside
            for (const Prim::Line& l : lines)
                edge = std::min(edge, segment_distance(x + 0.5f, y + 0.5f, l) - l.width / 2);
            if (edge > 0.75 || edge < -0.75) {
                out[y * GRID + x] = edge < 0;
                continue;
            }
            int covered = 0;
            for (int sy = 0; sy < SUBSAMPLES; ++sy)
                for (int sx = 0; sx < SUBSAMPLES; ++sx)
                    covered += inside(x + (sx + 0.5f) / SUBSAMPLES, y + (sy + 0.5f) / SUBSAMPLES);
            out[y * GRID + x] = covered * 2 > SUBSAMPLES * SUBSAMPLES;
        }
    return out;
}

double overlap(const Mask& a, const Mask& b) {
    std::size_t both = 0, either = 0;
    for (std::size_t i = 0; i < a.size(); ++i) {
        both += a[i] && b[i];
        either += a[i] || b[i];
    }
    return either == 0 ? 0 : double(both) / double(either);
}

TextLayout& builtin_layout() {
    static TextLayout layout = TextLayout::from_fonts(builtin_font_context());
    return layout;
}

// The lines draw_icon pushes for an icon filling the 64-point grid.
std::vector<Prim::Line> drawn_lines(std::size_t icon) {
    Overlay overlay;
    std::vector<HitRegion> regions;
    LabelCache cache;
    Painter p{std::nullopt, std::nullopt, overlay, regions, builtin_layout(), cache, {}, std::nullopt};
    draw_icon(p, icon, Rect{0, 0, GRID, GRID}, Color{0, 0, 0, 255}, GRID);
    std::vector<Prim::Line> out;
    for (const auto& prim : overlay.prims())
        out.push_back(std::get<Prim::Line>(prim.value));
    return out;
}

// An icon's polylines at the grid's scale with shape `replaced` read from `data` instead.
std::vector<Prim::Line> lines_with(std::size_t icon, std::size_t replaced, std::string_view data, float width) {
    const float s = GRID / 20.0f;
    std::vector<Prim::Line> out;
    const auto shapes = icon_shapes(icon);
    for (std::size_t k = 0; k < shapes.size(); ++k)
        for (const IconPolyline& line : k == replaced ? parse_icon_path(data, width) : icon_polylines(shapes[k]))
            for (std::size_t j = 1; j < line.points.size(); ++j)
                out.push_back({line.points[j - 1].x * s, line.points[j - 1].y * s, line.points[j].x * s,
                               line.points[j].y * s, line.width * s, {}});
    return out;
}

const std::vector<Mask>& references() {
    static const std::vector<Mask> masks = reference_masks();
    return masks;
}

TEST(IconOracle, EveryIconOverlapsLibrsvgsRendering) {
    const auto& refs = references();
    ASSERT_EQ(refs.size(), ICON_COUNT);
    double worst = 1;
    for (std::size_t i = 0; i < ICON_COUNT; ++i) {
        const Mask ours = rasterise(drawn_lines(i));
        ASSERT_GT(std::count(refs[i].begin(), refs[i].end(), true), 0) << "icon " << i << " rendered empty";
        const double iou = overlap(ours, refs[i]);
        worst = std::min(worst, iou);
        EXPECT_GE(iou, MIN_OVERLAP) << "icon " << i;
    }
    RecordProperty("worst_overlap", fmt::format("{:.3f}", worst));
}

// The comparison has teeth: readings that a parser fault would give fall well below the bound.
TEST(IconOracle, FaultyReadingsFallBelowTheBound) {
    const auto& refs = references();
    ASSERT_EQ(refs.size(), ICON_COUNT);
    struct Case {
        Icon icon;
        std::size_t shape;
        std::string_view faulty;  // the shape's path as a faulty reader would take it
        float width;
    };
    for (const Case& c : {
             // the first arc's sweep flag read as 0
             Case{Icon::Moon, 0, "M16.8 12.2a7.3 7.3 0 0 0-9-9 7.3 7.3 0 1 0 9 9Z", ICON_STROKE},
             // the upper bowl's sweep flag read as 0
             Case{Icon::Bold, 0, "M6 4h4.4a3 3 0 1 0 0 6H6m0 0h5a3 3 0 0 1 0 6H6V4", 2.0f},
             // "2-2" read as 2 and 2
             Case{Icon::CommandPrompt, 1, "m6.3 8 2 2 2 2m4.5 0h3", ICON_STROKE},
             // ".6-1" read as 6 and -1
             Case{Icon::Settings, 1,
                  "m8 4 6-1h2.8l.6 2 1.4.8 2-.4 1.4 2.4-1.3 1.6v1.7l1.3 1.5-1.4 2.5-2-.4-1.4.8-.6 2H8.6l-.6-2-1.4-.8-2 "
                  ".4-1.4-2.5 1.3-1.5V9.4L3.2 7.8l1.4-2.4 2 .4L8 5z",
                  ICON_STROKE},
         }) {
        const std::size_t i = std::size_t(c.icon);
        const double iou = overlap(rasterise(lines_with(i, c.shape, c.faulty, c.width)), refs[i]);
        EXPECT_LT(iou, MIN_OVERLAP) << "icon " << i;
    }
}

}  // namespace
}  // namespace morv::ui
