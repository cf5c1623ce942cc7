// The Appearance page: text scale, built-in, starter and custom themes, the theme folder
// buttons, list markers, the document font and the top-bar buttons.
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "app/custom_themes/theme_template.hpp"
#include "app/ui/drawer/controls.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/settings/rows.hpp"

namespace morv::ui {
namespace {

using Kind = SettingChange::Kind;

constexpr LabelStyle GROUP_STYLE{11, 600, 17};
// Only a base: draw_font_card copies it and sets the copy's face to the card's own font, so each
// "Aa" sample shows the font it offers.
constexpr LabelStyle SAMPLE_STYLE_BASE{21, 450, 27};
constexpr LabelStyle NOTE_STYLE{9, 500, 15};
constexpr LabelStyle FONT_NAME_STYLE{11, 630, 17};

// One choice in the font grid. The font value does three jobs in draw_font_card and its caller: it
// is the value a press stores, the face of the sample and the key compared with the current font.
// The system flag only picks between the "System" and "Bundled" notes.
struct FontCard {
    FontChoice font;
    const char* name;
    bool system;
};
// By group: Sans, Serif, Mono.
constexpr std::array<std::array<std::optional<FontCard>, 4>, 3> FONT_GROUPS{{
    {{FontCard{FontChoice(0), "Helvetica Neue", true}, FontCard{FontChoice(1), "Inter", false},
      FontCard{FontChoice(2), "IBM Plex Sans", false}, FontCard{FontChoice(3), "Nunito Sans", false}}},
    {{FontCard{FontChoice(4), "Georgia", true}, FontCard{FontChoice(5), "Times New Roman", true},
      FontCard{FontChoice(6), "EB Garamond", false}, FontCard{FontChoice(7), "Libre Baskerville", false}}},
    {{FontCard{FontChoice(8), "Inconsolata", false}, FontCard{FontChoice(9), "IBM Plex Mono", false},
      FontCard{FontChoice(10), "JetBrains Mono", false}, std::nullopt}},
}};
// Runs parallel to FONT_GROUPS and is read with the same index, so a group added, removed or moved
// there needs the same change here.
constexpr std::array<const char*, 3> GROUP_NAMES{"Sans", "Serif", "Mono"};

// The flag is both what the page reads to see whether the button is on and what a press on the
// card toggles.
struct TopbarCard {
    const char* label;
    Icon icon;
    PreferenceFlag flag;
};
constexpr std::array<TopbarCard, 6> TOPBAR_CARDS{{
    {"Search", Icon::Search, PreferenceFlag::TopbarSearch},
    {"Command palette", Icon::CommandPrompt, PreferenceFlag::TopbarPalette},
    {"Spellcheck", Icon::Spelling, PreferenceFlag::TopbarSpellcheck},
    {"Layout swap", Icon::Width, PreferenceFlag::TopbarLayout},
    {"Focus mode", Icon::Focus, PreferenceFlag::TopbarFocus},
    {"Light / dark theme", Icon::Moon, PreferenceFlag::TopbarTheme},
}};

// The label a marker control shows for the current value, and the value a press sets.
struct MarkerStep {
    const char* label;
    // Either a style's enum value or SettingChange::FROM_THEME, which hands the choice back to the
    // theme.
    std::uint32_t next;
};

// Walks a ring: From theme, Classic, DiscCircleSquare, DashDot, Triangle, Diamond, then From theme
// again. A new preset has to be linked in at both ends, as the next of one case and with a next of
// its own, or the ring skips it or stops there.
MarkerStep bullet_step(const std::optional<BulletStyle>& style) {
    using B = BulletStyle::Kind;
    constexpr std::uint32_t FROM_THEME = SettingChange::FROM_THEME;
    // A Custom style shares the unset label and next step, so one press replaces it with Classic
    // and the ring does not lead back to it.
    if (!style || style->kind == B::Custom)
        return {"From theme", std::uint32_t(B::Classic)};
    switch (style->kind) {
    case B::Classic: return {"Classic · • • •", std::uint32_t(B::DiscCircleSquare)};
    case B::DiscCircleSquare: return {"Disc, circle, square · • ◦ ▪", std::uint32_t(B::DashDot)};
    case B::DashDot: return {"Dash and dot · – • ◦", std::uint32_t(B::Triangle)};
    case B::Triangle: return {"Triangle · ▸ ◦ ▪", std::uint32_t(B::Diamond)};
    case B::Diamond: return {"Diamond · ◆ ◇ ▪", FROM_THEME};
    case B::Custom: break;
    }
    return {"From theme", std::uint32_t(B::Classic)};
}

// The same kind of ring with three presets: From theme, Decimal, Academic, Outline and back. With
// Academic set, for instance, the control reads "Academic · 1. a. i." and a press stores Outline.
MarkerStep ordered_step(const std::optional<OrderedStyle>& style) {
    if (!style)
        return {"From theme", std::uint32_t(OrderedStyle::Decimal)};
    switch (*style) {
    case OrderedStyle::Decimal: return {"Decimal · 1. 1. 1.", std::uint32_t(OrderedStyle::Academic)};
    case OrderedStyle::Academic: return {"Academic · 1. a. i.", std::uint32_t(OrderedStyle::Outline)};
    case OrderedStyle::Outline: return {"Outline · I. A. 1.", SettingChange::FROM_THEME};
    }
    // Reached only by a value that matches none of the cases; it is then treated like an unset
    // style.
    return {"From theme", std::uint32_t(OrderedStyle::Decimal)};
}

// The control is placed from the cursor before draw_settings_row runs. Callers put one marker row
// straight after another without adding any height, so the step to the next row belongs to that
// last call, which must run even when the row is out of view.
void marker_row(SettingsCursor& c, std::string_view title, Kind kind, MarkerStep step, bool last) {
    // Half the row, but at most 190: a 300-wide page gives 150, a 600-wide one gives 190.
    const float control = std::min(c.width / 2, 190.0f);
    if (c.visible(SETTINGS_ROW_HEIGHT)) {
        // A lone segment acts as a cycling button: its label shows the present value while its
        // item carries the next one. It is passed as not selected because the value it would set
        // is not the one in force.
        const std::array<SegmentItem, 1> item{
            SegmentItem{SettingsItem::preference(SettingChange::of(kind, step.next)), step.label, false}};
        draw_option_segments(c.painter, settings_row_control(c, control), item);
    }
    draw_settings_row(c, title, "Click to cycle presets.", control, last);
}

// The active custom theme, among the starters first, then the window's list.
const ThemeFile* active_theme(const SettingsState& state) {
    // Returns null both when no custom theme is set and when the stored id is in neither list, for
    // example after its file has gone. The result points into one of those lists, so don't keep it
    // beyond them.
    const auto& id = state.preferences.custom_theme;
    if (!id)
        return nullptr;
    // Starters are searched first, so a starter wins over a window theme with the same id.
    for (const ThemeFile& t : starter_themes())
        if (t.id == *id)
            return &t;
    if (state.custom_themes)
        for (const ThemeFile& t : *state.custom_themes)
            if (t.id == *id)
                return &t;
    return nullptr;
}

// The font whose card is marked as current. A custom theme's font wins over the stored preference
// unless theme_font_override is set; a theme that names no font, or an id that finds no theme,
// falls back to the preference.
FontChoice current_font(const SettingsState& state) {
    const ThemeFile* theme = active_theme(state);
    if (theme && theme->font && !state.preferences.theme_font_override)
        return *theme->font;
    return state.preferences.font;
}

// The current font's look is chosen before hover is tested, so that card does not change under the
// pointer. Hover and the press region use the same item, which keeps the highlight and the press
// in step.
void draw_font_card(Painter& p, const Rect& r, const FontCard& card, bool current) {
    const SettingsItem item = SettingsItem::preference(SettingChange::of(Kind::Font, std::uint32_t(card.font)));
    if (current)
        push_bordered_rect(p, r, p.colors.accent_tint, p.colors.accent, 7);
    else if (settings_hovered(p, item))
        push_bordered_rect(p, r, p.colors.hover_fill, p.colors.border, 7);
    else
        push_bordered_rect(p, r, p.colors.chrome_bg, p.colors.hairline, 7);
    LabelStyle sample = SAMPLE_STYLE_BASE;
    sample.face = std::uint8_t(card.font);
    push_label_at(p, cached_label(p, "Aa", sample), p.colors.ink, r.x + 9, r.y + 4);
    auto note = cached_label(p, card.system ? "System" : "Bundled", NOTE_STYLE);
    // Right-aligned 8 points inside the card, which is why the label is laid out first and its
    // width read.
    push_label_at(p, note, p.colors.faint, r.x + r.width - 8 - note->width(), r.y + 9);
    push_label_at(p, draw_truncated_label(p, card.name, FONT_NAME_STYLE, r.width - 16),
                  current ? p.colors.accent : p.colors.ink, r.x + 9, r.y + 36);
    push_region(p, r, settings_target(item));
}

// The caller passes inert only for a card that is off while the limit is reached. Such a card gets
// the Inert item in place of its toggle, so its region carries no flag to switch, and it is drawn
// faded and without a hover look.
void draw_topbar_card(Painter& p, const Rect& r, const TopbarCard& card, bool on, bool inert) {
    const SettingsItem item = inert ? SettingsItem::of(SettingsItem::Kind::Inert) : SettingsItem::toggle(card.flag);
    Color icon = p.colors.accent, label = p.colors.ink;
    const Rect box{r.x + r.width - 24, r.y + 9, 16, 16};
    if (on) {
        push_bordered_rect(p, r, p.colors.accent_tint, mix(p.colors.hairline, p.colors.accent, 0.35f), 6);
    } else if (inert) {
        push_bordered_rect(p, r, p.colors.chrome_bg, p.colors.hairline, 6);
        icon = mix(p.colors.muted, p.colors.chrome_bg, 0.35f);
        label = mix(p.colors.muted, p.colors.chrome_bg, 0.2f);
    } else {
        push_bordered_rect(p, r, settings_hovered(p, item) ? p.colors.hover_fill : p.colors.chrome_bg,
                           p.colors.hairline, 6);
    }
    if (on) {
        push_fill(p, box, p.colors.accent, 4);
        draw_icon(p, Icon::Check, box, p.colors.chrome_bg, 13);
    } else {
        push_bordered_rect(p, box, p.colors.chrome_bg, inert ? p.colors.hairline : p.colors.border, 4);
    }
    draw_icon(p, card.icon, {r.x + 8, r.y, 18, 34}, icon, 16);
    // The label starts 31 in and may take the width less 56, so it ends at least 25 from the right
    // edge, one point short of the check box that starts at 24.
    auto text = draw_truncated_label(p, card.label, SETTINGS_CONTROL_STYLE, r.width - 56);
    // Centring can land on half points: a label 17 high in the 34-high card would start 8.5 down.
    push_label_at(p, text, label, round_point(r.x + 31), round_point(r.y + (34 - text->height()) / 2));
    push_region(p, r, settings_target(item));
}

// Draws the three theme sections and the folder buttons downwards from the cursor. Only the
// drawing depends on visibility; the cursor moves on by the full height of each part, since the
// page's height is measured from it.
void theme_cards(SettingsCursor& c, const SettingsState& state) {
    Painter& p = c.painter;
    const Preferences& prefs = state.preferences;
    const auto& custom = prefs.custom_theme;

    draw_section_heading(c, "THEME · BUILT-IN");
    if (c.visible(58)) {
        // The palette is only what the card previews. The value stored by a press is the card's
        // position in the array.
        struct Builtin {
            const char* name;
            Theme palette;
        };
        // The order must follow the values of the theme preference: index 2 is written for Warm
        // Sepia and compared with prefs.theme to mark the card. System has no palette of its own
        // here and previews Paper Light.
        constexpr std::array<Builtin, 4> BUILTINS{{{"System", Theme::PaperLight},
                                                   {"Paper Light", Theme::PaperLight},
                                                   {"Warm Sepia", Theme::WarmSepia},
                                                   {"Quiet Dark", Theme::QuietDark}}};
        // Four cards and three gaps of 6 fill the row exactly: at width 594 a card is 144, and 4 ×
        // 144 + 18 = 594. The other card grids use the same sum with their own column counts.
        const float cw = (c.width + 6) / 4 - 6;
        // No built-in card is marked while a custom theme is set, even though prefs.theme still
        // holds a value.
        for (std::size_t i = 0; i < BUILTINS.size(); ++i)
            draw_theme_card(p, {c.x + (cw + 6) * float(i), c.y, cw, 58}, BUILTINS[i].name,
                            base_palette(BUILTINS[i].palette),
                            SettingsItem::preference(SettingChange::of(Kind::Theme, std::uint32_t(i))),
                            !custom && std::size_t(prefs.theme) == i, false);
    }
    c.y += 66;

    draw_section_heading(c, "STARTER THEMES");
    const auto& starters = starter_themes();
    const float sw = (c.width + 6) / 3 - 6;
    for (std::size_t k = 0; k < starters.size(); ++k) {
        // Two rows of three, the second 64 lower (58 for the card, 6 for the gap). The 130 added
        // after the loop covers just these two rows, so the layout has room for six starters.
        const float y = c.y + (k < 3 ? 0 : 64);
        // The cursor stays at the top of the section during this loop, so each card's own y is
        // tested instead.
        if (!c.visible_at(y, 58))
            continue;
        const ThemeFile& t = starters[k];
        draw_theme_card(p, {c.x + (sw + 6) * float(k % 3), y, sw, 58}, t.name, t.palette,
                        SettingsItem::indexed(SettingsItem::Kind::StarterTheme, k), custom && *custom == t.id,
                        !t.warnings.empty());
    }
    c.y += 130;

    draw_section_heading(c, "CUSTOM THEMES");
    // A missing list and an empty one look the same: both show the hint on where to put themes.
    const std::size_t count = state.custom_themes ? state.custom_themes->size() : 0;
    if (count == 0) {
        if (c.visible(20))
            push_label_at(p,
                          draw_truncated_label(p,
                                               "Drop .toml themes into your themes folder — never modifies your "
                                               "Markdown.",
                                               SETTINGS_HINT_STYLE, c.width),
                          p.colors.muted, c.x, c.y);
        c.y += 24;
    } else {
        const std::size_t columns = c.width < 480 ? 2 : 3;
        const float cw = (c.width + 6) / float(columns) - 6;
        // Runs once per started row: 7 themes in 3 columns give rows starting at 0, 3 and 6, and
        // the min below ends the last one after a single card.
        for (std::size_t row = 0; row * columns < count; ++row) {
            if (c.visible(58))
                for (std::size_t k = row * columns; k < std::min(count, (row + 1) * columns); ++k) {
                    // The list can be read without a check because a count above zero means it is
                    // set.
                    const ThemeFile& t = (*state.custom_themes)[k];
                    draw_theme_card(p, {c.x + (cw + 6) * float(k % columns), c.y, cw, 58}, t.name, t.palette,
                                    SettingsItem::indexed(SettingsItem::Kind::CustomTheme, k),
                                    custom && *custom == t.id, !t.warnings.empty());
                }
            c.y += 64;
        }
    }

    if (c.visible(28)) {
        const float bw = std::min((c.width - 6) / 2, 166.0f);
        draw_settings_button(p, {c.x, c.y, bw, 28}, "Open Themes Folder", SETTINGS_CONTROL_STYLE,
                             SettingsItem::of(SettingsItem::Kind::OpenThemesFolder), p.colors.chrome_bg,
                             p.colors.hairline, bw - 10);
        draw_settings_button(p, {c.x + bw + 6, c.y, bw, 28}, "Export Theme Template", SETTINGS_CONTROL_STYLE,
                             SettingsItem::of(SettingsItem::Kind::ExportThemeTemplate), p.colors.chrome_bg,
                             p.colors.hairline, bw - 10);
    }
    c.y += 38;
}

}  // namespace

// Paints the page from top to bottom with one cursor. Parts out of view are not drawn but still
// add their height, because draw_settings_page takes the page's height from how far the cursor
// moved.
void draw_appearance_page(SettingsCursor& c, const SettingsState& state) {
    Painter& p = c.painter;
    const Preferences& prefs = state.preferences;

    if (c.visible(SETTINGS_ROW_HEIGHT)) {
        push_label_at(p, cached_label(p, "Text scale", SETTINGS_TITLE_STYLE), p.colors.ink, c.x, c.y + 10);
        // The hint stops 24 points before the 170-wide slider: 170 + 24 = 194.
        push_label_at(p, draw_truncated_label(p, "Text size in every window.", SETTINGS_HINT_STYLE, c.width - 194),
                      p.colors.muted, c.x, c.y + 30);
        draw_scale_slider(p, {c.x + c.width - 170, c.y + 14, 170, 28}, prefs.font_scale,
                          settings_target(SettingsItem::of(SettingsItem::Kind::TextScale)));
    }
    c.y += SETTINGS_ROW_HEIGHT;

    theme_cards(c, state);

    draw_section_heading(c, "LIST MARKER STYLES");
    if (c.visible(16))
        push_label_at(p,
                      draw_truncated_label(p, "Renderer-only · Zero-Git-Diff · never edits your Markdown",
                                           SETTINGS_HINT_STYLE, c.width),
                      p.colors.muted, c.x, c.y);
    c.y += 16;
    marker_row(c, "Bullet style", Kind::BulletStyle, bullet_step(prefs.bullet_style), false);
    marker_row(c, "Ordered style", Kind::OrderedStyle, ordered_step(prefs.ordered_style), true);
    c.y += 14;

    draw_section_heading(c, "FONT · HEADINGS AND BODY (CODE STAYS MONOSPACE)");
    const FontChoice current = current_font(state);
    for (std::size_t g = 0; g < FONT_GROUPS.size(); ++g) {
        if (c.visible(17))
            push_label_at(p, cached_label(p, GROUP_NAMES[g], GROUP_STYLE), p.colors.ink, c.x, c.y);
        c.y += 17;
        if (c.visible(58)) {
            // Every group uses four columns, so cards line up from group to group; Mono's empty
            // fourth entry leaves a blank space.
            const float cw = (c.width - 18) / 4;
            for (std::size_t i = 0; i < FONT_GROUPS[g].size(); ++i)
                if (const auto& card = FONT_GROUPS[g][i])
                    draw_font_card(p, {c.x + (cw + 6) * float(i), c.y, cw, 58}, *card, card->font == current);
        }
        c.y += 67;
    }

    c.y += 5;
    // Counted before anything is drawn, because the heading shows the number and every card needs
    // it to know whether the limit is reached.
    int on = 0;
    for (const TopbarCard& card : TOPBAR_CARDS)
        on += flag_value(prefs, card.flag) ? 1 : 0;
    draw_section_heading(c, fmt::format("TOP BAR ICONS · {} OF {} MAX", on, MAX_TOPBAR_BUTTONS_ON));
    const std::size_t columns = c.width < 600 ? 2 : 3;
    const float cw = (c.width + 6) / float(columns) - 6;
    for (std::size_t row = 0; row * columns < TOPBAR_CARDS.size(); ++row) {
        if (c.visible(34))
            for (std::size_t k = row * columns; k < std::min(TOPBAR_CARDS.size(), (row + 1) * columns); ++k) {
                // At the limit only the cards that are off become inert. Those that are on can
                // still be pressed, which is how room is made for another.
                const bool card_on = flag_value(prefs, TOPBAR_CARDS[k].flag);
                draw_topbar_card(p, {c.x + (cw + 6) * float(k % columns), c.y, cw, 34}, TOPBAR_CARDS[k], card_on,
                                 !card_on && on >= MAX_TOPBAR_BUTTONS_ON);
            }
        c.y += 40;
    }
    // Takes back the gap after the last row: two rows add 80 and leave 74, the height of the cards
    // and the one gap between them.
    c.y -= 6;
}

}  // namespace morv::ui
