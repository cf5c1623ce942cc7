// How the export dialogs and the math and edit-source popovers open, how the dialog's controls
// answer, and how a window takes a built-in theme. Every opener
// first closes the other transient panels and marks the interface changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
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

// ---- the math and edit-source popovers ----

// The sheet for a block: an image as its Markdown image text, a footnote container or a fenced
// embed as its source; none for any other kind or an id not in the document.
std::optional<SourcePopover> source_popover_for_block(const Document& document, BlockId block);

// The math popover on a display-math block, anchored at `anchor`: the transients closed, its TeX
// with line ends made LF. False (nothing opened) in a plain-text document or for a block that is
// not a math block.
bool open_math_block_editor(Chrome& chrome, const Document& document, BlockId block, Rect anchor);
// The math popover on the inline formula that starts at `at`.
void open_inline_math_editor(Chrome& chrome, const TextPoint& at, std::string_view tex, bool display, Rect anchor);
// The edit-source sheet for a block (the transients and the find bar closed, any earlier sheet
// replaced); false in a plain-text document or when the block has no source to edit.
bool open_source_editor(Chrome& chrome, const Document& document, BlockId block);

// A built-in theme for the window (0 System, 1 Paper Light, 2 Warm Sepia, 3 Quiet Dark): custom
// colours and labels go, the view drops its custom palette and takes the theme (System follows
// the system's appearance). True when the view's colours changed.
bool select_theme(Chrome& chrome, EditorView& view, std::uint8_t choice);

}  // namespace morv::ui
