// The text layer: fonts (fonts.hpp), the built-in fonts (builtin_fonts.hpp), paragraph layout
// with cursors (layout.hpp) and the segmentation it uses (breaks.hpp). It knows nothing of
// documents; sizes and coordinates are in whatever unit the font size is given in.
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
