// Fenced code and raw text: an optional language badge at the top right, then the code as one
// highlighted field over a shaded box, or the raw text as one label in a framed box.
#include <algorithm>
#include <cmath>

#include "view/layout/block_builders.hpp"
#include "view/syntax.hpp"

namespace morv {
namespace {

constexpr TextStyle CODE_STYLE{13, 20, 400, color_role::INK, FontChoice::HelveticaNeue, FontRole::Code};
constexpr TextStyle BADGE_STYLE{11, 16, 590, color_role::MUTED, FontChoice::HelveticaNeue, FontRole::Interface};

}  // namespace

// Returns the height with the gap below. Raw text becomes a label, which may be reused through
// labels_, and code becomes a field that can be addressed as the block's body.
float TextLayout::layout_code(std::string_view code, std::string_view language, bool raw, CachedBlockLayout& out,
                              float width) {
    const LayoutMetrics& m = metrics;
    const float s = m.scale;
    const float w = std::max(width - 2 * m.code_pad_x, 1.f);
    // The top of the text. A badge moves it down past its own height and a gap, so text never runs
    // beneath the badge, even when a long language name wraps to several lines.
    float ty = m.code_pad_y;
    if (!language.empty()) {
        Label badge = shape_label(language, BADGE_STYLE, true, w - 2 * m.label_pad_x);
        const float bw = std::max(2 * m.label_pad_x + badge.width(), 2 * m.label_pad_x);
        const float bh = 2 * m.label_pad_y + std::max(badge.height(), std::round(16 * s));
        // A badge too wide for the block stops at the left padding instead of leaving the block.
        const float bx = std::max(width - m.code_pad_x - bw, m.code_pad_x);
        Decoration back;
        back.x = bx;
        back.y = m.code_pad_y;
        back.w = bw;
        back.h = bh;
        back.radius = 4 * s;
        back.above_text = true;
        back.color = color_role::PAPER;
        out.decorations.push_back(back);
        badge.x = bx + m.label_pad_x;
        badge.y = m.code_pad_y + m.label_pad_y;
        out.labels.push_back(std::move(badge));
        ty = m.code_pad_y + bh + m.label_gap;
    }
    const float line = std::round(20 * s);

    if (raw) {
        Label text = shape_label(code, CODE_STYLE, true, w);
        text.x = m.code_pad_x;
        text.y = ty;
        // ty already holds the top padding, so one more is added for the bottom: padding 12, no
        // badge and three lines of 20 give 12 + 12 + 60 = 84. Empty text still counts as one line.
        // The height is read before the label is moved away.
        const float h = m.code_pad_y + ty + std::max(text.height(), line);
        out.labels.push_back(std::move(text));
        Decoration frame;
        frame.w = width;
        frame.h = h;
        frame.radius = 6;
        frame.color = color_role::BORDER;
        out.decorations.push_back(frame);
        Decoration fill;
        fill.x = 1;
        fill.y = 1;
        fill.w = std::max(width - 2, 1.f);
        fill.h = h - 2;
        fill.radius = 5;
        fill.color = color_role::SHADE;
        out.decorations.push_back(fill);
        return h + m.block_gap;
    }

    // Code is never offered for reuse: it is shaped fresh with its highlight colours.
    const std::vector<SyntaxSpan> spans = syntax::highlight(language, code);
    // shape_text is given sizes already scaled, while shape_label above takes the plain style.
    TextStyle effective = CODE_STYLE;
    effective.size = CODE_STYLE.size * s;
    effective.line_height = line;
    effective.font = document_font;
    Field field;
    field.sub = SubTarget::body();
    field.layout = shape_text(CodeInput{code, spans, w}, effective);
    field.content_width = field.layout.width();
    const float h = m.code_pad_y + ty + std::max(field.layout.height(), line);
    // The box covers the whole block with its padding, while the origin is where the text itself
    // begins.
    field.box = FieldBox{0, 0, width, h};
    field.origin_x = m.code_pad_x;
    field.origin_y = ty;
    out.fields.push_back(std::move(field));
    Decoration back;
    back.w = width;
    back.h = h;
    back.radius = 6;
    back.color = color_role::SHADE;
    out.decorations.push_back(back);
    return h + m.block_gap;
}

}  // namespace morv
