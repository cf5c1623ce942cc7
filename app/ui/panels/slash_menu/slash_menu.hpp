// The slash menu (the block filter) and the block menu's choices. Typing "/" in an empty
// paragraph opens a filter over nineteen block items; choosing one answers the edit that makes
// the block, opens the Insert Table picker or runs the image command. The block menu's choices
// (block kind, callout kind, code language, copy code) answer the edit that changes the
// caret's block.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "app/ui/chrome_key.hpp"
#include "app/ui/fields/input_field.hpp"
#include "app/ui/icons/icons.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/redraw.hpp"
#include "app/ui/pill/block_styles.hpp"
#include "core/engine/edit_command.hpp"
#include "core/model/block_id.hpp"
#include "core/selection/selection.hpp"

namespace morv {
struct EditorSnapshot;
class Document;
}  // namespace morv

namespace morv::ui {

struct Painter;

struct BlockFilter {
    InputField query{"Filter blocks…"};
    std::vector<std::size_t> rows;  // item numbers in display order
    std::size_t selected = 0;
    std::size_t first_visible = 0;
    std::size_t row_count = 0;
    std::size_t visible_rows = 10;
    BlockId block;  // the block it was opened in
};

inline constexpr std::size_t BLOCK_ITEM_COUNT = 19;
inline constexpr std::size_t TABLE_ITEM = 12, IMAGE_ITEM = 14, FOOTNOTE_ITEM = 16;

// A badge: a short text, a glyph byte or an icon.
using BlockBadge = std::variant<std::string_view, std::uint8_t, Icon>;

struct BlockItem {
    std::string_view label;
    BlockBadge badge;
    std::array<std::string_view, 5> aliases;  // empty ones unused
};

const std::array<BlockItem, BLOCK_ITEM_COUNT>& block_items();

// The body of the "Chart" item's block (120 bytes, no final line break).
extern const std::string_view CHART_TEMPLATE;

// (rank, item) for a lower-cased query, or none when the item does not match.
std::optional<std::pair<std::uint8_t, std::size_t>> slash_item_rank(std::string_view query, std::size_t item_number,
                                                                    const BlockItem& item);
// The rows for the filter's query; selection and scroll back to 0.
void filter_block_rows(BlockFilter& filter);
// The edit of an item: none for Image; a 3 × 3 table for Table.
std::optional<EditCommand> block_item_command(std::size_t item);

// A filter opened in the caret's block.
BlockFilter new_block_filter(const EditorSnapshot& snapshot);
// What a choice of the filter answers; the Table item asks for the Insert Table picker, which
// the chrome opens in the filter's place.
struct BlockFilterChoice {
    BlockFilterChoice(UiResponse r, bool table = false) : response(std::move(r)), wants_table_picker(table) {}
    UiResponse response;
    bool wants_table_picker = false;
};
// Closes the filter and answers what the chosen row (the explicit one, else the selected one)
// does.
BlockFilterChoice commit_block_filter(std::optional<BlockFilter>& slot, Redraw& redraw,
                                      std::optional<std::size_t> row);
// After the query's text changed: redraw and filter again.
UiResponse after_block_filter_edit(std::optional<BlockFilter>& slot, Redraw& redraw);
// Whether a key opens the filter with nothing else open: "/" typed without Command in a
// rich-text document, the caret collapsed in an empty paragraph.
bool slash_opens_block_filter(const ChromeKey& key, const EditorSnapshot& snapshot, const Selection& selection);
// A key while the filter has the focus.
BlockFilterChoice block_filter_handle_key(std::optional<BlockFilter>& slot, Redraw& redraw, const ChromeKey& key);

// The slash menu for the caret line's rectangle (viewport points) in a window: stores the
// number of visible rows, paints the panel and pushes its hit regions. Answers the panel's box
// and the query field's rectangle.
std::pair<Rect, Rect> layout_slash_menu(BlockFilter& filter, Painter& p, const Rect& caret, float width,
                                        float height, bool caret_phase);

// ---- the block menu ----

struct CodeLanguageRow {
    std::uint8_t index = 0;  // the CodeLanguage target's payload
    bool selected = false;
    bool enabled = true;
    std::string_view label;  // "text" for row 0
    friend bool operator==(const CodeLanguageRow&, const CodeLanguageRow&) = default;
};
// The eleven rows for the caret block's language ("Plain text", or empty, for none); a row is
// selected when its name equals the language with only A-Z lower-cased.
std::array<CodeLanguageRow, 11> code_language_rows(std::string_view language);

// A block-kind row 0-12 (paragraph, headings 1-6, quote, callout, bullet, ordered, task,
// code): the edit converting the caret's block, or to a paragraph when it already has that
// kind. None in a plain-text document or for a row out of range.
std::optional<EditCommand> block_kind_choice(const EditorSnapshot& snapshot, std::size_t row);
// Language i for the caret's code block, when it differs from the block's; none otherwise.
std::optional<EditCommand> code_language_choice(const EditorSnapshot& snapshot, std::size_t index);
// A callout of kind k unless the caret is already in one.
std::optional<EditCommand> callout_kind_choice(const EditorSnapshot& snapshot, std::uint8_t kind);
// The code of the caret's code block.
std::optional<std::string> code_to_copy(const EditorSnapshot& snapshot, const Document& document);

}  // namespace morv::ui
