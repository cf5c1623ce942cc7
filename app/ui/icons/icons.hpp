// The interface's 47 line icons (stroked polylines flattened once per process from path data,
// circles and rounded rectangles on a 20-unit grid) and its eleven rectangle-built glyphs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <variant>
#include <vector>

#include "app/ui/paint/painter.hpp"

namespace morv::ui {

enum class Icon : std::uint8_t {
    Document, Search, CommandPrompt, Focus, Moon, Sun, PanelRight, Settings, PencilLine, Folder,
    Paragraph, Heading, BulletList, OrderedList, TaskList, Quote, Code, Callout, Rule, Table,
    Chart, Image, Bold, Italic, InlineCode, Strike, Link, ChevronUp, ChevronDown, Close,
    Plus, Minus, Check, AlignLeft, AlignCenter, AlignRight, Copy, Pencil, Width, CopyDocument,
    CodeBlock, Warning, Footnote, FilePdf, FileDocx, Spelling, Math,
};
inline constexpr std::size_t ICON_COUNT = 47;
inline constexpr float ICON_STROKE = 1.55f;

struct IconPoint {
    float x = 0, y = 0;
    friend bool operator==(const IconPoint&, const IconPoint&) = default;
};

struct IconPolyline {
    std::vector<IconPoint> points;
    float width = ICON_STROKE;
};

namespace icon_shape {
struct Path {
    std::string_view data;
};
struct PathWidth {
    std::string_view data;
    float width;
};
struct Circle {
    float cx, cy, r;
};
struct RoundRect {
    float x, y, width, height, radius;
};
}  // namespace icon_shape
using IconShape = std::variant<icon_shape::Path, icon_shape::PathWidth, icon_shape::Circle, icon_shape::RoundRect>;

// The shapes of one icon in drawing order. An identifier of 47 or more stops the program.
std::span<const IconShape> icon_shapes(std::size_t icon);

// The next number of path data at `cursor`, advancing it; text that does not convert gives 0.
float icon_path_number(std::string_view data, std::size_t& cursor);
// Path data as polylines of the given stroke width. An unknown command ends the data.
std::vector<IconPolyline> parse_icon_path(std::string_view data, float width);
// (cx + r cos(2πi/n), cy + r sin(2πi/n)) for i = first … last; none when last < first.
std::vector<IconPoint> arc_points(float cx, float cy, float r, int n, int first, int last);
std::vector<IconPolyline> icon_polylines(const IconShape& shape);

// The flattened set, built once (concurrent first callers wait for the one build).
const std::vector<std::vector<IconPolyline>>& icon_table();
// The polylines of one icon; an identifier of 47 or more stops the program.
std::span<const IconPolyline> icon_lines(std::size_t icon);

// The icon at `size` × `size` points centred in `rect`, whole or not at all within the clip.
void draw_icon(Painter& p, Icon icon, const Rect& rect, Color color, float size);
void draw_icon(Painter& p, std::size_t icon, const Rect& rect, Color color, float size);

// One 16 × 16 glyph centred in `rect`; bytes above 9 draw the magnifier. `background` is the
// fill the glyph sits on, used to hollow out its rings.
void draw_glyph(Painter& p, std::uint8_t glyph, const Rect& rect, Color color, Color background);

}  // namespace morv::ui
