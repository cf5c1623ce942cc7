// libFuzzer target for the theme reader: any bytes read as a theme file give a complete theme
// without failing: at most 10 warnings, every colour a theme file can set (and every derived one
// but the three shadows) opaque, a name and an author that are UTF-8 without control characters;
// the same theme when a no-break space stands before every line of a UTF-8 text (white space to
// the line rules, but it keeps each line off the quicker colour-line routes); and the theme's
// template reads back without warnings to the same 27 colours, name, appearance,
// base and list markers.
//
// fuzz-options: -max_len=8192
#include "app/custom_themes/theme_file.hpp"
#include "app/custom_themes/theme_template.hpp"

#include "base/check.hpp"
#include "base/utf8.hpp"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

using namespace morv;

bool clean_label(std::string_view s) {
    if (!utf8::is_valid(s))
        return false;
    for (std::size_t at = 0; at < s.size();) {
        const utf8::Decoded d = utf8::decode(s, at);
        at += d.size;
        if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F) || d.cp == 0x2028 || d.cp == 0x2029)
            return false;
    }
    return true;
}

void check_opaque(const ThemeFile& t) {
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
        check(theme_key_color(t, i).a == 255, "a keyed colour is not opaque");
    for (ColorRole role = 0; role <= color_role::SYNTAX_FUNCTION; ++role)
        check(t.palette.role(role).a == 255, "a palette role is not opaque");
    const auto slots = ui::chrome_color_slots(t.chrome);
    for (std::size_t s = 0; s < slots.size(); ++s) {
        const bool shadow = &slots[s] == &slots[14] || &slots[s] == &slots[15] || &slots[s] == &slots[16];
        if (!shadow)
            check(slots[s].a == 255, "an interface colour is not opaque");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const ThemeFile t = parse_theme_file("fuzz", text);
    check(t.warnings.size() <= MAX_THEME_WARNINGS, "more than 10 warnings");
    check_opaque(t);
    check(!t.name.empty() && clean_label(t.name), "name empty or not a clean label");
    check(!t.author || clean_label(*t.author), "author not a clean label");
    check(t.id == "fuzz", "id changed");

    if (utf8::is_valid(text) && !text.starts_with("\xEF\xBB\xBF")) {
        constexpr std::string_view NO_BREAK_SPACE = "\xC2\xA0";
        std::string spaced;
        spaced.reserve(text.size() * 3 + 2);
        spaced.append(NO_BREAK_SPACE);
        for (char c : text) {
            spaced.push_back(c);
            if (c == '\n')
                spaced.append(NO_BREAK_SPACE);
        }
        check(parse_theme_file("fuzz", spaced) == t, "a line read differently by the quick and the general rules");
    }

    const ListMarkers markers{t.bullets.value_or(BulletStyle{}), t.ordered.value_or(OrderedStyle::Decimal)};
    const ThemeFile back = parse_theme_file("fuzz", theme_template_text(t, markers, t.font));
    check(back.warnings.empty(), "the template reads back with warnings");
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
        check(theme_key_color(back, i) == theme_key_color(t, i), "a keyed colour changed through the template");
    check(back.name == t.name && back.author == t.author, "name or author changed through the template");
    check(back.dark == t.dark && back.base == t.base, "appearance or base changed through the template");
    check(back.bullets == markers.bullets && back.ordered == markers.ordered && back.font == t.font,
          "markers or font changed through the template");
    check(back.palette == t.palette && back.chrome == t.chrome, "derived colours changed through the template");
    return 0;
}
