// Footnote editing: the command that creates a footnote and the three operations through which
// the other commands edit the inside of a note.
#include "core/engine/notes.hpp"

#include <algorithm>
#include <optional>
#include <set>
#include <utility>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/commands.hpp"
#include "core/engine/edit_state.hpp"
#include "core/engine/primitives.hpp"
#include "core/footnote/footnote_labels.hpp"
#include "core/model/label.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

using K = BlockKind;

// A point in a note, resolved in a copy of its block's kind. The note itself is looked up again
// through `nested` whenever it is needed, so the copy can move freely.
struct NoteSpot {
    // Edits go into this copy; the document keeps its old kind until commit.
    BlockKind copy;
    std::optional<std::size_t> nested;  // the note number of a NestedFootnote address
    std::size_t field = 0;              // the point's field index in the note
    std::size_t child = 0;              // the child that holds it
    std::size_t rest = 0;               // the field index inside that child
    std::size_t child_fields = 0;       // the child's field count

    FootnoteDef& def() {
        FootnoteDef* d = copy.note_mut(nested);
        check(d != nullptr, "live note address");
        return *d;
    }
    // The reference points into the children vector, so it must be fetched again after
    // insert_children, which may reallocate that vector.
    BlockKind& child_kind() { return def().children[child]; }
    SubTarget inner() { return child_kind().is<K::FootnoteDefinition>() ? SubTarget::body() : child_kind().sub_at(rest); }
    // The rich text of the point's field, or none for a code field or a field without text.
    RichText* rich() {
        if (child_kind().is<K::FootnoteDefinition>())
            return nullptr;
        return child_kind().rich_mut(inner());
    }
    // A note address of this note at field `f`.
    SubTarget address(std::size_t f) const {
        return nested ? SubTarget::nested_footnote(*nested, f) : SubTarget::footnote_child(f);
    }
    // The note field index of the first field of child `c`.
    std::size_t first_field_of(std::size_t c) {
        // With children of 1, 3 and 1 fields, child 2 starts at field 4.
        std::size_t f = 0;
        for (std::size_t i = 0; i < c; ++i)
            f += def().children[i].note_child_field_count();
        return f;
    }
};

// Splits an address into note number and field index. The number is empty when the block itself is
// the definition. An address outside a note ends in fatal.
std::pair<std::optional<std::size_t>, std::size_t> note_address(const SubTarget& sub) {
    if (const auto* c = sub.as<SubTarget::FootnoteChild>())
        return {std::nullopt, c->index};
    if (const auto* n = sub.as<SubTarget::NestedFootnote>())
        return {n->note, n->field};
    fatal("note field");
}

// Turns the note-wide field index into a child and a field inside it by taking off each child's
// field count in turn. With children of 1, 3 and 1 fields, field 3 is not below 1, becomes 2, and
// lands in child 1 with rest 2. The result is a snapshot: edits made to the document afterwards do
// not show in it.
NoteSpot locate(const Document& document, const TextPoint& point) {
    NoteSpot spot;
    spot.copy = block_kind_of(document, point.block);
    auto [nested, field] = note_address(point.sub);
    spot.nested = nested;
    spot.field = field;
    check(note_at(spot.copy, nested.has_value(), nested.value_or(0)) != nullptr, "live note address");
    FootnoteDef& def = spot.def();
    std::size_t index = field;
    for (std::size_t c = 0; c < def.children.size(); ++c) {
        std::size_t count = def.children[c].note_child_field_count();
        if (index < count) {
            spot.child = c;
            spot.rest = index;
            spot.child_fields = count;
            return spot;
        }
        index -= count;
    }
    fatal("live note field");
}

// The kinds whose fields are a run of items. A line break pasted into one of these makes a sibling
// item, while in other kinds it makes a new paragraph child.
bool is_item_kind(const BlockKind& kind) {
    return kind.is<K::BulletList>() || kind.is<K::OrderedList>() || kind.is<K::TaskList>() ||
           kind.is<K::BlockQuote>() || kind.is<K::Callout>();
}

// New items holding `texts` at item index `at` of a list, quote or callout, each at `depth`
// (lists) and unchecked.
void insert_item_texts(BlockKind& kind, std::size_t at, std::vector<RichText> texts, std::uint8_t depth) {
    // `make` builds one element of the container's own item type from a text, so one splice serves
    // list items, task items and bare paragraphs.
    auto splice = [&](auto& items, auto make) {
        std::vector<std::remove_cvref_t<decltype(items[0])>> made;
        for (RichText& t : texts)
            made.push_back(make(std::move(t)));
        // An index past the end appends.
        items.insert(items.begin() + static_cast<std::ptrdiff_t>(std::min(at, items.size())),
                     std::make_move_iterator(made.begin()), std::make_move_iterator(made.end()));
    };
    // A kind outside these five matches no branch and the texts are lost, so is_item_kind must
    // hold before the call.
    if (auto* b = kind.as<K::BulletList>())
        splice(b->items, [&](RichText t) { return ListItem{depth, std::move(t)}; });
    else if (auto* o = kind.as<K::OrderedList>())
        splice(o->items, [&](RichText t) { return ListItem{depth, std::move(t)}; });
    else if (auto* l = kind.as<K::TaskList>())
        splice(l->items, [&](RichText t) { return TaskItem{depth, false, std::move(t)}; });
    else if (auto* q = kind.as<K::BlockQuote>())
        splice(q->paragraphs, [](RichText t) { return t; });
    else if (auto* c = kind.as<K::Callout>())
        splice(c->paragraphs, [](RichText t) { return t; });
}

// New children right after child `after` of the spot's note.
void insert_children(NoteSpot& spot, std::size_t after, std::vector<BlockKind> kinds) {
    // Children up to `after` keep their numbers and later ones shift by the number of new kinds.
    // Pointers to fields of the note may dangle from here on.
    auto& children = spot.def().children;
    children.insert(children.begin() + static_cast<std::ptrdiff_t>(after + 1), std::make_move_iterator(kinds.begin()),
                    std::make_move_iterator(kinds.end()));
}

// The end of the last field of child `c`: its note field index and the field's length.
std::pair<std::size_t, std::size_t> end_of_child(NoteSpot& spot, std::size_t c) {
    // The child must have at least one field, since count - 1 is unsigned. A definition as child
    // reports length 0, in line with rich() having no text for it.
    const BlockKind& child = spot.def().children[c];
    std::size_t count = child.note_child_field_count();
    std::size_t field = spot.first_field_of(c) + count - 1;
    std::size_t length = 0;
    if (!child.is<K::FootnoteDefinition>())
        if (std::optional<FieldRef> f = child.field(child.sub_at(count - 1)))
            length = f->length();
    return {field, length};
}

// Replaces the block's kind by the changed copy; the copy is brought into shape first so that no
// edit inside a note can leave, say, a line break in a table cell.
void commit(EditState& engine, PendingEdit& edit, BlockId block, NoteSpot& spot) {
    // The copy is moved out, so def(), child_kind() and rich() of the spot must not be used after
    // this call. Whatever depends on them has to be worked out before.
    replace_block_kind_recorded(engine, edit, block, BlockKind::sanitized(std::move(spot.copy)));
}

// Reads only the spot's note number, which is why it still works after commit has moved the copy
// away.
TextPoint caret_in(BlockId block, const NoteSpot& spot, std::size_t field, std::size_t offset) {
    return TextPoint{block, spot.address(field), offset, Affinity::Downstream};
}

// A paragraph whose only content is one image atom without marks or link (blank text around it
// does not count unless it is code).
bool is_lone_image_paragraph(const BlockKind& kind) {
    // insert_blocks_in_note uses this to keep a pasted picture as a child of its own instead of
    // merging it into the text at the caret.
    const auto* p = kind.as<K::Paragraph>();
    if (!p)
        return false;
    std::size_t images = 0;
    for (const InlineRun& run : p->text.runs) {
        if (run.atom) {
            if (!std::holds_alternative<InlineImage>(*run.atom) || !run.marks.empty() || run.link)
                return false;
            ++images;
            continue;
        }
        bool blank = unicode::trim_white_space(run.text).empty();
        if (!blank || run.marks.contains(MarkSet::CODE))
            return false;
    }
    // An empty or blank paragraph has no image and fails here, and two images count as ordinary
    // text.
    return images == 1;
}

RichText footnote_ref_run(const std::string& label) {
    return RichText::from_runs({InlineRun::of_atom(FootnoteRef{label, normalize_label(label)})});
}

}  // namespace

const FootnoteDef* note_at(const BlockKind& kind, bool nested, std::size_t note) {
    if (!nested) {
        const auto* d = kind.as<K::FootnoteDefinition>();
        return d ? &d->def : nullptr;
    }
    if (!kind.is<K::FootnoteDefinition>() && !kind.is<K::FootnoteContainer>())
        return nullptr;
    return kind.note(note);
}

FootnoteDef* note_at(BlockKind& kind, bool nested, std::size_t note) {
    // The cast only takes off the const added on this same line; the kind came in mutable.
    return const_cast<FootnoteDef*>(note_at(static_cast<const BlockKind&>(kind), nested, note));
}

std::vector<RichText> paragraph_texts(const std::vector<BlockKind>& fragment) {
    std::vector<RichText> out;
    out.reserve(fragment.size());
    for (const BlockKind& kind : fragment) {
        const auto* p = kind.as<K::Paragraph>();
        // A fragment with any other kind fails the check, so callers test for paragraphs first.
        check(p != nullptr, "paragraph fragment");
        out.push_back(p->text);
    }
    return out;
}

// The first line joins the text before the point, the text after the point moves to the end of the
// last line, and the lines after the first become new items or paragraphs. Inserting X and Y at
// offset 2 of "abcd" gives "abX" and "Ycd", with the caret at offset 1 of the second.
TextPoint insert_lines_in_note(EditState& engine, PendingEdit& edit, const TextPoint& point,
                               std::vector<RichText> lines) {
    check(!lines.empty(), "at least two lines");
    NoteSpot spot = locate(engine.document, point);
    std::size_t n = lines.size();
    // Measured before the tail is appended below, since the caret belongs between the inserted
    // text and that tail.
    std::size_t k = lines.back().size();
    TextPoint caret;
    if (RichText* field = spot.rich()) {
        std::size_t len = field->size();
        check(point.offset <= len, "rich field");
        // With a single line, back and front are the same element, so the one replacement below
        // puts back both the line and the tail.
        lines.back().append(field->slice(point.offset, len));
        // A heading holds one line, so breaks inside the text that joins it are flattened.
        bool heading = spot.child_kind().is<K::Heading>();
        RichText first = heading ? RichText::flatten_breaks(std::move(lines.front())) : std::move(lines.front());
        field->replace_range(point.offset, len, first);
        std::vector<RichText> more(std::make_move_iterator(lines.begin() + 1), std::make_move_iterator(lines.end()));
        if (is_item_kind(spot.child_kind())) {
            // New items take the depth of the item they split off from, so the second half stays
            // at its nesting level.
            std::uint8_t depth = spot.child_kind().item_depth(spot.rest);
            insert_item_texts(spot.child_kind(), spot.rest + 1, std::move(more), depth);
            caret = caret_in(point.block, spot, spot.field + (n - 1), n >= 2 ? k : point.offset + k);
        } else {
            std::vector<BlockKind> paragraphs;
            for (RichText& t : more)
                paragraphs.emplace_back(K::Paragraph{std::move(t)});
            insert_children(spot, spot.child, std::move(paragraphs));
            // The paragraphs go after the whole child, so the caret must skip the child's
            // remaining fields. For a child with fields 4 to 6 and the point in field 4, `after`
            // is 2, and the second of two lines lands in field 4 + 2 + 1 = 7.
            std::size_t after = spot.child_fields - 1 - spot.rest;
            caret = n >= 2 ? caret_in(point.block, spot, spot.field + after + (n - 1), k)
                           : caret_in(point.block, spot, spot.field, point.offset + k);
        }
    } else {
        // A code field or a field without text is left as it is, and every line becomes a
        // paragraph after its child. For a one-field child at field 2, three lines become fields 3
        // to 5 and the caret goes to field 5.
        std::vector<BlockKind> paragraphs;
        for (RichText& t : lines)
            paragraphs.emplace_back(K::Paragraph{std::move(t)});
        insert_children(spot, spot.child, std::move(paragraphs));
        caret = caret_in(point.block, spot, spot.field + n, k);
    }
    // The caret computed above may name a field that exists only once this replacement is made, so
    // the caller may use it only after the return.
    commit(engine, edit, point.block, spot);
    return caret;
}

// Works in one of two ways. When both ends lie in the bodies of different children that can be
// joined, the children are merged in a copy and the block replaced once. Otherwise the text is
// cleared field by field, and the children, items and cells stay in place, empty where all their
// text was covered.
void delete_range_in_note(EditState& engine, PendingEdit& edit, const TextPoint& start, const TextPoint& end) {
    bool children = start.sub.is<SubTarget::FootnoteChild>() && end.sub.is<SubTarget::FootnoteChild>();
    bool nested = start.sub.is<SubTarget::NestedFootnote>() && end.sub.is<SubTarget::NestedFootnote>() &&
                  start.sub.as<SubTarget::NestedFootnote>()->note == end.sub.as<SubTarget::NestedFootnote>()->note;
    if (!children && !nested)
        return;
    // Two separate copies: `from` is the one that is changed and committed, `to` is only read, so
    // editing the first paragraph cannot disturb the last one's text.
    NoteSpot from = locate(engine.document, start);
    NoteSpot to = locate(engine.document, TextPoint{start.block, end.sub, end.offset, end.affinity});
    TextPoint caret{start.block, start.sub, start.offset, Affinity::Downstream};

    const BlockKind& first = from.child_kind();
    const BlockKind& last = to.child_kind();
    // The last child must be a paragraph, because its remaining text moves up into the first child
    // and the child itself disappears. A range inside one child goes the other way, through its
    // fields.
    bool join = from.child != to.child && from.inner().is<SubTarget::Body>() && to.inner().is<SubTarget::Body>() &&
                (first.is<K::Paragraph>() || first.is<K::Heading>()) && last.is<K::Paragraph>();
    if (join) {
        const RichText* tail_of = last.rich(SubTarget::body());
        check(tail_of != nullptr, "last paragraph");
        RichText tail = tail_of->slice(end.offset, tail_of->size());
        if (first.is<K::Heading>())
            tail = RichText::flatten_breaks(std::move(tail));
        RichText* head = from.child_kind().rich_mut(SubTarget::body());
        check(head != nullptr, "first paragraph");
        head->replace_range(start.offset, head->size(), tail);
        auto& kids = from.def().children;
        // Removes the children after the first up to and including the last: from child 1 to child
        // 3, children 2 and 3 go. The tail of child 3 has already been added to child 1.
        kids.erase(kids.begin() + static_cast<std::ptrdiff_t>(from.child + 1),
                   kids.begin() + static_cast<std::ptrdiff_t>(to.child + 1));
        commit(engine, edit, start.block, from);
    } else {
        // Only text is removed, so field numbers stay valid from one round to the next while the
        // document changes.
        for (std::size_t f = from.field; f <= to.field; ++f) {
            SubTarget sub = from.address(f);
            std::optional<FieldRef> field = engine.document.field(start.block, sub);
            if (!field)
                continue;
            // The first field is cut from the start offset and the last up to the end offset, with
            // whole fields between them. If both ends share a field, both limits apply to it.
            std::size_t a = f == from.field ? start.offset : 0;
            std::size_t b = f == to.field ? end.offset : field->length();
            if (a < b)
                replace_field_range(engine, edit, start.block, sub, a, b, RichText{});
        }
    }
    // Valid after either way of deleting, since text before the start is not touched.
    collapse_caret_to(engine, caret);
}

void insert_blocks_in_note(EditState& engine, PendingEdit& edit, const TextPoint& point,
                           std::vector<BlockKind> fragment) {
    if (fragment.empty())
        return;
    bool paragraphs = std::all_of(fragment.begin(), fragment.end(), [](const BlockKind& k) { return k.is<K::Paragraph>(); });
    // Plain paragraphs take the line route, which can add them as items of a list or quote; the
    // route below would add them as children of the note.
    if (paragraphs) {
        TextPoint caret = insert_lines_in_note(engine, edit, point, paragraph_texts(fragment));
        collapse_caret_to(engine, caret);
        return;
    }
    NoteSpot spot = locate(engine.document, point);
    RichText* field = spot.rich();
    // Nothing can be split in a field without rich text, so the blocks go in after its child.
    if (!field) {
        std::size_t count = fragment.size();
        insert_children(spot, spot.child, std::move(fragment));
        // Must come before commit, which empties the spot's copy.
        auto [f, len] = end_of_child(spot, spot.child + count);
        commit(engine, edit, point.block, spot);
        collapse_caret_to(engine, caret_in(point.block, spot, f, len));
        return;
    }
    std::size_t len = field->size();
    check(point.offset <= len, "rich field");
    // The text after the point is cut off here and comes back behind the fragment, at the end of
    // its last paragraph or in a new one.
    RichText tail = field->slice(point.offset, len);
    if (fragment.front().is<K::Paragraph>() && !is_lone_image_paragraph(fragment.front())) {
        RichText head = std::move(fragment.front().as<K::Paragraph>()->text);
        if (spot.child_kind().is<K::Heading>())
            head = RichText::flatten_breaks(std::move(head));
        field->replace_range(point.offset, len, head);
        fragment.erase(fragment.begin());
    } else {
        field->replace_range(point.offset, len, RichText{});
    }
    std::optional<std::size_t> joined;
    if (!fragment.empty() && fragment.back().is<K::Paragraph>()) {
        RichText& last = fragment.back().as<K::Paragraph>()->text;
        // The length before the tail is added is the caret offset, right after the pasted text.
        joined = last.size();
        last.append(tail);
    } else {
        fragment.emplace_back(K::Paragraph{std::move(tail)});
    }
    // Counted before the fragment is moved; the last new child is then number spot.child + count.
    std::size_t count = fragment.size();
    insert_children(spot, spot.child, std::move(fragment));
    auto [f, end] = end_of_child(spot, spot.child + count);
    commit(engine, edit, point.block, spot);
    collapse_caret_to(engine, caret_in(point.block, spot, f, joined.value_or(end)));
}

// The selection must lie within one rich field. Its text is replaced by the reference, and the
// caret moves into the new, empty note at the end of the document.
DispatchOutcome run_command(EditState& engine, EditCommand::InsertFootnote&) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    auto [start, end] = engine.selection.ordered(doc);
    if (!TextPoint::same_field(start, end) || !field_at(doc, start).rich())
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // The keys are collected before the reference goes in, so the new label is chosen against
        // what the document held beforehand.
        std::set<std::string> used = used_footnote_keys(doc);
        std::uint64_t counter = 1;
        std::string label = next_free_footnote_label(used, counter);
        // Reference and definition go into the same pending edit and are recorded together, so
        // neither is recorded without the other.
        replace_field_range(engine, edit, start.block, start.sub, start.offset, end.offset, footnote_ref_run(label));
        Block block{K::FootnoteDefinition{FootnoteDef::make(label, {})}, std::nullopt, SourceOrigin::Detached{},
                    doc.allocate_id()};
        // Kept aside because the block is moved into the vector before the caret needs its id.
        BlockId id = block.id;
        std::vector<Block> blocks;
        blocks.push_back(std::move(block));
        insert_blocks_recorded(engine, edit, doc.blocks().size(), std::move(blocks));
        collapse_caret_to(engine, TextPoint{id, SubTarget::footnote_child(0), 0, Affinity::Downstream});
    });
}

}  // namespace morv
