// Inserting blocks: paragraphs around blocks, rules, tables, images and math blocks. Each command
// is one undo entry; all of them do nothing in a plain-text document.
#include "core/engine/blocks.hpp"

#include <algorithm>

#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/paste.hpp"
#include "core/engine/primitives.hpp"
#include "core/engine/tables.hpp"
#include "core/model/sanitize.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Kinds that must not end the document: the caret needs a paragraph after them.
bool needs_paragraph_after(const BlockKind& kind) {
    return kind.is<K::CodeBlock>() || kind.is<K::ThematicBreak>() || kind.is<K::Image>() || kind.is<K::Table>() ||
           kind.is<K::FencedEmbed>() || kind.is<K::MathBlock>();
}

// In these kinds an image goes into the text even when the field is empty. An empty paragraph is
// left out because insert_block_at_selection replaces it with the image block.
bool takes_inline_image(const BlockKind& kind) {
    return kind.is<K::Heading>() || is_item_container(kind);
}

}  // namespace

// Puts the block at the later end of the selection and leaves the selected text alone. An empty
// paragraph there is replaced under its own id; otherwise the block goes in after the one holding
// that end. The caret then moves to the start of the new block's first field, or past it for a
// rule.
void insert_block_at_selection(EditState& engine, PendingEdit& edit, BlockKind kind) {
    Document& doc = engine.document;
    TextPoint end = engine.selection.ordered(doc).second;
    std::size_t p = block_index_of(doc, end.block);
    // This and the rule test must come before kind is moved into the document.
    bool trailing = needs_paragraph_after(kind);
    bool rule = kind.is<K::ThematicBreak>();
    std::size_t q = p;
    const auto* para = doc.blocks()[p].kind.as<K::Paragraph>();
    if (para && para->text.empty()) {
        replace_block_kind_recorded(engine, edit, doc.blocks()[p].id, std::move(kind));
    } else {
        Block block{std::move(kind), std::nullopt, SourceOrigin::Detached{}, doc.allocate_id()};
        std::vector<Block> blocks;
        blocks.push_back(std::move(block));
        insert_blocks_recorded(engine, edit, p + 1, std::move(blocks));
        q = p + 1;
    }
    // q is where the new block now stands, so this holds only when it ends the document.
    if (trailing && q + 1 == doc.blocks().size())
        insert_paragraph_after(engine, edit, doc.blocks()[q].id);
    // A rule sends the caret on to the next block, which exists because a rule at the end has just
    // been given a paragraph. Inserted after a last block at 4, the rule stands at 5 and the caret
    // goes to 6.
    std::size_t at = rule ? q + 1 : q;
    const Block& target = doc.blocks().at(at);
    collapse_caret_to(engine, TextPoint{target.id, target.kind.sub_at(0), 0, Affinity::Downstream});
}

namespace {

DispatchOutcome insert_and_record(EditState& engine, BlockKind kind) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        insert_block_at_selection(engine, edit, std::move(kind));
    });
}

// position is the index the new paragraph will have, so a block's own index puts it in front of
// that block and the index plus one puts it behind.
DispatchOutcome paragraph_at(EditState& engine, std::size_t position) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        insert_paragraph_at(engine, edit, position);
    });
}

}  // namespace

DispatchOutcome run_command(EditState& engine, EditCommand::InsertBlock& command) {
    if (engine.document.plain())
        return {};
    // The kind comes from the caller, so it is sanitized before it enters the document.
    return insert_and_record(engine, BlockKind::sanitized(std::move(command.kind)));
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertMathBlock& command) {
    if (engine.document.plain())
        return {};
    return insert_and_record(engine, BlockKind::sanitized(K::MathBlock{std::move(command.tex)}));
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertTable& command) {
    if (engine.document.plain())
        return {};
    // Both sizes are capped before the table is built, so an oversized request gives the largest
    // table allowed and not a refusal.
    std::size_t rows = std::min(command.rows, MAX_TABLE_ROWS);
    std::size_t cols = std::min(command.cols, MAX_TABLE_COLUMNS);
    return insert_and_record(engine, K::Table{TableData::empty(rows, cols)});
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphAbove&) {
    const Document& doc = engine.document;
    if (doc.plain())
        return {};
    // Goes by the focus, not the upper end of the selection. A focus inside a note or a footnote
    // definition does nothing.
    const TextPoint& focus = engine.selection.focus;
    if (focus.sub.in_note() || block_kind_of(doc, focus.block).is<K::FootnoteDefinition>())
        return {};
    return paragraph_at(engine, block_index_of(doc, focus.block));
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphBefore& command) {
    const Document& doc = engine.document;
    if (doc.plain())
        return {};
    const Block* block = doc.block(command.block);
    // An id that is no longer in the document is ignored, which also keeps block_index_of from
    // being asked for a missing block.
    if (!block || block->kind.is<K::FootnoteDefinition>())
        return {};
    return paragraph_at(engine, block_index_of(doc, command.block));
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertParagraphAfter& command) {
    const Document& doc = engine.document;
    if (doc.plain() || !doc.block(command.block))
        return {};
    return paragraph_at(engine, block_index_of(doc, command.block) + 1);
}

// Deletes a selection first, within the same undo entry, then chooses by where the caret ends up:
// in a note, in text, or anywhere else, where the image becomes a block of its own.
DispatchOutcome run_command(EditState& engine, EditCommand::InsertImage& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    BlockKind image = K::Image{std::move(command.src), std::move(command.alt), std::move(command.title)};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        if (!engine.selection.is_collapsed())
            delete_selection(engine, edit);
        // Read after the deletion, since the earlier focus may lie in text or a block that is
        // gone.
        TextPoint focus = engine.selection.focus;
        std::vector<BlockKind> fragment;
        fragment.push_back(std::move(image));
        if (focus.sub.in_note()) {
            insert_blocks_in_note(engine, edit, focus, std::move(fragment));
        } else {
            const BlockKind& kind = block_kind_of(doc, focus.block);
            // Table cells count as having no text here, so the image becomes a block after the
            // table and the cell is left as it was.
            const RichText* text = kind.is<K::Table>() ? nullptr : kind.rich(focus.sub);
            if (text && (!text->empty() || takes_inline_image(kind)))
                paste_blocks_into_prose(engine, edit, focus, std::move(fragment));
            else
                insert_block_at_selection(engine, edit, std::move(fragment.front()));
        }
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetImage& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    const Block* block = doc.block(command.block);
    // Changes existing images only. The new kind replaces source, alt text and title together, so
    // a caller has to pass the values it wants to keep.
    if (!block || !block->kind.is<K::Image>())
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        replace_block_kind_recorded(engine, edit, command.block,
                                    K::Image{std::move(command.src), std::move(command.alt), std::move(command.title)});
    });
}

}  // namespace morv
