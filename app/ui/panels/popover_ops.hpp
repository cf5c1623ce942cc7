// The math popover's and the edit-source sheet's share of the interface's input: keys, typed
// text, presses and drags in their text areas, and their commits.
//
// A commit closes its popover and answers the edit as an EditThenOpenMath action, or nothing
// for unchanged text, or a ShowStatus action when the target no longer holds what was opened.
// An image text that is not one Markdown image keeps the sheet open and sends nothing.
#pragma once

#include <string_view>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome_key.hpp"
#include "core/model/document.hpp"

namespace morv::ui {

UiResponse commit_math_popover(Chrome& chrome, const Document& document);
UiResponse apply_source_sheet(Chrome& chrome, const Document& document);
// Closes the sheet (its Cancel and Close buttons).
UiResponse close_source_sheet(Chrome& chrome);

// Keys while the popover or the sheet holds the keyboard.
UiResponse math_popover_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document);
UiResponse source_popover_handle_key(Chrome& chrome, const ChromeKey& key, const Document& document);
// Typed or committed text into the open popover's area (the math preview follows).
void insert_popover_text(Chrome& chrome, std::string_view text);
// The area of the open popover (the sheet before the math popover); null when neither is open.
TextArea* open_popover_area(Chrome& chrome);
// After the area changed: the math preview follows and the interface redraws.
void after_popover_edit(Chrome& chrome);

// A press in a popover's text (`SourceText` or `MathText`): the caret, a double click's word or
// a triple click's line, and the text drag that extends it.
void press_popover_text(Chrome& chrome, HitKind kind, bool shift, unsigned clicks, float x, float y);
// The pointer moving while a popover's text drag is held; false when none is.
bool drag_popover_text(Chrome& chrome, float x, float y);

}  // namespace morv::ui
