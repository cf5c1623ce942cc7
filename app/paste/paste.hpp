// Which edit command one paste into one tab becomes: plain text, blocks or a matrix of cells,
// decided from the document, the selection and the clipboard flavours the shell has read. Pure:
// nothing here touches the clipboard or the document.
//
// Paste asks paste_target_accepts_rich whether to read the HTML flavour, reads the plain text
// and calls rich_paste_command; Paste Plain does the same with force_plain set (no HTML is
// read); Paste Markdown reads the plain text and calls plain_paste_command.
#pragma once

#include <cstddef>
#include <optional>
#include <string_view>

#include "core/engine/edit_command.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"

namespace morv {

// An HTML flavour longer than this counts as absent, so a huge clipboard falls back to its plain
// text instead of being read as HTML on the main thread.
inline constexpr std::size_t MAX_PASTE_HTML_BYTES = 8 * 1024 * 1024;

// Whether Paste reads the HTML flavour here: never when forced plain or in a plain-text
// document; always for a selection over several blocks (or a block that is gone); otherwise
// unless the selection lies in a code block.
bool paste_target_accepts_rich(const Document& document, const Selection& selection, bool force_plain);

// Paste and Paste Plain. An empty text counts as absent, and so does HTML that is only white
// space or longer than MAX_PASTE_HTML_BYTES. Inside a table cell a matrix (the HTML's first
// table, else tab-separated text) becomes PasteCells; elsewhere HTML with anything but plain
// paragraphs becomes Paste (blocks); everything else falls back to InsertPlainText of the text.
// None when nothing can be pasted.
std::optional<EditCommand> rich_paste_command(const Document& document, const Selection& selection,
                                              bool force_plain, std::optional<std::string_view> html,
                                              std::optional<std::string_view> text);

// Paste Markdown: the text as blocks, except as plain text in a plain-text document and with the
// focus in a code block or a table. None for an empty text.
std::optional<EditCommand> plain_paste_command(const Document& document, const Selection& selection,
                                               std::string_view text);

}  // namespace morv
