// The main shaping routines: a text with the runs of its rich text and its inline boxes, and
// code with its highlight spans, turned into a shaped, line-broken layout whose run brushes are
// `Ink` values.
#pragma once

#include <optional>
#include <span>
#include <string_view>

#include "core/model/rich_text.hpp"
#include "platform/text/layout.hpp"
#include "view/layout/style.hpp"
#include "view/syntax.hpp"

namespace morv {

// "opsz" of body shaping: the size, kept within 17..28.
float optical_size(float size);

// The runs cover the text in order, each over its own text's length; marks and links become
// ranged properties (bold, italic, the Code stack at 7/8 size for CODE and VERBATIM, underline
// for links, strikethrough) and a brush where the colour or the code flag differs from the
// style. Lines break at max(wrap, 1) when a wrap width is given (NaN counts as 1), else only at
// the text's own line breaks, and words wider than the line break between graphemes.
text::Layout build_text_layout(text::LayoutBuilder& scratch, std::string_view text, std::span<const InlineRun> runs,
                               std::span<const text::InlineBox> boxes, const TextStyle& style,
                               std::optional<float> wrap, text::Alignment alignment);

// Code, left-aligned, each highlight span in its syntax colour.
text::Layout build_code_layout(text::LayoutBuilder& scratch, std::string_view code, std::span<const SyntaxSpan> spans,
                               const TextStyle& style, std::optional<float> wrap);

}  // namespace morv
