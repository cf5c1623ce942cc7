// Changes from the settings window, the drawer and the menus.
#include "app/preferences/preferences.hpp"
#include "app/preferences/setting_text.hpp"

#include "base/utf8.hpp"

#include <algorithm>

namespace morv {
namespace {

// The field of a flag, of a const or a mutable value.
template <class P>
auto& flag_field(P& p, PreferenceFlag flag) {
    // There is no default case, so a compiler can warn about a flag that was not added here.
    // PageNumbers leaves the switch for the return below, which also gives the function a result
    // on every path.
    switch (flag) {
    case PreferenceFlag::HotExit: return p.hot_exit;
    case PreferenceFlag::SelectionPill: return p.selection_pill;
    case PreferenceFlag::InputRules: return p.input_rules;
    case PreferenceFlag::AutoClosePairs: return p.auto_close_pairs;
    case PreferenceFlag::Spellcheck: return p.spellcheck;
    case PreferenceFlag::RemoteImages: return p.remote_images;
    case PreferenceFlag::CopyAsMarkdownDefault: return p.copy_as_markdown_default;
    case PreferenceFlag::TopbarSearch: return p.topbar.search;
    case PreferenceFlag::TopbarPalette: return p.topbar.palette;
    case PreferenceFlag::TopbarSpellcheck: return p.topbar.spellcheck;
    case PreferenceFlag::TopbarFocus: return p.topbar.focus;
    case PreferenceFlag::TopbarTheme: return p.topbar.theme;
    case PreferenceFlag::TopbarLayout: return p.topbar.layout;
    case PreferenceFlag::PageNumbers: break;
    }
    return p.page_numbers;
}

bool is_topbar(PreferenceFlag flag) {
    // Relies on the order of the enumerators: every top-bar flag has to be declared between
    // TopbarSearch and TopbarLayout, or it escapes the limit on buttons.
    return flag >= PreferenceFlag::TopbarSearch && flag <= PreferenceFlag::TopbarLayout;
}

int topbar_on(const TopbarButtons& t) {
    // Has to count every field that the top-bar flags reach, or the limit in Apply would be
    // checked against too small a number.
    return int(t.search) + int(t.palette) + int(t.spellcheck) + int(t.layout) + int(t.focus) + int(t.theme);
}

// Field by field, the asset folder by its components.
bool same(const Preferences& a, const Preferences& b) {
    // "/a/b" and "/a//b/" count as the same folder here. A plain == on the whole value could
    // report a change, so the folder is cleared in both copies before the rest is compared.
    bool folders = a.custom_asset_folder.has_value() == b.custom_asset_folder.has_value() &&
                   (!a.custom_asset_folder || paths_equal(*a.custom_asset_folder, *b.custom_asset_folder));
    Preferences x = a;
    Preferences y = b;
    x.custom_asset_folder.reset();
    y.custom_asset_folder.reset();
    return folders && x == y;
}

// Writes one change into p. The result only tells whether the change was accepted, not whether a
// value became different; apply_preference_change finds that out by comparing.
struct Apply {
    Preferences& p;

    bool operator()(const PreferenceChange::Theme& c) {
        p.theme = c.value;
        // Choosing a built-in theme drops the custom one, and with it the font override, which is
        // only set while a custom theme is present.
        p.custom_theme.reset();
        p.theme_font_override = false;
        return true;
    }
    bool operator()(const PreferenceChange::BulletStyle& c) { return set(p.bullet_style, c.value); }
    bool operator()(const PreferenceChange::OrderedStyle& c) { return set(p.ordered_style, c.value); }
    bool operator()(const PreferenceChange::Font& c) {
        p.font = c.value;
        p.theme_font_override = p.custom_theme.has_value();
        return true;
    }
    bool operator()(const PreferenceChange::Layout& c) { return set(p.layout, c.value); }
    bool operator()(const PreferenceChange::Paper& c) { return set(p.paper_size, c.value); }
    bool operator()(const PreferenceChange::FontScale& c) {
        p.font_scale = std::clamp(c.percent, MIN_FONT_SCALE, MAX_FONT_SCALE);
        return true;
    }
    bool operator()(const PreferenceChange::SelectionPillStyle& c) { return set(p.selection_pill_style, c.value); }
    bool operator()(const PreferenceChange::Toggle& c) {
        auto& field = flag_field(p, c.flag);
        // Only switching on a button that is off can be refused. Switching one off, or setting one
        // that is already on, still works at the limit.
        if (is_topbar(c.flag) && c.on && !field && topbar_on(p.topbar) >= MAX_TOPBAR_BUTTONS_ON)
            return false;  // refused: a sixth top-bar item
        field = c.on;
        return true;
    }
    bool operator()(const PreferenceChange::AssetFolder& c) { return set(p.asset_folder, c.value); }
    bool operator()(const PreferenceChange::WindowBehavior& c) { return set(p.window_behavior, c.value); }

    template <class T>
    bool set(T& field, const T& value) {
        field = value;
        return true;
    }
};

// Why the file could not give `folder` back unchanged, or nothing.
std::optional<std::string> unstorable_folder(const std::filesystem::path& folder) {
    const std::string& text = folder.native();
    if (text.empty())
        return "the folder path is empty";
    // Checked before decoding. Loading also repairs invalid UTF-8, so such a path would come back
    // as a different one.
    if (!utf8::is_valid(text))
        return "the folder path is not valid UTF-8";
    for (std::size_t at = 0; at < text.size();) {
        utf8::Decoded d = utf8::decode(text, at);
        if (d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F))
            return "the folder path contains a control character";
        at += d.size;
    }
    // Only the ends matter: "/home/a b" passes, "/home/a " is refused.
    if (trim_unicode_space(text).size() != text.size())
        return "the folder path begins or ends with white space";
    return std::nullopt;
}

}  // namespace

bool flag_value(const Preferences& prefs, PreferenceFlag flag) {
    return flag_field(prefs, flag);
}

// False means either refused or without effect, and a refused change leaves prefs as it was.
// Choosing the current theme again still returns true if that removed a custom theme.
bool apply_preference_change(Preferences& prefs, const PreferenceChange& change) {
    Preferences before = prefs;
    if (!std::visit(Apply{prefs}, change.value))
        return false;
    return !same(before, prefs);
}

// An empty optional clears the folder. An unstorable one is an error, and since the check comes
// first, prefs then keeps its old value.
Result<bool> set_custom_asset_folder(Preferences& prefs, std::optional<std::filesystem::path> folder) {
    if (folder) {
        if (auto why = unstorable_folder(*folder))
            return fail(*why);
    }
    // The right side is reached only when both or neither have a folder, so the second dereference
    // is valid. The comparison has to come before the move below.
    bool changed = folder.has_value() != prefs.custom_asset_folder.has_value() ||
                   (folder && !paths_equal(*folder, *prefs.custom_asset_folder));
    prefs.custom_asset_folder = std::move(folder);
    return changed;
}

}  // namespace morv
