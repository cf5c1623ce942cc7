// The thirteen block styles the selection pill, the drawer's Format tab and the slash menu offer,
// in one table (the row index is what their buttons, menu rows and chips carry), and the code
// languages they offer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "app/commands/command.hpp"
#include "core/engine/edit_command.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::ui {

// The target of a style change: a `BlockType` byte and, for headings, the level.
struct BlockStyle {
    std::uint8_t kind = 0;   // 0 Paragraph, 1 Heading, 2 BulletList, 3 OrderedList, 4 TaskList,
                             // 5 BlockQuote, 6 Callout (Note), 7 CodeBlock
    std::uint8_t level = 0;  // headings: 1 to 6
    friend bool operator==(const BlockStyle&, const BlockStyle&) = default;
};

struct BlockStyleRow {
    std::string_view short_label;
    std::string_view long_label;
    BlockStyle style;
    CommandKind command;  // whose shortcut the menus show
};

inline constexpr std::size_t BLOCK_STYLE_COUNT = 13;
inline constexpr std::uint8_t STYLE_PARAGRAPH = 0, STYLE_QUOTE = 7, STYLE_CALLOUT = 8, STYLE_BULLET = 9,
                              STYLE_ORDERED = 10, STYLE_TASK = 11, STYLE_CODE = 12;

inline constexpr std::array<BlockStyleRow, BLOCK_STYLE_COUNT> BLOCK_STYLE_ROWS{{
    {"P", "Paragraph", {0, 0}, CommandKind::Paragraph},
    {"H1", "Heading 1", {1, 1}, CommandKind::Heading1},
    {"H2", "Heading 2", {1, 2}, CommandKind::Heading2},
    {"H3", "Heading 3", {1, 3}, CommandKind::Heading3},
    {"H4", "Heading 4", {1, 4}, CommandKind::Heading4},
    {"H5", "Heading 5", {1, 5}, CommandKind::Heading5},
    {"H6", "Heading 6", {1, 6}, CommandKind::Heading6},
    {"Quote", "Block Quote", {5, 0}, CommandKind::BlockQuote},
    {"Note", "Callout (Note)", {6, 0}, CommandKind::CalloutNote},
    {"Bullet", "Bullet List", {2, 0}, CommandKind::BulletList},
    {"1.", "Ordered List", {3, 0}, CommandKind::OrderedList},
    {"Task", "Task List", {4, 0}, CommandKind::TaskList},
    {"Code", "Code Block", {7, 0}, CommandKind::CodeBlock},
}};

// The code languages the slash menu and the Format tab offer, in their order; index 0 is plain
// text (no language).
inline constexpr std::array<std::string_view, 11> CODE_LANGUAGES{
    "Plain text", "rust", "typescript", "javascript", "python", "json", "bash", "css", "html", "sql", "yaml"};

// The row of the caret block's style: paragraphs, headings of level 1 to 6, quotes, callouts of
// any kind, the three lists and code blocks; none for every other block.
std::optional<std::uint8_t> block_style_row_of(const CaretKind& kind);

// The row's entry; stops with "block style row in range" past the last row.
const BlockStyleRow& block_style_row(std::size_t row);

// The engine's edit for a row: a Note callout for the callout row; none past the last row.
std::optional<EditCommand::SetBlockType> block_style_edit(std::size_t row);

}  // namespace morv::ui
