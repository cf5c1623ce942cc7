// The state the chrome keeps for each of its panels and caches. An open panel is a present
// optional in the chrome, a closed one an absent one; what the panels draw and how they edit
// their state comes with each panel.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/custom_themes/theme_file.hpp"
#include "app/preferences/preferences.hpp"
#include "app/ui/drawer/drawer.hpp"
#include "app/ui/export_options.hpp"
#include "app/ui/panels/export_dialog/export_dialog_state.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/fields/text_area.hpp"
#include "app/ui/panels/link_field/link_field.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "app/ui/panels/spell_menu/spell_menu_state.hpp"
#include "app/ui/panels/table_picker/table_popover.hpp"
#include "app/ui/clock.hpp"
#include "app/custom_themes/chrome_colors.hpp"
#include "app/ui/paint/hit_target.hpp"
#include "core/model/block_id.hpp"
#include "core/model/marks.hpp"
#include "core/model/sub_target.hpp"
#include "core/snapshot/snapshot.hpp"
#include "view/editor/view_state.hpp"
#include "view/math/layout.hpp"
#include "view/overlay.hpp"
#include "view/rect.hpp"
#include "view/theme.hpp"

namespace morv::ui {

// One entry of the tab strip.
struct TabItem {
    std::string name;
    bool dirty = false;
    bool active = false;
    friend bool operator==(const TabItem&, const TabItem&) = default;
};

// The active custom theme's name and author, shared with the drawer and the top bar.
struct CustomThemeLabels {
    std::shared_ptr<const std::string> name;
    std::shared_ptr<const std::string> author;  // null: none
    std::shared_ptr<const std::string> id;      // what the drawer's theme list selects by
};
bool operator==(const CustomThemeLabels& a, const CustomThemeLabels& b);

// The chrome colours of a custom theme with its appearance.
struct CustomChromeColors {
    ChromeColors colors;
    bool dark = false;
    friend bool operator==(const CustomChromeColors&, const CustomChromeColors&) = default;
};

// What the drawer draws this frame; the overlay is rebuilt when it differs.
struct DrawerModel {
    std::uint8_t tab = 0;
    bool font_dropdown = false;
    bool theme_dropdown = false;
    float scroll = 0, font_scroll = 0, theme_scroll = 0;
    std::uint16_t zoom_percent = 100;
    std::string theme_label;  // the built-in theme's name, or "Custom"
    std::optional<CustomThemeLabels> custom_labels;
    LayoutMode layout = LayoutMode::Responsive;
    bool page_numbers = true;
    bool focus_mode = false;
    FontChoice font = FontChoice::HelveticaNeue;
    std::optional<std::uint64_t> summary_version;
    std::optional<DocumentStats> stats;
    std::uint64_t outline_serial = 0;
    std::size_t custom_theme_count = 0;
    std::optional<CaretContext> caret;  // on the Format tab
    friend bool operator==(const DrawerModel&, const DrawerModel&) = default;
};

// The settings window's pages, in the order of their tabs.
enum class SettingsPage : std::uint8_t { General, Appearance, EditorCanvas, FilesAssets };

struct SettingsState {
    Preferences preferences;  // the window's copy
    ThemeList custom_themes;
    std::optional<std::string> spell_status;
    std::optional<std::string> cache_status;
    SettingsPage page = SettingsPage::Appearance;
    float scroll = 0;
    float max_scroll = 0;  // the page's height past its viewport, from the last draw
};


struct ExportProgress {
    std::string title;
    std::optional<std::string> detail;
    std::uint64_t count = 0;
    bool running = false;  // the notice offers Cancel while the export runs
    ExportKind kind = ExportKind::Pdf;
    friend bool operator==(const ExportProgress&, const ExportProgress&) = default;
};

// Where the last build placed each open field or panel.
struct WidgetRects {
    std::optional<Rect> link_box, link_text, palette_box, palette_text, filter_box, filter_text, find_box, find_text,
        drawer, source_text, math_text, settings, table_popover, spell_menu;
    std::optional<Rect> math_preview;
    std::optional<Rect> math_box;  // the whole math popover
    friend bool operator==(const WidgetRects&, const WidgetRects&) = default;
};

struct SliderDrag {
    bool settings = false;  // the settings window's slider, else the drawer's
    std::uint16_t value = 100;
    float track_x = 0, track_width = 0;
};

// The selection pill as offered this frame: its rectangle, its block-kind row and what its
// buttons show.
struct PillPlacement {
    Rect rect;
    std::uint8_t kind_row = 255;  // 255: the caret's block has no row
    MarkSet marks;
    std::optional<std::string> link;
    bool link_field = false;
    friend bool operator==(const PillPlacement&, const PillPlacement&) = default;
};

struct TableAnchor {
    Rect rect;
    std::uint8_t align = 0;  // the caret column's alignment
    friend bool operator==(const TableAnchor&, const TableAnchor&) = default;
};

struct PlaceholderAnchor {
    Rect rect;
    bool start_writing = false;  // the document has exactly one block
    friend bool operator==(const PlaceholderAnchor&, const PlaceholderAnchor&) = default;
};

// The top bar's key: what the header and quick buttons were drawn from.
struct HeaderKey {
    float width = 0, height = 0;
    Theme theme = Theme::PaperLight;
    std::optional<HitTarget> hovered, pressed;  // only top-bar targets
    std::string title;
    bool drawer_open = false, dimmed = false, tab_strip_shown = false, title_edited = false;
    float header_metric = 0;
    bool spelling = false, scrolled = false, classic = false;
    float content_width = 0;  // before rounding
    std::optional<std::size_t> dragged_tab, marked_tab;
    std::vector<TabItem> tabs;
    TopbarButtons buttons;
    float tab_scroll = 0;

    // Equal in every value, the tab scroll within 0.01.
    bool matches(const HeaderKey& other) const;
};

struct HeaderCache {
    HeaderKey key;
    ChromeColors colors;
    Theme theme = Theme::PaperLight;
    Overlay layer1, layer2;
    std::vector<HitRegion> regions1, regions2;
    std::size_t split = 0;
    std::uint64_t rebuilds = 0;
};

// What Chrome::update hands the overlay build beside the decision inputs: the fade and the
// drawer's view of the frame. Present only between the decision and the build that takes it.
struct ChromeMetrics {
    float opacity = 1;
    std::optional<DrawerView> drawer_view;  // while the drawer is open
};

// Every input of the last overlay build; the next frame rebuilds only when one differs.
struct OverlayInputs {
    std::optional<HitTarget> hovered, pressed, tooltip;
    float width = 0, height = 0;
    std::uint64_t revision = 0;
    std::optional<PillPlacement> pill;
    std::optional<Rect> math_anchor;
    std::optional<TableAnchor> table;
    std::optional<PlaceholderAnchor> placeholder;
    std::optional<Rect> slash_anchor;
    std::uint32_t content_width = 0;
    std::uint16_t opacity = 64;  // round(opacity × 64)
    bool caret_phase = false;
    Theme theme = Theme::PaperLight;
    std::optional<DrawerModel> drawer;
    ChromeColors colors;
    float header_metric = 0;
    std::optional<Rect> hover_anchor;  // where the hover card points

    // Every input equal (targets by identity).
    bool same_as(const OverlayInputs& other) const;
};

// What the last overlay build drew under the popovers' text, for a build after a change to a
// popover's text alone (`Chrome::bump_popover_text`): the frame is cut back to where the math
// popover's text area starts (the panels under it and its frame and title stay) and only the
// popovers' insides and what lies above them are drawn again. Valid only while every
// input the lower panels read is the same and nobody else touched the frame.
struct OverlayBase {
    OverlayInputs inputs;  // the build's, its revision without the popover text changes (the tooltip not compared)
    float opacity = 1;     // the header's fade, unquantised
    std::uint64_t header_rebuilds = 0;
    std::size_t prims = 0, regions = 0;  // the frame's lengths where the popovers start
    WidgetRects widgets;
    std::optional<float> drawer_width;
    std::size_t pill_prims = 0, pill_regions = 0;
    std::uint64_t frame_revision = 0;  // the frame's revision and region count when the build ended
    std::size_t frame_regions = 0;
    std::uint8_t math_head = 0;  // the math popover's frame kept with them: 1 + block + 2 × display, else 0
    std::uint64_t reuses = 0;    // the builds that kept these panels
};

}  // namespace morv::ui
