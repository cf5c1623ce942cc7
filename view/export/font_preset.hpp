// The document font of an export. Helvetica Neue, Georgia and Times New Roman are system fonts a
// PDF may not be able to embed or the system may lack; the export probes them once and, when the
// built-in replacement shaped the probe or the face was refused, exports with the replacement and
// records the substitution. The other eight choices are built in and used as they are.
#pragma once

#include <optional>
#include <string>

#include "view/layout/font_policy.hpp"
#include "view/layout/settings.hpp"
#include "view/layout/text_layout.hpp"

namespace morv {

// The family name a document font is known by ("Helvetica Neue" ...).
std::string_view font_choice_family(FontChoice font);

// The built-in choice that stands in for a system document font (Inter, Libre Baskerville, EB
// Garamond); every other choice answers itself.
FontChoice builtin_replacement(FontChoice font);

// Makes `font` the layout's document font for an export and answers the font to shape every block
// with. The layout must carry a font policy ("an export layout has a font policy"); the three
// system fonts shape the probe "Aa" through it, the others shape nothing.
FontChoice active_preset(TextLayout& layout, FontChoice font);

// The PDF's test of a face: its embedding permissions allow embedding a subset.
bool pdf_embeddable(const text::FontFace& face, std::string_view family);

// What an export with `font` would substitute, from a throw-away layout over the shared fonts with
// the PDF's test: the first substitution recorded, if any.
std::optional<FontSubstitution> preview_font_substitution(FontChoice font, const SharedFonts& fonts);

// "System font '{}' substituted with bundled '{}' for PDF embedding".
std::string font_substitution_notice(const FontSubstitution& substitution);

}  // namespace morv
