// The drawer at the right edge of a window: its state inside the chrome, the statistics and
// outline it caches with their debounced refresh, the per-update view and the change test that
// lets an unchanged drawer keep its painted overlay, the frame (scrim, shadow, header and its
// three tabs, scroll thumb) and the actions its controls carry.
#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/commands/command.hpp"
#include "app/custom_themes/theme_file.hpp"
#include "app/preferences/preferences.hpp"
#include "app/ui/drawer/caret_context.hpp"
#include "app/ui/drawer/cursor.hpp"
#include "app/ui/clock.hpp"
#include "app/ui/paint/painter.hpp"
#include "app/ui/ui_action.hpp"
#include "core/model/block_id.hpp"
#include "core/model/block_kind.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/overlay.hpp"

namespace morv {
class Document;
}

namespace morv::ui {

enum class DrawerTab : std::uint8_t { Format, Window, Outline };
inline constexpr std::size_t DRAWER_TAB_COUNT = 3;
inline constexpr std::array<std::string_view, DRAWER_TAB_COUNT> DRAWER_TAB_LABELS{"Format", "Window", "Outline"};

inline constexpr float DRAWER_HEADER_HEIGHT = 78;
inline constexpr float DRAWER_MAX_WIDTH = 264;
inline constexpr float DRAWER_UNCOVERED = 16;  // the drawer leaves at least this much window
inline constexpr float DRAWER_SCRIM_BELOW = 580;
inline constexpr auto DRAWER_REFRESH_DELAY = std::chrono::milliseconds(300);
inline constexpr float FONT_LIST_HEIGHT = 360;

// min(window width − 16, 264), at least 0 (NaN gives 0).
float drawer_width(float window_width);

using ThemeList = std::shared_ptr<const std::vector<ThemeFile>>;
// Two theme lists hold the same themes (the same list, or equal entries).
bool same_themes(const ThemeList& a, const ThemeList& b);

struct OutlineEntry {
    std::string text;
    BlockId block;
    std::uint8_t level = 1;
    friend bool operator==(const OutlineEntry&, const OutlineEntry&) = default;
};
using OutlineList = std::shared_ptr<const std::vector<OutlineEntry>>;

// The active custom theme as the drawer names it.
struct CustomThemeRef {
    std::shared_ptr<const std::string> id, name;
};
using DrawerTheme = std::variant<ThemeChoice, CustomThemeRef>;

// The window's settings that the drawer shows.
struct DrawerSettings {
    DrawerTheme theme = ThemeChoice::System;
    std::uint16_t font_scale = 100;
    FontChoice font = FontChoice::HelveticaNeue;
    bool classic_page = false;
    std::uint8_t paper = 0;  // 0 A4, 1 US Letter
    bool page_numbers = true;
    bool focus_mode = false;
    bool spelling = false;
};

// Everything one paint depends on.
struct DrawerView {
    std::optional<DocumentStats> stats;        // Window tab
    std::uint64_t outline_serial = 0;          // Outline tab
    std::optional<std::size_t> current_heading;  // Outline tab
    // The Format tab's view of the caret block; the card painters read it.
    std::optional<CaretContext> caret;
    DrawerSettings settings;
    std::optional<HitTarget> hovered, pressed;  // drawer targets only
    float window_width = 0, window_height = 0;
    ChromeColors colors{};
    std::optional<ThemeList> theme_list;  // while the theme list is open on the Window tab
    std::int32_t theme_list_scroll = 0;
    std::int32_t scroll = 0;
    std::int32_t font_list_scroll = 0;
    bool font_list_open = false;
    bool caret_in_rich_text = false;
    DrawerTab tab = DrawerTab::Format;
};

// Field by field; shared texts and lists by identity or equal contents.
bool same_drawer_view(const DrawerView& a, const DrawerView& b);

struct DrawerState {
    std::optional<std::pair<std::uint64_t, DocumentStats>> stats;  // revision, figures
    std::optional<std::uint64_t> pending;
    std::optional<ChartSummary> chart_summary;
    std::optional<DrawerView> painted_view;
    Overlay overlay;
    std::vector<HitRegion> regions;
    std::uint64_t paint_count = 0;
    std::optional<Rect> font_list_rect;
    std::optional<Rect> theme_list_rect;
    std::optional<Instant> refresh_deadline;
    ThemeList custom_themes;
    std::optional<std::pair<std::uint64_t, OutlineList>> outline;  // revision, headings
    std::uint64_t outline_serial = 0;
    std::array<float, DRAWER_TAB_COUNT> scroll{};
    float font_list_scroll = 0;
    float theme_list_scroll = 0;
    std::array<float, DRAWER_TAB_COUNT> content_height{};
    bool open = false;
    bool font_list_open = false;
    bool theme_list_open = false;
    DrawerTab tab = DrawerTab::Format;

    float& shown_scroll() { return scroll[std::size_t(tab)]; }
    float shown_scroll() const { return scroll[std::size_t(tab)]; }
    // Another document in the window: the cached data, the pending refresh, both lists and the
    // scrolls but the theme list's go; the next paint starts afresh.
    void reset_document_state();
};

// ---- actions ----

namespace drawer_action {
struct ShowTab { DrawerTab tab; };
struct Run { Command command; };
struct SetBlockStyle { std::uint64_t row; };
struct SetCodeLanguage { std::uint64_t index; };
struct CopyCode {};
struct SetChartType { std::uint8_t type; };  // 0 bar, 1 line
struct SetCalloutKind { CalloutKind kind; };
struct OpenTablePicker {};
struct ToggleFontList {};
struct ChooseFont { FontChoice font; };
struct ToggleThemeList {};
struct ChooseTheme { std::uint64_t index; };
struct SetLayout { std::uint8_t classic; };  // 0 responsive, 1 classic page
struct SetPaper { std::uint8_t paper; };     // 0 A4, 1 US Letter
struct Scale {};
struct JumpToHeading { std::uint64_t index; };
struct ToggleDrawer {};
}  // namespace drawer_action

using DrawerAction =
    std::variant<drawer_action::ShowTab, drawer_action::Run, drawer_action::SetBlockStyle,
                 drawer_action::SetCodeLanguage, drawer_action::CopyCode, drawer_action::SetChartType,
                 drawer_action::SetCalloutKind, drawer_action::OpenTablePicker, drawer_action::ToggleFontList,
                 drawer_action::ChooseFont, drawer_action::ToggleThemeList, drawer_action::ChooseTheme,
                 drawer_action::SetLayout, drawer_action::SetPaper, drawer_action::Scale,
                 drawer_action::JumpToHeading, drawer_action::ToggleDrawer>;

// The drawer hit target carrying an action, and back; none for another kind of target or a
// payload no action has (an unknown code, tab, font or callout kind).
HitTarget drawer_target(const DrawerAction& action);
std::optional<DrawerAction> drawer_action_of(const HitTarget& target);

// What a pressed drawer action asks of the chrome and the shell beyond the drawer's own state.
struct DrawerEffect {
    std::optional<Command> run;  // run as if chosen from the menu
    bool open_link_field = false;
    bool rescan_themes = false;
    std::optional<ThemeChoice> builtin_theme;
    std::optional<std::size_t> starter_theme;  // in the starter themes' order
    std::optional<std::string> custom_theme;   // a theme id
    std::optional<PaperSize> paper;
    std::optional<BlockId> jump_to_heading;
    bool close_table_picker = false;
};

// What the shell carries out for an effect: a command, a theme, the paper, a caret moved to the
// start of a heading (the shell keeps the caret in view).
std::vector<UiAction> drawer_effect_actions(const DrawerEffect& effect);

// Closes an open font or theme list when the press at (x, y) lies outside its panel.
void close_lists_outside(DrawerState& state, float x, float y);
// The drawer's own part of a press; the Format tab's edits and the slider come with their
// painters and do nothing here yet.
DrawerEffect perform_drawer_action(DrawerState& state, const Document& document, const DrawerAction& action);

// ---- state and refresh ----

// Opens (rebuilding the summary) or closes (both lists and the deadline with it).
void toggle_drawer(DrawerState& state, const Document& document);
void show_drawer_tab(DrawerState& state, DrawerTab tab, const Document& document);
// Another document tab became active: its remembered open flag and drawer tab come back.
void switch_drawer_document(DrawerState& state, bool open, DrawerTab tab, const Document& document);

// Refreshes the shown tab's data now; whether it changed.
bool rebuild_drawer_summary(DrawerState& state, const Document& document);
// The debounced refresh, once per tick of the window loop; whether the data changed.
bool drawer_refresh_due(DrawerState& state, Instant now, const Document& document);
// Scrolls the open theme list by `delta`, within its rows.
void clamp_drawer_scroll(DrawerState& state, float delta);
// The theme list's scroll limit for a panel `list_height` tall.
float theme_list_scroll_limit(const DrawerState& state, float list_height);

// The view of this update; none while the drawer is closed. On the Format tab it derives the
// caret's context, which may store a new chart summary.
std::optional<DrawerView> build_drawer_view(DrawerState& state, const DrawerSettings& settings,
                                            const ChromeColors& colors, const EditorSnapshot& snapshot,
                                            const Document& document, std::optional<ImageSize> image_size,
                                            const std::optional<HitTarget>& hovered,
                                            const std::optional<HitTarget>& pressed, float window_width,
                                            float window_height);

// ---- painting ----

// The painters of the tabs' bodies. An absent one paints an empty body.
struct DrawerBodies {
    std::function<void(DrawerCursor&, const DrawerView&, const OutlineList&)> format, window, outline;
};

struct DrawerPaintResult {
    std::optional<Rect> font_list;
    float content_height = 0;
    std::optional<Rect> theme_list;
};

DrawerPaintResult paint_drawer(Painter& p, const DrawerView& view, const OutlineList& outline, float tab_scroll,
                               float font_list_scroll, float theme_list_scroll, const DrawerBodies& bodies = {});
// Repaints the drawer's overlay and regions when `view` differs from the last painted one.
bool draw_drawer(DrawerState& state, Painter& p, const DrawerView& view, const DrawerBodies& bodies = {});

}  // namespace morv::ui
