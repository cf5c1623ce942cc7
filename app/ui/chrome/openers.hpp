// How the export dialogs open and answer, and how a window takes a built-in theme. Every opener
// first closes the other transient panels and marks the interface changed. Every opener
// first closes the other transient panels and marks the interface changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/ui_action.hpp"
#include "view/editor/editor_view.hpp"

namespace morv::ui {

// "{name} · {n} word" for one word, "… words" for any other count (0 too).
std::string export_dialog_subtitle(std::string_view document_name, std::uint64_t words);

// The PDF dialog for a document: the transients and the find bar closed, the options and the
// font note as given, no menu open.
void open_pdf_export_dialog(Chrome& chrome, std::string_view document_name, std::uint64_t words,
                            ExportOptions options, std::optional<std::string> note);
// The Word dialog: the same without a note or a theme; the caller's page-numbers switch arrives in
// the theme byte and moves to its own.
void open_docx_export_dialog(Chrome& chrome, std::string_view document_name, std::uint64_t words,
                             ExportOptions options);

// A press on a control of the open dialog (or Return, the Export button): an open menu closes
// first; a backdrop press with a menu open only closes it. Export answers ExportPdf with the
// eight option bytes or ExportDocx without the theme. Controls the dialog does not have, and any
// press without a dialog, do nothing.
UiResponse export_dialog_control(Chrome& chrome, std::uint8_t control, std::uint8_t value);

// A built-in theme for the window (0 System, 1 Paper Light, 2 Warm Sepia, 3 Quiet Dark): custom
// colours and labels go, the view drops its custom palette and takes the theme (System follows
// the system's appearance). True when the view's colours changed.
bool select_theme(Chrome& chrome, EditorView& view, std::uint8_t choice);

}  // namespace morv::ui
