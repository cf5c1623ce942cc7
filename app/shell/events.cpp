// The application events: what other threads and the system's hooks tell the main loop. A
// background reply names the tab that asked; it is found again in whichever window holds it
// now, or dropped when the tab is gone or shows another document.
#include <fmt/format.h>

#include "app/shell/events.hpp"

#include "base/overloaded.hpp"
#include "app/shell/actions/app_commands.hpp"
#include "app/shell/actions/clipboard.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/frame/idle.hpp"
#include "app/shell/input/typed_text.hpp"
#include "app/shell/tab/export_jobs.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/actions/settings.hpp"
#include "app/shell/window/windows.hpp"
#include "app/shell/workers/remote_images.hpp"

namespace morv {

namespace {

// The target is the window active when the event is handled, since the event itself carries only
// text. With no active window, or an id that no longer finds one, the text is dropped rather than
// kept for later.
void on_text_input(EditorApp& app, window::EventLoop& loop, std::string text) {
    if (!app.active_window())
        return;
    const WindowId id = *app.active_window();
    EditorWindow* window = app.find(id);
    if (!window)
        return;
    // The Hot Exit snapshot comes with the session saver; pointer drags end with pointer input.
    const Instant now = loop.now();
    // Text from the hook counts as input like any other. The same instant goes to the clock and to
    // the delivery, so the two agree on when it happened; without a clock the text is still
    // delivered.
    if (app.input_clock)
        note_input_time(*app.input_clock, now);
    deliver_text(app, loop, id, *window, TextOrigin::Hook, std::move(text), now);
}

// Drops the reply unless its tab exists and still shows the same document.
template <class F>
void with_image_tab(EditorApp& app, std::uint64_t tab_id, std::uint64_t generation, F&& apply) {
    // `apply` runs at most once and before this function returns, so callers may capture locals by
    // reference and move out of the event. A dropped reply leaves no trace; a caller that must
    // know whether it landed sets a flag inside `apply`.
    auto found = find_reply_tab(app, tab_id);
    if (!found)
        return;
    // The id was read from `app.windows` just above and nothing ran in between, so the lookup is
    // dereferenced without a check.
    EditorWindow& window = *app.find(found->window);
    EditorTab& tab = window.tabs[found->index];
    // A reply asked for under generation 3 that arrives when the tab is at generation 4 ends here,
    // before the new document's view or its request list is touched.
    if (tab.document_generation() != generation)
        return;
    apply(tab);
    redraw_tab_window(window, found->index);
}

// Called for a decoded image and for a failed one alike, so either answer ends the request. A
// source that is not listed is left alone without error.
void forget_request(EditorTab& tab, const std::string& source) {
    std::erase(tab.image_requests, source);
}

}  // namespace

// Matches by tab id and not by position, so a tab moved to another window since the request is
// still found. The returned index holds only until tabs are opened, closed or reordered, so use it
// at once.
std::optional<ReplyTab> find_reply_tab(const EditorApp& app, std::uint64_t tab_id) {
    for (const auto& [id, window] : app.windows)
        for (std::size_t i = 0; i < window.tabs.size(); ++i)
            if (window.tabs[i].id().value == tab_id)
                return ReplyTab{id, i};
    return std::nullopt;
}

// A change to a background tab stays in its view without asking for a frame.
void redraw_tab_window(EditorWindow& window, std::size_t index) {
    if (index == window.tabs.active_index())
        request_window_redraw(window);
}

// The event is owned here and visited by mutable reference, which lets the handlers move strings,
// images and results out of it. There is no catch-all handler, so a new alternative of AppEvent
// does not compile until it gets a branch.
void app_user_event(EditorApp& app, window::EventLoop& loop, AppEvent event) {
    std::visit(
        Overloaded{
            [&](AppEvent::MenuCommand& menu) {
                // No menu bar or documents of the user outside the full application.
                if (!app.full_application())
                    return;
                // Application commands are tried first because they are handed the active window
                // as an optional and so are reached with no window open; the document commands
                // below need one.
                if (is_app_command(menu.command)) {
                    handle_app_command(app, loop, app.active_window(), menu.command);
                    return;
                }
                // A document command runs for the focused window.
                if (app.active_window())
                    if (EditorWindow* w = app.find(*app.active_window())) {
                        execute_command(app, *w, menu.command, loop.now());
                        // A command can leave actions queued on its window. They are carried out
                        // here, where the loop is at hand; execute_command is given only the time.
                        process_window_actions(app, loop, *app.active_window());
                    }
            },
            [&](AppEvent::ReopenApplication&) {
                if (app.full_application())
                    reopen_application(app, loop);
            },
            [&](AppEvent::OpenFile& open) {
                if (!app.full_application())
                    return;
                // run_app stores the launch before the loop runs. While it is still held, the path
                // joins the queue; afterwards it is opened directly.
                if (app.launch()) {
                    app.queue_path(std::move(open.path));
                    return;
                }
                open_path_with_alert(app, loop, open.path, std::nullopt);
            },
            [&](AppEvent::TextInput& input) {
                if (app.full_application())
                    on_text_input(app, loop, std::move(input.text));
            },
            [&](AppEvent::Spelling& reply) {
                if (!app.native_self_test) {
                    handle_spelling_reply(app, std::move(reply));
                    return;
                }
                // A typing stage times the replies and counts those that redraw.
                std::size_t pending = 0;
                // Counts the windows already waiting for a frame, so that only new requests are
                // credited to the reply. With one of two windows waiting, a reply that marks the
                // other gives 2 > 1, true; one that touches only the waiting window gives 1 > 1,
                // false.
                for (const auto& [id, window] : app.windows)
                    pending += window.redraw_requested();
                // The clock brackets the handler alone, keeping both counting passes out of the
                // measured time.
                const auto started = window::Clock::now();
                handle_spelling_reply(app, std::move(reply));
                const auto took = window::Clock::now() - started;
                std::size_t after = 0;
                for (const auto& [id, window] : app.windows)
                    after += window.redraw_requested();
                // The local shared_ptr keeps the run alive through the call, even if the call
                // resets the application's own pointer.
                std::shared_ptr<NativeRun> run = app.native_self_test;
                run->spelling_reply_handled(app, std::chrono::duration_cast<std::chrono::nanoseconds>(took),
                                            after > pending);
            },
            [&](AppEvent::ImageDimensions& e) {
                with_image_tab(app, e.tab, e.generation, [&](EditorTab& tab) {
                    tab.view().set_image_dimensions(tab.engine().document(), e.source, e.width, e.height);
                });
            },
            [&](AppEvent::ImageReady& e) {
                // Both stay false when the reply is dropped or carries no image, and the self-test
                // is then not told of an arrival.
                bool installed = false, moved = false;
                with_image_tab(app, e.tab, e.generation, [&](EditorTab& tab) {
                    forget_request(tab, e.source);
                    // The request is already forgotten at this point, so an empty reply does not
                    // leave its source marked as outstanding.
                    if (!e.image)
                        return;
                    // A native self-test holds the layout to its promise: pixels change nothing.
                    std::optional<std::pair<double, double>> before;
                    if (app.native_self_test) {
                        // Layout still outstanding could shift the figures by itself, so it is
                        // finished before the baseline is read, and again after the image is set.
                        tab.view().settle(tab.engine().document());
                        before = std::pair{tab.view().max_scroll(), tab.view().scroll()};
                    }
                    tab.view().set_image_ready_shared(tab.engine().document(), e.source, std::move(e.image));
                    installed = true;
                    if (before) {
                        tab.view().settle(tab.engine().document());
                        // The comparison is exact, with no tolerance: a maximum scroll going from
                        // 1200 to 1216 counts as moved, even if the scroll position stayed at 300.
                        moved = before->first != tab.view().max_scroll() || before->second != tab.view().scroll();
                    }
                });
                // Told only after with_image_tab has returned, when no reference to a tab or
                // window is held here. Only the image was moved out of the event, so `e.source` is
                // still intact.
                if (installed && app.native_self_test) {
                    std::shared_ptr<NativeRun> run = app.native_self_test;
                    run->image_arrived(app, loop, e.source, moved);
                }
            },
            [&](AppEvent::ImageFailed& e) {
                with_image_tab(app, e.tab, e.generation, [&](EditorTab& tab) {
                    forget_request(tab, e.source);
                    tab.view().set_image_failed(tab.engine().document(), e.source, std::move(e.error));
                });
            },
            [&](AppEvent::RemoteImageLoaded& loaded) { deliver_remote_image(app, loaded); },
            [&](AppEvent::ClipboardAnswer& answer) { apply_clipboard_answer(app, std::move(answer), loop.now()); },
            [&](AppEvent::FieldPasteAnswer& answer) {
                apply_field_paste_answer(app, std::move(answer), loop.now());
            },
            [&](AppEvent::RemoteCacheStatus& e) {
                // Stored before the loop, so each window is synced when the application already
                // holds the new figures.
                app.record_remote_cache_status(e.files, e.bytes);
                std::optional<std::string> message;
                // A successful clear leaves `message` empty, and that empty value is passed to the
                // windows too.
                if (e.cleared) {
                    app.set_remote_cache_clearing(false);
                    if (e.clear_error)
                        message = "Could not clear the remote image cache";
                }
                for (auto& [id, window] : app.windows) {
                    const bool settings_open = window.chrome && window.chrome->settings;
                    if (e.cleared) {
                        if (window.set_cache_message(message)) {
                            // The chrome is bumped only where the message can be on show: settings
                            // open at this page, and set_cache_message returned true.
                            if (settings_open && window.chrome->settings->page == ui::SettingsPage::FilesAssets)
                                window.chrome->bump();
                        }
                        // A finished clear redraws each window, settings open or not; a plain
                        // status report redraws only those with settings open.
                        request_window_redraw(window);
                    } else if (settings_open) {
                        request_window_redraw(window);
                    }
                    sync_settings_cache_status(app, window);
                }
            },
            [&](AppEvent::ExportDestination& reply) {
                export_destination_arrived(app, std::move(reply), loop.now());
            },
            [&](AppEvent::ExportFinished& reply) { export_finished(app, std::move(reply), loop.now()); },
            // Only the typing-cadence stage uses the ticks.
            [&](AppEvent::CadenceTick& tick) {
                // Without a native self-test a tick is ignored.
                if (std::shared_ptr<NativeRun> run = app.native_self_test)
                    run->cadence_tick(app, loop, tick);
            },
        },
        event.value);
}

}  // namespace morv
