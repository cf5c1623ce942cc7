// The paste decision.
#include "app/paste/paste.hpp"

#include <string>
#include <utility>
#include <vector>

#include "core/clipboard/html/html.hpp"
#include "core/clipboard/paste_read.hpp"

namespace morv {
namespace {

using K = BlockKind;

// The block of a selection inside one block (the anchor's); none across blocks or when it is gone.
const Block* selection_block(const Document& document, const Selection& selection) {
    // Null has two causes, a selection over several blocks and a block that is gone, and callers
    // treat both alike.
    if (selection.anchor.block != selection.focus.block)
        return nullptr;
    return document.block(selection.anchor.block);
}

// An empty string counts as white space too, since the search finds nothing in it.
bool only_white_space(std::string_view text) {
    return text.find_first_not_of(" \t\n\f\r") == std::string_view::npos;
}

std::optional<EditCommand> plain_fallback(std::optional<std::string_view> text) {
    if (!text)
        return std::nullopt;
    return EditCommand::InsertPlainText{std::string(*text)};
}

// True when the blocks say more than their text: a block that is no paragraph, or a mark or a
// link on some run (a footnote reference alone does not count).
bool rich_blocks(const std::vector<BlockKind>& blocks) {
    // A lone unmarked paragraph gives false and is pasted as text; a heading, or one bold run in a
    // paragraph, gives true.
    for (const BlockKind& block : blocks) {
        const auto* p = block.as<K::Paragraph>();
        if (!p)
            return true;
        for (const InlineRun& run : p->text.runs)
            if (!run.marks.empty() || run.link)
                return true;
    }
    return false;
}

std::optional<EditCommand> cell_paste(std::optional<std::string_view> html, std::optional<std::string_view> text) {
    std::optional<clipboard::TextMatrix> matrix;
    if (html)
        matrix = clipboard::html_table_matrix(*html);
    // Reached with HTML as well, when it held no table, so tab-separated text can still fill
    // cells.
    if (!matrix && text)
        matrix = clipboard::parse_tsv(*text);
    if (!matrix)
        return plain_fallback(text);
    // A single cell is inserted as text, not as a matrix, and its own content wins over the text
    // flavour. The row count is tested first, so front() is never called on an empty matrix.
    if (matrix->size() == 1 && matrix->front().size() == 1) {
        if (!matrix->front().front().empty())
            return EditCommand::InsertPlainText{std::move(matrix->front().front())};
        // The one cell is empty, so the text flavour is used if there is one.
        return plain_fallback(text);
    }
    return EditCommand::PasteCells{std::move(*matrix)};
}

}  // namespace

bool paste_target_accepts_rich(const Document& document, const Selection& selection, bool force_plain) {
    if (force_plain || document.plain())
        return false;
    const Block* block = selection_block(document, selection);
    if (!block)
        return true;
    return !block->kind.is<K::CodeBlock>();
}

std::optional<EditCommand> rich_paste_command(const Document& document, const Selection& selection,
                                              bool force_plain, std::optional<std::string_view> html,
                                              std::optional<std::string_view> text) {
    // From here on a present text is a non-empty one, so the later tests need only ask whether it
    // is there.
    if (text && text->empty())
        text.reset();
    // The size is compared first, which spares scanning an oversized string. Exactly 8388608 bytes
    // still pass; one more and the HTML is dropped.
    if (html && (html->size() > MAX_PASTE_HTML_BYTES || only_white_space(*html)))
        html.reset();
    if (force_plain || document.plain())
        return plain_fallback(text);
    const Block* block = selection_block(document, selection);
    if (block && block->kind.is<K::CodeBlock>())
        return plain_fallback(text);
    // Needs both ends in one block: a selection that starts in a paragraph and ends in a table
    // cell goes on to the block paste below.
    if (block && selection.focus.sub.is<SubTarget::TableCell>())
        return cell_paste(html, text);
    if (html) {
        std::vector<BlockKind> blocks = clipboard::parse_html(*html);
        if (blocks.empty())
            return plain_fallback(text);
        // Without a text even plain paragraphs go in as blocks, because the fallback would have
        // nothing to insert.
        if (rich_blocks(blocks) || !text)
            return EditCommand::Paste{std::move(blocks)};
        return plain_fallback(text);
    }
    return plain_fallback(text);
}

std::optional<EditCommand> plain_paste_command(const Document& document, const Selection& selection,
                                               std::string_view text) {
    if (text.empty())
        return std::nullopt;
    if (document.plain())
        return EditCommand::InsertPlainText{std::string(text)};
    // Looks at the focus alone, unlike rich_paste_command, so a selection running from a paragraph
    // into a code block still gets plain text. A block that is gone falls through to the Markdown
    // reading.
    if (const Block* block = document.block(selection.focus.block))
        if (block->kind.is<K::CodeBlock>() || block->kind.is<K::Table>())
            return EditCommand::InsertPlainText{std::string(text)};
    std::vector<BlockKind> blocks = clipboard::parse_markdown_paste(text);
    // Text that yields no blocks is inserted as it stands, so a non-empty text always gives a
    // command.
    if (blocks.empty())
        return EditCommand::InsertPlainText{std::string(text)};
    return EditCommand::Paste{std::move(blocks)};
}

}  // namespace morv
