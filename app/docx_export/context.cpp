/*
 * Turns view settings into the units, colours and font names that Word markup takes. The size
 * helpers expect a scale that clamp_scale has already bounded; DocxContext::make does this once,
 * so the stored scale can be used as it is. make also derives the font names, palette and text
 * width, and fields it does not set keep the struct's defaults.
 */
#include "app/docx_export/context.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>

#include "base/xml_text.hpp"

namespace morv::docx {

PageTwips page_twips(PaperSize paper) {
    return paper == PaperSize::Letter ? PageTwips{12240, 15840} : PageTwips{11906, 16838};
}

int text_width_twips(PaperSize paper) { return page_twips(paper).width - 2 * MARGIN_TWIPS; }

// std::clamp would hand a NaN back, since its comparisons are all false, so NaN is caught first.
double clamp_scale(double scale) { return std::isnan(scale) ? 1.0 : std::clamp(scale, 0.5, 3.0); }

long round_half_away(double v) { return std::lround(v); }

long half_points(double scale, double px) { return std::max(round_half_away(scale * px * 1.5), 2L); }

long scaled_twips(double scale, double px) { return round_half_away(scale * px * 15); }

std::string docx_color(Color c) { return fmt::format("{:02X}{:02X}{:02X}", c.r, c.g, c.b); }

Color quote_rule_color(const Palette& p) {
    auto mix = [](std::uint8_t border, std::uint8_t muted) {
        // The + 2 rounds the integer division to nearest: border 226 and muted 107 give 894 / 5 =
        // 178. The largest sum, 1277, gives 255, so the cast loses nothing.
        return static_cast<std::uint8_t>((3 * border + 2 * muted + 2) / 5);
    };
    return {mix(p.border.r, p.muted.r), mix(p.border.g, p.muted.g), mix(p.border.b, p.muted.b), 255};
}

std::string_view body_font_name(FontChoice font) {
    static constexpr std::array<std::string_view, FONT_CHOICE_COUNT> NAMES{
        "Helvetica Neue", "Inter",       "IBM Plex Sans", "Nunito Sans",   "Georgia",       "Times New Roman",
        "EB Garamond",    "Libre Baskerville", "Inconsolata", "IBM Plex Mono", "JetBrains Mono"};
    // A value past the end takes the last name.
    return NAMES[std::min<std::size_t>(std::size_t(font), NAMES.size() - 1)];
}

std::string_view code_font_name(FontChoice font) { return is_monospace(font) ? body_font_name(font) : "Consolas"; }

std::string font_element(std::string_view font) {
    std::string escaped;
    push_xml_text(escaped, font);
    return fmt::format(R"(<w:rFonts w:ascii="{0}" w:hAnsi="{0}" w:cs="{0}" w:eastAsia="{0}"/>)", escaped);
}

DocxContext DocxContext::make(PaperSize paper, FontChoice font, double scale) {
    DocxContext c;
    c.paper = paper;
    c.font = font;
    c.scale = clamp_scale(scale);
    c.body_font = std::string(body_font_name(font));
    c.code_font = std::string(code_font_name(font));
    c.palette = base_palette(Theme::PaperLight);
    c.text_width = text_width_twips(paper);
    return c;
}

}  // namespace morv::docx
