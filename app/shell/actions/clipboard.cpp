/*
 * Moves content between one clipboard held by the application and either the active tab's engine
 * or the focused interface field. Copying writes within the call, but a paste is split in two: the
 * start function issues a read whose callback only posts an event to the loop, and the matching
 * apply function runs later and looks its target up again, as it may be gone by then. Changes to
 * the document go through apply_edit_command between two undo seals, while changes to a field come
 * back as a response for execute_ui_action.
 */
#include "app/shell/actions/clipboard.hpp"

#include <fmt/format.h>

#include <memory>
#include <utility>

#include "app/shell/actions/commands.hpp"
#include "app/shell/events.hpp"
#include "app/shell/tab/image_insertion.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/popovers/popovers.hpp"

namespace morv {

namespace {

std::FILE* err_of(const EditorApp& app) { return app.env ? app.env->err : stderr; }

void report(const EditorApp& app, const Error& error) { fmt::print(err_of(app), "morv: clipboard: {}\n", error.text); }

// The first match wins: the environment's own opener, then an in-memory clipboard when headless,
// then GTK.
Result<clipboard::SystemClipboard> open_system_clipboard(const EditorApp& app) {
    if (app.env && app.env->open_clipboard)
        return app.env->open_clipboard();
    if (app.env && app.env->headless) {
        // An owner supplied by the environment is shared with whoever else holds it; without one,
        // the clipboard gets a fresh owner of its own.
        auto owner = app.env->clipboard_owner ? app.env->clipboard_owner : std::make_shared<clipboard::MemoryOwner>();
        return clipboard::SystemClipboard::open_memory(std::move(owner));
    }
    return clipboard::SystemClipboard::open_gtk();
}

}  // namespace

clipboard::SystemClipboard* window_clipboard(EditorApp& app, EditorWindow& window) {
    // The failure is noted per window while the clipboard belongs to the application. Another
    // window may still try to open it, but a window that failed keeps getting null even if that
    // later attempt succeeds.
    if (window.clipboard_failed())
        return nullptr;
    if (!app.clipboard) {
        Result<clipboard::SystemClipboard> opened = open_system_clipboard(app);
        if (!opened) {
            report(app, opened.error());
            window.note_clipboard_failure();
            return nullptr;
        }
        app.clipboard.emplace(std::move(*opened));
    }
    // The pointer leads into app.clipboard, so it is good only while that optional keeps its
    // value.
    return &*app.clipboard;
}

void copy_selection_to_clipboard(EditorApp& app, EditorWindow& window, bool cut, bool markdown, Instant now) {
    EditorTab& tab = window.active();
    if (tab.engine().selection().is_collapsed())
        return;
    clipboard::SystemClipboard* clip = window_clipboard(app, window);
    if (!clip)
        return;
    std::optional<EditCommand> deletion = copy_to_clipboard(*clip, tab.engine(), cut, markdown, err_of(app));
    if (!deletion)
        return;
    // The cut is an undo step of its own, apart from any typing before it.
    tab.typing_deadline.reset();
    // With the deadline cleared, apply_edit_command no longer seals the typing run itself, so it
    // is sealed here.
    tab.engine().seal_undo();
    apply_edit_command(window, std::move(*deletion), true, true, now, DispatchMode::Plain);
    // Closes the step again, so that typing right after the cut does not join it.
    tab.engine().seal_undo();
    request_window_redraw(window);
}

void start_clipboard_paste(EditorApp& app, EditorWindow& window, PasteKind kind) {
    clipboard::SystemClipboard* clip = window_clipboard(app, window);
    if (!clip)
        return;
    const EditorTab& tab = window.active();
    // The callback holds its own copy of the proxy and no reference to the app, window or tab,
    // since any of them may change before the answer comes.
    start_paste(*clip, tab.id(), tab.engine(), kind,
                [proxy = app.proxy](PasteTicket ticket, clipboard::ReadAnswer answer) {
                    // After the loop has ended the answer has nowhere to go.
                    (void)proxy.post(AppEvent{AppEvent::ClipboardAnswer{ticket, std::move(answer)}});
                });
}

void apply_clipboard_answer(EditorApp& app, AppEvent::ClipboardAnswer answer, Instant now) {
    // The tab it was asked for, while it is still the one shown: a paste never lands in a tab
    // the user has left, nor (the revision check of paste_answer) in a changed document.
    std::optional<ReplyTab> found = find_reply_tab(app, answer.ticket.tab.value);
    EditorWindow* window = found ? app.find(found->window) : nullptr;
    const bool shown = window && found->index == window->tabs.active_index();
    // A null engine tells paste_answer that the tab is closed or hidden. The uses of window
    // further down rely on it giving no action in that case.
    const EditorEngine* engine = shown ? &window->active().engine() : nullptr;
    std::optional<PasteAction> action = paste_answer(answer.ticket, engine, std::move(answer.answer), err_of(app));
    if (!action)
        return;
    // An image takes precedence: when the action carries one, its command is not looked at.
    if (action->image) {
        insert_clipboard_image(app, *window, *action->image, now);
        return;
    }
    if (!action->command)
        return;
    EditorTab& tab = window->active();
    tab.typing_deadline.reset();
    tab.engine().seal_undo();
    apply_edit_command(*window, std::move(*action->command), true, true, now, DispatchMode::Plain);
    tab.engine().seal_undo();
    request_window_redraw(*window);
}

void write_clipboard_text(EditorApp& app, EditorWindow& window, std::string text) {
    clipboard::SystemClipboard* clip = window_clipboard(app, window);
    if (!clip)
        return;
    if (Result<void> written = clip->write(clipboard::Offer{std::move(text), std::nullopt}); !written)
        report(app, written.error());
}

void copy_field_to_clipboard(EditorApp& app, EditorWindow& window, bool cut, Instant now) {
    ui::Chrome& chrome = *window.chrome;
    request_window_redraw(window);
    // The text the interface would cut or copy: an open popover's area first, else the field.
    std::optional<std::string> text;
    const ui::DocumentPanels& panels = chrome.panels();
    // The source popover is asked before the math popover. An open area with nothing selected ends
    // the command without falling back to the field.
    const ui::TextArea* area = panels.source_popover ? &panels.source_popover->area
                               : panels.math_popover ? &panels.math_popover->area
                                                     : nullptr;
    if (area) {
        if (area->has_selection())
            text = std::string(area->selected_text());
    } else {
        text = ui::copy_field_selection(chrome);
    }
    if (!text)
        return;
    clipboard::SystemClipboard* clip = window_clipboard(app, window);
    if (!clip)
        return;
    // Written first: a refused write leaves the field as it was.
    if (Result<void> written = clip->write(clipboard::Offer{std::move(*text), std::nullopt}); !written) {
        report(app, written.error());
        return;
    }
    if (!cut)
        return;
    const EditorTab& tab = window.active();
    // Only a cut whose write succeeded gets here. The text was moved into the offer, so the field
    // works out its selection again.
    ui::FieldCut done = ui::cut_field_selection(chrome, tab.engine().document(), tab.engine().selection());
    execute_ui_action(app, window, std::move(done.response), now);
}

void start_field_paste(EditorApp& app, EditorWindow& window) {
    clipboard::SystemClipboard* clip = window_clipboard(app, window);
    if (!clip)
        return;
    // Only plain text is requested, as that is all apply_field_paste_answer reads. The window is
    // captured by id, so it may close while the read is under way.
    clip->read(clipboard::ReadRequest{.image = false, .html = false, .text = true},
               [proxy = app.proxy, id = window.window.id()](clipboard::ReadAnswer answer) {
                   (void)proxy.post(AppEvent{AppEvent::FieldPasteAnswer{id, std::move(answer)}});
               });
}

void apply_field_paste_answer(EditorApp& app, AppEvent::FieldPasteAnswer answer, Instant now) {
    EditorWindow* window = app.find(answer.window);
    if (!window || !window->chrome)
        return;
    if (answer.answer.error) {
        report(app, *answer.answer.error);
        return;
    }
    // Neither an error nor text, as when the clipboard holds only an image: the field stays as it
    // is.
    if (!answer.answer.text)
        return;
    // Only into a field still open: the document never gets a paste meant for a field.
    ui::Chrome& chrome = *window->chrome;
    if (!ui::focused_field(chrome))
        return;
    const EditorTab& tab = window->active();
    execute_ui_action(app, *window,
                      ui::insert_field_text(chrome, *answer.answer.text, tab.engine().document(), tab.engine().selection()),
                      now);
}

// Never opens the clipboard: before the first command that needs it, no read can be waiting.
void dispatch_clipboard_answers(EditorApp& app) {
    if (app.clipboard)
        app.clipboard->dispatch_pending();
}

void store_clipboard_at_quit(EditorApp& app) {
    if (app.clipboard)
        app.clipboard->store_at_quit();
}

}  // namespace morv
