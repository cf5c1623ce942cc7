#include "core/clipboard/copy.hpp"

#include "core/markdown/write.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

void mark_child_definitions(const std::vector<BlockKind>& children, std::set<std::string>& keys) {
    for (const BlockKind& child : children) {
        if (const auto* d = child.as<K::FootnoteDefinition>()) {
            keys.insert(d->def.key);
            mark_child_definitions(d->def.children, keys);
        }
    }
}

// A single table of the matrix: its first row is the header, whatever row it was.
BlockKind table_of(std::vector<std::vector<RichText>> rows, const TableData& data, const TableCellRange& range) {
    K::Table table;
    for (std::size_t c = range.first_col; c <= range.last_col && c < data.columns(); ++c)
        table.data.alignments.push_back(data.alignments[c]);
    table.data.header = std::move(rows.front());
    table.data.rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    return table;
}

// The fragment of a cell range, or none when the range holds no row.
std::optional<std::vector<BlockKind>> cell_range_fragment(const Document& document, const TableCellRange& range) {
    std::optional<std::vector<std::vector<RichText>>> rows = cell_matrix(document, range);
    if (!rows || rows->empty())
        return std::nullopt;
    const TableData& data = document.block(range.block)->kind.as<K::Table>()->data;
    std::vector<BlockKind> fragment;
    fragment.push_back(table_of(std::move(*rows), data, range));
    return fragment;
}

// Appends, after each block, the definitions of the footnotes it refers to that the fragment
// does not hold yet; appended definitions are walked in turn, so notes that refer to other
// notes bring those along.
void append_referenced_notes(std::vector<BlockKind>& fragment, const Document& document) {
    std::set<std::string> present;
    for (const BlockKind& block : fragment) {
        if (const auto* d = block.as<K::FootnoteDefinition>())
            present.insert(d->def.key);
        mark_present_notes(block, present);
    }
    std::vector<BlockKind> pending;
    for (std::size_t b = 0; b < fragment.size(); ++b) {
        const BlockKind& block = fragment[b];
        std::size_t count = block.field_count();
        for (std::size_t f = 0; f < count; ++f) {
            std::optional<FieldRef> field = block.field(block.sub_at(f));
            const RichText* text = field ? field->rich() : nullptr;
            if (!text)
                continue;
            for (const InlineRun& run : text->runs) {
                const FootnoteRef* ref = run.atom ? std::get_if<FootnoteRef>(&*run.atom) : nullptr;
                // A key is looked up once, found or not.
                if (!ref || !present.insert(ref->key).second)
                    continue;
                std::optional<FootnoteTarget> winner = document.notes().winner(ref->key);
                const FootnoteDef* def = winner ? document.footnote_definition(*winner) : nullptr;
                if (!def)
                    continue;
                pending.push_back(K::FootnoteDefinition{FootnoteDef{def->label, def->key, def->children}});
                for (const BlockKind& child : def->children)
                    mark_present_notes(child, present);
            }
        }
        // `block` is not used past this point: appending may move the fragment.
        for (BlockKind& note : pending)
            fragment.push_back(std::move(note));
        pending.clear();
    }
}

}  // namespace

void mark_present_notes(const BlockKind& block, std::set<std::string>& keys) {
    if (const auto* d = block.as<K::FootnoteDefinition>()) {
        mark_child_definitions(d->def.children, keys);
    } else if (const auto* c = block.as<K::FootnoteContainer>()) {
        for (const FootnoteDef& note : c->notes) {
            keys.insert(note.key);
            mark_child_definitions(note.children, keys);
        }
    }
}

std::optional<std::vector<BlockKind>> markdown_fragment(const Document& document, const Selection& selection) {
    if (selection.is_collapsed())
        return std::nullopt;
    std::optional<std::vector<BlockKind>> fragment;
    if (std::optional<TableCellRange> range = selection.table_cell_range())
        fragment = cell_range_fragment(document, *range);
    if (!fragment)
        fragment = selection_fragment(document, selection);
    if (fragment->empty())
        return std::nullopt;
    append_referenced_notes(*fragment, document);
    return fragment;
}

std::optional<std::string> copy_selection_markdown(const Document& document, const Selection& selection) {
    std::optional<std::vector<BlockKind>> fragment = markdown_fragment(document, selection);
    if (!fragment)
        return std::nullopt;
    std::string text = serialize_markdown_canonical(Document::from_kinds(false, std::move(*fragment)));
    if (!text.empty() && text.back() == '\n')
        text.pop_back();
    return text;
}

}  // namespace morv::clipboard
