// The loop's callbacks: launch completion on the first resumed event, window events routed to
// their window, application events, the about-to-wait step and the exit sequence.
#include <fmt/format.h>

#include "base/overloaded.hpp"
#include "app/shell/launch_trace.hpp"
#include "app/shell/input/typed_text.hpp"
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "base/utf8.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/actions/clipboard.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/frame/frame.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/session/hot_exit.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/pointer.hpp"
#include "app/shell/input/keys.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/themes.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/preview_run.hpp"

namespace morv {

namespace {

// A frame drawn for a redraw request, then the after-frame step when it was presented.
void draw_requested_frame(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window) {
    // Taken before any drawing, so the interval given to redraw_presented covers the whole
    // handling of the request up to the presented frame, without the after-frame step that follows
    // it.
    const Instant started = window::Clock::now();
    window.redraw_answered();
    auto record = render_window_frame(app, loop, window);
    if (!record) {
        exit_event_loop(app, loop, record.error());
        return;
    }
    if (app.native_self_test) {
        // The local copy shares ownership, so the run stays alive through the call even if the
        // callback clears app.native_self_test. It is told of unpresented frames too; everything
        // after the next check is for presented ones.
        std::shared_ptr<NativeRun> run = app.native_self_test;
        run->redrawn(app, id, record->presented);
    }
    if (!record->presented)
        return;
    // Frames not drawn for a key, for the key trace's counters.
    if (window.trace)
        count_frame_for_trace(*window.trace, loop.now());
    if (std::shared_ptr<NativeRun> run = app.native_self_test)
        run->redraw_presented(app, id, started, window::Clock::now());
    after_frame_handling(app, loop, id);
}

void on_focus(EditorApp& app, window::EventLoop& loop, EditorWindow& window, bool gained) {
    // Compared before set_focused overwrites the old state, so a repeated event with the same
    // state leaves the spelling request alone.
    if (window.focused() != gained)
        forget_spell_request(app, window);
    window.set_focused(gained);
    if (!gained) {
        // The composition ends, the rule record and the held modifiers go, and the typing so
        // far becomes an undo step of its own.
        EditorTab& tab = window.active();
        end_ime_composition(window, loop.now());
        tab.engine().clear_input_rules();
        window.set_modifiers(0);
        window.pointer.last_title_bar_press.reset();
        window.pointer.title_bar_held.reset();
        window.pointer.last_click.reset();
        window.pointer.cursor_position.reset();
        end_pointer_drags(window);
        if (window.chrome && window.chrome->panels().menu) {
            window.chrome->panels().menu.reset();
            window.chrome->bump();
            request_window_redraw(window);
        }
        tab.engine().seal_undo();
        tab.typing_deadline.reset();
    }
    // A gained focus checks the active document against the disk.
    if (gained && app.full_application() && !window.bench_window())
        reload_if_changed_on_disk(window, window.tabs.active_index(), loop.now());
    // Runs for a gained and a lost focus alike. The benchmark window takes part, but gets neither
    // the disk check above nor the redraw below, so a focus change adds no frame of its own there.
    window.restart_caret(loop.now());
    if (!window.bench_window())
        request_window_redraw(window);
}

}  // namespace

// Draws straight away instead of waiting for a redraw request. A call without `key_at`, as on_ime
// makes, draws just the same but adds no key-to-present sample and is not counted as a key without
// a frame.
void render_after_key(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window,
                      std::optional<window::Instant> key_at) {
    window.frame_drawn();
    auto record = render_window_frame(app, loop, window);
    if (!record) {
        exit_event_loop(app, loop, record.error());
        return;
    }
    if (window.trace && record->presented) {
        window.trace->add(KeyTrace::Chrome, record->chrome_update);
        if (record->chrome_rebuilt)
            ++window.trace->chrome_rebuilds;
        window.trace->add(KeyTrace::Acquire, record->acquire);
        window.trace->add(KeyTrace::Submit, record->present);
        // The time from the start of the key's handling to the present: a key taken at 100 ms
        // whose frame is presented at 112 ms adds 12 ms. Without a recorded present time no sample
        // is added.
        if (key_at && record->presented_at)
            window.trace->add(KeyTrace::KeyToPresent, *record->presented_at - *key_at);
    } else if (window.trace && key_at) {
        ++window.trace->keys_without_frame;
    }
    // Looked up again by id after the render, and only a focused window reports its caret area to
    // the input method. The width is raised to at least 1, so a caret area of width 0 still goes
    // out as a usable rectangle; with no area, nothing is reported.
    if (auto* w = app.find(id); w && w->focused()) {
        EditorTab& tab = w->active();
        if (auto area = tab.view().ime_cursor_area(tab.engine().document(), tab.engine().selection(),
                                                 tab.engine().marked().has_value()))
            w->window.set_ime_cursor_area({area->x, area->y, std::max(1.0f, area->width), area->height});
    }
    if (record->presented)
        after_frame_handling(app, loop, id);
}

namespace {

void on_key(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window,
            const window::KeyboardInput& key) {
    // Releases and synthetic presses stop here, before the input time and the trace counters, so
    // they neither count as typing nor as keys.
    if (!key.pressed || key.synthetic)
        return;
    // While a composition is open the input method owns the keys.
    if (window.active().engine().marked())
        return;
    const Instant now = loop.now();
    if (app.input_clock)
        note_input_time(*app.input_clock, now);
    if (window.trace) {
        ++window.trace->keys;
        window.trace->last_key = now;
    }
    // A second time beside `now`: the loop's time drives the editing rules, while this clock is
    // read again after the edit to measure how long the work took.
    const auto started = window::Clock::now();
    // An unhandled key draws nothing. It was already added to `keys` above, so it is also counted
    // as a key without a frame to keep the trace's totals in step.
    if (!handle_key(app, window, key, now)) {
        if (window.trace)
            ++window.trace->keys_without_frame;
        return;
    }
    if (window.trace)
        window.trace->add(KeyTrace::EditLayout, window::Clock::now() - started);
    // Queued work is drawn with the key on the next redraw, after the window-action step.
    if (!window.actions.holds_window_work())
        render_after_key(app, loop, id, window, started);
    else
        request_window_redraw(window);
}

void on_ime(EditorApp& app, window::EventLoop& loop, WindowId id, EditorWindow& window, const window::Ime& ime) {
    const Instant now = loop.now();
    if (app.input_clock && (ime.kind == window::Ime::Kind::Preedit || ime.kind == window::Ime::Kind::Commit))
        note_input_time(*app.input_clock, now);
    EditorTab& tab = window.active();
    std::optional<EditCommand> edit;
    switch (ime.kind) {
    case window::Ime::Kind::Enabled:
        window.set_ime_enabled(true);
        window.forget_ime_area();
        request_window_redraw(window);
        return;
    case window::Ime::Kind::Preedit:
        // While the interface holds the keyboard, preedit text is dropped so that it does not
        // enter the document behind it.
        if (window.chrome && ui::captures_keyboard(*window.chrome))
            return;
        // A preedit of "ni" marks that text in the document. An empty one then unmarks it, and
        // another empty one finds nothing marked, leaves `edit` unset and ends below without an
        // edit or a frame.
        if (!ime.text.empty())
            edit = EditCommand::SetMarkedText{ime.cursor, ime.text};
        else if (tab.engine().marked())
            edit = EditCommand::UnmarkText{};
        break;
    case window::Ime::Kind::Commit:
        // A commit leaves before the shared edit step below: its text is noted in commit_echo
        // first and then goes through deliver_text, marked as coming from a composition.
        window.commit_echo.note(now, ime.text);
        deliver_text(app, loop, id, window, TextOrigin::Composition, ime.text, now);
        return;
    case window::Ime::Kind::Disabled:
        window.set_ime_enabled(false);
        // A composition still open when the input method goes away is ended here. Left marked, it
        // would make on_key drop every further key press in this tab.
        if (tab.engine().marked())
            edit = EditCommand::UnmarkText{};
        break;
    }
    if (!edit)
        return;
    apply_edit_command(window, std::move(*edit), true, true, now, DispatchMode::Plain);
    render_after_key(app, loop, id, window);
}

// The hook's text, repaired; none when empty or only control characters (a lone tab or
// newline among them).
std::optional<std::string> hook_text(std::string_view raw) {
    // Repaired before the scan, so the loop decodes well-formed text and can advance by each
    // character's own size.
    std::string text = utf8::repair(raw);
    bool printable = false;
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode(text, i);
        // The control characters are those below 0x20 and from 0x7f to 0x9f. One character outside
        // these ranges is enough to keep the whole text: "\t" gives none, while "a\n" is returned
        // with its newline.
        if (!(d.cp < 0x20 || (d.cp >= 0x7f && d.cp <= 0x9f)))
            printable = true;
        i += d.size;
    }
    if (!printable)
        return std::nullopt;
    return text;
}

void on_mouse_button(EditorApp& app, window::EventLoop& loop, EditorWindow& window, const window::MouseInput& e) {
    const Instant now = loop.now();
    auto& p = window.pointer;
    // Left and right presses count as user input for the input clock; releases and the other
    // buttons do not.
    if (e.pressed && app.input_clock && (e.button == window::MouseButton::Left || e.button == window::MouseButton::Right))
        note_input_time(*app.input_clock, now);
    switch (e.button) {
    case window::MouseButton::Left:
        if (e.pressed) {
            handle_mouse_input(app, window, now);
        } else {
            p.title_bar_held.reset();
            // Whether a selection was being dragged, and below whether a control was pressed, must
            // be read before the calls that end the drag and release the press. Afterwards there
            // would be nothing left to decide the redraw by.
            const bool selecting = p.drag && std::holds_alternative<PointerDrag::Selecting>(p.drag->value);
            finish_pointer_drag(window, now);
            end_pointer_drags(window);
            const bool pressed = window.chrome->pressed().has_value();
            window.chrome->release_press();
            if (selecting || pressed)
                request_window_redraw(window);
        }
        break;
    case window::MouseButton::Right:
        if (e.pressed) {
            handle_secondary_press(window);
            open_spelling_popover(app, window.window.id(), now);
        }
        break;
    case window::MouseButton::Middle:
        if (e.pressed) {
            p.last_title_bar_press.reset();
            if (window.chrome->panels().menu) {
                window.chrome->panels().menu.reset();
                window.chrome->bump();
                request_window_redraw(window);
            }
            // Comes after the open menu is closed, so one middle press does both: it dismisses the
            // menu and acts on the tab under the pointer.
            close_tab_under_pointer(window);
        }
        break;
    default:
        if (e.pressed) {
            p.last_title_bar_press.reset();
            if (window.chrome->panels().menu) {
                window.chrome->panels().menu.reset();
                window.chrome->bump();
                request_window_redraw(window);
            }
        }
        break;
    }
}

}  // namespace

void app_resumed(EditorApp& app, window::EventLoop& loop) {
    // The launch mode can be taken once. Later resumed events get none and return, so windows are
    // not opened and the session is not restored a second time.
    std::optional<LaunchMode> taken = app.take_launch();
    if (!taken)
        return;  // not the first resumed event
    LaunchMode launch = std::move(*taken);
    if (auto* normal = std::get_if<LaunchMode::Normal>(&launch.value)) {
        trace_launch("resumed");
        build_menu_bar(app, loop);
        trace_launch("menu bar built");
        auto pending = app.take_pending_paths();
        // The session comes first, then the path given at launch, then the pending paths, so later
        // steps can find documents the session already shows. A failed restore or launch path ends
        // the loop.
        if (auto restored = restore_hot_exit_session(app, loop); !restored) {
            exit_event_loop(app, loop, restored.error());
            return;
        }
        trace_launch("session restored");
        if (normal->path)
            if (auto ok = open_path(app, loop, *normal->path, true, std::nullopt); !ok) {
                exit_event_loop(app, loop, ok.error());
                return;
            }
        // Unused when the restored session showed the document already.
        app.preload.reset();
        // Unlike the launch path, a pending path that cannot be opened does not end the launch;
        // the loop goes on with the next one.
        for (auto& path : pending)
            open_path_with_alert(app, loop, path, std::nullopt);
        // The empty document is only for a launch that has produced no window so far: one restored
        // window or one opened path is enough to skip it.
        if (app.windows.empty()) {
            auto id = open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt);
            if (!id) {
                exit_event_loop(app, loop, id.error());
                return;
            }
            refresh_window(app, loop, *id);
        }
        show_hot_exit_launch_alert(app);
        arm_hot_exit_deadline(app, loop.now());
    } else if (auto* self_test = std::get_if<LaunchMode::SelfTest>(&launch.value)) {
        // The run's first window, an empty untitled document, drawn by the loop's first redraw;
        // the run arms its first-frame deadline now.
        app.native_self_test = self_test->run;
        auto id = open_new_window(app, loop, Document::from_kinds(false, {}), std::nullopt);
        if (!id) {
            exit_event_loop(app, loop, id.error());
            return;
        }
        app.native_self_test->started(app, loop, loop.now());
        request_window_redraw(*app.find(*id));
    } else if (auto* preview = std::get_if<LaunchMode::Preview>(&launch.value); preview && preview->run) {
        if (auto opened = preview->run->open(app, loop); !opened) {
            exit_event_loop(app, loop, opened.error());
            return;
        }
    } else if (auto* bench = std::get_if<LaunchMode::Bench>(&launch.value)) {
        // The benchmark window; the benchmark starts its first case from the next step.
        app.native_self_test = bench->run;
        auto id = open_bench_window(app, loop);
        if (!id) {
            exit_event_loop(app, loop, id.error());
            return;
        }
        app.native_self_test->started(app, loop, loop.now());
        refresh_window(app, loop, *id);
    } else {
        // Also reached by a preview that carries no run, since the preview branch asks for both.
        exit_event_loop(app, loop, Error{"not built yet"});
        return;
    }
    // Each failure above that ends the loop also returns, so this hook sees only launches that
    // went through.
    if (app.env->on_launched)
        app.env->on_launched(app, loop);
}

void app_window_event(EditorApp& app, window::EventLoop& loop, WindowId id, const window::WindowEvent& event) {
    auto* window = app.find(id);
    if (!window)
        return;  // a window that is gone
    if (auto* focused = std::get_if<window::Focused>(&event); focused && focused->gained) {
        bump_window_mru(app, id);
        reload_custom_theme(app, id, loop.now());
        // Looked up again because the theme reload was handed the whole application; the handlers
        // below must not work with a pointer obtained before it.
        if (!(window = app.find(id)))
            return;
    }
    bool tail = true;
    std::visit(Overloaded{
                   [&](const window::Resized& e) {
                       resize_window_surface(app, loop, *window, e.size.width, e.size.height);
                   },
                   [&](const window::ScaleFactorChanged&) {
                       // The size is asked of the window itself, so the surface is resized to
                       // match even when no Resized event comes with the new scale.
                       auto size = window->window.inner_size();
                       resize_window_surface(app, loop, *window, size.width, size.height);
                   },
                   [&](const window::Moved&) { window->pointer.last_title_bar_press.reset(); },
                   [&](const window::CloseRequested&) { close_window(app, loop, id); },
                   [&](const window::Destroyed&) {},
                   [&](const window::Focused& e) { on_focus(app, loop, *window, e.gained); },
                   [&](const window::Occluded& e) {
                       // The old state is kept to tell a change from a repeat: a change either way
                       // drops the spelling request, but only a window that becomes visible again
                       // asks for a frame.
                       bool was = window->occluded();
                       if (was != e.occluded)
                           forget_spell_request(app, *window);
                       window->set_occluded(e.occluded);
                       if (was && !e.occluded)
                           request_window_redraw(*window);
                   },
                   [&](const window::RedrawRequested&) { draw_requested_frame(app, loop, id, *window); },
                   [&](const window::ThemeChanged& e) { follow_system_appearance(app, e.dark); },
                   [&](const window::KeyboardInput& e) {
                       if (app.full_application())
                           on_key(app, loop, id, *window, e);
                   },
                   [&](const window::ModifiersChanged& e) {
                       if (app.full_application())
                           window->set_modifiers(modifier_bits(e.modifiers));
                   },
                   [&](const window::Ime& e) {
                       if (app.full_application())
                           on_ime(app, loop, id, *window, e);
                   },
                   // The text-input hook's text reaches the loop as an application event.
                   [&](const window::TextInput& e) {
                       if (!app.full_application())
                           return;
                       // Text of nothing but control characters is dropped before the drags are
                       // ended, so a stray tab from the hook does not interrupt a selection. The
                       // result of the post is ignored, as the loop may already have ended.
                       if (auto text = hook_text(e.text)) {
                           end_pointer_drags(*window);
                           (void)app.proxy.post(AppEvent{AppEvent::TextInput{std::move(*text)}});
                       }
                   },
                   [&](const window::CursorMoved& e) {
                       if (!app.full_application())
                           return;
                       // Exports yield to pointer work as they do to typing.
                       if (window->pointer.drag && app.input_clock)
                           note_input_time(*app.input_clock, loop.now());
                       handle_cursor_moved(app, *window, loop.now(), e.x, e.y);
                   },
                   [&](const window::CursorLeft&) {
                       if (!app.full_application())
                           return;
                       // During a drag the last position is kept, so a drag that leaves the window
                       // still has a point to work from.
                       if (!window->pointer.drag)
                           window->pointer.cursor_position.reset();
                       if (ui::clear_hover(*window->chrome))
                           request_window_redraw(*window);
                       update_scrollbar_hover(*window);
                   },
                   [&](const window::MouseInput& e) {
                       if (app.full_application())
                           on_mouse_button(app, loop, *window, e);
                   },
                   [&](const window::MouseWheel& e) {
                       if (app.full_application() && app.input_clock)
                           note_input_time(*app.input_clock, loop.now());
                       if (app.full_application())
                           handle_mouse_wheel(*window, e.dx, e.dy, e.precise, loop.now());
                   },
                   // Only an image stays in this window's document; an opened file has its own tail.
                   [&](const window::DroppedFile& e) {
                       // The one event that can switch the tail off: the handler returns false
                       // when the dropped file did not stay in this window's document.
                       if (app.full_application())
                           tail = handle_dropped_file(app, loop, id, e.path, loop.now());
                   },
               },
               event);
    // The common tail: the window's queued actions, then the Hot Exit deadline. A close request
    // has none: the window may be gone; nor has an appearance change, which only repaints; nor a
    // dropped document, which opened elsewhere.
    if (tail && !std::holds_alternative<window::CloseRequested>(event) && !std::holds_alternative<window::ThemeChanged>(event)) {
        // Takes the id and not the pointer, since the handler that just ran may have changed the
        // set of windows. The Hot Exit step follows, so it sees what the queued actions changed.
        process_window_actions(app, loop, id);
        hot_exit_after_window_event(app, event, loop.now());
    }
    // Stands outside the condition, so it also runs after a close request, an appearance change
    // and a dropped document.
    flush_pending_recent(app, id);
}

void app_about_to_wait(EditorApp& app, window::EventLoop& loop) {
    if (app.native_self_test) {
        // The run holds on to itself: a stage may end the loop while it runs.
        std::shared_ptr<NativeRun> run = app.native_self_test;
        std::optional<Instant> next = run->step(app, loop, loop.now());
        // The run alone sets the pace: with an instant the loop wakes then, without one it sleeps
        // until the next event. The return below skips the shell's own idle work.
        loop.set_control_flow(next ? window::ControlFlow::wait_until(*next) : window::ControlFlow::wait());
        if (app.env->on_about_to_wait)
            app.env->on_about_to_wait(app, loop);
        return;
    }
    dispatch_clipboard_answers(app);
    idle_step(app, loop);
    // Comes after the clipboard answers and the idle step, so the menu's enablement reflects what
    // those two have just changed.
    refresh_menu_state(app);
    if (app.env->on_about_to_wait)
        app.env->on_about_to_wait(app, loop);
}

void app_loop_exiting(EditorApp& app, window::EventLoop&) {
    // An X11 selection ends with its owner: what was copied goes to a clipboard manager.
    store_clipboard_at_quit(app);
    // Running exports stop and their threads are joined before anything is torn down; the
    // file write's rename never happens for them, so no partial file remains.
    end_all_exports(app);
    // When no frame was ever presented, the work that waits for the first frame has not run, so it
    // is done here, ahead of the session flush.
    if (!app.first_frame_presented)
        note_recent_after_first_frame(app);
    flush_hot_exit_session(app);
    // Printed last, once the work above is done, and only for windows that still exist and carry a
    // trace.
    for (auto& [id, window] : app.windows)
        if (window.trace)
            print_key_trace(*window.trace, app.env->err);
}

}  // namespace morv
