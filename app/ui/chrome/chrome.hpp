// The drawn interface of one window: the top bar and its tab strip, the drawer, the find bar,
// the palette, the slash menu, the selection pill and its link field, the popovers, the
// spelling menu, the settings window, the export dialog, toasts and tooltips.
//
// The shell never draws the interface itself. It changes the chrome through the setters here,
// offers it input, and once per frame calls `update`, which decides whether the overlay must be
// rebuilt. Every change that can alter what is drawn increments `revision`; `update` compares
// the revision and every other input of the last build with the current ones and rebuilds only
// when one differs, so between rebuilds the last overlay and its hit regions stay valid.
//
// Panels are optional fields: a closed panel is an absent one. Their own operations (in each
// panel's folder) edit and close them and raise the chrome's `redraw`; app/ui/chrome/panel_ops
// opens them and does what concerns the interface as a whole. The fade, the hover and tooltip
// timers, the title and tab list and the revision counters are kept private behind the
// operations that keep them consistent.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/clock.hpp"
#include "app/ui/panels/document_panels.hpp"
#include "app/ui/chrome/panels.hpp"
#include "app/custom_themes/chrome_colors.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "app/ui/paint/label_cache.hpp"
#include "app/ui/panels/redraw.hpp"
#include "app/ui/panels/window_panels.hpp"
#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "core/selection/selection.hpp"
#include "core/snapshot/snapshot.hpp"
#include "platform/flex/flex.hpp"
#include "view/overlay.hpp"

namespace morv {
class Document;
class EditorEngine;
class EditorView;
}  // namespace morv

namespace morv::ui {

// The per-frame inputs of Chrome::update.
struct ChromeFrameInputs {
    Instant now{};
    float width = 0, height = 0;  // points; NaN, infinite and negative sizes count as 0
    float header_metric = 0;
    bool selection_drag = false;  // a text-selection drag is in progress
    bool caret_phase = false;     // carets of chrome fields are drawn this frame
};

inline constexpr float TYPING_OPACITY = 0.45f;
inline constexpr auto FADE_TIME = std::chrono::milliseconds(180);
inline constexpr auto TOOLTIP_DELAY = std::chrono::milliseconds(450);
inline constexpr auto FADE_FRAME = std::chrono::milliseconds(16);
inline constexpr auto FIND_REFRESH_DELAY = std::chrono::milliseconds(250);

// round(opacity × 64), at most 65535: two opacities that quantise alike count as equal.
std::uint16_t quantise_opacity(float opacity);

class Chrome {
public:
    // Defaults everywhere; the fade starts at the clock's current instant.
    Chrome(bool animate, const Clock& clock);

    // ---- the frame step ----

    // Brings the chrome's derived state in line with the active tab and decides whether the
    // overlay must be rebuilt; true when it was.
    bool update(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snapshot,
                const ChromeFrameInputs& inputs);
    // The earliest instant an animation or timer needs a frame; none when nothing waits.
    std::optional<Instant> next_animation_deadline(Instant now) const;
    // Whether a frame is due now; starts the next fade frame and shows a waiting tooltip.
    bool is_animating(Instant now);

    // ---- the fade ----

    // The interface's opacity at an instant, between 0.45 and 1.0.
    float opacity(Instant now) const;
    // For every key the editor acts on: dims the interface and hides a shown tooltip.
    void begin_typing_fade(Instant now);
    // Focus Mode dimming; bumps when it changed.
    void set_dimmed(bool dimmed, Instant now);
    // Pointer motion (and the idle step): ends the typing dim and follows the hovered target.
    // True when the pointer feedback changed.
    bool tick_fade(Instant now, float x, float y);

    // ---- pointer feedback ----

    // A press on a target (none for blockers): clears the hover timer and the shown tooltip.
    void record_press(std::optional<HitTarget> target);
    // The button went up.
    void release_press() { pressed_.reset(); }
    // The pointer left: drops the hovered and pressed targets, the hover candidate and its timer,
    // the shown tooltip and the hover card; true when anything was set.
    bool clear_hover();
    const std::optional<HitTarget>& hovered() const { return hovered_; }
    const std::optional<HitTarget>& pressed() const { return pressed_; }
    const std::optional<HitTarget>& tooltip_for() const { return tooltip_for_; }
    // The tooltip text waiting for (or shown for) the hovered target.
    const std::optional<std::string>& candidate_tooltip() const { return candidate_tooltip_; }

    // ---- setters (each compares before it writes) ----

    void set_tabs(bool shown, std::vector<TabItem> tabs);
    void set_title(std::string title, bool edited);
    // Another document was loaded into the active tab.
    void reset_for_tab();
    void sync_settings(const Preferences& preferences);
    void sync_theme_palette(std::uint8_t theme_choice, std::optional<CustomChromeColors> custom);
    void apply_custom_palette(EditorView& view, const ThemeFile& theme);
    void set_custom_themes(ThemeList themes);
    void set_settings_custom_themes(ThemeList themes);
    void set_status_message(std::optional<std::string> message);
    void set_notice(std::optional<std::string> notice);
    void set_spell_status(std::optional<std::string> status);
    void set_export_progress(bool flag, std::optional<ExportProgress> progress);
    void store_export_progress(std::optional<ExportProgress> progress);
    void apply_system_appearance(EditorView& view, bool dark);
    // Closes the palette, block filter, spelling menu and its request, link field, Insert Table
    // popover, hover card, math popover, pill menu and export dialog and both drawer dropdowns.
    void close_transients();

    // ---- reading ----

    std::uint64_t revision() const { return redraw_.count(); }
    // Marks a visible change; the revision only grows.
    void bump() { redraw_.raise(); }
    // Marks a change to an open popover's text area alone (its text, caret, selection or
    // preview): the next build redraws the popovers but keeps what lies under them. Every other
    // change goes through `bump`.
    void bump_popover_text() {
        redraw_.raise();
        ++popover_text_bumps_;
    }
    // The revision without the popover text changes: what the panels under the popovers drew from.
    std::uint64_t base_revision(std::uint64_t revision) const { return revision - popover_text_bumps_; }
    // What the panels raise when they change what they show.
    Redraw& redraw() { return redraw_; }
    std::uint64_t overlay_generation() const { return overlay_generation_; }
    const std::string& title() const { return title_; }
    bool title_edited() const { return title_edited_; }
    const std::vector<TabItem>& tabs() const { return tabs_; }
    bool tab_strip_shown() const { return tab_strip_shown_; }
    bool animate() const { return animate_; }
    bool dimmed() const { return dimmed_; }
    bool typing_fade() const { return typing_fade_; }
    float fade_to() const { return fade_to_; }
    std::uint8_t theme_choice() const { return theme_choice_; }
    bool system_dark() const { return system_dark_; }
    const std::optional<CustomChromeColors>& custom_colors() const { return custom_colors_; }
    const std::optional<CustomThemeLabels>& custom_theme_labels() const { return custom_theme_labels_; }
    const std::optional<std::string>& status_message() const { return status_message_; }
    const std::optional<std::string>& notice() const { return notice_; }
    const std::optional<std::string>& spell_status() const { return spell_status_; }
    const std::optional<ExportProgress>& export_progress() const { return export_progress_; }
    bool export_progress_flag() const { return export_progress_flag_; }
    const std::optional<OverlayInputs>& overlay_inputs() const { return overlay_inputs_; }
    // The build's hand-over: present only between the decision and the build.
    const std::optional<ChromeMetrics>& metrics() const { return metrics_; }
    std::optional<ChromeMetrics> take_metrics() { return std::exchange(metrics_, std::nullopt); }
    // Whether any panel but the find bar is open (the link field only when `with_link`).
    bool panel_open(bool with_link = true) const;

    // ---- the active document's panels ----

    // The panels of the active tab's document.
    DocumentPanels& panels() { return panels_; }
    const DocumentPanels& panels() const { return panels_; }
    // Another tab becomes active: hands out the outgoing document's panels (its transients
    // closed, where its drawer stood recorded) and leaves closed ones in their place.
    DocumentPanels park_panels();
    // Takes the incoming document's panels, and its drawer where it stood.
    void take_panels(DocumentPanels panels, const Document& document);

    // ---- the tab strip's marks, the conflict banner and the selection pill ----
    // (each setter redraws when the value changed)

    // The tab the pointer drags, drawn lifted.
    void set_dragged_tab(std::optional<std::size_t> index);
    const std::optional<std::size_t>& dragged_tab() const { return dragged_tab_; }
    // Where a tab dragged over from another window would land; true when it changed.
    bool set_marked_tab(std::optional<std::size_t> index);
    const std::optional<std::size_t>& marked_tab() const { return marked_tab_; }
    // The banner that offers to keep the edits or reload a file changed on disk.
    void set_conflict_banner(bool shown);
    bool conflict_banner() const { return conflict_banner_; }
    // The pill shows while both the View menu's switch and the preference are on.
    void toggle_pill();
    bool pill_enabled() const { return pill_enabled_; }
    void set_pill_flag(bool on);
    bool pill_flag() const { return pill_flag_; }
    // The expanded pill (a tray of style buttons) rather than the compact one (one Style menu).
    void set_pill_expanded(bool on);
    bool pill_expanded() const { return pill_expanded_; }
    // The pill's open menu, by the pill's own numbering; none when closed.
    void open_pill_menu(std::uint8_t menu);
    // True when a menu was open.
    bool close_pill_menu();
    const std::optional<std::uint8_t>& pill_menu() const { return pill_menu_; }

    // ---- window panels and caches (their own operations keep them) ----

    // The panels of the window itself.
    WindowPanels& window_panels() { return window_panels_; }
    const WindowPanels& window_panels() const { return window_panels_; }

    std::shared_ptr<const std::vector<std::string>> recent_items = std::make_shared<std::vector<std::string>>();
    DrawerState drawer;
    std::optional<SettingsState> settings;
    std::optional<ExportDialog> export_dialog;
    std::array<std::optional<std::string>, 2> settings_notes;
    std::optional<HeaderCache> header_cache;
    std::optional<OverlayBase> overlay_base;  // what the last build drew under the popovers
    Overlay frame_overlay;
    std::vector<HitRegion> hit_regions;
    LabelCache label_cache;
    flex::Tree layout_tree{16};

    WidgetRects widgets;
    std::optional<SliderDrag> slider;
    float tab_scroll = 0;
    TopbarButtons topbar_buttons;  // which of the top bar's optional buttons show

private:
    friend struct ChromeTestAccess;

    // The fade's new target, starting from the opacity at `now`.
    void retarget_fade(float target, Instant now);
    // The quantised opacity of the last build differs from the one at `now`.
    bool built_opacity_differs(float opacity) const;
    void forget_hover_timer();
    // Part of update: the panels' derived state; the decision.
    void update_panels(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snapshot,
                       const ChromeFrameInputs& inputs);
    OverlayInputs gather_inputs(EditorView& view, const EditorEngine& engine, const EditorSnapshot& snapshot,
                                const ChromeFrameInputs& inputs, float opacity);
    HeaderKey header_key(const EditorView& view, const OverlayInputs& inputs) const;

    Redraw redraw_;
    std::uint64_t popover_text_bumps_ = 0;

    std::optional<std::size_t> dragged_tab_;
    std::optional<std::size_t> marked_tab_;
    bool conflict_banner_ = false;
    bool pill_enabled_ = true;
    bool pill_flag_ = true;
    bool pill_expanded_ = true;
    std::optional<std::uint8_t> pill_menu_;
    std::uint64_t overlay_generation_ = 0;

    std::string title_ = "Untitled";
    bool title_edited_ = false;
    std::vector<TabItem> tabs_;
    bool tab_strip_shown_ = false;

    Instant fade_start_;
    float fade_from_ = 1;
    float fade_to_ = 1;
    std::optional<Instant> last_key_at_;
    std::optional<Instant> next_tick_at_;
    bool typing_fade_ = false;
    bool dimmed_ = false;
    bool animate_ = true;

    // The hover candidate: the hovered target, its tooltip text and when the pointer came to
    // rest on it (none without a tooltip).
    std::optional<std::string> candidate_tooltip_;
    std::optional<Instant> hover_since_;
    std::optional<HitTarget> hovered_, pressed_, tooltip_for_;

    std::optional<CustomThemeLabels> custom_theme_labels_;
    std::optional<std::string> status_message_;
    std::optional<ExportProgress> export_progress_;
    bool export_progress_flag_ = false;
    std::optional<std::string> notice_;
    std::optional<std::string> spell_status_;
    bool system_dark_ = false;
    std::optional<CustomChromeColors> custom_colors_;
    std::uint8_t theme_choice_ = 1;

    std::optional<OverlayInputs> overlay_inputs_;
    std::optional<ChromeMetrics> metrics_;

    DocumentPanels panels_;
    WindowPanels window_panels_;
};

// Whether a hit target may become the hovered one: blockers and disabled or backdrop controls
// of the export dialog count as no target.
bool hoverable_target(const Chrome& chrome, const HitTarget& target);
// The hover text of a target of the drawn interface. A settings-window custom-theme row would
// show its theme's description; theme files carry none, so it has no tooltip.
std::optional<std::string> target_tooltip(const HitTarget& target);
// A target of the top bar (the tabs and its eight command buttons); other targets never
// invalidate the top bar.
bool top_bar_target(const HitTarget& target);

}  // namespace morv::ui
