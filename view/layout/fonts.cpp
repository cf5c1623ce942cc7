/*
 * Turns a font role and a document font into an ordered list of families, and builds the font
 * contexts in which text is shaped. The lists for all combinations are computed on the first
 * request and kept in one table; font_stack brings its arguments into range and returns a
 * reference into it. Both kinds of context get their built-in faces through
 * register_bundled_fonts.
 */
#include "view/layout/fonts.hpp"

#include <algorithm>
#include <array>
#include <optional>

#include "platform/text/builtin_fonts.hpp"
#include "platform/text/layout.hpp"
#include "view/layout/shaping.hpp"

namespace morv {
namespace {

using text::FamilyName;
using Kind = FamilyName::Kind;

FamilyName named(const char* name) { return FamilyName::named(name); }
FamilyName sans() { return FamilyName::generic(Kind::SansSerif); }
FamilyName serif() { return FamilyName::generic(Kind::Serif); }
FamilyName mono() { return FamilyName::generic(Kind::Monospace); }
FamilyName emoji() { return FamilyName::generic(Kind::Emoji); }
FamilyName system_ui() { return FamilyName::generic(Kind::SystemUi); }

// The order has to follow the monospace choices of FontChoice from Inconsolata on, because
// text_stack uses the distance from Inconsolata as the index.
constexpr const char* MONO_FAMILY[] = {"Inconsolata", "IBM Plex Mono", "JetBrains Mono"};

// Families are listed by preference. For a system font, builtin_only drops the system names, so
// its built-in substitute moves to the front: Georgia gives Libre Baskerville and Times New Roman
// gives EB Garamond. builtin_family relies on that first place.
std::vector<FamilyName> text_stack(FontChoice font, bool builtin_only) {
    switch (font) {
    case FontChoice::HelveticaNeue:
        if (builtin_only)
            return {named("Inter"), sans(), emoji()};
        return {named("Helvetica Neue"), named("Inter"), named("Arial"), sans(), emoji()};
    case FontChoice::Inter:
        return {named("Inter"), sans(), emoji()};
    case FontChoice::IbmPlexSans:
        return {named("IBM Plex Sans"), named("Inter"), sans(), emoji()};
    case FontChoice::NunitoSans:
        return {named("Nunito Sans"), named("Inter"), sans(), emoji()};
    case FontChoice::Georgia:
        if (builtin_only)
            return {named("Libre Baskerville"), serif(), emoji()};
        return {named("Georgia"), named("Libre Baskerville"), serif(), emoji()};
    case FontChoice::TimesNewRoman:
        if (builtin_only)
            return {named("EB Garamond"), serif(), emoji()};
        return {named("Times New Roman"), named("EB Garamond"), serif(), emoji()};
    case FontChoice::EbGaramond:
        return {named("EB Garamond"), serif(), emoji()};
    case FontChoice::LibreBaskerville:
        return {named("Libre Baskerville"), serif(), emoji()};
    // These three share the return below the switch. The value must be a listed choice, as any
    // other would also end up there and index past MONO_FAMILY; Stacks passes only values below
    // FONT_CHOICE_COUNT.
    case FontChoice::Inconsolata:
    case FontChoice::IbmPlexMono:
    case FontChoice::JetBrainsMono:
        break;
    }
    return {named(MONO_FAMILY[std::size_t(font) - std::size_t(FontChoice::Inconsolata)]), mono(), emoji()};
}

// A monospace document font is used for code as well; with any other font, the code stack does not
// depend on the choice.
std::vector<FamilyName> code_stack(FontChoice font, bool builtin_only) {
    if (is_monospace(font))
        return text_stack(font, builtin_only);
    if (builtin_only)
        return {named("IBM Plex Mono"), mono(), emoji()};
    return {named("SF Mono"), named("IBM Plex Mono"), named("JetBrains Mono"), named("Inconsolata"),
            named("Menlo"),   named("Consolas"),      mono(),                  emoji()};
}

std::vector<FamilyName> stack_of(FontRole role, FontChoice font, bool builtin_only) {
    switch (role) {
    case FontRole::Text:
        return text_stack(font, builtin_only);
    case FontRole::Code:
        return code_stack(font, builtin_only);
    case FontRole::Interface:
        if (builtin_only)
            return {named("Inter"), sans(), emoji()};
        return {system_ui(), named("Segoe UI"), named("Inter"), sans(), emoji()};
    // Mono ignores both font and builtin_only: its one named family is built in already.
    default:
        return {named("JetBrains Mono"), mono(), emoji()};
    }
}

// Has to match the number of FontRole values, since font_stack turns larger roles into ROLES - 1,
// which is Mono.
constexpr std::size_t ROLES = 4;

// Every stack, built once: shaping asks for one per call.
struct Stacks {
    std::array<std::array<std::array<std::vector<FamilyName>, 2>, FONT_CHOICE_COUNT>, ROLES> table;
    Stacks() {
        for (std::size_t r = 0; r < ROLES; ++r)
            for (std::size_t f = 0; f < FONT_CHOICE_COUNT; ++f)
                for (std::size_t b = 0; b < 2; ++b)
                    table[r][f][b] = stack_of(FontRole(r), FontChoice(f), b != 0);
    }
};

const Stacks& stacks() {
    // Initialisation of a local static is thread-safe, and the table is not changed afterwards, so
    // references into it can be used from several threads.
    static const Stacks s;
    return s;
}

}  // namespace

const std::vector<FamilyName>& font_stack(FontRole role, FontChoice font, bool builtin_only) {
    const std::size_t r = std::min<std::size_t>(std::size_t(role), ROLES - 1);
    // Index 0 stands in for a font out of range, which keeps the table access within bounds.
    const std::size_t f = std::size_t(font) < FONT_CHOICE_COUNT ? std::size_t(font) : 0;
    return stacks().table[r][f][builtin_only ? 1 : 0];
}

// The view points into the static table and needs no copy. Every stack has at least one family, so
// front() is valid.
std::string_view builtin_family(FontRole role, FontChoice font) { return font_stack(role, font, true).front().name; }

void register_bundled_fonts(text::FontCollection& fonts) { text::register_builtin_fonts(fonts); }

text::FontCollection builtin_font_context() {
    text::FontCollection fonts(false);
    register_bundled_fonts(fonts);
    return fonts;
}

SharedFonts::SharedFonts() : fonts_(true) {
    // The faces are registered before the warm-up, so that its shaping can already find them.
    register_bundled_fonts(fonts_);
    // Loads the default faces and fills the fallback caches before the first document is shaped.
    text::LayoutBuilder scratch(fonts_);
    // The layout itself is dropped; what counts is what shaping leaves in the cache behind fonts_.
    build_text_layout(scratch, "Aa", {}, {}, BODY_STYLE, std::nullopt, text::Alignment::Start);
}

}  // namespace morv
