/*
 * Computes document statistics and the state of one editor's caret and selection, reading the
 * model and changing nothing in it. For statistics, blocks go through a StatsCounter, which feeds
 * their fields to one text counter and works out the reading time at the end. For the editor,
 * style and link come from the caret when the selection is collapsed and otherwise from the runs
 * selected in its first field. The remaining values, such as the kind of block, follow the focus
 * end or are read from the document and the engine.
 */
#include "core/snapshot/snapshot.hpp"
#include "core/snapshot/text_counter.hpp"

#include <algorithm>

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/engine.hpp"

namespace morv {
namespace {

using K = BlockKind;

// Resolves the focus to the innermost kind first, so a caret in a footnote's list reports the
// list, then tries the kinds in turn. A kind that matches none of the tests is reported as
// Paragraph.
CaretKind caret_kind_of(const BlockKind& block, const SubTarget& focus_sub) {
    auto [kind, sub] = innermost_note_kind(block, focus_sub);
    // A focus that is not on a list item counts as item 0.
    auto item = [&]() -> std::size_t {
        if (const auto* li = sub.as<SubTarget::ListItem>())
            return li->index;
        return 0;
    };
    if (const auto* h = kind->as<K::Heading>())
        return CaretKind{CaretKind::Heading{h->level}};
    if (kind->is<K::BulletList>())
        return CaretKind{CaretKind::BulletList{kind->item_depth(item())}};
    if (const auto* o = kind->as<K::OrderedList>())
        return CaretKind{CaretKind::OrderedList{o->start, kind->item_depth(item())}};
    if (const auto* t = kind->as<K::TaskList>()) {
        std::size_t i = item();
        // The index comes from the focus and may lie past the items, so the bound is tested before
        // `checked` is read.
        return CaretKind{CaretKind::TaskList{kind->item_depth(i), i < t->items.size() && t->items[i].checked}};
    }
    if (kind->is<K::BlockQuote>())
        return CaretKind{CaretKind::BlockQuote{}};
    if (const auto* c = kind->as<K::Callout>())
        return CaretKind{CaretKind::Callout{c->kind}};
    if (const auto* c = kind->as<K::CodeBlock>())
        return CaretKind{CaretKind::CodeBlock{c->lang}};
    if (kind->is<K::ThematicBreak>())
        return CaretKind{CaretKind::ThematicBreak{}};
    if (const auto* img = kind->as<K::Image>())
        return CaretKind{CaretKind::Image{img->src, img->alt, img->title}};
    if (const auto* t = kind->as<K::Table>()) {
        CaretKind::Table out;
        if (const auto* cell = sub.as<SubTarget::TableCell>()) {
            out.row = cell->row;
            out.col = cell->col;
        }
        // data.rows leaves out the header: two body rows give 3, which matches `row`, where 0 is
        // the header.
        out.rows = t->data.rows.size() + 1;
        out.cols = t->data.columns();
        if (out.col < t->data.alignments.size())
            out.align = t->data.alignments[out.col];
        return CaretKind{out};
    }
    if (const auto* e = kind->as<K::FencedEmbed>())
        return CaretKind{CaretKind::FencedEmbed{e->kind}};
    if (kind->is<K::FootnoteContainer>())
        return CaretKind{CaretKind::FencedEmbed{"raw-markdown"}};
    if (const auto* m = kind->as<K::MathBlock>())
        return CaretKind{CaretKind::MathBlock{m->tex}};
    return CaretKind{CaretKind::Paragraph{}};
}

bool is_call(const InlineRun& run) { return run.atom && std::holds_alternative<FootnoteRef>(*run.atom); }

// True when a footnote call starts at the caret or ends there. A call takes 3 bytes, so one at
// offset 1 is near for carets at 1 and 4, but not at 0. The binary search needs the calls sorted
// by sub-target, then offset.
bool near_call(const Document& document, const TextPoint& focus) {
    const BlockNotes* notes = document.notes().record(focus.block);
    if (!notes)
        return false;
    const auto& calls = notes->calls;
    auto it = std::lower_bound(calls.begin(), calls.end(), focus, [](const FootnoteCall& c, const TextPoint& p) {
        return c.sub < p.sub || (c.sub == p.sub && c.offset < p.offset);
    });
    if (it != calls.end() && it->sub == focus.sub && it->offset == focus.offset)
        return true;
    // The call before the insertion point is the one that can end at the caret; without this
    // guard, `it - 1` would step before the beginning.
    if (it != calls.begin()) {
        const FootnoteCall& prev = *(it - 1);
        return prev.sub == focus.sub && prev.offset + 3 == focus.offset;
    }
    return false;
}

}  // namespace

void snapshot::count_rich_text(const RichText& text, TextCounter& counter) {
    // Inline objects count as they are spelled out; without any, the runs are the text.
    for (const InlineRun& run : text.runs)
        if (run.atom) {
            // The accessible text covers the whole field, so it is added once and the loop left;
            // going on would count the field again for a second object.
            counter.add(text.accessible_text());
            return;
        }
    // No next_field() between runs, so a word split by a change of style stays one word: "bo" and
    // "ld" count as "bold".
    for (const InlineRun& run : text.runs)
        counter.add(run.text);
}

void snapshot::count_block_text(const Block& block, TextCounter& counter) {
    std::size_t count = block.kind.field_count();
    for (std::size_t i = 0; i < count; ++i) {
        std::optional<FieldRef> field = block.kind.field(block.kind.sub_at(i));
        if (!field)
            continue;
        // Must come before the field's text, or a word ending one field would join the one that
        // starts the next: "end" and "ing" are two words.
        counter.next_field();
        if (const RichText* rt = field->rich())
            count_rich_text(*rt, counter);
        else if (const std::string* code = field->plain())
            counter.add(*code);
    }
}

void snapshot::StatsCounter::add_block(const Block& block) {
    ++blocks_;
    count_block_text(block, text_);
}

DocumentStats snapshot::StatsCounter::result() const {
    DocumentStats stats;
    stats.words = text_.words();
    stats.chars = text_.chars();
    stats.blocks = blocks_;
    // Adding 199 makes the integer division round up: 0 words give 0, 1 to 200 give 1, and 201
    // give 400 / 200 = 2.
    stats.minutes = (stats.words + 199) / 200;
    return stats;
}

DocumentStats snapshot::stats(const Document& document) {
    StatsCounter counter;
    for (const Block& block : document.blocks())
        counter.add_block(block);
    return counter.result();
}

EditorSnapshot snapshot::editor(const EditorEngine& engine) {
    const Document& document = engine.document();
    EditorSnapshot snap;
    const Selection& sel = engine.selection();
    snap.has_selection = !sel.is_collapsed();
    const Block* block = document.block(sel.focus.block);
    // The block is dereferenced from here on, so a focus without a live block has to stop here.
    check(block != nullptr, "focus block");
    std::optional<FieldRef> focus_field = block->kind.field(sel.focus.sub);
    if (!snap.has_selection) {
        TypingStyle style = focus_field_info(document, sel);
        snap.marks = style.marks;
        snap.link = std::move(style.link);
        // The typing style comes first; the link around or beside the caret is looked up when that
        // style carries none.
        if (!snap.link && focus_field && focus_field->rich())
            if (std::optional<LinkExtent> extent = focus_field->rich()->link_extent(sel.focus.offset))
                snap.link = std::move(extent->target);
    } else {
        auto [start, end] = sel.ordered(document);
        std::optional<FieldRef> field = document.field(start.block, start.sub);
        const RichText* rt = field ? field->rich() : nullptr;
        if (rt) {
            // Only the field where the selection starts is examined. If the selection ends in
            // another field, everything from the start point to the end of this one counts.
            std::size_t stop = TextPoint::same_field(start, end) ? end.offset : rt->size();
            // The optionals tell "no run seen yet" from "a run without marks or link". The first
            // run sets the value; intersecting with an empty set from the outset would always give
            // no marks.
            std::optional<MarkSet> marks;
            std::optional<LinkSlot> link;
            bool common_link = true;
            std::size_t at = 0;
            for (const InlineRun& run : rt->runs) {
                std::size_t next = at + run.text.size();
                // A run counts if it overlaps the selection by at least one byte: with a start at
                // 2, a run over 0 to 2 is left out. Footnote calls are passed over, so their own
                // marks and link do not affect the common ones.
                if (at < stop && next > start.offset && !is_call(run)) {
                    marks = MarkSet(marks ? marks->bits & run.marks.bits : run.marks.bits);
                    if (!link)
                        link = run.link;
                    else if (*link != run.link)
                        common_link = false;
                }
                at = next;
            }
            if (marks)
                snap.marks = *marks;
            // The link is reported when all counted runs agree on it; one linked and one plain run
            // give none.
            if (link && common_link)
                snap.link = link->optional();
        }
    }
    snap.caret_kind = caret_kind_of(block->kind, sel.focus.sub);
    snap.focus_block = sel.focus.block;
    const BlockKind& owner = block->kind.field_kind(sel.focus.sub);
    const auto* para = owner.as<K::Paragraph>();
    // A paragraph counts as empty when it has no runs at all, and a selection rules it out.
    snap.in_empty_paragraph = !snap.has_selection && para && para->text.runs.empty();
    snap.single_rich_field = !document.plain() && TextPoint::same_field(sel.anchor, sel.focus) && focus_field &&
                             focus_field->rich();
    snap.near_footnote = sel.focus.sub.in_note() || near_call(document, sel.focus);
    snap.revision = document.revision();
    snap.plain = document.plain();
    snap.can_undo = engine.history().can_undo();
    snap.can_redo = engine.history().can_redo();
    snap.dirty = engine.is_dirty();
    return snap;
}

}  // namespace morv
