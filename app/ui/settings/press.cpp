// What the window's controls do: its targets, the presses, the wheel, opening and closing.
#include <algorithm>
#include <cmath>

#include "app/custom_themes/theme_template.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/drawer/controls.hpp"
#include "app/ui/settings/settings.hpp"

namespace morv::ui {
namespace {

using Item = SettingsItem::Kind;
// One past the last kind; settings_item_of refuses a control number from here up before casting
// it. A kind added after ExportThemeTemplate has to move this bound, or its own presses would
// decode to nothing.
constexpr auto ITEM_COUNT = std::uint32_t(Item::ExportThemeTemplate) + 1;

UiResponse with(UiAction::Value action) { return UiResponse::taken_with({UiAction{std::move(action)}}); }

// Starts a drag at the press: the value comes from where x falls along the slider's region, and
// that region's left edge and width are kept in chrome.slider with it. The same value goes into
// the window's copy of the preferences and into the action, so all three agree.
UiResponse press_slider(Chrome& chrome, const HitTarget& target, float x) {
    // The slider's region of the last build: the topmost one with its target.
    const HitRegion* region = nullptr;
    for (auto it = chrome.hit_regions.rbegin(); it != chrome.hit_regions.rend() && !region; ++it)
        if (same_hit_target(it->target, target))
            region = &*it;
    // With no region for the target, the value is the scale's minimum and the drag gets a zero
    // left edge and width.
    const std::uint16_t value = region ? scale_value_at(x, region->rect.x, region->rect.width) : SCALE_MIN;
    chrome.slider = SliderDrag{true, value, region ? region->rect.x : 0, region ? region->rect.width : 0};
    SettingsState& state = *chrome.settings;
    const SettingChange change = SettingChange::of(SettingChange::Kind::FontScale, value);
    (void)apply_preference_change(state.preferences, PreferenceChange::FontScale{value});
    return with(UiAction::ApplySetting{change});
}

}  // namespace

// Packs an item into the generic target fields: the kind into control, its payload into a, b and
// index. settings_item_of is the inverse and must change together with it. For example, a Layout
// change to 1 gives control = Preference, a = Layout and index = 1. Hover tests rebuild this
// target and compare it, so equal items must pack alike.
HitTarget settings_target(const SettingsItem& item) {
    HitTarget t = HitTarget::of(HitKind::SettingsControl);
    t.control = std::uint32_t(item.kind);
    switch (item.kind) {
    case Item::ShowPage: t.index = std::uint64_t(item.page); break;
    case Item::Preference:
        t.a = std::uint8_t(item.change.kind);
        t.b = std::uint8_t(item.change.which);
        t.index = item.change.value;
        break;
    case Item::ToggleFlag: t.a = std::uint8_t(item.flag); break;
    case Item::StarterTheme:
    case Item::CustomTheme: t.index = item.index; break;
    // The other kinds carry no payload; the kind alone identifies the control.
    default: break;
    }
    return t;
}

// Every number that becomes a page, a change kind or a flag is range-checked before its cast. List
// indices pass through unchecked, because only press_settings has the lists to compare them with.
std::optional<SettingsItem> settings_item_of(const HitTarget& target) {
    if (target.kind != HitKind::SettingsControl || target.control >= ITEM_COUNT)
        return std::nullopt;
    SettingsItem item = SettingsItem::of(Item(target.control));
    switch (item.kind) {
    case Item::ShowPage:
        if (target.index > std::uint64_t(SettingsPage::FilesAssets))
            return std::nullopt;
        item.page = SettingsPage(target.index);
        break;
    case Item::Preference:
        // The target's index has 64 bits and a change's value 32, so a larger one is refused
        // rather than cut: 4294967296 would otherwise turn into 0.
        if (target.a > std::uint8_t(SettingChange::Kind::WindowBehavior) || target.index > UINT32_MAX)
            return std::nullopt;
        // The switch name is not bounded here; preference_change_of does that for the one kind
        // that reads it.
        item.change = {SettingChange::Kind(target.a), std::uint32_t(target.index), SettingChange::Which(target.b)};
        break;
    case Item::ToggleFlag:
        if (target.a >= PREFERENCE_FLAG_COUNT)
            return std::nullopt;
        item.flag = PreferenceFlag(target.a);
        break;
    case Item::StarterTheme:
    case Item::CustomTheme: item.index = target.index; break;
    default: break;
    }
    return item;
}

bool settings_inert(const HitTarget& target) {
    return target.kind == HitKind::SettingsControl && target.control == std::uint32_t(Item::Inert);
}

// Maps by name, while preference_change_of casts a Which straight to a PreferenceFlag by number. A
// toggle survives both directions only while the two enumerations keep the same order. A value
// outside the enumeration falls through to HotExit.
SettingChange::Which setting_which(PreferenceFlag flag) {
    using W = SettingChange::Which;
    using F = PreferenceFlag;
    switch (flag) {
    case F::HotExit: return W::HotExit;
    case F::SelectionPill: return W::SelectionPill;
    case F::InputRules: return W::InputRules;
    case F::AutoClosePairs: return W::AutoClosePairs;
    case F::Spellcheck: return W::Spellcheck;
    case F::RemoteImages: return W::RemoteImages;
    case F::CopyAsMarkdownDefault: return W::CopyAsMarkdownDefault;
    case F::TopbarSearch: return W::TopbarSearch;
    case F::TopbarPalette: return W::TopbarPalette;
    case F::TopbarSpellcheck: return W::TopbarSpellcheck;
    case F::TopbarFocus: return W::TopbarFocus;
    case F::TopbarTheme: return W::TopbarTheme;
    case F::TopbarLayout: return W::TopbarLayout;
    case F::PageNumbers: return W::PageNumbers;
    }
    return W::HotExit;
}

// Kinds with a list of choices refuse a value past its end, while the two-way kinds read zero as
// the first choice and any other value as the second.
std::optional<PreferenceChange> preference_change_of(const SettingChange& c) {
    using K = SettingChange::Kind;
    switch (c.kind) {
    case K::Theme:
        // Values 0 to 3 name a theme and 4 gives none. FROM_THEME has no meaning for this kind.
        if (c.value <= 3)
            return PreferenceChange::Theme{ThemeChoice(c.value)};
        return std::nullopt;
    case K::BulletStyle:
        if (c.value <= std::uint32_t(BulletStyle::Kind::Diamond))
            return PreferenceChange::BulletStyle{BulletStyle::preset(BulletStyle::Kind(c.value))};
        // Two different empties: a BulletStyle change holding nullopt hands the markers back to
        // the theme, while a plain nullopt returned from here means there is no change at all.
        if (c.value == SettingChange::FROM_THEME)
            return PreferenceChange::BulletStyle{std::nullopt};
        return std::nullopt;
    case K::OrderedStyle:
        if (c.value <= std::uint32_t(OrderedStyle::Outline))
            return PreferenceChange::OrderedStyle{OrderedStyle(c.value)};
        if (c.value == SettingChange::FROM_THEME)
            return PreferenceChange::OrderedStyle{std::nullopt};
        return std::nullopt;
    case K::Font:
        if (c.value < FONT_CHOICE_COUNT)
            return PreferenceChange::Font{FontChoice(c.value)};
        return std::nullopt;
    case K::Layout: return PreferenceChange::Layout{c.value ? LayoutMode::Classic : LayoutMode::Responsive};
    case K::PaperSize: return PreferenceChange::Paper{c.value ? PaperSize::Letter : PaperSize::A4};
    // Saturates before narrowing to 16 bits; a bare cast would turn 65537 into 1.
    case K::FontScale: return PreferenceChange::FontScale{std::uint16_t(std::min<std::uint32_t>(c.value, 65535))};
    case K::SelectionPillStyle:
        return PreferenceChange::SelectionPillStyle{c.value ? SelectionPillStyle::Expanded : SelectionPillStyle::Compact};
    case K::Switch:
        if (std::size_t(c.which) < PREFERENCE_FLAG_COUNT)
            return PreferenceChange::Toggle{PreferenceFlag(std::uint8_t(c.which)), c.value != 0};
        return std::nullopt;
    case K::AssetFolder:
        return PreferenceChange::AssetFolder{c.value ? AssetFolderMode::Custom : AssetFolderMode::BesideDocument};
    case K::WindowBehavior:
        return PreferenceChange::WindowBehavior{c.value ? WindowBehavior::TabsInOneWindow : WindowBehavior::SeparateWindows};
    }
    return std::nullopt;
}

bool toggle_settings(Chrome& chrome, const Preferences& preferences) {
    // Closing discards the window's copy and any slider drag still going. Nothing is saved here,
    // since each press has already sent its own action.
    if (chrome.settings) {
        chrome.settings.reset();
        chrome.slider.reset();
        chrome.bump();
        return false;
    }
    close_popovers(chrome);
    chrome.panels().find_bar.reset();
    SettingsState state;
    state.preferences = preferences;
    state.spell_status = chrome.spell_status();
    // An empty list, not a null pointer. The vector is const behind a shared pointer, so a new
    // list replaces the whole pointer instead of being edited in place.
    state.custom_themes = std::make_shared<const std::vector<ThemeFile>>();
    chrome.settings = std::move(state);
    chrome.bump();
    return true;
}

// Bumps before looking at the target, so even a press that does nothing causes a rebuild. Only x
// is read, for the slider; the vertical position has already been settled by the target.
UiResponse press_settings(Chrome& chrome, const std::optional<HitTarget>& target, float x, float) {
    chrome.bump();
    if (!chrome.settings || !target)
        return UiResponse::taken_with();
    if (target->kind == HitKind::PanelArea) {
        chrome.settings.reset();
        return UiResponse::taken_with();
    }
    const std::optional<SettingsItem> item = settings_item_of(*target);
    if (!item)
        return UiResponse::taken_with();
    SettingsState& state = *chrome.settings;
    switch (item->kind) {
    case Item::ShowPage:
        // Another page starts at its top; pressing the tab already shown keeps the scroll.
        if (item->page != state.page) {
            state.page = item->page;
            state.scroll = 0;
        }
        // Sent on each press of this tab, even when the page is already open, so pressing it again
        // also asks for a fresh theme list.
        if (item->page == SettingsPage::Appearance)
            return with(UiAction::RefreshThemeList{});
        return UiResponse::taken_with();
    case Item::Dismiss: chrome.settings.reset(); return UiResponse::taken_with();
    case Item::Preference: {
        if (auto change = preference_change_of(item->change))
            (void)apply_preference_change(state.preferences, *change);
        return with(UiAction::ApplySetting{item->change});
    }
    case Item::ToggleFlag: {
        // The target names only the flag, so the new state is the opposite of the window's own
        // copy. The action then carries that explicit on or off, and whoever applies it need not
        // know the previous state.
        const bool on = !flag_value(state.preferences, item->flag);
        // A sixth top-bar button is refused here already: nothing is sent.
        if (!apply_preference_change(state.preferences, PreferenceChange::Toggle{item->flag, on}))
            return UiResponse::taken_with();
        return with(UiAction::ApplySetting{SettingChange::toggle(setting_which(item->flag), on)});
    }
    case Item::Inert: return UiResponse::taken_with();
    // Needs the target as well as x, because the slider looks up its own region to turn x into a
    // value.
    case Item::TextScale: return press_slider(chrome, *target, x);
    case Item::ChooseAssetFolder: return with(UiAction::ChooseAssetsFolder{});
    case Item::ClearImageCache: return with(UiAction::ClearRemoteImageCache{});
    case Item::OpenThemesFolder: return with(UiAction::OpenThemesFolder{});
    case Item::ExportThemeTemplate: return with(UiAction::ExportThemeTemplate{});
    case Item::StarterTheme: {
        const auto& starters = starter_themes();
        if (item->index >= starters.size())
            return UiResponse::taken_with();  // a card that is gone
        // The action carries the theme's id, not its position, so it does not depend on the order
        // of this list.
        return with(UiAction::UseCustomTheme{starters[item->index].id});
    }
    case Item::CustomTheme:
        // The index was fixed when the region was built and the list may have been replaced since:
        // with two themes left, index 2 is ignored.
        if (!state.custom_themes || item->index >= state.custom_themes->size())
            return UiResponse::taken_with();
        return with(UiAction::UseCustomTheme{(*state.custom_themes)[item->index].id});
    }
    return UiResponse::taken_with();
}

void scroll_settings(Chrome& chrome, float x, float y, float dy) {
    // No panel rectangle means nothing has been drawn to scroll. A NaN step has to stop here: it
    // passes through both comparisons of the clamp below and would stay in the scroll.
    if (!chrome.settings || !chrome.widgets.settings || !std::isfinite(dy))
        return;
    const Rect content = settings_content_rect(*chrome.widgets.settings);
    // The right and bottom edges are outside. Written as a negated test so that a NaN coordinate
    // counts as outside too.
    if (!(x >= content.x && x < content.x + content.width && y >= content.y && y < content.y + content.height))
        return;
    SettingsState& state = *chrome.settings;
    // Clamped to 0 and the range the last draw stored: from 90 with a range of 100, a step of 30
    // gives 100; from 10, a step of -30 gives 0.
    const float next = std::min(std::max(state.scroll + dy, 0.0f), state.max_scroll);
    if (next != state.scroll) {
        state.scroll = next;
        chrome.bump();
    }
}

// An unchanged text costs no rebuild, so repeated calls are cheap. With the window closed the
// status is dropped, not kept for the next opening.
void set_settings_cache_status(Chrome& chrome, std::optional<std::string> status) {
    if (!chrome.settings || chrome.settings->cache_status == status)
        return;
    chrome.settings->cache_status = std::move(status);
    chrome.bump();
}

}  // namespace morv::ui
