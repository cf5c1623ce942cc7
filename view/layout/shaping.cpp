/*
 * Shapes text by laying whole-text defaults from the style into a builder, then pushing byte
 * ranges over them, then building. Both entry points share the defaults step, and code without
 * highlight spans takes the plain text path. Colours are not resolved here: they travel as role
 * numbers packed into brushes.
 */
#include "view/layout/shaping.hpp"

#include <algorithm>
#include <cmath>

#include "base/check.hpp"

namespace morv {
namespace {

using text::tag;
namespace prop = text::prop;

// A line decoration in the run's ink, at the font's own offset and thickness.
text::LineDecoration decoration(Ink ink) {
    text::LineDecoration d;
    d.enabled = true;
    d.brush = ink.brush();
    return d;
}

void push_defaults(text::LayoutBuilder& b, std::string_view text, const TextStyle& style) {
    b.begin(text);
    b.push_default(prop::Families{font_stack(style.family, style.font, style.builtin_only)});
    b.push_default(prop::Size{style.size});
    b.push_default(prop::Weight{style.weight});
    // Follows the style's size only; a code run shrinks its glyphs later but keeps this value.
    b.push_default(prop::Variation{tag("opsz"), optical_size(style.size)});
    b.push_default(prop::Feature{tag("liga"), 0});
    b.push_default(prop::LineHeight{style.line_height});
    // Keeps a word wider than the column from running out of it; ordinary wrapping is unchanged.
    b.set_emergency_breaks(true);
    b.push_default(prop::Brush{Ink{false, style.color}.brush()});
    if (style.italic)
        b.push_default(prop::Italic{});
    if (style.strike)
        b.push_default(prop::Strikethrough{decoration(Ink{false, style.color})});
}

void push_run(text::LayoutBuilder& b, const InlineRun& run, std::size_t start, std::size_t end,
              const TextStyle& style) {
    const MarkSet m = run.marks;
    if (m.contains(MarkSet::BOLD))
        b.push(prop::Weight{700}, start, end);
    if (m.contains(MarkSet::ITALIC))
        b.push(prop::Italic{}, start, end);
    if (m.intersects(MarkSet::CODE | MarkSet::VERBATIM)) {
        // Rounded down to whole points: 16 gives 14, and 11 gives 9.625, so 9.
        const float code_size = std::floor(0.875f * style.size);
        b.push(prop::Families{font_stack(FontRole::Code, style.font, style.builtin_only)}, start, end);
        b.push(prop::Size{code_size}, start, end);
        b.push(prop::LineHeight{code_size}, start, end);
    }
    // A link outranks VERBATIM, so a verbatim link is accent-coloured. CODE alone keeps the
    // style's colour.
    const ColorRole color = run.link                             ? color_role::ACCENT
                            : m.contains(MarkSet::VERBATIM)      ? color_role::MUTED
                                                                 : style.color;
    // Only CODE sets the flag; VERBATIM shares the font and size but not the code background.
    const Ink ink{m.contains(MarkSet::CODE), color};
    if (run.link)
        b.push(prop::Underline{decoration(ink)}, start, end);
    if (m.contains(MarkSet::STRIKE))
        b.push(prop::Strikethrough{decoration(ink)}, start, end);
    // The default brush already holds the style's colour with no code flag, so a run that matches
    // it needs no range of its own.
    if (ink.code || color != style.color)
        b.push(prop::Brush{ink.brush()}, start, end);
}

}  // namespace

float optical_size(float size) { return std::clamp(size, 17.f, 28.f); }

text::Layout build_text_layout(text::LayoutBuilder& scratch, std::string_view text, std::span<const InlineRun> runs,
                               std::span<const text::InlineBox> boxes, const TextStyle& style,
                               std::optional<float> wrap, text::Alignment alignment) {
    push_defaults(scratch, text, style);
    std::size_t cursor = 0;
    for (const InlineRun& run : runs) {
        // Offsets are bytes, summed from run lengths: runs of 2 and 3 bytes cover 0..2 and 2..5.
        // Text past the last run keeps the defaults.
        const std::size_t end = cursor + run.text.size();
        check(end <= text.size(), "runs cover the shaped text");
        // An empty run has no range to style and leaves the cursor where it was.
        if (end > cursor)
            push_run(scratch, run, cursor, end, style);
        cursor = end;
    }
    for (const text::InlineBox& box : boxes)
        scratch.add_inline_box(box);
    return scratch.build(wrap, alignment);
}

text::Layout build_code_layout(text::LayoutBuilder& scratch, std::string_view code, std::span<const SyntaxSpan> spans,
                               const TextStyle& style, std::optional<float> wrap) {
    if (spans.empty())
        return build_text_layout(scratch, code, {}, {}, style, wrap, text::Alignment::Left);
    push_defaults(scratch, code, style);
    for (const SyntaxSpan& span : spans) {
        // Spans need not cover the code; gaps between them keep the style's colour.
        check(span.start <= span.end && span.end <= code.size(), "highlight spans lie in the code");
        // The syntax roles must be consecutive and in the order of the span kinds, since the
        // kind's value is added to the first role.
        const ColorRole color = ColorRole(color_role::SYNTAX + static_cast<std::uint8_t>(span.kind));
        scratch.push(prop::Brush{Ink{false, color}.brush()}, span.start, span.end);
    }
    return scratch.build(wrap, text::Alignment::Left);
}

}  // namespace morv
