// The loop's callbacks: launch completion on the first resumed event, window events routed to
// their window, application events, the about-to-wait step and the exit sequence.
#include <fmt/format.h>

#include "app/shell/app_commands.hpp"
#include "app/shell/editor_app.hpp"

namespace morv {

namespace {

template <class... F>
struct Overloaded : F... {
    using F::operator()...;
};

// A frame drawn for a redraw request, then the after-frame step when it was presented.
void draw_requested_frame(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window) {
    window.redraw_requested = false;
    auto record = render_window_frame(app, loop, window);
    if (!record) {
        exit_event_loop(app, loop, record.error());
        return;
    }
    if (!record->presented)
        return;
    after_frame_handling(app, loop, id);
}

void on_focus(EditorApp& app, window::EventLoop& loop, EditorWindow& window, bool gained) {
    window.focused = gained;
    // Losing focus ends a composition, pointer drags and the hover with the input handlers; a
    // gained focus checks the document against the disk with reloading.
    (void)app;
    window.caret_visible = true;
    window.caret_blink_at = loop.now() + CARET_BLINK;
    if (!window.bench_window)
        request_window_redraw(window);
}

}  // namespace

void app_resumed(EditorApp& app, window::EventLoop& loop) {
    if (!app.launch)
        return;  // not the first resumed event
    auto launch = std::move(*app.launch);
    app.launch.reset();
    if (auto* normal = std::get_if<LaunchMode::Normal>(&launch.value)) {
        build_menu_bar(app, loop);
        auto pending = std::exchange(app.pending_paths, {});
        // Restoring the Hot Exit session comes with the session saver; without one there is
        // nothing to restore.
        if (normal->path)
            if (auto ok = open_path(app, loop, *normal->path, true, std::nullopt); !ok) {
                exit_event_loop(app, loop, ok.error());
                return;
            }
        for (auto& path : pending)
            if (auto ok = open_path(app, loop, path, false, std::nullopt); !ok)
                fmt::print(app.env->err, "morv: {}\n", ok.error().text);  // the alert comes with the dialogs
        if (app.windows.empty()) {
            auto id = open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt);
            if (!id) {
                exit_event_loop(app, loop, id.error());
                return;
            }
            refresh_window(app, loop, *id);
        }
    } else {
        exit_event_loop(app, loop, Error{"not built yet"});
        return;
    }
    if (app.env->on_launched)
        app.env->on_launched(app, loop);
}

void app_user_event(EditorApp& app, window::EventLoop& loop, AppEvent event) {
    std::visit(Overloaded{[&](AppEvent::MenuCommand& menu) {
                              // No menu bar or documents of the user outside the full application.
                              if (app.preferences)
                                  handle_app_command(app, loop, app.active_window, menu.command);
                          },
                          [&](AppEvent::ReopenApplication&) {
                              if (app.preferences)
                                  reopen_application(app, loop);
                          },
                          [&](AppEvent::OpenFile& open) {
                   if (app.launch) {
                       app.pending_paths.push_back(std::move(open.path));
                       return;
                   }
                   if (auto ok = open_path(app, loop, open.path, false, std::nullopt); !ok)
                       fmt::print(app.env->err, "morv: {}\n", ok.error().text);
               }},
               event.value);
}

void app_window_event(EditorApp& app, window::EventLoop& loop, WindowId id, const window::WindowEvent& event) {
    auto* window = app.find(id);
    if (!window)
        return;  // a window that is gone
    if (auto* focused = std::get_if<window::Focused>(&event); focused && focused->gained)
        bump_window_mru(app, id);
    std::visit(Overloaded{
                   [&](const window::Resized& e) {
                       resize_window_surface(app, loop, *window, e.size.width, e.size.height);
                   },
                   [&](const window::ScaleFactorChanged&) {
                       auto size = window->window.inner_size();
                       resize_window_surface(app, loop, *window, size.width, size.height);
                   },
                   [&](const window::Moved&) { window->last_title_bar_press.reset(); },
                   [&](const window::CloseRequested&) { close_window(app, loop, id); },
                   [&](const window::Destroyed&) {},
                   [&](const window::Focused& e) { on_focus(app, loop, *window, e.gained); },
                   [&](const window::Occluded& e) {
                       bool was = window->occluded;
                       window->occluded = e.occluded;
                       if (was && !e.occluded)
                           request_window_redraw(*window);
                   },
                   [&](const window::RedrawRequested&) { draw_requested_frame(app, loop, id, *window); },
                   // The system appearance reaches the views with themes.
                   [&](const window::ThemeChanged&) {},
               },
               event);
    // The common tail (the Hot Exit deadline and the window's queued actions) comes with the
    // session saver and the interface's actions.
}

void app_about_to_wait(EditorApp& app, window::EventLoop& loop) {
    // No deadline is pending yet: caret blinking, animations and the session saver add theirs.
    loop.set_control_flow(window::ControlFlow::wait());
    refresh_menu_state(app);
    if (app.env->on_about_to_wait)
        app.env->on_about_to_wait(app, loop);
}

void app_loop_exiting(EditorApp&, window::EventLoop&) {
    // Export jobs, the last Hot Exit save and the key traces' summaries join this sequence with
    // their parts of the shell; none of them exists yet, so leaving saves and prints nothing.
}

}  // namespace morv
