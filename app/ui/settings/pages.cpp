// The General, Editor & Canvas and Files & Assets pages, and the page painter they share with
// Appearance.
#include <array>
#include <cstdlib>

#include "app/ui/icons/icons.hpp"
#include "app/ui/settings/rows.hpp"
#include "base/utf8.hpp"

namespace morv::ui {
namespace {

using Kind = SettingChange::Kind;

SettingsItem pref(Kind kind, std::uint32_t value) { return SettingsItem::preference(SettingChange::of(kind, value)); }

// A 56-point row whose control is two option segments.
void segments_row(SettingsCursor& c, std::string_view title, std::string_view hint, float control,
                  std::array<SegmentItem, 2> items, bool last = false) {
    // The control is placed from the cursor, so it has to come before draw_settings_row, which
    // ends the row for callers that add no height themselves. Only the control is skipped here
    // when the row is out of view.
    if (c.visible(SETTINGS_ROW_HEIGHT))
        draw_option_segments(c.painter, settings_row_control(c, control), items);
    draw_settings_row(c, title, hint, control, last);
}

// The value is what a press stores, and selected only affects how the segment is shown. Callers
// work out selected for both halves of a pair from one bool, so exactly one is marked.
SegmentItem segment(Kind kind, std::uint32_t value, const char* label, bool selected) {
    return {pref(kind, value), label, selected};
}

// The image folder's option card, for beside the document (first) or the custom folder.
void folder_card(SettingsCursor& c, const SettingsState& state, AssetFolderMode mode) {
    Painter& p = c.painter;
    // Works on copies and leaves the cursor alone: the caller tests visibility and moves on by the
    // card's height.
    const float x = c.x, y = c.y, width = c.width;
    const bool selected = state.preferences.asset_folder == mode;
    const bool custom = mode == AssetFolderMode::Custom;
    const SettingsItem item = pref(Kind::AssetFolder, custom ? 1 : 0);
    // A selected card keeps its accent look under the pointer; hover is tested only for the other
    // one.
    if (selected)
        push_bordered_rect(p, {x, y, width, 58}, mix(p.colors.well, p.colors.accent_tint, 0.7f), p.colors.accent, 8);
    else
        push_bordered_rect(p, {x, y, width, 58}, settings_hovered(p, item) ? p.colors.hover_fill : p.colors.chrome_bg,
                           p.colors.hairline, 8);
    // A radio mark built from rounded squares: a radius of half the side turns the 16-point box
    // and the 8-point dot into circles, and the offset of 4 centres the dot.
    if (selected) {
        push_bordered_rect(p, {x + 14, y + 21, 16, 16}, p.colors.chrome_bg, p.colors.accent, 8);
        push_fill(p, {x + 18, y + 25, 8, 8}, p.colors.accent, 4);
    } else {
        push_bordered_rect(p, {x + 14, y + 21, 16, 16}, p.colors.chrome_bg, p.colors.border, 8);
    }
    draw_icon(p, Icon::Folder, {x + 40, y, 18, 58}, p.colors.accent, 17);
    push_label_at(p, cached_label(p, custom ? "Custom folder" : "assets/ beside document", SETTINGS_TITLE_STYLE),
                  p.colors.ink, x + 66, y + 11);
    // HOME is read at each draw and may be missing; custom_folder_text accepts null and then shows
    // the whole path.
    const std::string hint = custom ? custom_folder_text(state.preferences.custom_asset_folder, std::getenv("HOME"))
                                    : "A visible assets folder next to each Markdown file.";
    // The text starts 66 in, so a custom card's hint ends 110 before the right edge and leaves
    // that space to the Choose button. The other card has no button and keeps a margin of 14.
    push_label_at(p, draw_truncated_label(p, hint, SETTINGS_HINT_STYLE, custom ? width - 176 : width - 80),
                  p.colors.muted, x + 66, y + 31);
    // The whole card selects the mode. The Choose button lies inside this region, is added after
    // it and has an item of its own.
    push_region(p, {x, y, width, 58}, settings_target(item));
    if (custom) {
        // The button is sized from its label, with 12 points on each side.
        const float lw = cached_label(p, "Choose…", SETTINGS_BUTTON_STYLE)->width();
        draw_settings_button(p, {x + width - 14 - lw - 24, y + 15, lw + 24, 28}, "Choose…", SETTINGS_BUTTON_STYLE,
                             SettingsItem::of(SettingsItem::Kind::ChooseAssetFolder), p.colors.raised, p.colors.border,
                             lw + 24);
    }
}

}  // namespace

// Text for the folder hint: a fixed phrase when none is chosen, "~/…" for a folder inside home,
// otherwise the full path. With home /home/u, /home/u/pics gives "~/pics" and home itself gives
// "~/". The comparison is on the written path only: symbolic links and ".." are not resolved.
std::string custom_folder_text(const std::optional<std::filesystem::path>& folder, const char* home) {
    if (!folder)
        return "No folder chosen yet";
    const std::filesystem::path& path = *folder;
    // A null or empty home leaves nothing to shorten against, so the full path is shown.
    if (home && *home) {
        // Whole components: HOME plus more letters is another folder.
        const std::filesystem::path base(home);
        // Both paths are walked side by side. Once every part of home has been matched, f stands
        // on the first part below it, and the loop that builds the rest carries on from there.
        auto b = base.begin(), f = path.begin();
        bool inside = true;
        for (; b != base.end(); ++b) {
            if (b->empty())
                continue;  // a trailing separator
            while (f != path.end() && f->empty())
                ++f;
            // Fails when the folder is shorter than home, as /home is against /home/u, or when a
            // part differs, as "user2" does against "u".
            if (f == path.end() || *f != *b) {
                inside = false;
                break;
            }
            ++f;
        }
        if (inside && !base.empty()) {
            std::string rest;
            // Joins the remaining parts with single slashes and drops the empty part a trailing
            // separator leaves, so /home/u/a/b/ gives "a/b".
            for (; f != path.end(); ++f) {
                if (f->empty())
                    continue;
                if (!rest.empty())
                    rest += '/';
                rest += f->native();
            }
            // A native path can hold bytes that are not valid UTF-8, so both ways out of here
            // repair the text before it is drawn as a label.
            return utf8::repair("~/" + rest);
        }
    }
    return utf8::repair(path.native());
}

// Draws the chosen page and returns its height, which is how far the page moved the cursor plus 8
// points at the bottom. The page functions must therefore move the cursor past parts they don't
// draw, or the height would change with scrolling.
float draw_settings_page(Painter& p, const SettingsState& state, const Rect& content) {
    SettingsCursor c(p, content, state.scroll);
    // Taken from the cursor after it was set up with the scroll offset, so the offset cancels out
    // of the returned height.
    const float y0 = c.y;
    switch (state.page) {
    case SettingsPage::General: draw_general_page(c, state); break;
    case SettingsPage::Appearance: draw_appearance_page(c, state); break;
    case SettingsPage::EditorCanvas: draw_editor_canvas_page(c, state); break;
    case SettingsPage::FilesAssets: draw_files_assets_page(c, state); break;
    }
    return c.y - y0 + 8;
}

void draw_general_page(SettingsCursor& c, const SettingsState& state) {
    Painter& p = c.painter;
    const Preferences& prefs = state.preferences;
    const bool tabs = prefs.window_behavior == WindowBehavior::TabsInOneWindow;
    segments_row(c, "Window behavior", "Where new and opened documents appear.", 272,
                 {segment(Kind::WindowBehavior, 0, "Separate windows", !tabs),
                  segment(Kind::WindowBehavior, 1, "Tabs in one window", tabs)});
    // A note under the row above, closed by its own hairline at 25 within the 28-point band.
    if (c.visible(28)) {
        push_label_at(p,
                      draw_truncated_label(p,
                                           "Open documents in separate windows or tabs inside one window. ⌘T new tab "
                                           "· ⌘W close tab · ⌃Tab cycle.",
                                           SETTINGS_HINT_STYLE, c.width),
                      p.colors.muted, c.x, c.y + 4);
        push_fill(p, {c.x, c.y + 25, c.width, 1}, p.colors.hairline, 0);
    }
    c.y += 28;
    draw_flag_row(c, "Hot Exit", "Quit without prompts; every window and unsaved edit comes back next launch.",
                  PreferenceFlag::HotExit, prefs.hot_exit, true);
    c.y += 10;
    if (c.visible(52)) {
        push_fill(p, {c.x, c.y, c.width, 52}, p.colors.subtle_fill, 6);
        push_label_at(p, cached_label(p, "View preferences never touch your documents.", SETTINGS_HINT_STYLE),
                      p.colors.muted, c.x + 11, c.y + 9);
        push_label_at(p,
                      draw_truncated_label(p,
                                           "Theme, font, scale and layout live in preferences.conf, not in the "
                                           "Markdown.",
                                           SETTINGS_HINT_STYLE, c.width - 22),
                      p.colors.muted, c.x + 11, c.y + 27);
    }
    c.y += 52;
}

void draw_editor_canvas_page(SettingsCursor& c, const SettingsState& state) {
    const Preferences& prefs = state.preferences;
    // Anything but Classic counts as Responsive, so one of the two segments is marked whatever
    // value is stored.
    const bool classic = prefs.layout == LayoutMode::Classic;
    segments_row(c, "Layout", "A responsive column, or paginated sheets.", 330,
                 {segment(Kind::Layout, 0, "Responsive", !classic), segment(Kind::Layout, 1, "Classic Page", classic)});
    const bool letter = prefs.paper_size == PaperSize::Letter;
    segments_row(c, "Default paper size", "The sheet Classic Page lays out on.", 300,
                 {segment(Kind::PaperSize, 0, "A4 · 210 × 297 mm", !letter),
                  segment(Kind::PaperSize, 1, "US Letter · 8.5 × 11 in", letter)});
    draw_flag_row(c, "Page numbers", "Show \"1 / 3\" in the bottom margin of Classic pages",
                  PreferenceFlag::PageNumbers, prefs.page_numbers, false);
    draw_flag_row(c, "Floating selection pill", "A formatting pill over selected text.", PreferenceFlag::SelectionPill,
                  prefs.selection_pill, false);
    const bool expanded = prefs.selection_pill_style == SelectionPillStyle::Expanded;
    segments_row(c, "Selection pill style", "Show block styles in a menu or on the pill.", 160,
                 {segment(Kind::SelectionPillStyle, 0, "Compact", !expanded),
                  segment(Kind::SelectionPillStyle, 1, "Expanded", expanded)});
    draw_flag_row(c, "Markdown input rules", "\"- \", \"1. \", \"- [ ] \", \"#\", \">\", \"---\" · Backspace reverts",
                  PreferenceFlag::InputRules, prefs.input_rules, false);
    draw_flag_row(c, "Auto-close brackets", "Typing (, [ or { inserts its closing partner.",
                  PreferenceFlag::AutoClosePairs, prefs.auto_close_pairs, false);
    // The spelling service's own report sits under the switch it concerns.
    const std::string spelling = prefs.spellcheck && state.spell_status
                                     ? *state.spell_status
                                     : "Quiet wavy underline · OS dictionary · no autocorrect";
    // The service's report is used only while spellcheck is on and a report is there; otherwise
    // the row falls back to the general hint.
    draw_flag_row(c, "Highlight spelling errors", spelling, PreferenceFlag::Spellcheck, prefs.spellcheck, false);
    draw_flag_row(c, "Copy as Markdown", "⌘C copies Markdown source instead of rich text.",
                  PreferenceFlag::CopyAsMarkdownDefault, prefs.copy_as_markdown_default, true);
}

void draw_files_assets_page(SettingsCursor& c, const SettingsState& state) {
    Painter& p = c.painter;
    if (c.visible(36)) {
        push_label_at(p, cached_label(p, "Image assets", SETTINGS_TITLE_STYLE), p.colors.ink, c.x, c.y);
        push_label_at(p, cached_label(p, "Where pasted and dropped images will be stored.", SETTINGS_HINT_STYLE),
                      p.colors.muted, c.x, c.y + 19);
    }
    c.y += 44;
    // Beside the document comes first, then the custom folder. Each step is 66, the 58-point card
    // and a gap of 8, and is added whether or not the card is drawn.
    for (AssetFolderMode mode : {AssetFolderMode::BesideDocument, AssetFolderMode::Custom}) {
        if (c.visible(58))
            folder_card(c, state, mode);
        c.y += 66;
    }
    c.y += 12;
    draw_flag_row(c, "Load remote images (HTTPS)",
                  "Off by default for offline privacy · cached locally, never modifies Markdown",
                  PreferenceFlag::RemoteImages, state.preferences.remote_images, false);
    // Laid out by hand instead of through draw_settings_row, so the row height is added explicitly
    // below.
    if (c.visible(SETTINGS_ROW_HEIGHT)) {
        push_label_at(p, cached_label(p, "Remote image cache", SETTINGS_TITLE_STYLE), p.colors.ink, c.x, c.y + 10);
        // Shows a waiting text until a cache status is there. The hint keeps 124 free on the
        // right: the 100-wide button and a gap of 24.
        push_label_at(p,
                      draw_truncated_label(p, state.cache_status ? *state.cache_status : "Checking cache…",
                                           SETTINGS_HINT_STYLE, c.width - 124),
                      p.colors.muted, c.x, c.y + 30);
        draw_settings_button(p, {c.x + c.width - 100, c.y + 14, 100, 28}, "Clear cache", SETTINGS_BUTTON_STYLE,
                             SettingsItem::of(SettingsItem::Kind::ClearImageCache), p.colors.raised, p.colors.border,
                             100);
    }
    c.y += SETTINGS_ROW_HEIGHT;
}

}  // namespace morv::ui
