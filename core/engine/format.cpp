// Marks and links over the selection, and the typing style at a collapsed caret.
#include "core/engine/format.hpp"

#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/primitives.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

// Indexed by the mark number of a ToggleMark command, so the order is part of the command's
// meaning: 2 picks CODE. VERBATIM is not listed, so that command cannot toggle it.
constexpr std::uint8_t MARK_BITS[] = {MarkSet::BOLD, MarkSet::ITALIC, MarkSet::CODE, MarkSet::STRIKE};

// Footnote calls and math never take a mark; images and verbatim text never take CODE.
bool may_take_mark(const InlineRun& run, std::uint8_t bit) {
    if (run.atom) {
        if (!std::holds_alternative<InlineImage>(*run.atom))
            return false;
        return bit != MarkSet::CODE;
    }
    return !(bit == MarkSet::CODE && run.marks.contains(MarkSet::VERBATIM));
}

// Every run that may take the mark already carries it; blank runs count only when nothing else
// does, and a selection with no such run at all counts as marked.
bool already_marked(const EditState& engine, const std::vector<FieldRange>& ranges, std::uint8_t bit) {
    bool any = false, all = true, any_solid = false, all_solid = true;
    for (const FieldRange& range : ranges) {
        // The pointer is used unchecked, so each range must name a field with rich text, as those
        // from selected_rich_ranges do.
        const RichText* text = block_kind_of(engine.document, range.block).rich(range.sub);
        for (const InlineRun& run : text->slice(range.start, range.end).runs) {
            if (!may_take_mark(run, bit))
                continue;
            bool has = run.marks.contains(bit);
            any = true;
            all = all && has;
            if (!unicode::is_all_white_space(run.text)) {
                any_solid = true;
                all_solid = all_solid && has;
            }
        }
    }
    if (!any)
        return true;
    // With a bold "a", a plain space and a bold "b", `all` is false but `all_solid` is true, so
    // the selection counts as bold and the toggle removes the mark instead of bolding the gap.
    return any_solid ? all_solid : all;
}

// Replaces each range by `change` applied to its runs; equal content records nothing.
template <class Change>
void rewrite_ranges(EditState& engine, PendingEdit& edit, const std::vector<FieldRange>& ranges, Change change) {
    // No two ranges share a field, so replacing one cannot shift the offsets of another. The field
    // is looked up afresh on each pass because the previous replacement may have changed the
    // document.
    for (const FieldRange& range : ranges) {
        const RichText* text = block_kind_of(engine.document, range.block).rich(range.sub);
        RichText runs = change(text->slice(range.start, range.end));
        replace_field_range(engine, edit, range.block, range.sub, range.start, range.end, std::move(runs));
    }
}

}  // namespace

std::vector<FieldRange> selected_rich_ranges(const EditState& engine) {
    const Document& doc = engine.document;
    const Selection& sel = engine.selection;
    std::vector<FieldRange> out;
    const auto* a = sel.anchor.sub.as<SubTarget::TableCell>();
    const auto* f = sel.focus.sub.as<SubTarget::TableCell>();
    // Only two different cells of one table make a rectangle. When both ends lie in the same cell,
    // the general path below runs and can cover part of the cell's text.
    if (a && f && sel.anchor.block == sel.focus.block && *a != *f) {
        const BlockKind& kind = block_kind_of(doc, sel.anchor.block);
        // Anchor and focus may be any two opposite corners: anchor (2, 0) and focus (0, 1) cover
        // rows 0 to 2 and columns 0 to 1.
        for (std::size_t r = std::min(a->row, f->row); r <= std::max(a->row, f->row); ++r)
            for (std::size_t c = std::min(a->col, f->col); c <= std::max(a->col, f->col); ++c) {
                SubTarget sub = SubTarget::table_cell(r, c);
                const RichText* text = kind.rich(sub);
                if (text && !text->empty())
                    out.push_back(FieldRange{sub, sel.anchor.block, 0, text->size()});
            }
        return out;
    }
    auto [start, end] = sel.ordered(doc);
    std::size_t s = block_index_of(doc, start.block);
    std::size_t e = block_index_of(doc, end.block);
    bool in_note = start.sub.in_note();
    for (std::size_t p = s; p <= e; ++p) {
        const Block& block = doc.blocks()[p];
        std::size_t n = block.kind.field_count();
        for (std::size_t i = 0; i < n; ++i) {
            SubTarget sub = block.kind.sub_at(i);
            // The start limits only the first block and the end only the last; when both lie in
            // one block, its fields must pass both tests.
            if ((p == s && sub < start.sub) || (p == e && sub > end.sub) || sub.in_note() != in_note)
                continue;
            const RichText* text = block.kind.rich(sub);
            if (!text)
                continue;
            // The offsets cut only the two outer fields. From offset 3 of a 5-byte paragraph to
            // offset 2 of the next, the ranges are [3, 5) and [0, 2); a start at offset 5 would
            // leave the first paragraph out.
            std::size_t from = p == s && sub == start.sub ? start.offset : 0;
            std::size_t to = p == e && sub == end.sub ? end.offset : text->size();
            if (from < to)
                out.push_back(FieldRange{sub, block.id, from, to});
        }
    }
    return out;
}

RichText toggle_mark_runs(RichText runs, std::uint8_t bit, bool already_marked) {
    for (InlineRun& run : runs.runs)
        if (may_take_mark(run, bit))
            run.marks = already_marked ? run.marks.without(bit) : run.marks.with(bit);
    runs.normalize();
    return runs;
}

void set_run_link(const std::optional<std::string>& link, InlineRun& run) {
    if (run.atom && std::holds_alternative<FootnoteRef>(*run.atom))
        return;
    // An empty `link` clears the run's link, which is how SetLink without a target removes one.
    run.link = link;
}

DispatchOutcome run_command(EditState& engine, EditCommand::ToggleMark& command) {
    // The bound keeps the MARK_BITS lookup inside the table; an unknown mark number changes
    // nothing.
    if (engine.document.plain() || command.mark >= std::size(MARK_BITS))
        return {};
    std::uint8_t bit = MARK_BITS[command.mark];
    Selection before = engine.selection;
    PendingEdit edit;
    if (before.is_collapsed()) {
        if (!field_at(engine.document, before.focus).rich())
            return {};
        // Only the marks of the next typed text change.
        MarkSet marks = focus_field_info(engine.document, engine.selection).marks.without(MarkSet::VERBATIM);
        // Exclusive or flips just the chosen bit: at a caret in bold text, toggling italic gives
        // bold and italic, while toggling bold gives neither.
        engine.selection.stored_marks = MarkSet(static_cast<std::uint8_t>(marks.bits ^ bit));
        return engine.record(std::move(edit), before, COALESCE_NEVER, true);
    }
    std::vector<FieldRange> ranges = selected_rich_ranges(engine);
    // Decided once for the whole selection, before anything is rewritten. Deciding per range would
    // make a half-bold selection swap its marks instead of becoming bold throughout.
    bool marked = already_marked(engine, ranges, bit);
    rewrite_ranges(engine, edit, ranges, [&](RichText runs) { return toggle_mark_runs(std::move(runs), bit, marked); });
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetLink& command) {
    if (engine.document.plain())
        return {};
    // The target is kept as given, apart from controls and outer white space: schemes are judged
    // where links are opened or exported.
    std::optional<std::string> link = command.target ? sanitize_link(*command.target) : std::nullopt;
    Selection before = engine.selection;
    PendingEdit edit;
    std::vector<FieldRange> ranges;
    if (before.is_collapsed()) {
        const RichText* text = field_at(engine.document, before.focus).rich();
        if (!text)
            return {};
        // A caret that has a link extent edits that whole link without a selection, through the
        // same rewrite as a selected range. Otherwise the link is only stored on the selection and
        // the text stays as it is.
        std::optional<LinkExtent> extent = text->link_extent(before.focus.offset);
        if (!extent) {
            engine.selection.stored_link = std::move(link);
            return engine.record(std::move(edit), before, COALESCE_NEVER, true);
        }
        ranges.push_back(FieldRange{before.focus.sub, before.focus.block, extent->start, extent->end});
    } else {
        ranges = selected_rich_ranges(engine);
    }
    rewrite_ranges(engine, edit, ranges, [&](RichText runs) {
        for (InlineRun& run : runs.runs)
            set_run_link(link, run);
        runs.normalize();
        return runs;
    });
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

}  // namespace morv
