// m10: the "Field notes" window with the selection pill, the drawer, the palette and the
// Settings window.
#include <algorithm>
#include <cmath>

#include "app/diagnostics/preview/preview_setups.hpp"
#include "app/diagnostics/preview/preview_fixtures.hpp"
#include "app/diagnostics/preview/preview_steps.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/settings/settings.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::diagnostics {

namespace {

// Brings the freshly opened "Field notes" window into one fixed interface state per scene. The
// setup first resets input, then sizes, titles and themes the window, and after that a switch
// opens what the scene shows. Scenes that need a pill menu make a selection first and then click
// the button as a pointer would. The scene number is compared with these enumerators directly, so
// their order is the numbering: ExpandedLight is 0 and Writing is 10.
enum M10 : std::uint8_t {
    ExpandedLight, ExpandedDark, Headings, Lists, Compact, Responsive, Classic, Palette, Appearance, TopBar, Writing
};

// The block positions of the fixture.
constexpr std::size_t FIRST_PARAGRAPH = 1, QUIETER_HEADING = 2, BULLETS = 3;

// Selects bytes 0 to `to` (none: the end) of a field, then presses the pill's `button` when
// there is one.
Result<void> select_and_press(EditorApp& app, window::EventLoop& loop, WindowId id, std::size_t block,
                              const SubTarget& sub, std::optional<std::size_t> to,
                              std::optional<ui::HitKind> button, Instant now) {
    // One return serves two cases: a failed selection hands back its error, and a selection
    // without a button hands back success. Past it `button` is known to hold a value, which the
    // lambda below dereferences.
    if (auto ok = select_in_field(preview_window(app, id), block, sub, 0, to, now); !ok || !button)
        return ok;
    return click_preview_target(
        app, loop, id, [&](const ui::HitTarget& t) { return t.kind == *button; }, "preview menu did not appear", now);
}

void expand_pill(ui::Chrome& chrome) {
    // A pill that is already expanded is left alone, together with any menu it has open.
    if (!chrome.pill_expanded()) {
        chrome.set_pill_expanded(true);
        chrome.close_pill_menu();
    }
}

// Scrolls the open Settings window 1000 points down at a point inside its content area, from
// the panel's place in a window of W × H points.
void scroll_settings_down(EditorWindow& window) {
    // The physical size is divided by the scale to get points. For 1040 × 700 points the panel is
    // taken as 689 × 600 and starts at x = round(351 × 0.5) = 176 and y = 100 × 0.45 = 45, so the
    // scroll happens at (204, 196). In lower windows the top never goes under 12.
    const window::PhysicalSize size = window.window.inner_size();
    const double scale = window.window.scale_factor();
    const double w = size.width / scale, h = size.height / scale;
    const double x = std::round((w - std::clamp(w - 24, 280.0, 689.0)) * 0.5) + 28;
    const double y = std::round(std::max((h - std::clamp(h - 24, 240.0, 600.0)) * 0.45, 12.0)) + 151;
    ui::scroll_settings(*window.chrome, float(x), float(y), 1000.0f);
}

}  // namespace

Result<void> setup_preview_m10(EditorApp& app, window::EventLoop& loop, std::uint8_t scene, WindowId id, Instant now) {
    EditorWindow& window = preview_window(app, id);
    reset_preview_input(window);
    window.window.focus();
    // These sizes repeat those in fixture_frame of preview_launch.cpp, which writes Lists as the
    // literal 3. Change both together, or the window is resized during the setup.
    size_preview_window(app, loop, window, scene == Lists ? 720 : 1040, 700);
    title_preview_window(window, "Field notes.md");
    choose_preview_theme(window,
                         scene == ExpandedDark || scene == Lists ? ThemeChoice::QuietDark : ThemeChoice::PaperLight);
    ui::Chrome& chrome = *window.chrome;
    const Preferences defaults;
    switch (scene) {
    case ExpandedLight:
    case ExpandedDark:
        expand_pill(chrome);
        // The 44 bytes end with the full stop of "recover."; the space after it stays unselected.
        if (auto ok = select_and_press(app, loop, id, FIRST_PARAGRAPH, SubTarget::body(), preview::M10_FIRST_SENTENCE,
                                       std::nullopt, now);
            !ok)
            return ok;
        break;
    case Headings:
        // The pill has to be expanded before the press, because the compact one offers a single
        // Style button and no heading toggle.
        chrome.set_pill_expanded(true);
        if (auto ok = select_and_press(app, loop, id, QUIETER_HEADING, SubTarget::body(), std::nullopt,
                                       ui::HitKind::HeadingMenuToggle, now);
            !ok)
            return ok;
        break;
    case Lists:
        chrome.set_pill_expanded(true);
        open_preview_drawer(window, ui::DrawerTab::Format);
        // The whole bullet list is one block, so the sub-target picks the item: item 0 is "Close
        // what you are not using."
        if (auto ok = select_and_press(app, loop, id, BULLETS, SubTarget::list_item(0), std::nullopt,
                                       ui::HitKind::ListMenuToggle, now);
            !ok)
            return ok;
        break;
    case Compact:
        // The compact pill: one Style button, whose menu stays open.
        chrome.set_pill_expanded(false);
        if (auto ok = select_and_press(app, loop, id, FIRST_PARAGRAPH, SubTarget::body(), preview::M10_FIRST_SENTENCE,
                                       ui::HitKind::StyleMenuToggle, now);
            !ok)
            return ok;
        break;
    case Responsive:
        break;
    case Classic:
        execute_command(app, window, CommandKind::LayoutClassic, now);
        break;
    case Palette: {
        execute_command(app, window, CommandKind::CommandPalette, now);
        EditorTab& tab = window.active();
        // The snapshot is taken after the palette command has run. The typed text goes through the
        // same key handler as chrome input, and the action it returns still has to be executed to
        // take effect.
        const EditorSnapshot snapshot = snapshot::editor(tab.engine());
        auto response = ui::handle_key(chrome, ui::ChromeKey::typed("h3"), tab.engine().document(),
                                       tab.engine().selection(), snapshot);
        execute_ui_action(app, window, std::move(response), now);
        break;
    }
    case Appearance:
        ui::toggle_settings(chrome, defaults);
        break;
    case TopBar:
        ui::toggle_settings(chrome, defaults);
        // One frame is drawn between opening Settings and scrolling, so that the scroll meets a
        // panel that has been drawn. A failed frame ends the setup with its error.
        if (auto drawn = render_window_frame(app, loop, window); !drawn)
            return std::unexpected(drawn.error());
        scroll_settings_down(window);
        break;
    case Writing:
        open_preview_settings(window, defaults, ui::SettingsPage::EditorCanvas);
        break;
    default:
        break;
    }
    // Reached by every scene that did not fail, including a number outside the enum, which leaves
    // the plain window.
    finish_preview(preview_window(app, id));
    return {};
}

}  // namespace morv::diagnostics
