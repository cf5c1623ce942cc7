// Choosing the export's document font.
#include "view/export/font_preset.hpp"

#include <fmt/format.h>

#include "base/check.hpp"
#include "platform/pdf/pdf.hpp"

namespace morv {
namespace {

// Picks the font an export is shaped with and reports a replacement when one is made.
// active_preset shapes a short probe through the layout's font policy, then either keeps the
// system font or records a substitution and switches the layout to a bundled one;
// preview_font_substitution runs the same path on a temporary layout and reads the record back.
// The table is indexed by the numeric value of FontChoice, so its order must match the enum.
constexpr std::string_view FAMILIES[FONT_CHOICE_COUNT] = {
    "Helvetica Neue",    "Inter",       "IBM Plex Sans", "Nunito Sans",    "Georgia",       "Times New Roman",
    "EB Garamond",       "Libre Baskerville", "Inconsolata", "IBM Plex Mono", "JetBrains Mono",
};

// The probe: body text, 16 / 26, regular.
constexpr std::string_view PROBE = "Aa";

}  // namespace

std::string_view font_choice_family(FontChoice font) {
    const auto i = std::size_t(font);
    // A value past the table falls back to the first family instead of reading out of bounds.
    return i < FONT_CHOICE_COUNT ? FAMILIES[i] : FAMILIES[0];
}

FontChoice builtin_replacement(FontChoice font) {
    switch (font) {
    case FontChoice::HelveticaNeue:
        return FontChoice::Inter;
    case FontChoice::Georgia:
        return FontChoice::LibreBaskerville;
    case FontChoice::TimesNewRoman:
        return FontChoice::EbGaramond;
    default:
        return font;
    }
}

FontChoice active_preset(TextLayout& layout, FontChoice font) {
    const FontChoice replacement = builtin_replacement(font);
    // A font that replaces itself is bundled: it returns before the policy is needed, and
    // layout.document_font is left untouched.
    if (replacement == font)
        return font;
    ExportFontPolicy* policy = layout.policy();
    if (!policy)
        fatal("an export layout has a font policy");
    layout.document_font = font;
    TextStyle style = BODY_STYLE;
    style.font = font;
    const text::Layout probe =
        layout.shape_text(FieldInput{PROBE, {}, {}, std::nullopt, text::Alignment::Start}, style);

    const std::string_view builtin = font_choice_family(replacement);
    // Substitutions already recorded mean the requested family did not shape the probe, so the
    // face test is skipped.
    if (policy->substitutions().empty()) {
        // The system font itself shaped the probe and may be embedded: export with it.
        const auto& runs = probe.runs();
        // A probe without runs or without a face proves nothing, so it falls through to the
        // replacement. So does a face whose verdict names the built-in family.
        if (!runs.empty() && runs.front().face && policy->face_verdict(runs.front().face).family != builtin)
            return font;
    }
    policy->record_substitution(font_choice_family(font), builtin);
    layout.document_font = replacement;
    return replacement;
}

bool pdf_embeddable(const text::FontFace& face, std::string_view) {
    return pdf::font_permits_pdf_embedding(face.data(), face.index());
}

std::optional<FontSubstitution> preview_font_substitution(FontChoice font, const SharedFonts& fonts) {
    TextLayout layout(fonts);
    layout.attach_policy(ExportFontPolicy(pdf_embeddable));
    active_preset(layout, font);
    const auto& made = layout.policy()->substitutions();
    if (made.empty())
        return std::nullopt;
    return made.front();
}

std::string font_substitution_notice(const FontSubstitution& substitution) {
    return fmt::format("System font '{}' substituted with bundled '{}' for PDF embedding", substitution.system_family,
                       substitution.builtin_family);
}

}  // namespace morv
