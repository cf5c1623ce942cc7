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
#include <cstring>

#include <fmt/format.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace morv {

constexpr const ThemeColorKey THEME_COLOR_KEYS[THEME_COLOR_KEY_COUNT] = {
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

// Three or six hex digits, already checked, as an opaque colour.
Color color_of_digits(const char* digits, std::size_t count) {
    int d[6];
    for (std::size_t i = 0; i < count; ++i)
        d[i] = HEX_DIGITS[static_cast<unsigned char>(digits[i])];
    if (count == 3)
        return Color{std::uint8_t(d[0] * 17), std::uint8_t(d[1] * 17), std::uint8_t(d[2] * 17), 255};
    return Color{std::uint8_t(d[0] * 16 + d[1]), std::uint8_t(d[2] * 16 + d[3]), std::uint8_t(d[4] * 16 + d[5]), 255};
}

// "#rrggbb" or "#rgb" (trimmed), opaque.
std::optional<Color> parse_hex(std::string_view s) {
    s = trim(s);
    if (s.empty() || s.front() != '#' || (s.size() != 7 && s.size() != 4))
        return std::nullopt;
    int bad = 0;
    for (std::size_t i = 1; i < s.size(); ++i)
        bad |= HEX_DIGITS[static_cast<unsigned char>(s[i])];
    if (bad < 0)
        return std::nullopt;
    return color_of_digits(s.data() + 1, s.size() - 1);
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

constexpr std::size_t CALLOUT_KEYS = 5, SYNTAX_KEYS = 6;
// Key indices into THEME_COLOR_KEYS.
enum Key : std::size_t {
    PAPER, SURFACE, CHROME, MATTE, SHEET, INK, MUTED, BORDER, SHADE, ACCENT, SELECTION, FIND, FIND_ACTIVE,
    SPELL_ERROR, DANGER, SAVED,
    NOTE, TIP, IMPORTANT, WARNING, CAUTION,
    COMMENT, STRING, KEYWORD, NUMBER, TYPE, FUNCTION,
};
static_assert(FUNCTION + 1 == THEME_COLOR_KEY_COUNT && THEME_COLOR_KEY_COUNT <= 32);

enum class Section : std::uint8_t { Top, Palette, Callouts, Syntax, ListMarkers, Typography, None };

constexpr bool is_color_section(Section s) {
    return s == Section::Palette || s == Section::Callouts || s == Section::Syntax;
}
constexpr ThemeSection theme_section(Section section) {
    return section == Section::Callouts ? ThemeSection::Callouts
         : section == Section::Syntax   ? ThemeSection::Syntax
                                        : ThemeSection::Palette;
}

// The 27 keys by a hash of their first and last bytes and their length, free of collisions (the
// table's construction checks), so that a lookup costs one comparison.
constexpr std::size_t KEY_SLOTS = 64;
constexpr std::size_t key_hash(std::string_view key) {
    return (static_cast<unsigned char>(key.front()) + 11u * static_cast<unsigned char>(key.back()) +
            44u * static_cast<unsigned>(key.size())) & (KEY_SLOTS - 1);
}
constexpr std::uint8_t NO_KEY = 0xFF;
constexpr std::array<std::uint8_t, KEY_SLOTS> KEY_BY_HASH = [] {
    std::array<std::uint8_t, KEY_SLOTS> t{};
    t.fill(NO_KEY);
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i) {
        const std::size_t h = key_hash(THEME_COLOR_KEYS[i].key);
        if (t[h] != NO_KEY)
            throw "colliding theme key hash";  // not a constant expression: the build fails
        t[h] = static_cast<std::uint8_t>(i);
    }
    return t;
}();

// Two byte runs of one length from 3 to 16 equal, by two overlapping loads each.
bool same_key_bytes(const char* a, const char* b, std::size_t n) {
    const auto load = [](const char* p, auto word) {
        std::memcpy(&word, p, sizeof word);
        return word;
    };
    if (n >= 8)
        return load(a, std::uint64_t{}) == load(b, std::uint64_t{}) &&
               load(a + n - 8, std::uint64_t{}) == load(b + n - 8, std::uint64_t{});
    if (n >= 4)
        return load(a, std::uint32_t{}) == load(b, std::uint32_t{}) &&
               load(a + n - 4, std::uint32_t{}) == load(b + n - 4, std::uint32_t{});
    return n == 3 && a[0] == b[0] && a[1] == b[1] && a[2] == b[2];
}

// The index into THEME_COLOR_KEYS of a colour key of the section, or -1.
inline int color_key(Section section, std::string_view key) {
    if (key.size() < 3 || key.size() > 16 || !is_color_section(section))
        return -1;
    const std::uint8_t i = KEY_BY_HASH[key_hash(key)];
    if (i == NO_KEY)
        return -1;
    const ThemeColorKey& k = THEME_COLOR_KEYS[i];
    if (k.key.size() != key.size() || k.section != theme_section(section) ||
        !same_key_bytes(k.key.data(), key.data(), key.size()))
        return -1;
    return i;
}

#if defined(__SSE2__)
// Each key's bytes padded with zeros to 16, and the masks that keep the first 0 to 16 bytes.
struct alignas(16) Bytes16 {
    char b[16];
};
constexpr std::array<Bytes16, THEME_COLOR_KEY_COUNT> PADDED_KEYS = [] {
    std::array<Bytes16, THEME_COLOR_KEY_COUNT> t{};
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i)
        for (std::size_t j = 0; j < THEME_COLOR_KEYS[i].key.size(); ++j)
            t[i].b[j] = THEME_COLOR_KEYS[i].key[j];
    return t;
}();
constexpr std::array<Bytes16, 17> PREFIX_MASKS = [] {
    std::array<Bytes16, 17> t{};
    for (std::size_t n = 0; n <= 16; ++n)
        for (std::size_t j = 0; j < n; ++j)
            t[n].b[j] = static_cast<char>(0xFF);
    return t;
}();
#endif

// The index into THEME_COLOR_KEYS of a colour key of the section, or -1: a run of key bytes
// (no zero byte) at `p`, with 16 bytes readable from there.
inline int color_key_at(Section section, const char* p, std::size_t n) {
#if defined(__SSE2__)
    if (n < 3 || n > 16)
        return -1;
    const std::uint8_t i = KEY_BY_HASH[key_hash(std::string_view(p, n))];
    if (i == NO_KEY || THEME_COLOR_KEYS[i].section != theme_section(section))
        return -1;
    // The padding makes a key of another length differ too: a zero against a key byte.
    const __m128i text = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(PREFIX_MASKS[n].b)));
    const __m128i key = _mm_load_si128(reinterpret_cast<const __m128i*>(PADDED_KEYS[i].b));
    return _mm_movemask_epi8(_mm_cmpeq_epi8(text, key)) == 0xFFFF ? i : -1;
#else
    return color_key(section, std::string_view(p, n));
#endif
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
    std::array<Color, THEME_COLOR_KEY_COUNT> colors{};
    std::uint32_t colors_given = 0;  // one bit per key whose colour the file gave
    std::optional<BulletStyle> bullets;
    std::optional<OrderedStyle> ordered;
    std::optional<FontChoice> font;
    std::vector<std::string> warnings;

    void give(std::size_t key, Color c) {
        colors[key] = c;
        colors_given |= 1u << key;
    }
    std::optional<Color> given(std::size_t key) const {
        return colors_given >> key & 1u ? std::optional<Color>(colors[key]) : std::nullopt;
    }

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

bool blank(char c) { return c == ' ' || c == '\t'; }
bool key_byte(char c) { return (c >= 'a' && c <= 'z') || c == '_'; }

// How many bytes from `p` are key bytes (a-z and "_"); 16 stands for 16 or more.
std::size_t key_length(const char* p, const char* end) {
#if defined(__SSE2__)
    if (end - p >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        // Bytes from 0x80 are negative, so above 'a' - 1 excludes them.
        const __m128i lower = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('a' - 1)),
                                            _mm_cmpgt_epi8(_mm_set1_epi8('z' + 1), v));
        const __m128i key = _mm_or_si128(lower, _mm_cmpeq_epi8(v, _mm_set1_epi8('_')));
        const unsigned outside = ~static_cast<unsigned>(_mm_movemask_epi8(key)) & 0xFFFFu;
        return outside ? static_cast<std::size_t>(__builtin_ctz(outside)) : 16;
    }
#endif
    std::size_t n = 0;
    while (n < 16 && p + n < end && key_byte(p[n]))
        ++n;
    return n;
}

// One bit per line feed among the 64 bytes of `text` from `from` (fewer at its end).
std::uint64_t line_feed_bits(std::string_view text, std::size_t from) {
    const std::size_t n = std::min<std::size_t>(64, text.size() - from);
    const char* const p = text.data() + from;
#if defined(__SSE2__)
    if (n == 64) {
        const __m128i lf = _mm_set1_epi8('\n');
        std::uint64_t bits = 0;
        for (int i = 0; i < 4; ++i) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
            bits |= std::uint64_t{static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, lf)))} << (16 * i);
        }
        return bits;
    }
#endif
    std::uint64_t bits = 0;
    for (std::size_t i = 0; i < n; ++i)
        bits |= std::uint64_t{p[i] == '\n'} << i;
    return bits;
}

#if defined(__SSE2__)
// A colour line exactly as the template writes it starts with `key = "#`: its first five bytes
// pick the one key it can hold (a multiplicative hash, collision free as the table's
// construction checks), and one compare then checks the key, the equals sign and the quotes.
constexpr std::uint64_t PREFIX_HASH = 0xb11ddb4415cf7327;
constexpr std::string_view KEY_SUFFIX = " = \"#";
constexpr std::size_t prefix_slot(std::uint64_t first_five) {
    return static_cast<std::size_t>((first_five * PREFIX_HASH) >> 58);
}

struct WrittenKeys {
    std::array<Bytes16, THEME_COLOR_KEY_COUNT> text{};  // `key = "#`, zero padded
    std::array<std::uint8_t, THEME_COLOR_KEY_COUNT> size{};
    std::array<Section, THEME_COLOR_KEY_COUNT> section{};
    std::array<std::uint8_t, 64> by_slot{};
};
constexpr WrittenKeys WRITTEN_KEYS = [] {
    WrittenKeys w;
    w.by_slot.fill(NO_KEY);
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i) {
        std::size_t n = 0;
        for (char c : THEME_COLOR_KEYS[i].key)
            w.text[i].b[n++] = c;
        for (char c : KEY_SUFFIX)
            w.text[i].b[n++] = c;  // past 16: not a constant expression, the build fails
        w.size[i] = static_cast<std::uint8_t>(n);
        const ThemeSection ts = THEME_COLOR_KEYS[i].section;
        w.section[i] = ts == ThemeSection::Callouts ? Section::Callouts
                     : ts == ThemeSection::Syntax   ? Section::Syntax
                                                    : Section::Palette;
        std::uint64_t first_five = 0;
        for (std::size_t j = 0; j < 5; ++j)
            first_five |= std::uint64_t(static_cast<unsigned char>(w.text[i].b[j])) << (8 * j);
        const std::size_t slot = prefix_slot(first_five);
        if (w.by_slot[slot] != NO_KEY)
            throw "colliding theme key prefixes";  // not a constant expression: the build fails
        w.by_slot[slot] = static_cast<std::uint8_t>(i);
    }
    return w;
}();

// The template's own colour line, `key = "#rrggbb"` from the line's first byte and then spaces
// up to a comment or the line's end (a carriage return may end it), with 32 bytes readable from
// the line's start; false for anything else, which the scalar reading below then takes.
[[gnu::always_inline]] inline bool read_written_color_line(std::string_view line, Section section, Reading& r) {
    const char* const p = line.data();
    std::uint64_t first = 0;
    std::memcpy(&first, p, 8);
    const std::uint8_t k = WRITTEN_KEYS.by_slot[prefix_slot(first & 0xFF'FFFF'FFFFu)];
    if (k == NO_KEY || WRITTEN_KEYS.section[k] != section)
        return false;
    const std::size_t n = WRITTEN_KEYS.size[k];
    const __m128i head = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)),
                                       _mm_load_si128(reinterpret_cast<const __m128i*>(PREFIX_MASKS[n].b)));
    const __m128i want = _mm_load_si128(reinterpret_cast<const __m128i*>(WRITTEN_KEYS.text[k].b));
    if (line.size() < n + 7 || _mm_movemask_epi8(_mm_cmpeq_epi8(head, want)) != 0xFFFF)
        return false;
    // From the digits on: six hex digits, the closing quote, spaces, then "#" or the line's end.
    const char* const d = p + n;
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(d));
    // x - lo in 0..span, unsigned: the minimum with span leaves it as it is.
    const auto in = [](__m128i x, char lo, char span) {
        const __m128i off = _mm_sub_epi8(x, _mm_set1_epi8(lo));
        return _mm_cmpeq_epi8(_mm_min_epu8(off, _mm_set1_epi8(span)), off);
    };
    const __m128i letter = in(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 5);
    const unsigned hex = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(in(v, '0', 9), letter)));
    const unsigned quote = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(v, _mm_set1_epi8('"'))));
    // Spaces only: a tab, or a carriage return anywhere but last, is left to the scalar reading.
    const __m128i spaces = _mm_cmpeq_epi8(v, _mm_set1_epi8(' '));
    const unsigned after = ~static_cast<unsigned>(_mm_movemask_epi8(spaces)) & 0xFF80u;
    if ((hex & 0x3Fu) != 0x3Fu || !(quote & 0x40u) || after == 0)
        return false;
    const char* const q = d + __builtin_ctz(after);
    const char* const end = p + line.size();
    if (q < end && *q != '#' && !(*q == '\r' && q + 1 == end))
        return false;
    // Each digit's value, then each pair's byte, high digit first.
    const __m128i nibbles = _mm_add_epi8(_mm_and_si128(v, _mm_set1_epi8(0x0F)),
                                         _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('9')), _mm_set1_epi8(9)));
    const __m128i pairs = _mm_and_si128(_mm_or_si128(_mm_slli_epi16(nibbles, 4), _mm_srli_epi16(nibbles, 8)),
                                        _mm_set1_epi16(0x00FF));
    const auto rgb = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_packus_epi16(pairs, pairs)));
    r.give(k, Color{std::uint8_t(rgb), std::uint8_t(rgb >> 8), std::uint8_t(rgb >> 16), 255});
    return true;
}
#endif

// A colour line of the usual shape, `key = "#rrggbb"` or "#rgb" with blanks around and an
// optional comment, in one pass: the colour stored. Any other shape is left (false) to the
// general rules, which read this one the same way; most lines of a big theme are this shape, and
// the general rules scan each several times. `line` lies in a text that ends at `text_end`,
// which bounds what may be loaded.
bool read_color_line(std::string_view line, const char* text_end, Section section, Reading& r) {
    const char* p = line.data();
    const char* const end = p + line.size();
    while (p < end && blank(*p))
        ++p;
    // A key never runs into the line feed, so reading on to the text's end finds the same one.
    const std::string_view name(p, key_length(p, text_end));
    p += name.size();
    if (end - p >= 5 && std::memcmp(p, " = \"#", 5) == 0) {
        p += 3;  // as written by the template
    } else {
        while (p < end && blank(*p))
            ++p;
        if (p == end || *p != '=')
            return false;
        ++p;
        while (p < end && blank(*p))
            ++p;
    }
    // '"', '#', three or six digits, '"'.
    if (end - p < 6 || p[0] != '"' || p[1] != '#')
        return false;
    const auto digit = [&](int i) { return HEX_DIGITS[static_cast<unsigned char>(p[2 + i])]; };
    const char* q;
    Color color;
    if (end - p >= 9 && p[8] == '"' && (digit(0) | digit(1) | digit(2) | digit(3) | digit(4) | digit(5)) >= 0) {
        color = Color{std::uint8_t(digit(0) * 16 + digit(1)), std::uint8_t(digit(2) * 16 + digit(3)),
                      std::uint8_t(digit(4) * 16 + digit(5)), 255};
        q = p + 9;
    } else if (p[5] == '"' && (digit(0) | digit(1) | digit(2)) >= 0) {
        color = Color{std::uint8_t(digit(0) * 17), std::uint8_t(digit(1) * 17), std::uint8_t(digit(2) * 17), 255};
        q = p + 6;
    } else {
        return false;
    }
    while (q < end && (blank(*q) || *q == '\r'))
        ++q;
    if (q < end && *q != '#')
        return false;
    const int k = text_end - name.data() >= 16 ? color_key_at(section, name.data(), name.size())
                                               : color_key(section, name);
    if (k < 0)
        return false;
    r.give(static_cast<std::size_t>(k), color);
    return true;
}

// The section a header line names when it is written plainly, as "[palette]" (what the general
// rules make of it, and the usual header); none for any other line.
std::optional<Section> written_header(std::string_view line) {
    if (line.size() < 2 || line.front() != '[' || line.back() != ']')
        return std::nullopt;
    const Section section = section_of(line.substr(1, line.size() - 2));
    if (section == Section::None || section == Section::Top)
        return std::nullopt;
    return section;
}

// One line by the general rules, its line feed and a carriage return before it removed; the
// section in effect after it.
Section read_line(Reading& r, Section section, std::string_view line, std::string& scratch) {
    line = trim(strip_comment(line));
    if (line.empty())
        return section;
    if (line.front() == '[')
        return line.size() >= 2 && line.back() == ']' ? section_of(trim(line.substr(1, line.size() - 2)))
                                                      : Section::None;
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos)
        return section;
    const std::string_view key = trim(line.substr(0, eq));
    const std::string_view value = trim(line.substr(eq + 1));
    switch (section) {
    case Section::Top: read_top_level(r, key, value, scratch); break;
    case Section::Palette:
    case Section::Callouts:
    case Section::Syntax:
        if (const int i = color_key(section, key); i >= 0) {
            const auto k = static_cast<std::size_t>(i);
            std::optional<Color> c = quoted_value(value, scratch) ? parse_hex(scratch) : std::nullopt;
            if (c)
                r.give(k, *c);
            else
                r.warn(fmt::format("Invalid hex color for {}.{}; ignored",
                                   theme_section_name(THEME_COLOR_KEYS[k].section), key));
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
    return section;
}

Reading read_lines(std::string_view text) {
    Reading r;
    std::string scratch;
    // U+FEFF is EF BB BF.
    while (text.starts_with("\xEF\xBB\xBF"))
        text.remove_prefix(3);
    Section section = Section::Top;
    const char* const text_end = text.data() + text.size();
    // One line, without its line feed (`fed`: it had one).
    const auto read = [&](std::string_view line, bool fed) {
        const bool bracket = !line.empty() && line.front() == '[';
        if (!bracket && is_color_section(section)) {
#if defined(__SSE2__)
            if (text_end - line.data() >= 32 && read_written_color_line(line, section, r))
                return;
#endif
            if (read_color_line(line, text_end, section, r))
                return;
        }
        if (fed && !line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        if (bracket) {
            if (std::optional<Section> header = written_header(line)) {
                section = *header;
                return;
            }
        }
        section = read_line(r, section, line, scratch);
    };
    // The line feeds are found 64 bytes at a time ahead of the lines they end, so that finding
    // where a line ends never waits on reading the line before it.
    std::size_t start = 0;
    for (std::size_t block = 0; block < text.size(); block += 64)
        for (std::uint64_t bits = line_feed_bits(text, block); bits != 0; bits &= bits - 1) {
            const std::size_t nl = block + static_cast<std::size_t>(__builtin_ctzll(bits));
            read(text.substr(start, nl - start), true);
            start = nl + 1;
        }
    if (start < text.size())
        read(text.substr(start), false);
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
    const auto given = [&](Key k) { return r.given(k); };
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
