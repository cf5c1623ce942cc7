/*
 * Shapes text with one reused scratch builder: shape_styled scales a style and hands it to
 * shape_text, which picks the font policy, field or code path.
 */
#include "view/layout/text_layout.hpp"

#include <cmath>

#include "view/layout/shaping.hpp"

namespace morv {

TextLayout::TextLayout(const SharedFonts& shared) : TextLayout(from_fonts(shared.fonts())) {}

TextLayout TextLayout::from_fonts(text::FontCollection fonts) {
    return TextLayout(text::LayoutBuilder(std::move(fonts)));
}

text::Layout TextLayout::shape_text(const ShapeInput& input, const TextStyle& style) {
    // Counted before the branches, so a call that goes through the policy adds one, however many
    // fonts it tries.
    ++shapings_;
    if (policy_)
        return shape_with_fallback(*policy_, scratch_, style.family, document_font, input, style);
    if (auto* field = std::get_if<FieldInput>(&input))
        return build_text_layout(scratch_, field->text, field->runs, field->boxes, style, field->wrap, field->alignment);
    auto& code = std::get<CodeInput>(input);
    return build_code_layout(scratch_, code.code, code.spans, style, code.wrap);
}

text::Layout TextLayout::shape_styled(std::string_view text, const TextStyle& style, std::optional<float> wrap) {
    const float scale = usable_scale(metrics.scale);
    TextStyle effective = style;
    effective.size = style.size * scale;
    // With a usable scale of 1.25, a line height of 26 becomes 32.5 and rounds to 33, while the
    // font size stays fractional.
    effective.line_height = std::round(style.line_height * scale);
    effective.font = document_font;
    effective.builtin_only = false;
    return shape_text(FieldInput{text, {}, {}, wrap, text::Alignment::Left}, effective);
}

}  // namespace morv
