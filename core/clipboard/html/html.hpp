// The clipboard's HTML reader: clipboard HTML from browsers, word processors and this program
// into the block kinds the document can hold.
//
// parse_html reads the token stream once with an explicit stack of open elements and no tree.
// It maps paragraphs, headings, lists (HTML lists and word-processor list paragraphs), task
// lists, block quotes, code blocks, tables, rules, bold, italic, strike-through, inline code,
// links (through safe_href) and the program's own footnote references; everything else is
// transparent, dropped (images, media, scripts, math markup) or flattened into text. It never
// fails, and every count that input can drive is capped (see the constants below), so its work
// and its output stay linear in the input. Every block it returns is sanitised; no paragraph is
// empty.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "core/clipboard/html/entities.hpp"
#include "core/clipboard/html/safe_href.hpp"
#include "core/clipboard/html/tokenizer.hpp"
#include "core/model/block_kind.hpp"

namespace morv::clipboard {

inline constexpr std::size_t MAX_OPEN_ELEMENTS = 256;
inline constexpr std::size_t MAX_FOOTNOTE_LABEL_BYTES = 999;
inline constexpr std::size_t MAX_CODE_LANGUAGE_CHARS = 32;
inline constexpr std::size_t MAX_TABLE_COLUMNS = 256;
inline constexpr std::size_t MAX_COLUMN_SPAN = 64;
inline constexpr std::size_t MAX_TABLE_CELLS = 10000;

// The blocks of a clipboard HTML text (valid UTF-8), possibly none.
std::vector<BlockKind> parse_html(std::string_view html);

}  // namespace morv::clipboard
