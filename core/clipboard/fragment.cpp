/*
 * Cuts the selected part of a document into blocks that stand on their own. selection_fragment
 * puts the ends in document order and hands a selection within one field to one_field. For a
 * longer selection it visits each block from first to last with a Cut, which tells the block which
 * ends lie in it. Body blocks go to append_body_block, and selections between notes go to
 * append_note_fields. Both rely on field_selection_range for the offsets within a field, and the
 * document itself is only read.
 */
#include "core/clipboard/fragment.hpp"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

#include "base/check.hpp"
#include "base/utf8.hpp"

namespace morv::clipboard {
namespace {

using K = BlockKind;

// The two ends of the selection as the blocks they lie in see them.
struct Ends {
    // These refer to the points of the Selection given to selection_fragment, so an Ends must not
    // outlive it.
    const TextPoint& start;
    const TextPoint& end;
    std::size_t first = 0;  // positions of the first and last block
    std::size_t last = 0;
};

// What one block of the visit sees of the ends: the start only in the first block, the end only
// in the last.
struct Cut {
    // Both are null for a block in the middle of the selection, and both are set when the
    // selection starts and ends in the same block.
    const TextPoint* start = nullptr;
    const TextPoint* end = nullptr;

    bool first() const { return start != nullptr; }
    bool last() const { return end != nullptr; }
};

Cut cut_at(const Ends& ends, std::size_t position) {
    return Cut{position == ends.first ? &ends.start : nullptr, position == ends.last ? &ends.end : nullptr};
}

// Offsets count bytes and must fall between whole UTF-8 characters. The caller must pass from <=
// to, because to - from would otherwise wrap and substr would return the rest of the code.
std::string cut_code(const std::string& code, std::size_t from, std::size_t to) {
    check(to <= code.size(), "offset beyond text");
    check(utf8::is_boundary(code, from) && utf8::is_boundary(code, to), "offset inside a character");
    return code.substr(from, to - from);
}

// A field that holds neither end is taken whole, so callers must leave out the fields beyond the
// ends themselves.
RichText cut_rich(const RichText& text, const Cut& cut, const SubTarget& sub) {
    auto [from, to] = field_selection_range(cut.start, cut.end, sub, text.size());
    return text.slice(from, to);
}

const RichText& rich_field(const BlockKind& kind, const SubTarget& sub) {
    const RichText* text = kind.rich(sub);
    check(text != nullptr, "list, quote or callout field without rich text");
    return *text;
}

// The code block that owns a plain code field.
const K::CodeBlock& code_owner(const BlockKind& kind, const SubTarget& sub) {
    // The owner can be a block nested in kind: append_note_fields passes a footnote block and
    // needs the code block inside it.
    const auto* owner = kind.field_kind(sub).as<K::CodeBlock>();
    check(owner != nullptr, "code field whose owner is not a code block");
    return *owner;
}

// Comparing b with the room left avoids any overflow and keeps the cast in range. With a one below
// MAX and b = 5, the room is 1, so the result is MAX.
std::uint32_t saturating_add(std::uint32_t a, std::size_t b) {
    constexpr std::uint32_t MAX = std::numeric_limits<std::uint32_t>::max();
    return b >= MAX - a ? MAX : a + static_cast<std::uint32_t>(b);
}

// Step 4: both ends in one field.
BlockKind one_field(const BlockKind& kind, const SubTarget& sub, std::size_t from, std::size_t to) {
    // Rich text becomes a plain paragraph whatever block it came from, so words picked from a
    // heading or a list item do not bring the heading or the list along.
    std::optional<FieldRef> field = kind.field(sub);
    if (field && field->rich())
        return K::Paragraph{field->rich()->slice(from, to)};
    if (field && field->plain()) {
        std::string text = cut_code(*field->plain(), from, to);
        const K::CodeBlock& owner = code_owner(kind, sub);
        // Code stays a code block with its language only if the cut spans a line feed; a piece
        // such as "int x" from a single line becomes a paragraph.
        if (text.find('\n') != std::string::npos)
            return K::CodeBlock{owner.lang, std::move(text)};
        return K::Paragraph{RichText::plain(std::move(text))};
    }
    // A place without a text field cannot be cut, so the whole block is taken.
    return kind;
}

// The items s..e of a list, quote or callout, each cut to its selected range.
void append_items(std::vector<BlockKind>& out, const BlockKind& kind, const Cut& cut) {
    std::size_t count = kind.field_count();
    check(count > 0, "list, quote or callout field without rich text");
    // An end that lies in another block, or whose place is not an item here, leaves its side open,
    // so the range defaults to the first or last item.
    std::optional<std::size_t> at_start = cut.first() ? kind.sub_index(cut.start->sub) : std::nullopt;
    std::optional<std::size_t> at_end = cut.last() ? kind.sub_index(cut.end->sub) : std::nullopt;
    std::size_t s = at_start.value_or(0);
    std::size_t e = at_end.value_or(count - 1);
    // Selecting from item 0 to offset 0 of item 2 takes items 0 and 1. Item 1 is then copied to
    // its full length, since the end point does not lie in it. If the selection came from an
    // earlier block and ends at the start of item 0, nothing is added.
    if (cut.last() && cut.end->offset == 0) {
        // The item the selection ends at the very start of is left out.
        if (s < e)
            --e;
        else if (!cut.first())
            return;
    }
    if (s > e)
        return;
    // Only the items that hold an end are shortened; those between them come out whole.
    auto item_text = [&](std::size_t i) {
        SubTarget sub = kind.sub_at(i);
        return cut_rich(rich_field(kind, sub), cut, sub);
    };

    BlockKind taken;
    if (const auto* b = kind.as<K::BulletList>()) {
        K::BulletList list;
        for (std::size_t i = s; i <= e; ++i)
            list.items.push_back(ListItem{b->items[i].depth, item_text(i)});
        taken = std::move(list);
    } else if (const auto* o = kind.as<K::OrderedList>()) {
        // The copied list goes on with the number its first item had. Only items at depth 0 count:
        // in a list starting at 3 with depths 0, 1, 0, a cut from the third item has one such item
        // before it and starts at 4.
        std::size_t before = 0;
        for (std::size_t i = 0; i < s; ++i)
            before += o->items[i].depth == 0 ? 1 : 0;
        K::OrderedList list{saturating_add(o->start, before), {}};
        for (std::size_t i = s; i <= e; ++i)
            list.items.push_back(ListItem{o->items[i].depth, item_text(i)});
        taken = std::move(list);
    } else if (const auto* t = kind.as<K::TaskList>()) {
        K::TaskList list;
        for (std::size_t i = s; i <= e; ++i)
            list.items.push_back(TaskItem{t->items[i].depth, t->items[i].checked, item_text(i)});
        taken = std::move(list);
    } else if (kind.is<K::BlockQuote>()) {
        K::BlockQuote quote;
        for (std::size_t i = s; i <= e; ++i)
            quote.paragraphs.push_back(item_text(i));
        taken = std::move(quote);
    } else {
        // append_body_block passes only the three lists, quotes and callouts, so what remains here
        // is a callout. Another kind added to that call needs a branch of its own above, or this
        // would dereference null.
        K::Callout callout{kind.as<K::Callout>()->kind, {}};
        for (std::size_t i = s; i <= e; ++i)
            callout.paragraphs.push_back(item_text(i));
        taken = std::move(callout);
    }
    // A cut can begin at a nested item and so leave a list that opens deeper than depth 0, which
    // is why the result goes through BlockKind::sanitized.
    out.push_back(BlockKind::sanitized(std::move(taken)));
}

// The rows of a table from the start cell's row to the end cell's row; cells outside the
// selection in reading order are empty.
void append_rows(std::vector<BlockKind>& out, const K::Table& table, const Cut& cut) {
    const TableData& data = table.data;
    const auto* start_cell = cut.first() ? cut.start->sub.as<SubTarget::TableCell>() : nullptr;
    const auto* end_cell = cut.last() ? cut.end->sub.as<SubTarget::TableCell>() : nullptr;
    std::size_t first_row = start_cell ? start_cell->row : 0;
    // If the selection ends in this table but not in a cell, only row 0 is taken. If it ends in a
    // later block, the rows run to the last one, whose number is rows.size() because the header is
    // row 0.
    std::size_t last_row = cut.last() ? (end_cell ? end_cell->row : 0) : data.rows.size();
    last_row = std::min(last_row, data.rows.size());

    std::vector<std::vector<RichText>> rows;
    for (std::size_t r = first_row; r <= last_row; ++r) {
        const std::vector<RichText>& source = r == 0 ? data.header : data.rows[r - 1];
        std::vector<RichText>& row = rows.emplace_back();
        row.reserve(data.columns());
        for (std::size_t c = 0; c < data.columns(); ++c) {
            SubTarget::TableCell at{r, c};
            // With three columns, a start in row 1, column 2 and an end in row 2, column 0, row 1
            // keeps only its last cell and row 2 only its first. The other four cells are left
            // empty, so the columns still line up.
            bool before = start_cell && at < *start_cell;
            bool after = end_cell && *end_cell < at;
            if (before || after || c >= source.size())
                row.emplace_back();
            else
                row.push_back(cut_rich(source[c], cut, SubTarget(at)));
        }
    }
    K::Table taken{TableData{data.alignments, {}, {}}};
    // A start row past the table's last row leaves nothing to take. One row of empty cells is
    // added then, so that front() below is valid.
    if (rows.empty())
        rows.emplace_back(data.columns());
    // The first row taken becomes the header of the copy, even if it was a body row in the
    // document.
    taken.data.header = std::move(rows.front());
    taken.data.rows.assign(std::make_move_iterator(rows.begin() + 1), std::make_move_iterator(rows.end()));
    out.push_back(std::move(taken));
}

// Step 6: one block of the body between the ends.
void append_body_block(std::vector<BlockKind>& out, const BlockKind& kind, const Cut& cut) {
    // A selection that comes from an earlier block and stops before the first character here has
    // taken nothing of this block. Without this test, the copy would end with an empty paragraph,
    // heading or code block.
    bool ends_at_zero = cut.last() && !cut.first() && cut.end->offset == 0;
    std::visit(
        [&](const auto& k) {
            using T = std::remove_cvref_t<decltype(k)>;
            if constexpr (std::is_same_v<T, K::Paragraph>) {
                if (!ends_at_zero)
                    out.push_back(K::Paragraph{cut_rich(k.text, cut, SubTarget::body())});
            } else if constexpr (std::is_same_v<T, K::Heading>) {
                if (!ends_at_zero)
                    out.push_back(K::Heading{k.level, cut_rich(k.text, cut, SubTarget::body())});
            } else if constexpr (std::is_same_v<T, K::CodeBlock>) {
                if (!ends_at_zero) {
                    auto [from, to] = field_selection_range(cut.start, cut.end, SubTarget::body(), k.code.size());
                    out.push_back(K::CodeBlock{k.lang, cut_code(k.code, from, to)});
                }
            } else if constexpr (std::is_same_v<T, K::BulletList> || std::is_same_v<T, K::OrderedList> ||
                                 std::is_same_v<T, K::TaskList> || std::is_same_v<T, K::BlockQuote> ||
                                 std::is_same_v<T, K::Callout>) {
                append_items(out, kind, cut);
            } else if constexpr (std::is_same_v<T, K::Table>) {
                append_rows(out, k, cut);
            } else if constexpr (std::is_same_v<T, K::FootnoteContainer>) {
                // A container is copied whole when the selection runs on past it, and left out
                // when the selection ends in it.
                if (!cut.last())
                    out.push_back(kind);
            } else if constexpr (std::is_same_v<T, K::FootnoteDefinition>) {
                // Definitions stand apart from the body text; Copy as Markdown brings back the
                // ones the copied text refers to.
            } else {
                // Thematic break, image, fenced embed, math block: whole, unless the selection
                // only ends on it.
                if (!(cut.last() && !cut.first()))
                    out.push_back(kind);
            }
        },
        kind.value);
}

// Step 7: the note fields between the ends, as paragraphs and code blocks.
void append_note_fields(std::vector<BlockKind>& out, const BlockKind& kind, const Cut& cut) {
    // Body blocks that lie between two notes are skipped, as this selection covers note text only.
    if (!kind.is<K::FootnoteDefinition>() && !kind.is<K::FootnoteContainer>())
        return;
    std::size_t count = kind.field_count();
    for (std::size_t i = 0; i < count; ++i) {
        SubTarget sub = kind.sub_at(i);
        if (!sub.in_note())
            continue;
        // Fields before the start or after the end must be dropped here, because
        // field_selection_range would report them as selected in full.
        if ((cut.first() && sub < cut.start->sub) || (cut.last() && cut.end->sub < sub))
            continue;
        std::optional<FieldRef> field = kind.field(sub);
        if (!field)
            continue;
        auto [from, to] = field_selection_range(cut.start, cut.end, sub, field->length());
        // This leaves out empty fields, and also the last field when the selection ends at its
        // offset 0.
        if (from >= to)
            continue;
        if (const RichText* text = field->rich())
            out.push_back(K::Paragraph{text->slice(from, to)});
        else if (const std::string* code = field->plain())
            out.push_back(K::CodeBlock{code_owner(kind, sub).lang, cut_code(*code, from, to)});
    }
}

}  // namespace

// For a field of length 10, a start at 4 in it gives {4, 10}, an end at 3 in it gives {0, 3}, and
// neither gives {0, 10}. The range is never reversed, but it is not limited to the length either,
// so an offset past the end is passed on to the caller.
std::pair<std::size_t, std::size_t> field_selection_range(const TextPoint* start, const TextPoint* end,
                                                          const SubTarget& sub, std::size_t length) {
    std::size_t from = start && start->sub == sub ? start->offset : 0;
    std::size_t to = end && end->sub == sub ? end->offset : length;
    return {from, std::max(from, to)};
}

std::vector<BlockKind> selection_fragment(const Document& document, const Selection& selection) {
    std::vector<BlockKind> out;
    if (selection.is_collapsed())
        return out;
    // The focus comes before the anchor when the user selects backwards, and everything below
    // relies on start <= end.
    bool anchor_first = TextPoint::cmp_in(selection.anchor, selection.focus, document) <= 0;
    const TextPoint& start = anchor_first ? selection.anchor : selection.focus;
    const TextPoint& end = anchor_first ? selection.focus : selection.anchor;
    std::optional<std::size_t> first = document.index_of(start.block);
    std::optional<std::size_t> last = document.index_of(end.block);
    // An end whose block is not in the document gives an empty fragment.
    if (!first || !last)
        return out;

    // This comes before the note test, so a selection within one field is cut the same way in a
    // note as in the body.
    if (TextPoint::same_field(start, end)) {
        out.push_back(one_field(document.blocks()[*first].kind, start.sub, start.offset, end.offset));
        return out;
    }
    bool start_note = start.sub.in_note(), end_note = end.sub.in_note();
    // A selection with one end in a note and the other in the body has no common run of text, so
    // the fragment is empty.
    if (start_note != end_note)
        return out;

    Ends ends{start, end, *first, *last};
    // The last position is included. Its Cut carries the end point, and the block decides how much
    // of itself lies before it.
    for (std::size_t position = *first; position <= *last; ++position) {
        const BlockKind& kind = document.blocks()[position].kind;
        if (start_note)
            append_note_fields(out, kind, cut_at(ends, position));
        else
            append_body_block(out, kind, cut_at(ends, position));
    }
    return out;
}

}  // namespace morv::clipboard
