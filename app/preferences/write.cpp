// The canonical text of preferences.conf.
#include "app/preferences/preferences.hpp"
#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"

#include <charconv>

namespace morv {
namespace {

// Adjacent literals join into one string, so each line carries its own line feed and opens with
// '#'. The listed words show what the setting lines below may hold.
constexpr std::string_view HEADER =
    "# Morv preferences: appearance & writing ergonomics, never stored in your documents.\n"
    "# Values: theme = system | paper_light | warm_sepia | quiet_dark\n"
    "#         bullet_style = theme | classic | disc_circle_square | dash_dot | triangle | diamond\n"
    "#         ordered_style = theme | decimal | academic | outline\n"
    "#         font = helvetica_neue | inter | ibm_plex_sans | nunito_sans | georgia |\n"
    "#                times_new_roman | eb_garamond | libre_baskerville | inconsolata |\n"
    "#                ibm_plex_mono | jetbrains_mono\n"
    "#         layout = responsive | classic      font_scale = 80 \u2026 150 (percent)\n"
    "#         paper_size = a4 | letter\n"
    "#         asset_folder = beside_document | custom\n"
    "#         selection_pill_style = compact | expanded\n"
    "#         window_behavior = separate_windows | tabs_in_one_window\n";

// Appends one line: put(out, "layout", "classic") adds "layout = classic" and a line feed. The
// value goes in unescaped, so it must hold no line break, or its rest would start a line of its
// own.
void put(std::string& out, std::string_view key, std::string_view value) {
    out += key;
    out += " = ";
    out += value;
    out += '\n';
}

void put_bool(std::string& out, std::string_view key, bool value) { put(out, key, value ? std::string_view("true") : "false"); }

}  // namespace

// Keys go out in a fixed order, so equal preferences give equal bytes. The settings down to
// asset_folder get a line whatever their value; the custom ones after it depend on what is set.
std::string serialize_preferences(const Preferences& p) {
    std::string out(HEADER);
    put(out, "theme", setting_spelling(p.theme));
    // An unset style is spelled "theme", the word the header lists for it, so the key keeps its
    // line.
    put(out, "bullet_style", p.bullet_style ? setting_spelling(p.bullet_style->kind) : "theme");
    put(out, "ordered_style", p.ordered_style ? setting_spelling(*p.ordered_style) : "theme");
    put(out, "font", setting_spelling(p.font));
    put(out, "layout", setting_spelling(p.layout));
    put(out, "paper_size", setting_spelling(p.paper_size));
    put_bool(out, "page_numbers", p.page_numbers);
    // to_chars ignores the locale and adds no terminating NUL, so the length comes from its end
    // pointer: 150 gives three characters.
    char scale[8];
    char* scale_end = std::to_chars(scale, scale + sizeof scale, p.font_scale).ptr;
    put(out, "font_scale", std::string_view(scale, static_cast<std::size_t>(scale_end - scale)));
    put_bool(out, "selection_pill", p.selection_pill);
    put(out, "selection_pill_style", setting_spelling(p.selection_pill_style));
    put_bool(out, "input_rules", p.input_rules);
    put_bool(out, "auto_close_pairs", p.auto_close_pairs);
    put_bool(out, "spellcheck", p.spellcheck);
    put_bool(out, "remote_images", p.remote_images);
    put_bool(out, "copy_as_markdown_default", p.copy_as_markdown_default);
    put_bool(out, "hot_exit", p.hot_exit);
    put(out, "window_behavior", setting_spelling(p.window_behavior));
    put_bool(out, "topbar_search", p.topbar.search);
    put_bool(out, "topbar_palette", p.topbar.palette);
    put_bool(out, "topbar_spellcheck", p.topbar.spellcheck);
    put_bool(out, "topbar_focus", p.topbar.focus);
    put_bool(out, "topbar_theme", p.topbar.theme);
    put_bool(out, "topbar_layout", p.topbar.layout);
    put(out, "asset_folder", setting_spelling(p.asset_folder));
    // A valid id holds no control character, so it cannot break the line. The override is nested
    // because it is written just beside a theme that was itself written, and a false one leaves no
    // line.
    if (p.custom_theme && is_valid_theme_id(*p.custom_theme)) {
        put(out, "custom_theme", *p.custom_theme);
        if (p.theme_font_override)
            put_bool(out, "theme_font_override", true);
    }
    if (p.custom_asset_folder) {
        // Repair comes before the erasing: taking out a line feed first could join two broken
        // halves into a character the path never had. Afterwards "/a\nb" is written as "/ab", on
        // one line.
        std::string folder = utf8::repair(p.custom_asset_folder->native());
        std::erase_if(folder, [](char c) { return c == '\r' || c == '\n'; });
        put(out, "custom_asset_folder", folder);
    }
    return out;
}

}  // namespace morv
