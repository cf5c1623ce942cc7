// The readers of pasted text: tab-separated text (as spreadsheets and our own cell copy write
// it) and the first table of clipboard HTML into text matrices, and Markdown into blocks. All
// are pure and never fail; what they give stays within the caps of a pasted table.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv::clipboard {

// Rows of cell texts; rows may differ in length, and every row has at least one cell.
using TextMatrix = std::vector<std::vector<std::string>>;

// Header and body rows of a pasted Markdown table hold at most this many cells together, and it
// keeps at most this many columns.
inline constexpr std::size_t MAX_PASTED_MARKDOWN_CELLS = 10000;

// None when the text holds no TAB. One final line end (CR LF or LF) is dropped; rows end at LF,
// CR or CR LF; a cell that starts with a double quote is quoted up to the next lone double
// quote, with doubled quotes inside read as one and TABs and line ends as content. A quoted cell
// followed by other text keeps its quotes; an unterminated one keeps its opening quote and takes
// the rest of the text.
std::optional<TextMatrix> parse_tsv(std::string_view text);

// The first table of the HTML, header row first, each cell as the text of its runs (an inline
// object as U+FFFC); none when the HTML holds no table. The rows are all as wide as the table.
std::optional<TextMatrix> html_table_matrix(std::string_view html);

// The blocks of a Markdown text, sanitised, with tables cut to MAX_PASTED_MARKDOWN_CELLS and
// every link target and image source through safe_href: a refused link leaves its text, a
// refused image its alternative text. Empty for an empty text.
std::vector<BlockKind> parse_markdown_paste(std::string_view text);

// The same gate over blocks that came from outside: link targets and image sources through
// safe_href, raw Markdown sources cleaned by clean_markdown_source.
void gate_pasted_links(std::vector<BlockKind>& blocks);

// Markdown text in which no link, image or link reference definition has a target that
// safe_href refuses: a refused link or image is replaced by the source of its text, a refused
// definition by a line end. Text without such targets is returned unchanged.
std::string clean_markdown_source(std::string_view source);

}  // namespace morv::clipboard
