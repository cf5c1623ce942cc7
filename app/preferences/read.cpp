// The forgiving reader of preferences.conf: defaults first, then every line that parses sets
// its field, so the last valid line of a key wins and nothing can make the reader give up.
#include "app/preferences/preferences.hpp"
#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"

#include <cmath>

namespace morv {
namespace {

constexpr std::string_view BOM = "\xEF\xBB\xBF";

// Step 5 of every key but the two free-text ones: cut a " #" comment, trim, strip quotes.
std::string_view plain_value(std::string_view raw) {
    std::size_t comment = raw.find(" #");
    if (comment != std::string_view::npos)
        raw = raw.substr(0, comment);
    raw = trim_unicode_space(raw);
    while (!raw.empty() && (raw.front() == '"' || raw.front() == '\''))
        raw.remove_prefix(1);
    while (!raw.empty() && (raw.back() == '"' || raw.back() == '\''))
        raw.remove_suffix(1);
    return raw;
}

// Trims once more because stripping quotes can bare new spaces: `" Inter "` leaves ` Inter `,
// which would otherwise normalise to `_inter_` and match no font.
std::string enum_value(std::string_view value) { return normalize_setting_value(trim_unicode_space(value)); }

bool is_theme_word(std::string_view value) {
    if (value.size() != 5)
        return false;
    std::string lower(value);
    for (char& c : lower)
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    return lower == "theme";
}

// "120", "120%" and "1.2" are all 120 percent; none for a value that is no number.
std::optional<std::uint16_t> parse_font_scale(std::string_view value) {
    // Trimmed before and after the percent signs go, so "120 %" reads like "120".
    std::string_view v = trim_unicode_space(value);
    while (!v.empty() && v.back() == '%')
        v.remove_suffix(1);
    v = trim_unicode_space(v);
    std::optional<float> number = parse_float32(v);
    if (!number)
        return std::nullopt;
    // A number above 5 is a percentage, any other a factor: "120" gives 1.2, and "1.2" stays 1.2.
    // At the border, "5" is the factor 5 and ends as 150, while "6" is 0.06 and ends as 80.
    float factor = *number > 5.0f ? *number / 100.0f : *number;
    // Without this test the clamp below would turn positive infinity into 1.5 and a NaN into 0.8
    // instead of refusing them.
    if (!std::isfinite(factor))
        return std::nullopt;
    factor = std::fmin(std::fmax(factor, 0.8f), 1.5f);
    // Rounds to whole percents: 1.234 becomes 1.23 and then 123. lround() is needed because the
    // float product can lie just below the whole number, where a plain cast would lose one
    // percent.
    factor = std::round(factor * 100.0f) / 100.0f;
    return static_cast<std::uint16_t>(std::lround(factor * 100.0f));
}

// The pointer leads into p and lives as long as p does. The key must already be in lower case with
// underscores; nullptr tells keyed() to try the keys that are not booleans.
bool* bool_field(Preferences& p, std::string_view key) {
    struct Entry {
        std::string_view key;
        bool* field;
    };
    const Entry entries[] = {
        {"page_numbers", &p.page_numbers},
        {"selection_pill", &p.selection_pill},
        {"input_rules", &p.input_rules},
        {"auto_close_pairs", &p.auto_close_pairs},
        {"spellcheck", &p.spellcheck},
        {"remote_images", &p.remote_images},
        {"copy_as_markdown_default", &p.copy_as_markdown_default},
        {"hot_exit", &p.hot_exit},
        {"topbar_search", &p.topbar.search},
        {"topbar_palette", &p.topbar.palette},
        {"topbar_spellcheck", &p.topbar.spellcheck},
        {"topbar_focus", &p.topbar.focus},
        {"topbar_theme", &p.topbar.theme},
        {"topbar_layout", &p.topbar.layout},
        {"theme_font_override", &p.theme_font_override},
    };
    for (const Entry& e : entries)
        if (e.key == key)
            return e.field;
    return nullptr;
}

// Collects the settings of one text. Call line() for each line in file order and then take() once;
// rules that span several keys wait for take(), because lines may come in any order.
class Reader {
public:
    Preferences take() {
        // Done at the end so that an override line standing above its custom_theme line still
        // counts.
        if (!prefs_.custom_theme)
            prefs_.theme_font_override = false;
        const TopbarButtons& t = prefs_.topbar;
        // The six buttons are never all on together: focus gives way. Testing here judges the
        // final values, not a state halfway through the file.
        if (t.search && t.palette && t.spellcheck && t.layout && t.focus && t.theme)
            prefs_.topbar.focus = false;
        // Moves the settings out, so the reader is not to be used again.
        return std::move(prefs_);
    }

    void line(std::string_view line) {
        line = trim_unicode_space(line);
        // U+FEFF is not white space to trim_unicode_space(), so it needs a loop of its own.
        // Without it the first key of a file that starts with the mark would not be recognised.
        while (line.starts_with(BOM))
            line.remove_prefix(BOM.size());
        if (line.empty() || line.front() == '#' || line.front() == ';')
            return;
        // The first separator of either kind splits the line, so in "custom_theme =
        // starter:novelist" the colon stays in the value.
        std::size_t sep = line.find_first_of("=:");
        if (sep == std::string_view::npos)
            return;
        std::string key(trim_unicode_space(line.substr(0, sep)));
        if (key.empty())
            return;
        // "Font-Scale" and "font_scale" become the same key. Spaces inside a key stay and keep it
        // from matching.
        for (char& c : key)
            c = c == '-' ? '_' : (c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
        std::string_view raw = line.substr(sep + 1);
        // The two free-text keys are taken before plain_value(), so a " #" and quotes remain part
        // of a name or path.
        if (key == "custom_theme")
            return custom_theme(trim_unicode_space(raw));
        if (key == "custom_asset_folder") {
            std::string_view path = trim_unicode_space(raw);
            // An empty value clears a folder set by an earlier line, whereas an empty value for a
            // key in keyed() changes nothing.
            if (path.empty())
                prefs_.custom_asset_folder.reset();
            else
                prefs_.custom_asset_folder = std::filesystem::path(std::string(path));
            return;
        }
        keyed(key, plain_value(raw));
    }

private:
    void custom_theme(std::string_view id) {
        // An invalid id also erases a valid one from an earlier line, unlike an unknown value in
        // keyed(), which leaves the field alone.
        if (is_valid_theme_id(id))
            prefs_.custom_theme = std::string(id);
        else
            prefs_.custom_theme.reset();
    }

    // Sets the field of a key with a fixed set of values or a number. A value that does not parse
    // leaves what the default or an earlier line gave.
    void keyed(std::string_view key, std::string_view value) {
        if (bool* field = bool_field(prefs_, key)) {
            if (auto b = parse_bool_setting(value))
                *field = *b;
        } else if (key == "theme") {
            if (auto t = theme_from_spelling(enum_value(value)))
                prefs_.theme = *t;
        } else if (key == "bullet_style") {
            // The word "theme" takes back an earlier choice and returns the field to nullopt, so
            // it is tested before the presets.
            if (is_theme_word(value))
                prefs_.bullet_style.reset();
            else if (auto b = bullet_preset_from_spelling(enum_value(value)))
                prefs_.bullet_style = BulletStyle::preset(*b);
        } else if (key == "ordered_style") {
            if (is_theme_word(value))
                prefs_.ordered_style.reset();
            else if (auto o = ordered_style_from_spelling(enum_value(value)))
                prefs_.ordered_style = *o;
        } else if (key == "font") {
            font(enum_value(value));
        } else if (key == "layout" || key == "layout_mode") {
            std::string v = enum_value(value);
            if (v == "responsive" || v == "fixed" || v == "fixed_document")
                set_layout(LayoutMode::Responsive);
            else if (v == "classic")
                set_layout(LayoutMode::Classic);
        } else if (key == "width" || key == "column_width") {
            std::string v = enum_value(value);
            // A width sets the layout only if no valid layout line came before, and a later layout
            // line overwrites it. So "layout = classic" wins over "width = wide" in either order,
            // and even "width = classic" means Responsive.
            if (!layout_given_ && (v == "wide" || v == "compact" || v == "classic"))
                prefs_.layout = LayoutMode::Responsive;
        } else if (key == "paper_size" || key == "paper") {
            std::string v = enum_value(value);
            if (v == "a4")
                prefs_.paper_size = PaperSize::A4;
            else if (v == "letter")
                prefs_.paper_size = PaperSize::Letter;
        } else if (key == "font_scale" || key == "text_scale") {
            if (auto scale = parse_font_scale(value))
                prefs_.font_scale = *scale;
        } else if (key == "selection_pill_style") {
            std::string v = enum_value(value);
            if (v == "compact")
                prefs_.selection_pill_style = SelectionPillStyle::Compact;
            else if (v == "expanded")
                prefs_.selection_pill_style = SelectionPillStyle::Expanded;
        } else if (key == "window_behavior") {
            std::string v = enum_value(value);
            if (v == "separate_windows" || v == "windows")
                prefs_.window_behavior = WindowBehavior::SeparateWindows;
            else if (v == "tabs_in_one_window" || v == "tabs")
                prefs_.window_behavior = WindowBehavior::TabsInOneWindow;
        } else if (key == "asset_folder") {
            if (auto mode = parse_asset_folder_setting(value))
                prefs_.asset_folder = *mode;
        }
        // focus_mode and unknown keys: nothing.
    }

    // The last three names are accepted besides the spellings in the table. Each maps to a font
    // with a spelling of its own: "classic_serif" sets Georgia, which setting_spelling() gives as
    // "georgia".
    void font(const std::string& v) {
        if (auto f = font_from_spelling(v))
            prefs_.font = *f;
        else if (v == "editorial_sans")
            prefs_.font = FontChoice::HelveticaNeue;
        else if (v == "classic_serif")
            prefs_.font = FontChoice::Georgia;
        else if (v == "technical_mono")
            prefs_.font = FontChoice::Inconsolata;
    }

    void set_layout(LayoutMode mode) {
        prefs_.layout = mode;
        // Reached only for a recognised value, so a misspelt layout line does not stop a width
        // line from counting.
        layout_given_ = true;
    }

    Preferences prefs_;
    bool layout_given_ = false;
};

}  // namespace

// Splits the text at line feeds and feeds the reader in order. The last line needs no line feed,
// and an empty text gives the defaults after the corrections of take().
Preferences parse_preferences(std::string_view text) {
    Reader reader;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        if (end != std::string_view::npos && line.ends_with('\r'))
            line.remove_suffix(1);
        reader.line(line);
        // Must leave here: npos + 1 wraps to 0, so remove_prefix() would remove nothing and the
        // loop would never end.
        if (end == std::string_view::npos)
            break;
        text.remove_prefix(end + 1);
    }
    return reader.take();
}

}  // namespace morv
