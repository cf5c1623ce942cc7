/*
 * Translates between a caret block's kind, a row of BLOCK_STYLE_ROWS and the engine edit that
 * applies that row. Reading goes from block to row, writing from row to edit, and the shared row
 * index keeps the two directions in agreement.
 */
#include "app/ui/pill/block_styles.hpp"

#include "base/check.hpp"

namespace morv::ui {

std::optional<std::uint8_t> block_style_row_of(const CaretKind& kind) {
    if (kind.is<CaretKind::Paragraph>())
        return STYLE_PARAGRAPH;
    if (auto* h = kind.as<CaretKind::Heading>()) {
        // Heading rows sit at the index equal to their level, so level 3 is row 3, "Heading 3".
        // Level 0 would otherwise name the paragraph row and level 7 the quote row.
        if (h->level >= 1 && h->level <= 6)
            return h->level;
        return std::nullopt;
    }
    if (kind.is<CaretKind::BlockQuote>())
        return STYLE_QUOTE;
    if (kind.is<CaretKind::Callout>())
        return STYLE_CALLOUT;
    if (kind.is<CaretKind::BulletList>())
        return STYLE_BULLET;
    if (kind.is<CaretKind::OrderedList>())
        return STYLE_ORDERED;
    if (kind.is<CaretKind::TaskList>())
        return STYLE_TASK;
    if (kind.is<CaretKind::CodeBlock>())
        return STYLE_CODE;
    return std::nullopt;
}

const BlockStyleRow& block_style_row(std::size_t row) {
    check(row < BLOCK_STYLE_COUNT, "block style row in range");
    return BLOCK_STYLE_ROWS[row];
}

std::optional<EditCommand::SetBlockType> block_style_edit(std::size_t row) {
    if (row >= BLOCK_STYLE_COUNT)
        return std::nullopt;
    const BlockStyle s = BLOCK_STYLE_ROWS[row].style;
    // The table's level byte has meaning for headings only, so the callout kind is supplied here
    // instead.
    if (s.kind == std::uint8_t(BlockType::Callout))
        return EditCommand::SetBlockType::of(BlockType::Callout, std::uint8_t(CalloutKind::Note));
    return EditCommand::SetBlockType{s.kind, s.level};
}

}  // namespace morv::ui
