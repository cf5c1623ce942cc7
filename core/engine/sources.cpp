// Code languages, raw block sources and math edits: the commands the interface's editors send
// when the user commits a language, a container or embed source, or a formula's TeX. Each is one
// undo entry; all of them do nothing in a plain-text document.
#include <set>
#include <string>
#include <vector>

#include "core/engine/commands.hpp"
#include "core/engine/edit.hpp"
#include "core/engine/primitives.hpp"
#include "core/markdown/read.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

using K = BlockKind;

// CR LF, then a lone CR, become LF; nothing else in TeX changes.
std::string tex_line_endings(std::string tex) {
    // Text without a CR goes back as it came, with no second buffer built.
    if (tex.find('\r') == std::string::npos)
        return tex;
    std::string out;
    out.reserve(tex.size());
    for (std::size_t i = 0; i < tex.size(); ++i) {
        // A CR becomes one LF, and an LF right behind it is skipped, so a pair doesn't turn into
        // two line breaks. "a\r\n\rb" becomes "a\n\nb": the pair gives the first LF and the lone
        // CR the second. The bounds test covers a CR that ends the text.
        if (tex[i] == '\r') {
            out.push_back('\n');
            if (i + 1 < tex.size() && tex[i + 1] == '\n')
                ++i;
        } else {
            out.push_back(tex[i]);
        }
    }
    return out;
}

// The result holds a single atom run with an empty mark set, ready to be spliced in by
// replace_field_range. The link is passed in because a formula placed in linked text would
// otherwise cut the link in two.
RichText math_run(std::string tex, bool display, std::optional<std::string> link) {
    return RichText::from_runs({InlineRun::of_atom(InlineMath{std::move(tex), display}, MarkSet{}, std::move(link))});
}

// The keys whose winning definitions lie outside `block`.
std::vector<std::string> foreign_footnote_keys(const Document& document, BlockId block) {
    // Keys won by `block` itself are left out, because the caller is about to replace that block's
    // content and its own old definitions must not be listed as belonging elsewhere.
    std::vector<std::string> keys;
    for (const auto& [key, target] : document.notes().tables().winners)
        if (target.block() != block)
            keys.push_back(key);
    return keys;
}

// `clamp` is for callers whose new kind may not have the field the selection points at. Callers
// that keep the same kind pass false and leave the selection alone.
DispatchOutcome replace_kind_and_record(EditState& engine, BlockId block, BlockKind kind, bool clamp) {
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        replace_block_kind_recorded(engine, edit, block, std::move(kind));
        if (clamp)
            engine.selection = engine.selection.clamped(engine.document);
    });
}

}  // namespace

DispatchOutcome run_command(EditState& engine, EditCommand::SetCodeLanguage& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    const Block* block = doc.block(command.block);
    const K::CodeBlock* code = block ? block->kind.as<K::CodeBlock>() : nullptr;
    if (!code)
        return {};
    // Both tests below use this derived value rather than the raw command.info.
    std::string info = embed_kind_of(command.info);
    // An embed info turns the code block into an embed with the same text. The new kind is built
    // as an argument, so `code` is read before the replacement changes the block it points into.
    if (model::is_embed_info(info))
        return replace_kind_and_record(engine, command.block, BlockKind::fenced(std::move(info), code->code), true);
    // An unchanged language returns before anything is recorded, so it leaves no undo entry.
    if (info == code->lang)
        return {};
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        // The delta carries the old language as well as the new one, which is what makes it
        // reversible.
        apply_deltas(edit, doc, DeltaOp::SetCodeLanguage{code->lang, std::move(info), command.block});
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetContainerSource& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    const Block* block = doc.block(command.block);
    if (!block)
        return {};
    if (const auto* embed = block->kind.as<K::FencedEmbed>()) {
        // An embed's source is never read again: a raw-markdown embed stays one.
        return replace_kind_and_record(engine, command.block,
                                       K::FencedEmbed{embed->kind, clean_text(std::move(command.source))}, false);
    }
    if (!block->kind.is<K::FootnoteContainer>())
        return {};
    // The cleaned text is both parsed and stored, so the notes and the kept source come from the
    // same string.
    std::string text = clean_text(std::move(command.source));
    // Must be gathered before the edit, while the document's note tables still describe the old
    // content.
    std::vector<std::string> foreign = foreign_footnote_keys(doc, command.block);
    std::vector<FootnoteDef> notes;
    // Single definitions and whole containers are flattened into one list in source order. Other
    // kinds add no note, though their text survives in the stored source. A container of two notes
    // followed by a paragraph gives two notes.
    for (BlockKind& kind : parse_block_kinds(text, foreign)) {
        if (auto* d = kind.as<K::FootnoteDefinition>())
            notes.push_back(std::move(d->def));
        else if (auto* c = kind.as<K::FootnoteContainer>())
            for (FootnoteDef& note : c->notes)
                notes.push_back(std::move(note));
    }
    // A source without notes can't be a footnote container, so the block becomes a raw-markdown
    // embed and the user's text is kept. A later commit on it takes the embed branch above.
    BlockKind kind = notes.empty() ? BlockKind{K::FencedEmbed{"raw-markdown", std::move(text)}}
                                   : BlockKind{K::FootnoteContainer{std::move(text), std::move(notes)}};
    return replace_kind_and_record(engine, command.block, std::move(kind), true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::InsertInlineMath& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    // Taken before delete_selection moves the caret, since record is given the selection as it was
    // when the command began.
    Selection before = engine.selection;
    PendingEdit edit;
    if (!engine.selection.is_collapsed())
        delete_selection(engine, edit);
    TextPoint focus = engine.selection.focus;
    FieldRef field = field_at(doc, focus);
    // A plain field can't hold a formula. The command still records, because a selection may
    // already have been deleted and that edit must stay undoable.
    if (field.plain())
        return engine.record(std::move(edit), before, COALESCE_NEVER, true);
    std::optional<std::string> link;
    TextPoint target = focus;
    if (field.rich()) {
        link = focus_field_info(engine.document, engine.selection).link;
    } else {
        // The fallback of adding a paragraph after the block is for top-level blocks. Inside a
        // note it is not used, and only the deletion, if there was one, is recorded.
        if (focus.sub.in_note())
            return engine.record(std::move(edit), before, COALESCE_NEVER, true);
        target = insert_paragraph_after(engine, edit, focus.block);
    }
    // Start and end are the same offset, so this inserts without replacing anything.
    replace_field_range(engine, edit, target.block, target.sub, target.offset, target.offset,
                        math_run(tex_line_endings(std::move(command.tex)), command.display, std::move(link)));
    // A formula takes up as much of the field as OBJECT_REPLACEMENT, so adding its size puts the
    // caret just behind the formula.
    collapse_caret_to(engine, TextPoint{target.block, target.sub, target.offset + OBJECT_REPLACEMENT.size(),
                                        Affinity::Downstream});
    return engine.record(std::move(edit), before, COALESCE_NEVER, true);
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetInlineMath& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    std::optional<FieldRef> field = doc.field(command.block, command.sub);
    const RichText* text = field ? field->rich() : nullptr;
    if (!text)
        return {};
    std::optional<MathAt> math = text->math_at(command.offset);
    if (!math)
        return {};
    // The range comes from the formula that was found, not from command.offset, and covers exactly
    // that one atom.
    std::size_t start = math->start;
    std::size_t end = start + OBJECT_REPLACEMENT.size();
    // The link is read from the old formula before it is replaced, so that an edited formula stays
    // inside its link.
    RichText old = text->slice(start, end);
    std::optional<std::string> link = old.runs.empty() ? std::nullopt : old.runs.front().link.optional();
    return engine.recorded(COALESCE_NEVER, [&](PendingEdit& edit) {
        std::size_t caret = start;
        // Blank TeX deletes the formula and leaves the caret where it began. Otherwise the new
        // formula keeps the old display flag and the caret goes behind it.
        if (unicode::trim_white_space(command.tex).empty()) {
            replace_field_range(engine, edit, command.block, command.sub, start, end, RichText{});
        } else {
            replace_field_range(engine, edit, command.block, command.sub, start, end,
                                math_run(tex_line_endings(std::move(command.tex)), math->math.display, std::move(link)));
            caret = end;
        }
        collapse_caret_to(engine, TextPoint{command.block, command.sub, caret, Affinity::Downstream});
    });
}

DispatchOutcome run_command(EditState& engine, EditCommand::SetMathBlockTex& command) {
    Document& doc = engine.document;
    if (doc.plain())
        return {};
    const Block* block = doc.block(command.block);
    if (!block || !block->kind.is<K::MathBlock>())
        return {};
    // Unlike an inline formula, a math block with blank TeX is not removed: it stays a math block
    // with that source.
    return replace_kind_and_record(engine, command.block, K::MathBlock{tex_line_endings(std::move(command.tex))},
                                   false);
}

}  // namespace morv
