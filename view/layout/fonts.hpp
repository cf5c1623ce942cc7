// Which fonts exist and how a style turns into a family stack: the built-in text faces, the one
// font context a process shares, and the stacks of the four font roles.
//
// A font context is a text::FontCollection. Copies of one share the registered faces and the
// cache of loaded system fonts, behind the collection's own lock, so every view's and every
// export's copy of the shared context uses one cache from any thread.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "platform/text/fonts.hpp"
#include "view/layout/settings.hpp"

namespace morv {

// The family stack a style uses. Values past Mono count as Mono.
enum class FontRole : std::uint8_t { Text, Code, Interface, Mono };

// The families of a role for a document font; `builtin_only` names built-in families only (the
// export's reshaping). Quoted families are named, the rest generic. A font past the eleven
// choices counts as Helvetica Neue.
const std::vector<text::FamilyName>& font_stack(FontRole role, FontChoice font, bool builtin_only);

// The built-in family that replaces a refused face of a role: the first family of the role's
// built-in-only stack.
std::string_view builtin_family(FontRole role, FontChoice font);

// The 17 built-in text faces, in order, then the heavier weights of the static families, each
// family with its backstop.
void register_bundled_fonts(text::FontCollection& fonts);

// A context with the built-in faces only: no installed fonts and no system fallback.
text::FontCollection builtin_font_context();

// The process's one font context: the installed fonts plus the built-in faces, warmed up.
class SharedFonts {
public:
    SharedFonts();
    const text::FontCollection& fonts() const { return fonts_; }

private:
    text::FontCollection fonts_;
};

}  // namespace morv
