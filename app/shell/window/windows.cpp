// Windows: assembling and registering an EditorWindow, activation, refreshing, redraw requests,
// following the window's size, and closing.
#include <cstdlib>
#include <algorithm>

#include "app/table_widths/table_widths.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/window/presentation.hpp"
#include "app/shell/window/themes.hpp"
#include "app/recent.hpp"
#include "app/ui/panels/palette/palette.hpp"
#include "app/shell/menu_bar.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {

void exit_event_loop(EditorApp& app, window::EventLoop& loop, Error error) {
    app.fail_run(std::move(error));
    loop.exit();
}

void request_window_redraw(EditorWindow& window) { window.request_redraw(); }

void bump_window_mru(EditorApp& app, WindowId id) {
    auto* window = app.find(id);
    if (!window)
        return;
    window->note_activation(app.next_activation_stamp());
    if (app.active_window() && *app.active_window() != id)
        if (auto* before = app.find(*app.active_window()); before && before->focused()) {
            before->set_focused(false);
            request_window_redraw(*before);
        }
    app.set_active_window(id);
}

TraceSwitches read_trace_switches(std::FILE* err) {
    TraceSwitches out;
    const char* keys = std::getenv("MORV_TRACE_KEYS");
    if (!keys || !*keys || std::string_view(keys) == "0")
        return out;
    std::fputs("morv: trace: MORV_TRACE_KEYS on (slow keys: key→present > 4.0 ms or acquire > 1.5 ms)\n", err);
    out.key_trace = true;
    if (std::getenv("MORV_TRACE_IME_OFF")) {
        std::fputs("morv: trace: IME disabled for profiling (MORV_TRACE_IME_OFF)\n", err);
        out.ime_disabled = true;
    }
    return out;
}

WindowId create_editor_window(EditorApp& app, window::EventLoop& loop, NativeWindow native,
                              std::vector<EditorTab> tabs, std::size_t active, std::optional<WindowFrame> frame) {
    // The shared fonts, key traces, the input method, the Chrome and the custom theme join the
    // window with their parts of the shell.
    EditorWindow window(native.window, std::move(native.surface), std::move(tabs), active);
    if (native.bench)
        window.mark_bench_window();
    if (!app.dialogs) {
        std::optional<dialogs::Dialogs> system;
        if (!(app.env && app.env->headless))
            if (auto gtk = dialogs::Dialogs::open_gtk(loop))
                system = std::move(*gtk);
        // Without the system's dialogs (headless runs) the scripted ones answer.
        app.dialogs = system ? std::move(*system)
                             : dialogs::Dialogs::open_scripted(
                                   loop, app.env ? app.env->dialog_script : std::make_shared<dialogs::Script>());
    }
    window.dialogs = make_native_dialogs(*app.dialogs, window.window, app.env ? app.env->err : stderr);
    window.settings = app.settings;
    if (uses_support_folder(app))
        window.table_widths_file = table_widths_path();
    if (!window.bench_window()) {
        const TraceSwitches trace = read_trace_switches(app.env ? app.env->err : stderr);
        window.set_trace_switches(trace.key_trace, trace.ime_disabled);
        if (trace.key_trace)
            window.trace = std::make_unique<KeyTrace>();
    }
    window.chrome = std::make_unique<ui::Chrome>(!window.bench_window(), ui::steady_clock());
    // A tab from another window brings its interface state along.
    EditorTab& shown = window.active();
    window.chrome->take_panels(std::exchange(shown.ui_state, ui::DocumentPanels{}), shown.engine().document());
    window.bind_session(native.session_id, frame);
    // The desktop's appearance and the saved theme, font, scale, layout and list markers from
    // the first frame on.
    apply_new_window_theme(app, window);
    if (app.preferences) {
        window.chrome->set_pill_flag(app.preferences->selection_pill);
        window.chrome->set_pill_expanded(app.preferences->selection_pill_style == SelectionPillStyle::Expanded);
    }
    window.restart_caret(loop.now());
    if (app.preferences)
        window.set_always_show_tabs(app.preferences->window_behavior == WindowBehavior::TabsInOneWindow);
    sync_window_title(window);
    auto id = window.window.id();
    if (app.menus)
        app.menus->attach(window.window);
    app.windows.insert_or_assign(id, std::move(window));
    std::erase(app.window_order, id);
    app.window_order.push_back(id);
    bump_window_mru(app, id);
    if (app.env && app.env->on_window_created)
        app.env->on_window_created(app, id);
    if (app.recent)
        ui::set_recent_labels(*app.find(id)->chrome,
                              std::make_shared<const std::vector<std::string>>(recent_menu_labels(*app.recent)));
    return id;
}

Result<WindowId> open_new_window(EditorApp& app, window::EventLoop& loop, Document document,
                                 std::optional<WindowFrame> frame) {
    std::vector<EditorTab> tabs;
    tabs.push_back(EditorTab::create(std::move(document), *app.settings));
    if (auto bound = bind_tab_session(app, tabs.back()); !bound)
        return std::unexpected(bound.error());
    auto native = create_native_window(app, loop, frame, std::nullopt, std::nullopt);
    if (!native)
        return std::unexpected(native.error());
    return create_editor_window(app, loop, std::move(*native), std::move(tabs), 0, frame);
}

Result<WindowId> open_bench_window(EditorApp& app, window::EventLoop& loop) {
    std::vector<EditorTab> tabs;
    tabs.push_back(EditorTab::create(Document::from_kinds(false, {}), *app.settings));
    auto native = create_native_window(app, loop, std::nullopt, std::nullopt, std::nullopt);
    if (!native)
        return std::unexpected(native.error());
    native->bench = true;
    return create_editor_window(app, loop, std::move(*native), std::move(tabs), 0, std::nullopt);
}

void refresh_window(EditorApp& app, window::EventLoop& loop, WindowId id) {
    auto* window = app.find(id);
    if (!window)
        return;
    auto record = render_window_frame(app, loop, *window);
    if (!record) {
        exit_event_loop(app, loop, record.error());
        return;
    }
    if (!record->presented) {
        if (!window->redraw_requested())
            request_window_redraw(*window);
        return;
    }
    after_frame_handling(app, loop, id);
}

void resize_window_surface(EditorApp& app, window::EventLoop& loop, EditorWindow& window, std::uint32_t width,
                           std::uint32_t height) {
    if (width == 0 || height == 0) {
        window.surface.unconfigured = true;
        return;
    }
    if (auto ok = resize_surface(window.surface, width, height); !ok) {
        exit_event_loop(app, loop, ok.error());
        return;
    }
    // The viewport and the view's layout follow the size with the editor view.
    window.mark_ime_area_stale();
    request_window_redraw(window);
}

void remove_window(EditorApp& app, WindowId id) {
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    auto os_window = window->window;
    unregister_window(app, id);  // the surface goes before the X window it presents to
    os_window.close();
    clear_tab_drop_indicator_of(app, id);
}

void close_window(EditorApp& app, window::EventLoop& loop, WindowId id) {
    // A native self-test's windows close without questions; its stages notice the loss.
    if (app.native_self_test) {
        remove_window(app, id);
        return;
    }
    // Developer scenes end with their window.
    if (!app.full_application()) {
        loop.exit();
        return;
    }
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    // Every tab from the first: the first Cancel (or failed save) keeps the window and its tabs.
    for (std::size_t i = 0; i < window->tabs.size(); ++i) {
        if (!confirm_close_tab(app, loop, *window, i))
            return;
        window = app.find(id);
        if (!window)
            return;  // closed meanwhile
    }
    // Paths saved while it closed reach the recent list before the window goes, and the
    // session loses it now, so that a crash right after does not bring it back.
    flush_pending_recent(app, id);
    update_hot_exit_session(app, id);
    window = app.find(id);
    if (!window)
        return;
    for (EditorTab& tab : window->tabs)
        discard_tab_staging(tab);
    const std::optional<WindowId> next = next_window_on_active_space(window_facts(app), id);
    auto os_window = window->window;
    if (window->trace)
        print_key_trace(*window->trace, app.env ? app.env->err : stderr);
    const bool was_active = app.active_window() == id;
    unregister_window(app, id);  // the surface goes before the X window it presents to
    os_window.close();
    if (was_active && next) {
        app.set_active_window(next);
        if (EditorWindow* focused = app.find(*next))
            focused->window.focus();
    }
    clear_tab_drop_indicator_of(app, id);
    // The last window closed quits.
    if (app.windows.empty())
        loop.exit();
}

}  // namespace morv
