/*
 * Converts setting values between their text and their types. For the enumerations with a table,
 * one array serves both directions: setting_spelling() uses the enumerator as index, and
 * find_spelling() turns the index of a match back into the enumerator. The order of a table must
 * therefore follow its enumeration. Matching is exact, so callers trim and normalise first. Text
 * that does not parse gives nullopt, which lets the caller keep the value it has.
 */
#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"

#include <array>
#include <charconv>
#include <cfloat>
#include <cmath>
#include <system_error>

namespace morv {
namespace {

// Works on ASCII alone and ignores the C locale, unlike std::tolower. The bytes of longer UTF-8
// characters pass through unchanged.
char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// "paper_light" has index 1, so it belongs to the ThemeChoice with the value 1. Swapping two
// entries would change the meaning of files already written.
constexpr std::array<std::string_view, 4> THEME_SPELLINGS = {"system", "paper_light", "warm_sepia", "quiet_dark"};
// The empty last entry keeps the index of Custom valid for setting_spelling().
constexpr std::array<std::string_view, 6> BULLET_SPELLINGS = {"classic", "disc_circle_square", "dash_dot",
                                                              "triangle", "diamond", ""};
constexpr std::array<std::string_view, 3> ORDERED_SPELLINGS = {"decimal", "academic", "outline"};
// Too few entries would still compile: the rest of the array would be empty, and such a font would
// be written without a value and never be found.
constexpr std::array<std::string_view, FONT_CHOICE_COUNT> FONT_SPELLINGS = {
    "helvetica_neue", "inter",           "ibm_plex_sans", "nunito_sans",   "georgia",       "times_new_roman",
    "eb_garamond",    "libre_baskerville", "inconsolata", "ibm_plex_mono", "jetbrains_mono",
};

template <class E, std::size_t N>
std::optional<E> find_spelling(const std::array<std::string_view, N>& spellings, std::string_view value) {
    // Empty entries are passed over; otherwise an empty value in a file would match one and select
    // its enumerator.
    for (std::size_t i = 0; i < N; ++i)
        if (!spellings[i].empty() && spellings[i] == value)
            return static_cast<E>(i);
    return std::nullopt;
}

}  // namespace

bool is_unicode_space(char32_t cp) {
    return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
           (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
           cp == 0x3000;
}

std::string_view trim_unicode_space(std::string_view text) {
    std::size_t begin = 0;
    while (begin < text.size()) {
        utf8::Decoded d = utf8::decode(text, begin);
        // An ill-formed byte decodes as U+FFFD, which is no space.
        if (!is_unicode_space(d.cp))
            break;
        begin += d.size;
    }
    std::size_t end = text.size();
    // Walks back one character at a time and stops at begin. For text that is all white space the
    // first loop has reached the end already, and the result is empty.
    while (end > begin) {
        std::size_t start = utf8::previous_start(text, end);
        if (start < begin)
            break;
        utf8::Decoded d = utf8::decode(text, start);
        // The character must reach exactly to end. If a space were followed by a stray byte,
        // cutting at the space would drop that byte as well.
        if (start + d.size != end || !is_unicode_space(d.cp))
            break;
        end = start;
    }
    return text.substr(begin, end - begin);
}

// "Quiet Dark" and "quiet-dark" both become "quiet_dark". Nothing is trimmed here: a leading space
// would turn into "_".
std::string normalize_setting_value(std::string_view value) {
    std::string out(value);
    for (char& c : out)
        c = c == '-' || c == ' ' ? '_' : ascii_lower(c);
    return out;
}

std::optional<bool> parse_bool_setting(std::string_view value) {
    std::string v(trim_unicode_space(value));
    for (char& c : v)
        c = ascii_lower(c);
    if (v == "true" || v == "yes" || v == "on" || v == "1")
        return true;
    if (v == "false" || v == "no" || v == "off" || v == "0")
        return false;
    return std::nullopt;
}

std::optional<AssetFolderMode> parse_asset_folder_setting(std::string_view value) {
    std::string v = normalize_setting_value(trim_unicode_space(value));
    if (v == "beside_document")
        return AssetFolderMode::BesideDocument;
    if (v == "custom")
        return AssetFolderMode::Custom;
    return std::nullopt;
}

std::optional<float> parse_float32(std::string_view text) {
    std::string_view body = text;
    // std::from_chars takes no leading "+", so it is removed here. A "-" right after it is
    // refused, or "+-1" would read as -1.
    if (!body.empty() && body.front() == '+') {
        body.remove_prefix(1);
        if (!body.empty() && body.front() == '-')
            return std::nullopt;
    }
    if (body.empty())
        return std::nullopt;
    float value = 0;
    auto [end, ec] = std::from_chars(body.data(), body.data() + body.size(), value, std::chars_format::general);
    // Tested before ec: trailing text such as "1.2x" stops early, and text that is no number
    // leaves end at the start. An out-of-range number still passes, because end then lies behind
    // all of its characters.
    if (end != body.data() + body.size())
        return std::nullopt;
    if (ec == std::errc())
        return value;
    if (ec != std::errc::result_out_of_range)
        return std::nullopt;
    // Out of a float's range: the double tells overflow from underflow; beyond a double's
    // range the exponent's sign does.
    double wide = 0;
    auto [wend, wec] = std::from_chars(body.data(), body.data() + body.size(), wide, std::chars_format::general);
    bool negative = body.front() == '-';
    // "1e39" fits a double but exceeds FLT_MAX and gives infinity; "1e-50" fits too and becomes
    // zero in the cast.
    if (wec == std::errc() && wend == body.data() + body.size()) {
        if (std::fabs(wide) > FLT_MAX)
            return negative ? -INFINITY : INFINITY;
        return static_cast<float>(wide);
    }
    // Here even a double is too small: "1e400" has no minus after the "e" and gives infinity,
    // "1e-400" gives zero. The sign of the number is kept, also for zero.
    std::size_t e = body.find_first_of("eE");
    bool tiny = e != std::string_view::npos && e + 1 < body.size() && body[e + 1] == '-';
    float magnitude = tiny ? 0.0f : INFINITY;
    return negative ? -magnitude : magnitude;
}

std::optional<std::uint64_t> parse_unsigned(std::string_view text) {
    if (!text.empty() && text.front() == '+')
        text.remove_prefix(1);
    // Wants a digit first, so "", "+", "-5" and "++5" give none.
    if (text.empty() || text.front() < '0' || text.front() > '9')
        return std::nullopt;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, 10);
    // 18446744073709551615 is the largest value accepted; one more sets ec and gives none.
    if (ec != std::errc() || end != text.data() + text.size())
        return std::nullopt;
    return value;
}

// The index is not checked, so the value must be one of the enumerators.
std::string_view setting_spelling(ThemeChoice value) { return THEME_SPELLINGS[static_cast<std::size_t>(value)]; }
std::string_view setting_spelling(BulletStyle::Kind value) { return BULLET_SPELLINGS[static_cast<std::size_t>(value)]; }
std::string_view setting_spelling(OrderedStyle value) { return ORDERED_SPELLINGS[static_cast<std::size_t>(value)]; }
std::string_view setting_spelling(FontChoice value) { return FONT_SPELLINGS[static_cast<std::size_t>(value)]; }
std::string_view setting_spelling(LayoutMode value) { return value == LayoutMode::Classic ? "classic" : "responsive"; }
std::string_view setting_spelling(PaperSize value) { return value == PaperSize::Letter ? "letter" : "a4"; }
std::string_view setting_spelling(SelectionPillStyle value) {
    return value == SelectionPillStyle::Compact ? "compact" : "expanded";
}
std::string_view setting_spelling(WindowBehavior value) {
    return value == WindowBehavior::TabsInOneWindow ? "tabs_in_one_window" : "separate_windows";
}
std::string_view setting_spelling(AssetFolderMode value) {
    return value == AssetFolderMode::Custom ? "custom" : "beside_document";
}

// The enumeration is named explicitly because it cannot be deduced from the arguments.
std::optional<ThemeChoice> theme_from_spelling(std::string_view normalized) {
    return find_spelling<ThemeChoice>(THEME_SPELLINGS, normalized);
}
std::optional<BulletStyle::Kind> bullet_preset_from_spelling(std::string_view normalized) {
    return find_spelling<BulletStyle::Kind>(BULLET_SPELLINGS, normalized);
}
std::optional<OrderedStyle> ordered_style_from_spelling(std::string_view normalized) {
    return find_spelling<OrderedStyle>(ORDERED_SPELLINGS, normalized);
}
std::optional<FontChoice> font_from_spelling(std::string_view normalized) {
    return find_spelling<FontChoice>(FONT_SPELLINGS, normalized);
}

}  // namespace morv
