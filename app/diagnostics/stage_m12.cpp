// The m12 stage: footnotes read in place, projected after the body, inserted and undone to the
// exact source bytes of a document with a byte-order mark and CR LF line ends.
#include <fmt/format.h>

#include "app/diagnostics/headless_stages.hpp"
#include "app/diagnostics/stage_support.hpp"
#include "bench/fixture/stage_fixtures.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"

namespace morv::diagnostics {

namespace {

// The field a note's target names: the first field of its first child.
SubTarget note_field(const FootnoteTarget& target) {
    // A target with a nested index reaches its field through that index; a target without one uses
    // child 0 of the block itself. Both the parsed note and the inserted one go through here, so
    // the expected caret is built the same way in each check.
    std::optional<std::size_t> nested = target.nested();
    return nested ? SubTarget::nested_footnote(*nested, 0) : SubTarget::footnote_child(0);
}

// The second paragraph of the document, at its start.
std::optional<TextPoint> second_paragraph_start(const Document& document) {
    std::size_t seen = 0;
    for (const Block& block : document.blocks()) {
        // The order of the two tests matters: `seen` grows only on paragraphs, so notes and other
        // blocks are not counted. The first paragraph makes it 1 and is skipped, the second makes
        // it 2 and is returned.
        if (!block.kind.is<BlockKind::Paragraph>() || ++seen < 2)
            continue;
        return TextPoint{block.id, SubTarget::body(), 0, Affinity::Downstream}.clamped(document);
    }
    return std::nullopt;
}

}  // namespace

// Runs as one chain in which each step relies on the state left by the one before and the first
// failure ends the stage. Nothing is printed until the last check has passed.
Result<void> check_m12_footnotes(std::FILE* out, const StageFixtures& fixtures) {
    EditorEngine engine(parse_markdown(fixtures.m12));
    const Document& document = engine.document();

    std::optional<FootnoteTarget> note = document.notes().winner("note");
    if (!note)
        return fail("missing M12 definition");
    if (!document.footnote_definition(*note))
        return fail("missing M12 note field");
    const TextPoint note_start{note->block(), note_field(*note), 0, Affinity::Downstream};

    std::optional<TextPoint> body = second_paragraph_start(document);
    if (!body)
        return fail("missing M12 body paragraph");
    // Exactly one call is required: a fixture that writes `[^note]` twice in its body gives two
    // calls and fails here.
    if (document.notes().number("note") != 1 || document.notes().calls("note").size() != 1)
        return fail("M12 reference did not resolve to the parsed note");
    std::optional<std::size_t> body_index = document.index_of(body->block);
    std::optional<std::size_t> note_index = document.index_of(note->block());
    // The fixture defines its note ahead of the second paragraph, and parsing must keep that block
    // order. The projection check below depends on it.
    if (!body_index || !note_index || *note_index >= *body_index)
        return fail("M12 parsing moved the definition in the source");

    EditorView view = EditorView::create(document);
    view.set_geometry(document, Rect{0, 0, 840, 540}, 2.f);
    view.settle(document);
    std::optional<Rect> note_caret = view.caret_viewport_rect(document, Selection::caret(note_start));
    if (!note_caret)
        return fail("missing M12 projected caret");
    auto body_top = caret_top_in_viewport(view, document, *body);
    if (!body_top)
        return std::unexpected(body_top.error());
    // A larger y is lower in the view. The note's block comes first in the source, so a view that
    // followed source order would fail here.
    if (!(note_caret->y > *body_top))
        return fail("M12 view did not project the note after the body");

    // The caret starts at a known body position, which is also the one the undo has to bring back.
    engine.dispatch(EditCommand::SetSelection{Selection::caret(*body)});
    if (!apply_edit(engine, view, EditCommand::InsertFootnote{}))
        return fail("M12 insert did not create a reference and definition");
    // The fixture's own note is labelled "note", so the label "1" can only belong to the inserted
    // one.
    std::optional<FootnoteTarget> inserted = engine.document().notes().winner("1");
    if (!inserted)
        return fail("missing inserted note");
    const TextPoint& caret = engine.selection().focus;
    if (caret != TextPoint{inserted->block(), note_field(*inserted), 0, Affinity::Downstream} ||
        engine.document().notes().calls("1").size() != 1)
        return fail("M12 insert did not place the caret in the new note");

    // A single Undo has to take back the reference, the definition and the caret move together.
    // The text is compared as whole serialized bytes, so a changed line end fails as well.
    bool undone = apply_edit(engine, view, EditCommand::Undo{});
    if (!undone || engine.selection().focus != *body ||
        serialize_markdown(engine.document()) != fixtures.m12)
        return fail("M12 one-step undo did not restore caret and exact source bytes");

    fmt::print(out, "M12 self-test: parsing, bottom projection, insert, undo, and Zero-Git-Diff passed\n");
    return {};
}

}  // namespace morv::diagnostics
