// What Copy, Cut and Copy as Markdown hand to other applications, as pure functions of the
// document and the selection. A rectangle of table cells is copied as tab-separated text and an
// HTML table (and as a Markdown table); any other selection goes through its fragment. The shell
// writes the results to the system clipboard; nothing here fails.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/clipboard/fragment.hpp"
#include "core/clipboard/html_out.hpp"
#include "core/markdown/plain_text.hpp"
#include "core/model/document.hpp"
#include "core/selection/selection.hpp"

namespace morv::clipboard {

struct ClipboardPayload {
    std::string plain;                // plain text, or tab-separated text for a cell range
    std::optional<std::string> html;  // HTML_PREFIX then the body; none for a plain-text document

    friend bool operator==(const ClipboardPayload&, const ClipboardPayload&) = default;
};

// Nothing for a collapsed selection. A selection whose fragment is empty still gives a payload:
// empty text and, outside plain-text documents, the HTML prefix alone. A cell range gives HTML
// in plain-text documents too.
std::optional<ClipboardPayload> copy_selection(const Document& document, const Selection& selection);

// Copies of the cells of the range that the table holds (rows and columns past its ends are left
// out, cells a short row lacks are empty); none when the block is missing or not a table.
std::optional<std::vector<std::vector<RichText>>> cell_matrix(const Document& document, const TableCellRange& range);

// The accessible texts of a row of cells.
std::vector<std::string> cells_to_text(const std::vector<RichText>& cells);

// The selection as canonical Markdown without a trailing line feed, followed by the definitions
// of the footnotes its text refers to (and those they refer to in turn), each once; nothing for
// a collapsed selection or an empty fragment. Link targets are written as the document holds
// them: the text is inert, and pasting it back passes them through safe_href.
std::optional<std::string> copy_selection_markdown(const Document& document, const Selection& selection);
// The blocks copy_selection_markdown writes: the cell range's table or the fragment, then the
// referenced definitions; none where it writes nothing.
std::optional<std::vector<BlockKind>> markdown_fragment(const Document& document, const Selection& selection);

// Adds the key of every footnote definition nested in `block`: the definitions among a
// definition's children (recursively), a container's notes and the definitions among theirs.
void mark_present_notes(const BlockKind& block, std::set<std::string>& keys);

}  // namespace morv::clipboard
