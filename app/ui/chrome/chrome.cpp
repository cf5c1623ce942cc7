// Construction and the setters of the chrome: each compares before it writes and bumps the
// revision only for a change that is drawn.
#include "app/ui/chrome/chrome.hpp"

#include "app/ui/chrome/modal_stack.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {

Chrome::Chrome(bool animate, const Clock& clock) : fade_start_(clock.now()), animate_(animate) {}

bool Chrome::panel_open(bool with_link) const {
    return ModalStack::of(*this).panel_open(with_link);
}

void Chrome::set_tabs(bool shown, std::vector<TabItem> tabs) {
    // A hidden strip keeps no tabs, so a one-tab list handed over for it never equals the stored
    // one; the next test catches that repeat.
    if (shown == tab_strip_shown_ && tabs == tabs_)
        return;
    // A window of one tab hands its list over every frame: a hidden strip with nothing left to
    // clear draws nothing new.
    if (!shown && !tab_strip_shown_ && tabs_.empty() && tab_scroll == 0 && !dragged_tab_)
        return;
    tab_strip_shown_ = shown;
    if (shown) {
        tabs_ = std::move(tabs);
    } else {
        tabs_.clear();
        tab_scroll = 0;
        dragged_tab_.reset();
    }
    bump();
}

void Chrome::set_title(std::string title, bool edited) {
    if (title == title_ && edited == title_edited_)
        return;
    title_ = std::move(title);
    title_edited_ = edited;
    bump();
}

// Bumps even when nothing was open. The source popover, the find bar and a text drag are left
// alone, and the callers below decide about them.
void Chrome::close_transients() {
    window_panels_.command_palette.reset();
    panels_.block_filter.reset();
    panels_.menu.reset();
    panels_.pending_spell_request.reset();
    panels_.link_field.reset();
    panels_.table_popover.reset();
    panels_.hover_status.reset();
    panels_.math_popover.reset();
    pill_menu_.reset();
    export_dialog.reset();
    drawer.font_list_open = drawer.theme_list_open = false;
    bump();
}

// Unlike park_panels this keeps nothing for later: the find bar and the pill's dismissal go as
// well. The bump comes from close_transients.
void Chrome::reset_for_tab() {
    close_transients();
    panels_.source_popover.reset();
    panels_.math_popover.reset();
    panels_.text_drag = TextDrag::None;
    slider.reset();
    drawer.reset_document_state();
    panels_.find_bar.reset();
    panels_.pill_dismissed_for.reset();
    overlay_inputs_.reset();
}

// The find bar and the pill's dismissal are not cleared, so they travel with the returned panels
// and come back through take_panels.
DocumentPanels Chrome::park_panels() {
    close_transients();
    panels_.source_popover.reset();
    panels_.text_drag = TextDrag::None;
    slider.reset();
    panels_.hover_anchor.reset();
    // The drawer is not part of the panels, so its place is copied into them before they are
    // handed out.
    panels_.drawer = DrawerPlace{drawer.open, drawer.tab, drawer.shown_scroll()};
    overlay_inputs_.reset();
    // Leaves default panels behind, so nothing of the parked document remains in this object.
    return std::exchange(panels_, DocumentPanels{});
}

void Chrome::take_panels(DocumentPanels panels, const Document& document) {
    panels_ = std::move(panels);
    // The place is moved out and a default left behind; from here on the drawer itself holds the
    // live state.
    const DrawerPlace place = std::exchange(panels_.drawer, DrawerPlace{});
    switch_drawer_document(drawer, place.open, place.tab, document);
    // The scroll was parked together with its tab, so the document and tab are switched before it
    // is put back.
    drawer.shown_scroll() = place.scroll;
    overlay_inputs_.reset();
    bump();
}

void Chrome::sync_settings(const Preferences& preferences) {
    if (!settings || settings->preferences == preferences)
        return;
    settings->preferences = preferences;
    bump();
}

// A new theme choice is stored without a bump, and so is the loss of custom colours. Only custom
// colours that differ from the stored ones bump here.
void Chrome::sync_theme_palette(std::uint8_t theme_choice, std::optional<CustomChromeColors> custom) {
    if (theme_choice != theme_choice_)
        theme_choice_ = theme_choice;
    if (!custom) {
        // The colours the next update picks differ from the last build's, which rebuilds.
        if (custom_colors_) {
            custom_colors_.reset();
            custom_theme_labels_.reset();
        }
        return;
    }
    if (custom_colors_ && *custom_colors_ == *custom)
        return;
    custom_colors_ = *custom;
    // Dropped here and in apply_custom_palette whenever custom colours are set, so neither
    // outlives the colours it was made under.
    header_cache.reset();
    drawer.painted_view.reset();
    bump();
}

// Nothing is compared first: each call sets the view's theme and palette, drops the cached header
// and drawer view, and bumps.
void Chrome::apply_custom_palette(EditorView& view, const ThemeFile& theme) {
    view.set_theme(theme.base);
    view.set_custom_palette(theme.palette);
    custom_colors_ = CustomChromeColors{theme.chrome, theme.dark};
    CustomThemeLabels labels{std::make_shared<const std::string>(theme.name),
                             theme.author ? std::make_shared<const std::string>(*theme.author) : nullptr,
                             std::make_shared<const std::string>(theme.id)};
    // Labels that compare equal stay in place, so the strings already shared are kept.
    if (!custom_theme_labels_ || !(*custom_theme_labels_ == labels))
        custom_theme_labels_ = std::move(labels);
    header_cache.reset();
    drawer.painted_view.reset();
    bump();
}

void Chrome::set_custom_themes(ThemeList themes) {
    if (same_themes(drawer.custom_themes, themes))
        return;
    drawer.custom_themes = std::move(themes);
    bump();
}

void Chrome::set_settings_custom_themes(ThemeList themes) {
    if (!settings)
        return;
    settings->custom_themes = std::move(themes);
    // The rows under the pointer may have changed with the list, so a pending or shown tooltip
    // must not carry over.
    forget_hover_timer();
    tooltip_for_.reset();
    bump();
}

void Chrome::set_status_message(std::optional<std::string> message) {
    if (message == status_message_)
        return;
    status_message_ = std::move(message);
    bump();
}

void Chrome::set_notice(std::optional<std::string> notice) {
    if (notice == notice_)
        return;
    notice_ = std::move(notice);
    bump();
}

void Chrome::set_spell_status(std::optional<std::string> status) {
    if (status == spell_status_)
        return;
    // Copied, not moved, because the open settings need the value again below. With no settings
    // open the status is stored without a bump.
    spell_status_ = status;
    if (settings) {
        settings->spell_status = std::move(status);
        bump();
    }
}

// Bumps on every call, even with equal values. store_export_progress does the same but leaves the
// flag as it was.
void Chrome::set_export_progress(bool flag, std::optional<ExportProgress> progress) {
    export_progress_flag_ = flag;
    export_progress_ = std::move(progress);
    bump();
}

void Chrome::store_export_progress(std::optional<ExportProgress> progress) {
    export_progress_ = std::move(progress);
    bump();
}

void Chrome::apply_system_appearance(EditorView& view, bool dark) {
    // Stored before the early return, so the system's setting is known even while a chosen theme
    // or custom colours hide it. Only choice 0 without custom colours follows the system.
    system_dark_ = dark;
    if (theme_choice_ != 0 || custom_colors_)
        return;
    // The view raises its own palette revision when the colours change.
    view.set_theme(dark ? Theme::QuietDark : Theme::PaperLight);
}

void Chrome::set_dragged_tab(std::optional<std::size_t> index) {
    if (dragged_tab_ == index)
        return;
    dragged_tab_ = index;
    bump();
}

// True only when the mark moved, so a caller can tell a change from a repeat.
bool Chrome::set_marked_tab(std::optional<std::size_t> index) {
    if (marked_tab_ == index)
        return false;
    marked_tab_ = index;
    bump();
    return true;
}

void Chrome::set_conflict_banner(bool shown) {
    if (conflict_banner_ == shown)
        return;
    conflict_banner_ = shown;
    bump();
}

void Chrome::toggle_pill() {
    pill_enabled_ = !pill_enabled_;
    bump();
}

void Chrome::set_pill_flag(bool on) {
    if (pill_flag_ == on)
        return;
    pill_flag_ = on;
    bump();
}

void Chrome::set_pill_expanded(bool on) {
    if (pill_expanded_ == on)
        return;
    pill_expanded_ = on;
    bump();
}

// Replaces a menu that is already open, and bumps even when it is the same one.
void Chrome::open_pill_menu(std::uint8_t menu) {
    pill_menu_ = menu;
    bump();
}

// The answer says whether there was a menu to close; without one nothing is redrawn.
bool Chrome::close_pill_menu() {
    if (!pill_menu_)
        return false;
    pill_menu_.reset();
    bump();
    return true;
}

}  // namespace morv::ui
