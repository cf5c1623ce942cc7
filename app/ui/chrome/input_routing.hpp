// The drawn interface's first refusal of every key, typed text and press in its window. Keys go
// to the panel that holds the keyboard, in a fixed precedence (the export dialog and the
// edit-source popover are modal; then the math popover, the settings window, the palette, the
// Insert Table popover, the link field, the focused find field, the block filter and the
// spelling menu); presses are matched against the last build's hit regions, last to first.
// The answer is a UiResponse: taken or passed on, with the actions the shell runs. Whatever is
// passed on goes to the document.
//
// The one-line fields (palette query, find query, block filter query, link field) are edited
// here through their InputField; the application's Undo, Redo and Select All reach a focused
// field instead of the document through field_command.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "app/commands/command.hpp"
#include "app/ui/chrome_key.hpp"
#include "app/ui/chrome/chrome.hpp"
#include "app/ui/ui_action.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::ui {

// ---- what is open ----

// The export dialog, the edit-source popover, the block filter, a focused find field, the link
// field, the settings window, the math popover, the spelling menu, the Insert Table popover or
// the palette: only commands pass to the document.
bool has_open_overlay(const Chrome& chrome);
// Whether typed text belongs to the interface. Drops a pending spelling request; an open
// spelling menu closes (typing goes on to the document).
bool captures_keyboard(Chrome& chrome);
// The hover card, the pending spelling request and the spelling menu; true when the card or the
// menu was open.
bool dismiss_transient(Chrome& chrome);
// The pending spelling request and the spelling menu; true when the menu was open.
bool close_menu(Chrome& chrome);
// close_transients, then the edit-source and math popovers and any text drag.
void close_popovers(Chrome& chrome);
// Drops the hover, the press, the tooltip and the hover card; true when anything was set.
bool clear_hover(Chrome& chrome);
// 0 arrow, 1 pointing hand, 2 not over the interface.
int cursor_at(const Chrome& chrome, float x, float y);
// The region under the point is the title area and nothing is open that a press would close.
bool press_starts_window_drag(const Chrome& chrome, float x, float y);
// A press that went to the document: closes the block filter, the link field, the Insert Table
// popover and the pill menu; an empty find bar closes, a non-empty one loses the keyboard.
void dismiss_on_document_click(Chrome& chrome);

// ---- keys, text and presses ----

UiResponse handle_key(Chrome& chrome, const ChromeKey& key, const Document& document, const Selection& selection,
                      const EditorSnapshot& snapshot);
// The interface's response when a field takes the text, else the document's insertion.
std::variant<UiResponse, EditCommand> route_text_input(Chrome& chrome, std::string_view text, const Document& document,
                                                       const Selection& selection);
UiResponse press_at(Chrome& chrome, bool shift, unsigned clicks, const Document& document, const Selection& selection,
                    const EditorSnapshot& snapshot, float x, float y);
// Motion while the interface holds a drag.
UiResponse drag_pointer(Chrome& chrome, float x, float y);

// ---- fields ----

InputField* focused_field(Chrome& chrome);
UiResponse insert_field_text(Chrome& chrome, std::string_view text, const Document& document,
                             const Selection& selection);
// The selected text of the open popover's area, else of the focused field; none when collapsed.
std::optional<std::string> copy_field_selection(Chrome& chrome);
void select_all_in_field(Chrome& chrome);
// Offered every command before it runs: none, the command runs; a response, the interface
// consumed it.
std::optional<UiResponse> field_command(Chrome& chrome, const Command& command, const Document& document,
                                        const Selection& selection);
UiResponse field_undo_redo(Chrome& chrome, bool redo, const Document& document, const Selection& selection);
UiResponse after_field_edit(Chrome& chrome, const Document& document, const Selection& selection);
enum class FieldKind : std::uint8_t { Palette, Link, Find, BlockFilter };
// Places a field's caret at the pointer's x, from the label the last build drew its text with;
// nothing when the field is closed or was not drawn with its current text.
void place_field_caret(Chrome& chrome, FieldKind kind, bool extend, float x);

// Tab, line feed and carriage return become spaces; other control characters go.
std::string single_line_text(std::string_view text);

}  // namespace morv::ui
