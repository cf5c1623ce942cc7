// The theme file reader: the format's own line rules (comments outside quotes, section headers,
// key = value, quoted strings with two escapes), then the colours resolved from the base theme
// and the contrast rule.
#include "app/custom_themes/theme_file.hpp"

#include "app/preferences/setting_text.hpp"
#include "base/utf8.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

#include <fmt/format.h>

namespace morv {
namespace {

using ui::mix;

// ---- Text ----

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// Unicode white space off both ends, with a quick path for the usual ASCII edges.
std::string_view trim_slow(std::string_view s) { return trim_unicode_space(s); }

inline std::string_view trim(std::string_view s) {
    while (!s.empty() && ascii_space(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && ascii_space(s.back()))
        s.remove_suffix(1);
    if (!s.empty() && (static_cast<unsigned char>(s.front()) >= 0x80 || static_cast<unsigned char>(s.back()) >= 0x80))
        [[unlikely]] return trim_slow(s);
    return s;
}

// The position of the first character at or after `at` that is no white space.
std::size_t skip_space(std::string_view v, std::size_t at) {
    while (at < v.size()) {
        if (ascii_space(v[at])) {
            ++at;
            continue;
        }
        if (static_cast<unsigned char>(v[at]) < 0x80)
            break;
        const utf8::Decoded d = utf8::decode(v, at);
        if (!is_unicode_space(d.cp))
            break;
        at += d.size;
    }
    return at;
}

// The line up to a "#" outside a double-quoted string; inside one a backslash makes the next
// character ordinary.
std::string_view strip_comment(std::string_view line) {
    bool inside = false;
    const char* p = line.data();
    const char* end = p + line.size();
    for (; p < end; ++p) {
        const char c = *p;
        if (inside) {
            if (c == '\\')
                ++p;  // the next character is ordinary (past the end: the loop stops)
            else if (c == '"')
                inside = false;
        } else if (c == '"') {
            inside = true;
        } else if (c == '#') {
            return line.substr(0, static_cast<std::size_t>(p - line.data()));
        }
    }
    return line;
}

// A double-quoted string starting at `at` (white space before it allowed): its content into
// `out` (\" and \\ the only escapes) and the position after the closing quote; none when it is
// not one.
std::optional<std::size_t> read_quoted(std::string_view v, std::size_t at, std::string& out) {
    out.clear();
    at = skip_space(v, at);
    if (at >= v.size() || v[at] != '"')
        return std::nullopt;
    std::size_t run = at + 1;  // the start of the text not yet copied
    for (std::size_t i = run; i < v.size(); ++i) {
        const char c = v[i];
        if (c == '"') {
            out.append(v.data() + run, i - run);
            return i + 1;
        }
        if (c == '\\') {
            if (i + 1 >= v.size() || (v[i + 1] != '"' && v[i + 1] != '\\'))
                return std::nullopt;
            out.append(v.data() + run, i - run);
            out += v[++i];
            run = i + 1;
        }
    }
    return std::nullopt;  // no closing quote
}

// A value that is one quoted string and nothing after it but white space.
bool quoted_value(std::string_view v, std::string& out) {
    std::optional<std::size_t> end = read_quoted(v, 0, out);
    return end && trim(v.substr(*end)).empty();
}

bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

// Display text for the interface: no control characters, no line or paragraph separators, and
// ill-formed bytes as U+FFFD.
std::string label_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t at = 0; at < s.size();) {
        const utf8::Decoded d = utf8::decode(s, at);
        at += d.size;
        if (!is_control(d.cp) && d.cp != 0x2028 && d.cp != 0x2029)
            utf8::append(out, d.cp);
    }
    return out;
}

// Hex digit values by byte, -1 for every other byte: a table, since colour digits are random
// and branches on them mispredict.
constexpr std::array<std::int8_t, 256> HEX_DIGITS = [] {
    std::array<std::int8_t, 256> t{};
    for (int i = 0; i < 256; ++i)
        t[i] = i >= '0' && i <= '9' ? i - '0' : i >= 'a' && i <= 'f' ? i - 'a' + 10 : i >= 'A' && i <= 'F' ? i - 'A' + 10 : -1;
    return t;
}();

// "#rrggbb" or "#rgb" (trimmed), opaque.
std::optional<Color> parse_hex(std::string_view s) {
    s = trim(s);
    if (s.empty() || s.front() != '#' || (s.size() != 7 && s.size() != 4))
        return std::nullopt;
    int d[6];
    int bad = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        bad |= d[i - 1] = HEX_DIGITS[static_cast<unsigned char>(s[i])];
    if (bad < 0)
        return std::nullopt;
    if (s.size() == 4)
        return Color{std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17), 255};
    return Color{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]), std::uint8_t(d[4] * 16 + d[5]), 255};
}

// A bare decimal integer with an optional sign; none on overflow.
std::optional<std::int64_t> parse_integer(std::string_view s) {
    bool negative = false;
    if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty())
        return std::nullopt;
    std::int64_t value = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        const int digit = c - '0';
        // Accumulated as a negative number, whose range is the larger.
        if (value < (INT64_MIN + digit) / 10)
            return std::nullopt;
        value = value * 10 - digit;
    }
    if (!negative) {
        if (value == INT64_MIN)
            return std::nullopt;
        value = -value;
    }
    return value;
}

// One character that can stand as a list marker.
std::optional<char32_t> marker_char(std::string_view s) {
    if (s.empty() || !utf8::is_valid(s))
        return std::nullopt;
    const utf8::Decoded d = utf8::decode(s, 0);
    if (d.size != s.size() || is_control(d.cp) || is_unicode_space(d.cp) || d.cp == 0xFFFE || d.cp == 0xFFFF)
        return std::nullopt;
    return d.cp;
}

// "[" "a" "," "b" "," "c" "]" with white space around items and commas.
std::optional<BulletStyle> parse_marker_array(std::string_view v, std::string& scratch) {
    std::size_t at = 0;
    if (v.empty() || v[0] != '[')
        return std::nullopt;
    ++at;
    std::array<char32_t, 3> chars{};
    for (std::size_t i = 0; i < 3; ++i) {
        std::optional<std::size_t> end = read_quoted(v, at, scratch);
        if (!end)
            return std::nullopt;
        std::optional<char32_t> c = marker_char(scratch);
        if (!c)
            return std::nullopt;
        chars[i] = *c;
        at = skip_space(v, *end);
        const char want = i < 2 ? ',' : ']';
        if (at >= v.size() || v[at] != want)
            return std::nullopt;
        ++at;
    }
    if (!trim(v.substr(at)).empty())
        return std::nullopt;
    return BulletStyle::custom(chars[0], chars[1], chars[2]);
}

std::optional<BulletStyle> parse_bullets(std::string_view v, std::string& scratch) {
    if (quoted_value(v, scratch)) {
        std::optional<BulletStyle::Kind> kind = bullet_preset_from_spelling(normalize_setting_value(trim(scratch)));
        if (kind)
            return BulletStyle::preset(*kind);
        return std::nullopt;
    }
    return parse_marker_array(trim(v), scratch);
}

std::optional<OrderedStyle> parse_ordered(std::string_view v, std::string& scratch) {
    if (!quoted_value(v, scratch))
        return std::nullopt;
    if (scratch == "1. a. i.")
        return OrderedStyle::Academic;
    if (scratch == "I. A. 1.")
        return OrderedStyle::Outline;
    return ordered_style_from_spelling(normalize_setting_value(trim(scratch)));
}

std::optional<FontChoice> parse_font(std::string_view v, std::string& scratch) {
    if (!quoted_value(v, scratch))
        return std::nullopt;
    const std::string name = normalize_setting_value(trim(scratch));
    if (name == "editorial_sans")
        return FontChoice::HelveticaNeue;
    if (name == "classic_serif")
        return FontChoice::Georgia;
    if (name == "technical_mono")
        return FontChoice::Inconsolata;
    return font_from_spelling(name);
}

// ---- Keys ----

constexpr std::size_t PALETTE_KEYS = 16, CALLOUT_KEYS = 5, SYNTAX_KEYS = 6;
// Key indices into THEME_COLOR_KEYS.
enum Key : std::size_t {
    PAPER, SURFACE, CHROME, MATTE, SHEET, INK, MUTED, BORDER, SHADE, ACCENT, SELECTION, FIND, FIND_ACTIVE,
    SPELL_ERROR, DANGER, SAVED,
    NOTE, TIP, IMPORTANT, WARNING, CAUTION,
    COMMENT, STRING, KEYWORD, NUMBER, TYPE, FUNCTION,
};
static_assert(FUNCTION + 1 == THEME_COLOR_KEY_COUNT);

enum class Section : std::uint8_t { Top, Palette, Callouts, Syntax, ListMarkers, Typography, None };

std::optional<std::size_t> color_key(Section section, std::string_view key) {
    std::size_t first = 0, count = 0;
    switch (section) {
    case Section::Palette: first = PAPER, count = PALETTE_KEYS; break;
    case Section::Callouts: first = NOTE, count = CALLOUT_KEYS; break;
    case Section::Syntax: first = COMMENT, count = SYNTAX_KEYS; break;
    default: return std::nullopt;
    }
    for (std::size_t i = first; i < first + count; ++i) {
        const std::string_view k = THEME_COLOR_KEYS[i].key;
        if (k.size() == key.size() && k[0] == key[0] && k == key)
            return i;
    }
    return std::nullopt;
}

Section section_of(std::string_view name) {
    if (name.empty())
        return Section::Top;
    if (name == "palette")
        return Section::Palette;
    if (name == "palette.callouts")
        return Section::Callouts;
    if (name == "palette.syntax")
        return Section::Syntax;
    if (name == "list_markers")
        return Section::ListMarkers;
    if (name == "typography")
        return Section::Typography;
    return Section::None;
}

// What the lines of a file say, before resolving.
struct Reading {
    bool schema_ok = false;
    std::optional<std::string> name, author;
    std::optional<bool> dark;
    std::optional<Theme> inherits;
    std::array<std::optional<Color>, THEME_COLOR_KEY_COUNT> colors{};
    std::optional<BulletStyle> bullets;
    std::optional<OrderedStyle> ordered;
    std::optional<FontChoice> font;
    std::vector<std::string> warnings;

    void warn(std::string text) {
        if (warnings.size() < MAX_THEME_LINE_WARNINGS)
            warnings.push_back(std::move(text));
    }
};

std::optional<Theme> theme_of_id(std::string_view id) {
    for (Theme t : {Theme::PaperLight, Theme::WarmSepia, Theme::QuietDark})
        if (builtin_theme_id(t) == id)
            return t;
    return std::nullopt;
}

void read_top_level(Reading& r, std::string_view key, std::string_view value, std::string& scratch) {
    if (key == "schema") {
        std::optional<std::int64_t> n = parse_integer(value);
        r.schema_ok = n && *n == 1;
    } else if (key == "name") {
        r.name = quoted_value(value, scratch) ? std::optional<std::string>(scratch) : std::nullopt;
    } else if (key == "author") {
        r.author = quoted_value(value, scratch) ? std::optional<std::string>(label_text(scratch)) : std::nullopt;
    } else if (key == "appearance") {
        r.dark.reset();
        if (quoted_value(value, scratch) && (scratch == "light" || scratch == "dark"))
            r.dark = scratch == "dark";
    } else if (key == "inherits") {
        r.inherits = quoted_value(value, scratch) ? theme_of_id(scratch) : std::nullopt;
    }
}

Reading read_lines(std::string_view text) {
    Reading r;
    std::string scratch;
    // U+FEFF is EF BB BF.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Section section = Section::Top;
    while (!text.empty()) {
        const std::size_t nl = text.find('\n');
        std::string_view line = text.substr(0, nl);
        text.remove_prefix(nl == std::string_view::npos ? text.size() : nl + 1);
        if (nl != std::string_view::npos && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        line = trim(strip_comment(line));
        if (line.empty())
            continue;
        if (line.front() == '[') {
            section = line.size() >= 2 && line.back() == ']' ? section_of(trim(line.substr(1, line.size() - 2)))
                                                             : Section::None;
            continue;
        }
        const std::size_t eq = line.find('=');
        if (eq == std::string_view::npos)
            continue;
        const std::string_view key = trim(line.substr(0, eq));
        const std::string_view value = trim(line.substr(eq + 1));
        switch (section) {
        case Section::Top: read_top_level(r, key, value, scratch); break;
        case Section::Palette:
        case Section::Callouts:
        case Section::Syntax:
            if (std::optional<std::size_t> k = color_key(section, key)) {
                std::optional<Color> c = quoted_value(value, scratch) ? parse_hex(scratch) : std::nullopt;
                if (c)
                    r.colors[*k] = c;
                else
                    r.warn(fmt::format("Invalid hex color for {}.{}; ignored",
                                       theme_section_name(THEME_COLOR_KEYS[*k].section), key));
            }
            break;
        case Section::ListMarkers:
            if (key == "bullets")
                r.bullets = parse_bullets(value, scratch);
            else if (key == "ordered")
                r.ordered = parse_ordered(value, scratch);
            break;
        case Section::Typography:
            if (key == "font") {
                if (std::optional<FontChoice> f = parse_font(value, scratch))
                    r.font = f;
                else
                    r.warn("Unknown or invalid typography.font; ignored");
            }
            break;
        case Section::None: break;
        }
    }
    if (!r.schema_ok)
        r.warnings.push_back("Missing or unsupported schema; read as theme schema 1");
    return r;
}

// ---- Resolving ----

float linear(std::uint8_t v) {
    const float s = static_cast<float>(v) / 255.0f;
    return s <= 0.04045f ? s / 12.92f : std::pow((s + 0.055f) / 1.055f, 2.4f);
}

float luminance(Color c) { return 0.2126f * linear(c.r) + 0.7152f * linear(c.g) + 0.0722f * linear(c.b); }

// A light theme's shadow: its red, green and blue mixed toward the darkest channel of the ink.
Color light_shadow(std::uint32_t rgb, std::uint8_t alpha, std::uint8_t g) {
    const Color base = Color::rgb(rgb);
    const Color toward{g, g, g, 255};
    Color c = mix(base, toward, 0.6f);
    c.a = alpha;
    return c;
}

ThemeFile resolve(std::string_view id, Reading&& r) {
    const auto given = [&](Key k) { return r.colors[k]; };
    const bool file_dark = r.dark ? *r.dark : r.inherits == Theme::QuietDark;
    const Theme base = r.inherits ? *r.inherits : file_dark ? Theme::QuietDark : Theme::PaperLight;

    ThemeFile t = builtin_theme_spec(base);
    const Palette bp = t.palette;  // the base's
    t.id = id;
    std::string name = r.name ? std::string(trim(label_text(*r.name))) : std::string();
    t.name = name.empty() ? std::string(id) : std::move(name);
    t.author = std::move(r.author);
    t.dark = file_dark;

    const Color paper = given(PAPER).value_or(bp.paper);
    const Color ink = given(INK).value_or(bp.ink);
    const Color surface = given(SURFACE).value_or(mix(paper, ink, file_dark ? 0.04f : 0.03f));
    const float r1 = contrast_ratio(ink, paper), r2 = contrast_ratio(ink, surface);
    Palette p = bp;
    Color well = t.chrome.well;
    if (std::min(r1, r2) < MIN_INK_CONTRAST) {
        const bool paper_pair = r1 <= r2;
        r.warnings.insert(r.warnings.begin(), fmt::format("Low {} contrast ({:.1f}:1 < 3.0:1); fell back to base palette",
                                                          paper_pair ? "ink/paper" : "ink/surface",
                                                          paper_pair ? r1 : r2));
        t.dark = base == Theme::QuietDark;
    } else {
        p.paper = paper;
        p.surface = surface;
        p.ink = ink;
        p.matte = given(MATTE).value_or(file_dark ? mix(paper, Color{0, 0, 0, 255}, 0.3f) : mix(paper, ink, 0.06f));
        p.sheet = given(SHEET).value_or(file_dark ? mix(paper, ink, 0.04f) : paper);
        p.muted = given(MUTED).value_or(mix(ink, paper, 0.42f));
        p.border = given(BORDER).value_or(mix(ink, paper, 0.85f));
        p.shade = given(SHADE).value_or(mix(ink, paper, 0.92f));
        well = given(CHROME).value_or(surface);
    }

    p.accent = given(ACCENT).value_or(bp.accent);
    p.selection = given(SELECTION).value_or(mix(p.paper, p.accent, 0.25f));
    p.find = given(FIND).value_or(bp.find);
    p.find_active = given(FIND_ACTIVE).value_or(bp.find_active);
    p.spell_error = given(SPELL_ERROR).value_or(bp.spell_error);
    p.border_strong = mix(p.border, p.muted, 0.4f);  // the soft border
    p.accent_wash = mix(p.paper, p.accent, 0.08f);
    Color* callouts[] = {&p.callouts.note, &p.callouts.tip, &p.callouts.important, &p.callouts.warning,
                         &p.callouts.caution};
    Color* fills[] = {&p.callout_fills.note, &p.callout_fills.tip, &p.callout_fills.important,
                      &p.callout_fills.warning, &p.callout_fills.caution};
    for (std::size_t i = 0; i < CALLOUT_KEYS; ++i) {
        *callouts[i] = given(Key(NOTE + i)).value_or(*callouts[i]);
        *fills[i] = mix(p.paper, *callouts[i], 0.08f);
    }
    Color* syntax[] = {&p.syntax.comment, &p.syntax.string, &p.syntax.keyword,
                       &p.syntax.number,  &p.syntax.type,   &p.syntax.function};
    for (std::size_t i = 0; i < SYNTAX_KEYS; ++i)
        *syntax[i] = given(Key(COMMENT + i)).value_or(*syntax[i]);

    const bool dark = t.dark;
    ui::ChromeColors& c = t.chrome;
    const ui::ChromeColors base_chrome = c;
    c.chrome_bg = p.paper;
    c.ink = p.ink;
    c.accent = p.accent;
    c.muted = p.muted;
    c.faint = mix(p.muted, p.paper, 0.15f);
    c.hairline = p.border;
    c.border = mix(p.border, p.muted, 0.3f);
    c.subtle_fill = mix(p.paper, p.shade, 0.7f);
    c.hover_fill = mix(p.surface, p.ink, 0.08f);
    c.accent_tint = mix(p.surface, p.accent, dark ? 0.18f : 0.12f);
    c.raised = p.surface;
    c.well = well;
    c.matte = p.matte;
    c.danger = given(DANGER).value_or(base_chrome.danger);
    const std::uint8_t g = std::min({p.ink.r, p.ink.g, p.ink.b});
    c.shadow_soft = dark ? Color{0, 0, 0, 85} : light_shadow(0x20231c, 20, g);
    c.shadow = dark ? Color{0, 0, 0, 119} : light_shadow(0x282a22, 36, g);
    c.shadow_deep = dark ? Color{0, 0, 0, 119} : light_shadow(0x171a20, 46, g);
    c.positive = given(SAVED).value_or(base_chrome.positive);

    t.palette = p;
    t.warnings = std::move(r.warnings);
    t.bullets = r.bullets;
    t.ordered = r.ordered;
    t.font = r.font;
    return t;
}

}  // namespace

const ThemeColorKey THEME_COLOR_KEYS[THEME_COLOR_KEY_COUNT] = {
    {ThemeSection::Palette, "paper"},       {ThemeSection::Palette, "surface"},
    {ThemeSection::Palette, "chrome"},      {ThemeSection::Palette, "matte"},
    {ThemeSection::Palette, "sheet"},       {ThemeSection::Palette, "ink"},
    {ThemeSection::Palette, "muted"},       {ThemeSection::Palette, "border"},
    {ThemeSection::Palette, "shade"},       {ThemeSection::Palette, "accent"},
    {ThemeSection::Palette, "selection"},   {ThemeSection::Palette, "find"},
    {ThemeSection::Palette, "find_active"}, {ThemeSection::Palette, "spell_error"},
    {ThemeSection::Palette, "danger"},      {ThemeSection::Palette, "saved"},
    {ThemeSection::Callouts, "note"},       {ThemeSection::Callouts, "tip"},
    {ThemeSection::Callouts, "important"},  {ThemeSection::Callouts, "warning"},
    {ThemeSection::Callouts, "caution"},    {ThemeSection::Syntax, "comment"},
    {ThemeSection::Syntax, "string"},       {ThemeSection::Syntax, "keyword"},
    {ThemeSection::Syntax, "number"},       {ThemeSection::Syntax, "type"},
    {ThemeSection::Syntax, "function"},
};

std::string_view theme_section_name(ThemeSection section) {
    switch (section) {
    case ThemeSection::Palette: return "palette";
    case ThemeSection::Callouts: return "palette.callouts";
    case ThemeSection::Syntax: return "palette.syntax";
    }
    return "palette";
}

Color theme_key_color(const ThemeFile& theme, std::size_t key_index) {
    const Palette& p = theme.palette;
    const Color values[THEME_COLOR_KEY_COUNT] = {
        p.paper, p.surface, theme.chrome.well, p.matte, p.sheet, p.ink, p.muted, p.border, p.shade, p.accent,
        p.selection, p.find, p.find_active, p.spell_error, theme.chrome.danger, theme.chrome.positive,
        p.callouts.note, p.callouts.tip, p.callouts.important, p.callouts.warning, p.callouts.caution,
        p.syntax.comment, p.syntax.string, p.syntax.keyword, p.syntax.number, p.syntax.type, p.syntax.function,
    };
    return key_index < THEME_COLOR_KEY_COUNT ? values[key_index] : Color{};
}

float contrast_ratio(Color a, Color b) {
    const float la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05f) / (std::min(la, lb) + 0.05f);
}

ThemeFile parse_theme_file(std::string_view id, std::string_view text) { return resolve(id, read_lines(text)); }

}  // namespace morv
