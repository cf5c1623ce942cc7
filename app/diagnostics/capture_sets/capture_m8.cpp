// --capture-m8: the drawer in the responsive and Classic Page layouts, a narrow window,
// Settings, the Insert Table picker and the source popover, each at its window's size.
#include "app/diagnostics/capture/fixtures/fixtures.hpp"
#include "app/diagnostics/capture_sets/capture_sets.hpp"
#include "app/diagnostics/capture_sets/scene_ops.hpp"
#include "app/preferences/preferences.hpp"
#include "app/ui/settings/settings.hpp"

namespace morv {

namespace {

using capture_sets::centre_x;
using capture_sets::centre_y;
using capture_sets::find_region;
using capture_sets::Scene;
using capture_sets::show_drawer;

// Used as a scene at 1280 and 720 points of width, and as the first step of table_grid_picker.
Result<void> drawer_open(CaptureWindow& window) {
    if (auto caret = caret_in_intro_paragraph(window); !caret)
        return caret;
    show_drawer(window, ui::DrawerTab::Format);
    return {};
}

// Classic Page with the drawer on `tab`, scrolled 120 points down from where it settled.
Result<void> classic_page(CaptureWindow& window, ui::DrawerTab tab) {
    if (auto caret = caret_in_intro_paragraph(window); !caret)
        return caret;
    // The layout is switched before the drawer opens, and both come before the refresh, so the
    // page settles once with everything in place.
    run_view_command(window, CommandKind::LayoutClassic);
    show_drawer(window, tab);
    // The scroll position is read on the next line, so the view has to settle first. Without this
    // the 120 points would be added to a position from before the layout change.
    refresh(window);
    window.view.scroll_to(window.view.scroll() + 120);
    return {};
}
// A scene's set-up takes only the window, so these two functions fix the tab for classic_page.
Result<void> classic_page_window_tab(CaptureWindow& window) { return classic_page(window, ui::DrawerTab::Window); }
Result<void> classic_page_format_tab(CaptureWindow& window) { return classic_page(window, ui::DrawerTab::Format); }

// Works on default Preferences, so the picture does not depend on the settings of whoever runs the
// command.
Result<void> settings_appearance(CaptureWindow& window) {
    if (auto caret = caret_in_intro_paragraph(window); !caret)
        return caret;
    // The state is touched only if the toggle reports true and settings exist; otherwise the
    // set-up still succeeds and leaves the chrome as it is.
    if (ui::toggle_settings(window.chrome, Preferences{}) && window.chrome.settings) {
        ui::SettingsState& settings = *window.chrome.settings;
        if (settings.page != ui::SettingsPage::Appearance) {
            settings.page = ui::SettingsPage::Appearance;
            // The scroll offset belonged to the page that was showing, so it is reset together
            // with the page.
            settings.scroll = 0;
        }
        // The fields above are written directly, so the chrome is bumped afterwards, also when the
        // page was already the right one.
        window.chrome.bump();
    }
    return {};
}

// The drawer's table tool pressed, then the pointer over the picker's cell of 4 columns by 3 rows.
Result<void> table_grid_picker(CaptureWindow& window) {
    if (auto ready = drawer_open(window); !ready)
        return ready;
    // The tool is looked up by its region on screen, so the opened drawer has to be laid out
    // first.
    refresh(window);
    const auto tool = find_region(window, [](const ui::HitTarget& target) {
        if (target.kind != ui::HitKind::Drawer)
            return false;
        // Not every drawer target yields an action, so that is checked before its kind is
        // compared.
        const auto action = ui::drawer_action_of(target);
        return action && std::holds_alternative<ui::drawer_action::OpenTablePicker>(*action);
    });
    if (!tool)
        return fail("table tool");
    press_chrome_at(window, 1, centre_x(*tool), centre_y(*tool));
    // Looked up after the press because the picker's cells belong to what the press opens. Here a
    // is the column count and b the row count.
    const auto cell = find_region(window, [](const ui::HitTarget& target) {
        return target.kind == ui::HitKind::InsertTable && target.a == 4 && target.b == 3;
    });
    if (!cell)
        return fail("grid cell");
    // The pointer only hovers: a press would go on to choose the cell, and the picker is what the
    // scene shows.
    capture_sets::hover_at(window, centre_x(*cell), centre_y(*cell));
    return {};
}

// A double click in the bar chart's source selects a word; the pointer rests on the close button.
Result<void> source_selected_and_close(CaptureWindow& window) {
    if (auto opened = capture_sets::edit_third_block_source(window); !opened)
        return opened;
    refresh(window);
    const auto area = find_region(window, [](const ui::HitTarget& t) { return t.kind == ui::HitKind::SourceText; });
    if (!area)
        return fail("source area");
    // The 2 is the click count. The point is measured from the area's top left corner, so an area
    // at (100, 200) is clicked at (122, 215). It must fall on a word near the start of the source
    // for the scene to show a selection.
    press_chrome_at(window, 2, area->x + 22, area->y + 15);
    // Found only after the double click, and then hovered without a press, so the sheet stays open
    // with its selection.
    const auto close = find_region(window, [](const ui::HitTarget& t) { return t.kind == ui::HitKind::SourceClose; });
    if (!close)
        return fail("source ×");
    capture_sets::hover_at(window, centre_x(*close), centre_y(*close));
    return {};
}

// The windows are 1280 by 820 points except the narrow one at 720, which reuses drawer_open to
// show the same state with less width.
constexpr Scene SCENES[] = {
    {"responsive-sidebar-open-light", release_plan_fixture, Theme::PaperLight, 1280, 820, drawer_open},
    {"responsive-sidebar-open-dark", release_plan_fixture, Theme::QuietDark, 1280, 820, drawer_open},
    {"classic-page-sidebar-open-light", release_plan_fixture, Theme::PaperLight, 1280, 820, classic_page_window_tab},
    {"classic-page-sidebar-open-sepia", release_plan_fixture, Theme::WarmSepia, 1280, 820, classic_page_format_tab},
    {"narrow-720-sidebar-open", release_plan_fixture, Theme::PaperLight, 720, 820, drawer_open},
    {"settings-appearance-fonts", release_plan_fixture, Theme::PaperLight, 1280, 820, settings_appearance},
    {"table-grid-picker", release_plan_fixture, Theme::PaperLight, 1280, 820, table_grid_picker},
    {"edit-source-selected-and-close", chart_fixture, Theme::PaperLight, 1280, 820, source_selected_and_close},
};

}  // namespace

// The scenes differ in width, so each picture takes its size from its own row.
Result<void> capture_m8(const std::filesystem::path& dir, std::FILE* out, const gpu::GpuOptions& options) {
    return capture_sets::run_window_scenes(dir, out, options, SCENES);
}

}  // namespace morv
