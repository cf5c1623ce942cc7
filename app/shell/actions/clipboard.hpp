// The clipboard commands between the system clipboard and a window: Copy, Cut and Copy as
// Markdown of the active tab's selection or of the focused interface field, and the three pastes.
//
// The clipboard is opened once, by the first command that needs it; a window where opening
// failed prints "morv: clipboard: {}" once and stops asking. Reads are asynchronous: a paste
// posts the clipboard's answer to the loop, and the answer is applied when it arrives, to the
// tab it was asked for while that tab is still shown with the document it had. Nothing here
// shows an alert; failures are printed and the command does nothing.
#pragma once

#include "app/shell/editor_app.hpp"

namespace morv {

// The clipboard for the window's commands; none once it could not be had in this window.
clipboard::SystemClipboard* window_clipboard(EditorApp& app, EditorWindow& window);

// Copy (cut off) or Cut of the active tab's selection: as Markdown text, or as its text and
// HTML. A collapsed selection touches neither the clipboard nor the document; the cut deletes
// through the edit path, one undo step, only once the write succeeded.
void copy_selection_to_clipboard(EditorApp& app, EditorWindow& window, bool cut, bool markdown, Instant now);

// Paste, Paste as Plain Text and Paste Markdown into the active tab, answered later by
// apply_clipboard_answer.
void start_clipboard_paste(EditorApp& app, EditorWindow& window, PasteKind kind);
void apply_clipboard_answer(EditorApp& app, AppEvent::ClipboardAnswer answer, Instant now);

// The focused interface field: its selected text written as plain text (cut: removed from the
// field once written), and the clipboard's plain text pasted into it when it arrives.
void copy_field_to_clipboard(EditorApp& app, EditorWindow& window, bool cut, Instant now);
void start_field_paste(EditorApp& app, EditorWindow& window);
void apply_field_paste_answer(EditorApp& app, AppEvent::FieldPasteAnswer answer, Instant now);
// Plain text the interface asked to copy.
void write_clipboard_text(EditorApp& app, EditorWindow& window, std::string text);

// The in-memory clipboard answers here, after the loop's events (the system's answers arrive
// through the loop by themselves); and at quit the clipboard is handed to a clipboard manager.
void dispatch_clipboard_answers(EditorApp& app);
void store_clipboard_at_quit(EditorApp& app);

}  // namespace morv
