// Typing, plain-text insertion, input-method commits and deletion commands.
#include <algorithm>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"
#include "core/engine/split.hpp"
#include "platform/unicode/grapheme.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Finds the closest block before or after from, passing over footnote definitions so that joins
// act on the surrounding blocks instead. The block at from is not considered, and nothing is
// returned when that side has no other block.
std::optional<std::size_t> nearest_block(const Document& doc, std::size_t from, bool forward) {
    if (forward) {
        for (std::size_t i = from + 1; i < doc.blocks().size(); ++i)
            if (!doc.blocks()[i].kind.is<K::FootnoteDefinition>())
                return i;
    } else {
        // The test runs before the decrement, so from = 3 visits 2, 1, 0 and from = 0 visits
        // nothing, without the unsigned index wrapping.
        for (std::size_t i = from; i-- > 0;)
            if (!doc.blocks()[i].kind.is<K::FootnoteDefinition>())
                return i;
    }
    return std::nullopt;
}

bool empty_paragraph(const BlockKind& kind) {
    const auto* p = kind.as<K::Paragraph>();
    return p && p->text.empty();
}

// Backspace at offset 0 of a field that is not in a note.
void backspace_at_start(EditState& engine, PendingEdit& edit) {
    Document& doc = engine.document;
    TextPoint focus = engine.selection.focus;
    // kind refers into the document, so whatever is needed from it must be copied or used before
    // an edit changes the block.
    const BlockKind& kind = block_kind_of(doc, focus.block);
    // These blocks turn into an empty paragraph under the same id. The caret is set anew because
    // the block's fields change with its kind.
    if (kind.is<K::ThematicBreak>() || kind.is<K::Image>() || kind.is<K::FencedEmbed>() || kind.is<K::MathBlock>()) {
        replace_block_kind_recorded(engine, edit, focus.block, K::Paragraph{});
        collapse_caret_to(engine, TextPoint{focus.block, SubTarget::body(), 0, Affinity::Downstream});
        return;
    }
    // Code that still has text is left alone; only an empty code block turns into a paragraph.
    if (const auto* code = kind.as<K::CodeBlock>()) {
        if (code->code.empty())
            replace_block_kind_recorded(engine, edit, focus.block, K::Paragraph{});
        return;
    }
    if (const auto* h = kind.as<K::Heading>()) {
        replace_block_kind_recorded(engine, edit, focus.block, K::Paragraph{h->text});
        return;
    }
    // Backspace at the start of an item lifts that item first; joining with the block before is
    // left to paragraphs.
    if (is_item_container(kind)) {
        lift_item(engine, edit, focus);
        return;
    }
    const auto* para = kind.as<K::Paragraph>();
    if (!para)
        return;  // tables, containers, definitions
    std::size_t position = block_index_of(doc, focus.block);
    std::optional<std::size_t> q = nearest_block(doc, position, false);
    if (!q)
        return;
    const Block& prev = doc.blocks()[*q];
    // t is where the caret lands and where joined text goes: the end of the previous block, except
    // for a footnote container, which gets its body at offset 0.
    TextPoint t = prev.kind.is<K::FootnoteContainer>() ? TextPoint{prev.id, SubTarget::body(), 0, Affinity::Downstream}
                                                       : TextPoint::block_end(doc, *q);
    // A table's last cell is rich text too, so tables are ruled out explicitly to keep a paragraph
    // from being pulled into a cell.
    bool rich_join = prev.kind.rich(t.sub) && !prev.kind.is<K::Table>();
    if (rich_join) {
        // Copied first because para points into the document being edited. The text is appended at
        // t before its old block is removed, and t then marks the seam: "ab" joined with "cd"
        // gives "abcd" with the caret at 2.
        RichText text = para->text;
        append_to_field(engine, edit, t, std::move(text));
        remove_blocks_recorded(engine, edit, block_index_of(doc, focus.block), block_index_of(doc, focus.block) + 1);
        // Removing the paragraph can leave two lists side by side, for example when it stood
        // between them.
        merge_adjacent_lists(engine, edit, block_index_of(doc, t.block));
        collapse_caret_to(engine, t);
    } else if (prev.kind.is<K::ThematicBreak>()) {
        // Only the rule goes; the paragraph and the caret in it stay, so a further Backspace can
        // join with what stood before the rule.
        remove_blocks_recorded(engine, edit, *q, *q + 1);
    } else {
        // The previous block cannot take the text, so the paragraph is dropped only when empty and
        // the caret moves to t either way. t stays valid because its block lies before the removed
        // one.
        if (para->text.empty())
            remove_blocks_recorded(engine, edit, position, position + 1);
        collapse_caret_to(engine, t);
    }
}

// Delete at the end of a field that is not in a note.
void delete_at_end(EditState& engine, PendingEdit& edit) {
    Document& doc = engine.document;
    TextPoint focus = engine.selection.focus;
    const BlockKind& kind = block_kind_of(doc, focus.block);
    std::size_t position = block_index_of(doc, focus.block);
    if (kind.is<K::ThematicBreak>() || kind.is<K::FencedEmbed>()) {
        replace_block_kind_recorded(engine, edit, focus.block, K::Paragraph{});
        collapse_caret_to(engine, TextPoint{focus.block, SubTarget::body(), 0, Affinity::Downstream});
        return;
    }
    // Unlike a rule or an embed, these are removed outright, unless that would leave the document
    // without blocks.
    if (kind.is<K::Image>() || kind.is<K::MathBlock>()) {
        if (doc.blocks().size() >= 2) {
            remove_blocks_recorded(engine, edit, position, position + 1);
            // The size is read after the removal: deleting the last of three blocks leaves two,
            // and min(2, 1) puts the caret in block 1.
            collapse_caret_to(engine, TextPoint::block_start(doc, std::min(position, doc.blocks().size() - 1)));
        } else {
            replace_block_kind_recorded(engine, edit, focus.block, K::Paragraph{});
            collapse_caret_to(engine, TextPoint{focus.block, SubTarget::body(), 0, Affinity::Downstream});
        }
        return;
    }
    if (!kind.rich(focus.sub) || kind.is<K::Table>())
        return;
    std::optional<std::size_t> index = kind.sub_index(focus.sub);
    check(index.has_value(), "selection points at a live field");
    // The next field of the same block is joined first; other blocks matter only from the last
    // field on. The text is copied because next points into the block that the append changes.
    if (*index + 1 < kind.field_count()) {
        const RichText* next = kind.rich(kind.sub_at(*index + 1));
        check(next != nullptr, "item text");
        RichText text = *next;
        append_to_field(engine, edit, focus, std::move(text));
        remove_list_items_recorded(engine, edit, focus.block, *index + 1, *index + 2);
        return;
    }
    std::optional<std::size_t> r = nearest_block(doc, position, true);
    if (!r)
        return;
    const BlockKind& next = doc.blocks()[*r].kind;
    if (next.is<K::ThematicBreak>()) {
        remove_blocks_recorded(engine, edit, *r, *r + 1);
        // With the rule gone, lists on either side of it may touch. position is still right, as
        // the removed block came after it.
        merge_adjacent_lists(engine, edit, position);
        return;
    }
    // An empty paragraph is removed instead of pulling text into it, so the following block keeps
    // its kind: a heading stays a heading. Plain documents skip this and join the text below.
    if (empty_paragraph(kind) && !doc.plain()) {
        BlockId target = doc.blocks()[*r].id;
        remove_blocks_recorded(engine, edit, position, position + 1);
        std::optional<std::pair<BlockId, std::size_t>> merged;
        // The blocks on both sides of the removed paragraph may be lists that now merge. The
        // following block's id may then be gone, so the caret uses the list and item index the
        // merge returned; otherwise the target is looked up by id.
        if (position > 0)
            merged = merge_adjacent_lists(engine, edit, position - 1);
        if (merged) {
            const BlockKind& list = block_kind_of(doc, merged->first);
            collapse_caret_to(engine, TextPoint{merged->first, list.sub_at(merged->second), 0, Affinity::Downstream});
        } else {
            collapse_caret_to(engine, TextPoint::block_start(doc, block_index_of(doc, target)));
        }
        return;
    }
    SubTarget first = next.sub_at(0);
    const RichText* head = next.rich(first);
    if (next.is<K::Table>() || !head)
        return;
    // The id, the field count and the text are all taken before the append, since next and head
    // refer into the document.
    BlockId rid = doc.blocks()[*r].id;
    bool several = next.field_count() > 1;
    RichText text = *head;
    append_to_field(engine, edit, focus, std::move(text));
    // Only the first item moves up: "x" followed by items "a" and "b" becomes "xa" and a list
    // holding "b". A block with a single field is used up and removed whole.
    if (several) {
        remove_list_items_recorded(engine, edit, rid, 0, 1);
    } else {
        std::size_t at = block_index_of(doc, rid);
        remove_blocks_recorded(engine, edit, at, at + 1);
        merge_adjacent_lists(engine, edit, block_index_of(doc, focus.block));
    }
}

// Backspace or Delete at the edge of a note field: joins it with its neighbour in the same note,
// or, when the two cannot be joined, moves the caret into the neighbour.
void delete_at_note_edge(EditState& engine, PendingEdit& edit, const TextPoint& point, bool forward) {
    std::size_t k = 0;
    std::optional<std::size_t> note;
    if (const auto* child = point.sub.as<SubTarget::FootnoteChild>()) {
        k = child->index;
    } else if (const auto* nested = point.sub.as<SubTarget::NestedFootnote>()) {
        k = nested->field;
        note = nested->note;
    } else {
        return;
    }
    // The first field has nothing before it, and k - 1 would wrap around at 0.
    if (!forward && k == 0)
        return;
    std::size_t j = forward ? k + 1 : k - 1;
    SubTarget neighbour = note ? SubTarget::nested_footnote(*note, j) : SubTarget::footnote_child(j);
    std::optional<FieldRef> field = engine.document.field(point.block, neighbour);
    if (!field)
        return;
    // The neighbour's nearest edge: its start going forward, its end going back. The range between
    // the two points therefore holds no text, only the border between the fields.
    TextPoint other{point.block, neighbour, forward ? 0 : field->length(), Affinity::Downstream};
    // The operation count shows whether the deletion recorded anything; if it didn't, the fields
    // could not be joined and just the caret moves.
    std::size_t ops = edit.ops.size();
    if (forward)
        delete_range_in_note(engine, edit, point, other);
    else
        delete_range_in_note(engine, edit, other, point);
    if (edit.ops.size() == ops)
        collapse_caret_to(engine, other);
}

}  // namespace

// Text still being composed is kept in engine.marked only; the document isn't edited and nothing
// is recorded. Empty text ends the composition.
DispatchOutcome run_command(EditState& engine, EditCommand::SetMarkedText& command) {
    if (command.text.empty()) {
        engine.marked.reset();
        return {};
    }
    MarkedText marked{std::move(command.text), std::nullopt};
    if (command.selected) {
        const std::string& t = marked.text;
        // Clamps a byte offset to the text and steps back to the start of a character: offset 1
        // inside a two-byte character becomes 0. The pair is also put in order below, so a
        // reversed range is accepted.
        auto snap = [&t](std::size_t at) {
            at = std::min(at, t.size());
            while (at > 0 && !utf8::is_boundary(t, at))
                --at;
            return at;
        };
        auto [a, b] = *command.selected;
        marked.selected = std::pair{snap(std::min(a, b)), snap(std::max(a, b))};
    }
    engine.marked = std::move(marked);
    return {};
}

DispatchOutcome run_command(EditState& engine, EditCommand::CommitText& command) {
    std::string text = std::move(command.text);
    // The marked text is cleared before the empty check, so an empty commit still ends the
    // composition while leaving the document alone.
    engine.marked.reset();
    if (text.empty())
        return {};
    return engine.replace_and_record(std::move(text));
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertText& command) {
    std::string text = std::move(command.text);
    // Saved before the replacement, which can move the selection, because the record needs the
    // earlier one.
    Selection before = engine.selection;
    // Only one grapheme typed at a collapsed caret coalesces with other typing. A letter with a
    // combining accent counts as one; "ab", a line feed or replacing a selection gets a step of
    // its own.
    bool single = before.is_collapsed() && text != "\n" && !text.empty() &&
                  unicode::next_grapheme(std::string_view(text), 0) == text.size();
    bool white = single && unicode::is_all_white_space(text);
    PendingEdit edit;
    replace_selection(engine, edit, std::move(text));
    if (single)
        return engine.record(std::move(edit), before, COALESCE_TYPING, white);
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

// Puts open and close around a selection, which must lie within one field that holds text. A
// collapsed selection, a control character or a byte order mark as delimiter changes nothing.
DispatchOutcome run_command(EditState& engine, EditCommand::InsertPair& command) {
    char32_t open = command.open, close = command.close;
    auto control = [](char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0xFEFF; };
    Selection before = engine.selection;
    if (before.is_collapsed() || control(open) || control(close))
        return {};
    auto [start, end] = before.ordered(engine.document);
    if (!TextPoint::same_field(start, end))
        return {};
    FieldRef field = field_at(engine.document, start);
    if (field.no_text())
        return {};
    MarkSet open_marks, close_marks;
    if (const RichText* rt = field.rich()) {
        std::size_t at = 0;
        bool open_found = false, close_found = false;
        // Each delimiter takes the marks of the selected character next to it, without VERBATIM.
        // The half-open tests settle run borders: with runs "ab" and "cd", selecting 2 to 4 takes
        // both from "cd", and selecting 0 to 2 takes both from "ab".
        for (const InlineRun& run : rt->runs) {
            std::size_t next = at + run.text.size();
            if (!open_found && at <= start.offset && start.offset < next) {
                open_marks = run.marks.without(MarkSet::VERBATIM);
                open_found = true;
            }
            if (!close_found && at < end.offset && end.offset <= next) {
                close_marks = run.marks.without(MarkSet::VERBATIM);
                close_found = true;
            }
            at = next;
        }
    }
    std::string o = utf8::encode(open);
    std::string c = utf8::encode(close);
    PendingEdit edit;
    // The closing delimiter goes in first, since inserting the opening one would shift end.offset
    // when both are in the same field.
    replace_field_range(engine, edit, end.block, end.sub, end.offset, end.offset,
                        single_run_text(c, close_marks, std::nullopt));
    replace_field_range(engine, edit, start.block, start.sub, start.offset, start.offset,
                        single_run_text(o, open_marks, std::nullopt));
    // Lands after the closing delimiter: selecting 1 to 3 of "hello" with parentheses gives
    // "h(el)lo" and the caret at 3 + 1 + 1 = 5.
    collapse_caret_to(engine, TextPoint{end.block, end.sub, end.offset + o.size() + c.size(), Affinity::Downstream});
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteSelection&) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit, const Selection& before) {
        if (!before.is_collapsed())
            delete_selection(engine, edit);
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertPlainText& command) {
    // Empty text means there is nothing to insert, so this becomes a plain deletion of the
    // selection.
    if (command.text.empty()) {
        EditCommand::DeleteSelection whole;
        return run_command(engine, whole);
    }
    return engine.replace_and_record(std::move(command.text));
}

namespace {

// Shared by Backspace and Delete: a selection is deleted as such, otherwise the grapheme beside
// the caret goes, and only when the field has none on that side do the edge handlers run.
DispatchOutcome delete_grapheme_or_join(EditState& engine, bool forward) {
    Selection before = engine.selection;
    PendingEdit edit;
    if (!before.is_collapsed()) {
        delete_selection(engine, edit);
        return engine.record(std::move(edit), before, COALESCE_NEVER, true);
    }
    TextPoint focus = before.focus;
    FieldRef field = field_at(engine.document, focus);
    std::optional<std::size_t> boundary =
        forward ? field.next_grapheme(focus.offset) : field.prev_grapheme(focus.offset);
    if (boundary) {
        std::size_t start = std::min(focus.offset, *boundary);
        std::size_t end = std::max(focus.offset, *boundary);
        // Must be asked before the range is replaced, while the footnote call is still in the
        // document. Deleting a call is never coalesced with neighbouring deletions.
        bool call = engine.document.notes().call_id(TextPoint{focus.block, focus.sub, start, Affinity::Downstream})
                        .has_value();
        replace_field_range(engine, edit, focus.block, focus.sub, start, end, RichText{});
        collapse_caret_to(engine, TextPoint{focus.block, focus.sub, start, Affinity::Downstream});
        if (call)
            return engine.record(std::move(edit), before, COALESCE_NEVER, true);
        return engine.record(std::move(edit), before, forward ? COALESCE_FORWARD : COALESCE_BACKWARD, false);
    }
    // Notes are tested first because the other two handlers join whole blocks, while a note field
    // may only join fields of its own note.
    if (focus.sub.in_note())
        delete_at_note_edge(engine, edit, focus, forward);
    else if (forward)
        delete_at_end(engine, edit);
    else
        backspace_at_start(engine, edit);
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

}  // namespace

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteBackward&) {
    return delete_grapheme_or_join(engine, false);
}

DispatchOutcome run_command(EditState& engine, EditCommand::DeleteForward&) {
    return delete_grapheme_or_join(engine, true);
}

}  // namespace morv
