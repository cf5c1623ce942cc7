// The steps the preview setups share.
#include "app/diagnostics/preview/preview_steps.hpp"

#include <cmath>
#include <filesystem>

#include <fmt/format.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/openers.hpp"
#include "app/ui/settings/settings.hpp"
#include "base/check.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::diagnostics {

// Holds the steps from which the setups build a scene, all acting directly on the live window and
// its active tab. Order matters: finish_preview belongs after the other changes, because it
// settles the view and makes sure a frame is requested. Steps that need the chrome either skip
// that work or report a missing target when the window has none. An id without a window ends in
// fatal here, while a click target or text field that cannot be found comes back as an error.
EditorWindow& preview_window(EditorApp& app, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window)
        fatal("preview window");
    return *window;
}

void reset_preview_input(EditorWindow& window) {
    window.set_ime_enabled(false);
    window.forget_ime_area();
    window.ime_area_sent();
    window.window.reset_ime();
    // The chrome is optional, so only this part of the reset depends on it.
    if (window.chrome)
        window.chrome->set_dimmed(false, window::Clock::now());
}

// Width and height are logical units: 980 by 640 at scale 1.5 requests 1470 by 960 physical
// pixels, rounded to the nearest whole pixel.
void size_preview_window(EditorApp& app, window::EventLoop& loop, EditorWindow& window, double width, double height) {
    const double scale = window.window.scale_factor();
    window.window.request_inner_size(
        {std::uint32_t(std::lround(width * scale)), std::uint32_t(std::lround(height * scale))});
    // The size is read back because the window system may grant another one than requested, and
    // the surface has to match the real window.
    const window::PhysicalSize size = window.window.inner_size();
    resize_window_surface(app, loop, window, size.width, size.height);
}

void title_preview_window(EditorWindow& window, std::string_view title) {
    window.window.set_title(fmt::format("Morv \u2014 {}", title));
    EditorTab& tab = window.active();
    // A tab that already shows this name keeps its path and change count. Otherwise it is bound to
    // the bare title as a relative path, so that the tab and the window title agree.
    if (display_name_for_path(tab.path()) != title) {
        tab.bind_file(std::filesystem::path(std::string(title)), std::nullopt);
        tab.count_changes(1);
        if (window.chrome)
            window.chrome->bump();
    }
}

void choose_preview_theme(EditorWindow& window, ThemeChoice theme) {
    if (window.chrome)
        ui::select_theme(*window.chrome, window.active().view(), std::uint8_t(theme));
}

void finish_preview(EditorWindow& window) {
    EditorTab& tab = window.active();
    // The view is settled before the scrollbar hover is updated, so the hover is worked out from
    // the finished layout.
    tab.view().settle(tab.engine().document());
    update_scrollbar_hover(window);
    if (!window.redraw_requested())
        request_window_redraw(window);
}

std::optional<std::pair<float, float>> find_preview_target(const EditorWindow& window,
                                                           const std::function<bool(const ui::HitTarget&)>& wanted) {
    if (!window.chrome)
        return std::nullopt;
    const auto& regions = window.chrome->hit_regions;
    // The search runs from the back, so among several matching regions the one added last wins.
    // The point returned is the centre: x 100 with width 40 gives 120.
    for (auto it = regions.rbegin(); it != regions.rend(); ++it)
        if (wanted(it->target))
            return std::pair{it->rect.x + it->rect.width * 0.5f, it->rect.y + it->rect.height * 0.5f};
    return std::nullopt;
}

Result<void> click_preview_target(EditorApp& app, window::EventLoop& loop, WindowId id,
                                  const std::function<bool(const ui::HitTarget&)>& wanted, std::string_view error,
                                  Instant now) {
    EditorWindow& window = preview_window(app, id);
    // Two frames: the first of a window that was never drawn gives its view the viewport, from
    // which the second lays out what floats over the text (the selection pill).
    for (int i = 0; i < 2; ++i)
        if (auto drawn = render_window_frame(app, loop, window); !drawn)
            return std::unexpected(drawn.error());
    auto centre = find_preview_target(window, wanted);
    // This also covers a window without chrome, for which the search finds nothing, so the chrome
    // can be dereferenced below.
    if (!centre)
        return fail(std::string(error));
    EditorTab& tab = window.active();
    const EditorSnapshot snapshot = snapshot::editor(tab.engine());
    ui::UiResponse response = ui::press_at(*window.chrome, false, 1, tab.engine().document(), tab.engine().selection(),
                                           snapshot, centre->first, centre->second);
    execute_ui_action(app, window, std::move(response), now);
    // The press is released after its action has run; otherwise the chrome would still hold it
    // when the setup goes on.
    window.chrome->release_press();
    return {};
}

// Selects part of one text field in the block at index `position`. Without `to` the selection runs
// to the field's end, and both offsets are cut to its length: in a field of 5, from 2 to 9 selects
// 2 to 5, and a start past the end leaves just a caret there.
Result<void> select_in_field(EditorWindow& window, std::size_t position, const SubTarget& sub, std::size_t from,
                             std::optional<std::size_t> to, Instant now) {
    const Document& document = window.active().engine().document();
    if (position >= document.blocks().size())
        return fail("preview selection field");
    const Block& block = document.blocks()[position];
    // A null result means the block has no such rich text field; testing it first guards the
    // length lookup below.
    const RichText* text = block.kind.rich(sub);
    if (!text)
        return fail("preview selection field");
    const std::size_t end = block.kind.field(sub)->length();
    const TextPoint anchor{block.id, sub, std::min(from, end), Affinity::Downstream};
    const TextPoint focus{block.id, sub, std::min(to.value_or(end), end), Affinity::Downstream};
    apply_edit_command(window, EditCommand::SetSelection{Selection{anchor, focus, std::nullopt, std::nullopt}}, true,
                       true, now, DispatchMode::Plain);
    return {};
}

void open_preview_drawer(EditorWindow& window, ui::DrawerTab tab) {
    if (!window.chrome)
        return;
    EditorTab& active = window.active();
    ui::DrawerState& drawer = window.chrome->drawer;
    // Only a change of tab resets the scroll, and only that of the tab being opened; a tab that is
    // already current keeps its position.
    if (drawer.tab != tab)
        drawer.scroll[std::size_t(tab)] = 0;
    ui::show_drawer_tab(drawer, tab, active.engine().document());
    // The summary is rebuilt from the current document, so the drawer does not show figures from
    // before the setup's edits.
    ui::rebuild_drawer_summary(drawer, active.engine().document());
    window.chrome->bump();
    active.view().settle(active.engine().document());
}

void open_preview_settings(EditorWindow& window, const Preferences& preferences, ui::SettingsPage page) {
    if (!window.chrome)
        return;
    // The call is a toggle and would close Settings that are already open, hence the test. In that
    // case `preferences` goes unused and only the page may change.
    if (!window.chrome->settings)
        ui::toggle_settings(*window.chrome, preferences);
    // The pointer is tested again after the toggle. A page that is already current keeps its
    // scroll; a new one starts at the top.
    if (window.chrome->settings && window.chrome->settings->page != page) {
        window.chrome->settings->page = page;
        window.chrome->settings->scroll = 0;
    }
    window.chrome->bump();
}

}  // namespace morv::diagnostics
