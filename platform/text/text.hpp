// The text layer: fonts, shaping, line breaking and cursors. It knows nothing of documents;
// sizes and coordinates are in whatever unit the font size is given in.
//
// This header is its public face, with four public headers it includes:
//   fonts.hpp          font data, faces, family names and the collection that resolves them
//   builtin_fonts.hpp  the fonts embedded in the program
//   layout.hpp         paragraph layout, its lines, runs and cursors
//   breaks.hpp         the line break and grapheme segmentation the layout uses
// Everything under detail/ is internal to the layer and included only by its sources.
//
// Typical use:
//   FontCollection fonts(true);            // with the installed fonts
//   register_builtin_fonts(fonts);
//   LayoutBuilder builder(fonts);          // one per thread, reused
//   builder.begin(text);
//   builder.push_default(prop::Families{{FamilyName::named("Inter"), FamilyName::generic(FamilyName::Kind::Emoji)}});
//   builder.push_default(prop::Size{16});
//   builder.push(prop::Weight{700}, 0, 5);
//   Layout layout = builder.build(320.f, Alignment::Start);
//   for (auto& line : layout.lines()) ...
#pragma once

#include "platform/text/breaks.hpp"
#include "platform/text/builtin_fonts.hpp"
#include "platform/text/fonts.hpp"
#include "platform/text/layout.hpp"
