// Commands that change only the selection.
#include "core/engine/commands.hpp"
#include "core/engine/nav.hpp"
#include "core/engine/primitives.hpp"
#include "platform/unicode/unicode.hpp"
#include "base/utf8.hpp"

namespace morv {
namespace {

// Comparing this for both ends is how the commands below keep a selection from crossing the edge
// of a note.
bool in_note(const TextPoint& p) { return p.sub.in_note(); }

// The recording tail for a command that moved nothing but the selection.
DispatchOutcome finish(EditState& engine, const Selection& before) {
    // The caller's copy of the old selection must be taken before it assigns engine.selection.
    return engine.record(PendingEdit{}, before, COALESCE_NEVER, true);
}

}  // namespace

// Control characters go first and white space second, because a control can hide a blank from the
// trimming: a space, U+0001, a space and "a" give just "a". If nothing is left, the result is no
// link.
std::optional<std::string> sanitize_link(std::string_view text) {
    std::string kept;
    kept.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        utf8::Decoded d = utf8::decode(text, i);
        if (!(d.cp < 0x20 || (d.cp >= 0x7F && d.cp <= 0x9F)))
            kept.append(text.substr(i, d.size));
        i += d.size;
    }
    std::string_view trimmed = unicode::trim_white_space(kept);
    if (trimmed.empty())
        return std::nullopt;
    // The trimmed view points into the local string, so a copy is returned.
    return std::string(trimmed);
}

DispatchOutcome run_command(EditState& engine, EditCommand::MoveSelection& command) {
    Selection before = engine.selection;
    const Document& doc = engine.document;
    TextPoint anchor = before.anchor;
    TextPoint focus = before.focus;
    if (command.extend) {
        TextPoint p = move_selection(doc, before.focus, command.forward, command.unit);
        // A step that would cross the edge of a note is dropped and the focus stays.
        if (in_note(anchor) == in_note(p))
            focus = p;
    } else if (command.unit != MoveUnit::Grapheme || before.is_collapsed()) {
        TextPoint p = move_selection(doc, before.focus, command.forward, command.unit);
        anchor = focus = p;
    } else {
        // A single character step with a range selected only collapses it: for 2 to 5, forward
        // gives 5 and backward 2, whichever end has the focus.
        auto [start, end] = before.ordered(doc);
        anchor = focus = command.forward ? end : start;
    }
    // A new selection drops the stored marks and link, so a move that goes nowhere, as at the
    // document's end, keeps them.
    if (anchor != before.anchor || focus != before.focus)
        engine.selection = Selection{anchor, focus, std::nullopt, std::nullopt};
    return finish(engine, before);
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetSelection& command) {
    Selection before = engine.selection;
    Selection& given = command.selection;
    if (engine.document.plain()) {
        given.stored_marks.reset();
        given.stored_link.reset();
    } else {
        // Only the low four bits are kept, so 0x1F becomes 0x0F.
        if (given.stored_marks)
            given.stored_marks = MarkSet(given.stored_marks->bits & 0x0F);
        if (given.stored_link)
            given.stored_link = sanitize_link(*given.stored_link);
    }
    std::optional<TextPoint> anchor = given.anchor.clamped(engine.document);
    std::optional<TextPoint> focus = given.focus.clamped(engine.document);
    // If either end has no place in the document, or just one is in a note, the old selection
    // stays.
    if (anchor && focus && in_note(*anchor) == in_note(*focus))
        engine.selection = Selection{*anchor, *focus, given.stored_marks, std::move(given.stored_link)};
    return finish(engine, before);
}

DispatchOutcome run_command(EditState& engine, EditCommand::SelectAll&) {
    Selection before = engine.selection;
    const Document& doc = engine.document;
    const TextPoint& f = before.focus;
    const BlockKind& kind = block_kind_of(doc, f.block);
    auto end_of = [&](const SubTarget& sub) {
        std::optional<FieldRef> field = kind.field(sub);
        return TextPoint{f.block, sub, field ? field->length() : 0, Affinity::Downstream};
    };
    Selection next = Selection::caret(TextPoint::doc_start(doc));
    const FootnoteDef* note = nullptr;
    if (f.sub.is<SubTarget::FootnoteChild>())
        note = kind.note(std::nullopt);
    else if (const auto* nested = f.sub.as<SubTarget::NestedFootnote>())
        note = kind.note(nested->note);
    // A note without fields falls through to the whole document, as n - 1 would wrap.
    if (note && note->field_count() > 0) {
        std::size_t n = note->field_count();
        const auto* nested = f.sub.as<SubTarget::NestedFootnote>();
        std::size_t number = nested ? nested->note : 0;
        auto note_field = [&](std::size_t i) {
            return nested ? SubTarget::nested_footnote(number, i) : SubTarget::footnote_child(i);
        };
        next.anchor.block = f.block;
        next.anchor.sub = note_field(0);
        next.anchor.offset = 0;
        next.focus = end_of(note_field(n - 1));
    } else {
        next.focus = TextPoint::doc_end(doc);
    }
    engine.selection = next;
    return finish(engine, before);
}

}  // namespace morv
