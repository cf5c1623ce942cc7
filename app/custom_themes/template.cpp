// The theme template: its text, its file name, and the export that never replaces a file.
#include "app/custom_themes/theme_template.hpp"

#include "app/preferences/setting_text.hpp"
#include "base/utf8.hpp"
#include "platform/fs/fs.hpp"

#include <cstdint>
#include <system_error>

#include <fmt/format.h>

namespace morv {
namespace {

// Covers U+0000 to U+001F and U+007F to U+009F; the separators U+2028 and U+2029 do not count.
bool is_control(char32_t cp) { return cp < 0x20 || (cp >= 0x7F && cp <= 0x9F); }

bool ascii_alnum(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Includes the quotes the reader requires and drops alpha: Color 8, 13, 9 gives "#080d09" in
// quotes.
std::string hex(Color c) { return fmt::format("\"#{:02x}{:02x}{:02x}\"", c.r, c.g, c.b); }

std::string_view section_comment(ThemeSection section) {
    switch (section) {
    case ThemeSection::Palette: return "Ink must contrast with both paper and surface (at least 3:1).";
    case ThemeSection::Callouts: return "Semantic accents; Morv mixes the card fills from these colors.";
    case ThemeSection::Syntax: return "Code highlighting by token type.";
    }
    // Reached only by a value outside the three enumerators.
    return "";
}

}  // namespace

// Dropping control characters keeps the value on one line, because the reader ends a line at a
// line feed even inside a string. Only the quote and the backslash are escaped: A"B becomes
// "A\"B".
std::string toml_quote(std::string_view text) {
    std::string out;
    out.reserve(text.size() + 2);
    out += '"';
    for (std::size_t at = 0; at < text.size();) {
        const utf8::Decoded d = utf8::decode(text, at);
        // Must come before the control check, or the continue would decode the same character
        // forever.
        at += d.size;
        if (is_control(d.cp))
            continue;
        if (d.cp == '"' || d.cp == '\\')
            out += '\\';
        utf8::append(out, d.cp);
    }
    out += '"';
    return out;
}

// Works on bytes, so each non-ASCII letter acts as a separator: "Neon Tide" gives neon-tide, "Café
// Noir" gives caf-noir. A name without ASCII letters or digits gives an empty slug.
std::string theme_template_slug(std::string_view display_name) {
    std::string slug;
    bool in_run = false;
    for (char c : display_name) {
        if (ascii_alnum(c)) {
            // The dash is written when the next run starts, so leading, trailing and repeated
            // separators add none.
            if (!in_run && !slug.empty())
                slug += '-';
            slug += ascii_lower(c);
            in_run = true;
        } else {
            in_run = false;
        }
        if (slug.size() >= MAX_TEMPLATE_STEM)
            break;
    }
    // One step can add a dash and a letter, going from one below the limit to one above it. The
    // cut then leaves the dash last, and the loop below removes it.
    if (slug.size() > MAX_TEMPLATE_STEM)
        slug.resize(MAX_TEMPLATE_STEM);
    while (!slug.empty() && slug.back() == '-')
        slug.pop_back();
    return slug;
}

std::string format_list_marker_chars(const std::array<char32_t, 3>& markers) {
    return fmt::format("{}, {}, {}", toml_quote(utf8::encode(markers[0])), toml_quote(utf8::encode(markers[1])),
                       toml_quote(utf8::encode(markers[2])));
}

// The top-level keys must precede the first section header, since a name line after [palette]
// would belong to that section. All 27 colours are written resolved, so reading the text back does
// not depend on deriving them.
std::string theme_template_text(const ThemeFile& theme, const ListMarkers& markers, std::optional<FontChoice> font) {
    std::string out;
    out.reserve(2048);
    out += "# Morv custom theme \xC2\xB7 schema 1\n";
    out += "# Edit colors as #rrggbb or #rgb. Omitted colors inherit or derive from paper, ink and accent.\n";
    out += "# Morv reloads the active file when a window regains focus. Themes never edit Markdown.\n";
    out += "schema = 1\n";
    out += "name = " + toml_quote(theme.name) + "\n";
    out += fmt::format("appearance = \"{}\"\n", theme.dark ? "dark" : "light");
    out += fmt::format("inherits = \"{}\"\n", builtin_theme_id(theme.base));
    if (theme.author)
        out += "author = " + toml_quote(*theme.author) + "\n";
    std::optional<ThemeSection> section;
    for (std::size_t i = 0; i < THEME_COLOR_KEY_COUNT; ++i) {
        const ThemeColorKey& key = THEME_COLOR_KEYS[i];
        // The empty optional differs from every section, so the first key also gets a header. Keys
        // of one section stand together in the table, which gives each section a single header.
        if (section != key.section) {
            section = key.section;
            out += fmt::format("\n# {}\n[{}]\n", section_comment(key.section), theme_section_name(key.section));
        }
        out += fmt::format("{} = {}\n", key.key, hex(theme_key_color(theme, i)));
    }
    out += "\n# Optional. Settings presets override these when not set to From theme.\n[list_markers]\n";
    // The reader rejects the word "custom", so custom bullets are written as an array of their
    // three characters.
    if (markers.bullets.kind == BulletStyle::Kind::Custom)
        out += fmt::format("bullets = [{}]\n", format_list_marker_chars(markers.bullets.markers));
    else
        out += fmt::format("bullets = \"{}\"\n", setting_spelling(markers.bullets.kind));
    out += fmt::format("ordered = \"{}\"\n", setting_spelling(markers.ordered));
    out += "\n# Optional. Sets the document font when this theme is selected.\n[typography]\n";
    if (font)
        out += fmt::format("font = \"{}\"\n", setting_spelling(*font));
    else
        out += "# font = \"inter\"\n";
    return out;
}

// The text goes to a temporary file in the target folder, is flushed, and only then moved to a
// free name, so a failed write never leaves a partial file under a theme name.
Result<std::filesystem::path> write_theme_template(const std::filesystem::path& folder, const ThemeFile& theme,
                                                   const ListMarkers& markers, std::optional<FontChoice> font) {
    const std::string text = theme_template_text(theme, markers, font);
    std::string stem = theme_template_slug(theme.name);
    if (stem.empty())
        stem = FALLBACK_TEMPLATE_STEM;

    if (auto made = fs::create_dir_durably(folder); !made)
        return std::unexpected(made.error());
    auto temporary = fs::create_temporary_file(folder);
    if (!temporary)
        return std::unexpected(temporary.error());
    const std::filesystem::path tmp = temporary->path;
    // Removes the temporary file and reports the original error; a failure to remove it is
    // ignored.
    auto give_up = [&](Error error) -> Result<std::filesystem::path> {
        std::error_code ignored;
        std::filesystem::remove(tmp, ignored);
        return std::unexpected(std::move(error));
    };
    if (auto written = fs::write_all(temporary->file, text); !written)
        return give_up(written.error());
    if (auto flushed = fs::flush_file(temporary->file); !flushed)
        return give_up(flushed.error());
    // Lets go of the open file once it is flushed; the steps below use only its path.
    temporary->file = fs::File();

    // "{stem}.toml", then "{stem}-2.toml", "{stem}-3.toml" ... until the counter wraps.
    for (std::uint64_t n = 1; n != 0; ++n) {
        std::filesystem::path target = folder / (n == 1 ? stem + ".toml" : fmt::format("{}-{}.toml", stem, n));
        // Three outcomes: an error gives up, false means the name is taken and the next number is
        // tried, true means the file is in place. There is no separate existence check that
        // another process could slip in behind.
        auto moved = fs::move_file_unless_taken(tmp, target);
        if (!moved)
            return give_up(moved.error());
        if (*moved) {
            // The file is whole and in place; a folder that cannot be flushed does not undo that.
            (void)fs::sync_dir(folder);
            // May carry a number, so callers should use this path rather than rebuild it from the
            // name.
            return target;
        }
    }
    return give_up(Error{"No free theme template name"});
}

}  // namespace morv
