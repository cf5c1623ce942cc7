// The HTML the program puts on the clipboard: one fixed dialect, written in one pass by
// appending to one text (no element tree, runs never merged). Element content escapes "<", ">"
// and "&"; attribute values, always in double quotes, also the double quote. Every link target
// and image source passes safe_href: a refused link leaves its text, a refused image its label.
// The program's own attributes are data-morv-footnote (the only one its reader takes back),
// data-morv-math and data-callout.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv::clipboard {

// What precedes the body HTML of every HTML flavour.
inline constexpr std::string_view HTML_PREFIX = "<meta charset=\"utf-8\">";

// The body HTML of a fragment, blocks back to back.
std::string fragment_to_html(const std::vector<BlockKind>& fragment);

// A table of the rows; with `header`, row 0 goes into <thead> with <th> cells. Column c takes
// the alignment alignments[c] where the list reaches that far.
std::string table_html(const std::vector<std::vector<RichText>>& rows, bool header,
                       const std::vector<ColumnAlign>& alignments);

// The text escaped for element content, or with `attribute` for a double-quoted value.
void push_html_escaped(std::string& out, std::string_view text, bool attribute);
// Each run with its own anchor and mark elements.
void push_runs_html(std::string& out, const std::vector<InlineRun>& runs);
// An <img>, or the image's label as text when its source is refused.
void push_image_html(std::string& out, std::string_view src, std::string_view alt, std::string_view title);

}  // namespace morv::clipboard
