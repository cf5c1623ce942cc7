// Plain-text forms of copied content: a fragment of blocks as lines of text, and a matrix of
// cell texts as tab-separated text. Both are pure and never fail.
#pragma once

#include <string>
#include <vector>

#include "core/model/block_kind.hpp"

namespace morv::clipboard {

// Rows joined by "\n" (none after the last), cells by "\t". A cell holding a tab, a line feed or
// a carriage return, or starting with a double quote, is written between double quotes with its
// double quotes doubled; every other cell as it is.
std::string matrix_to_tsv(const std::vector<std::vector<std::string>>& rows);

// One or more lines per block, all joined by "\n" with no trailing line feed: prose gives its
// text with inline objects spelled out, list-like blocks one line per item, code its code, a
// rule "---", an image its label, a table tab-separated rows, a footnote definition its
// children's text as one entry, containers and embeds their source without trailing white
// space, a math block "$$tex$$". An empty fragment gives the empty text.
std::string fragment_to_plain(const std::vector<BlockKind>& fragment);

}  // namespace morv::clipboard
