// Typing and text replacement.
#include "core/engine/edit.hpp"

#include "base/check.hpp"
#include "base/error.hpp"
#include "core/engine/edit_state.hpp"
#include "core/engine/notes.hpp"
#include "core/engine/primitives.hpp"
#include "core/model/sanitize.hpp"
#include "platform/unicode/unicode.hpp"

namespace morv {
namespace {

// Kinds that take no text of their own: insert_text_at opens a paragraph after such a block and
// writes there. It asks this only for points outside notes, so a footnote container still takes
// text through a note's field.
bool is_atom_block(const BlockKind& kind) {
    return kind.is<BlockKind::ThematicBreak>() || kind.is<BlockKind::Image>() ||
           kind.is<BlockKind::FootnoteContainer>() || kind.is<BlockKind::FencedEmbed>() ||
           kind.is<BlockKind::MathBlock>();
}

// The run holding `offset` strictly before its end, with its start.
const InlineRun* run_at(const RichText& text, std::size_t offset) {
    // The range is half open, so on a boundary the run to the right is found: with runs "ab" and
    // "cd", offset 1 gives "ab", 2 gives "cd" and 4, the end of the text, gives null.
    std::size_t start = 0;
    for (const InlineRun& run : text.runs) {
        std::size_t end = start + run.text.size();
        if (start <= offset && offset < end)
            return &run;
        start = end;
    }
    return nullptr;
}

// The text split at every line feed; blank lines in between go, except in a plain document.
std::vector<RichText> kept_lines(const Document& doc, const std::string& text, const TypingStyle& style) {
    // The result is never empty, and text with a line feed gives at least two lines, since the
    // first and last pieces stay even when blank. insert_lines relies on this: "a\n\nb" gives "a"
    // and "b", "a\n" gives "a" and an empty line.
    std::vector<std::string> pieces;
    for (std::size_t from = 0;;) {
        std::size_t nl = text.find('\n', from);
        pieces.push_back(text.substr(from, nl == std::string::npos ? std::string::npos : nl - from));
        if (nl == std::string::npos)
            break;
        from = nl + 1;
    }
    std::vector<RichText> kept;
    for (std::size_t i = 0; i < pieces.size(); ++i)
        if (i == 0 || i + 1 == pieces.size() || doc.plain() || !unicode::is_all_white_space(pieces[i]))
            kept.push_back(single_run_text(std::move(pieces[i]), style.marks, style.link));
    return kept;
}

// Several lines into a field outside notes: the first ends the field, the others become new
// paragraphs after a paragraph or heading, or new items after an item.
TextPoint insert_lines(EditState& engine, PendingEdit& edit, const TextPoint& point, std::vector<RichText> kept,
                       const BlockKind& owner) {
    Document& doc = engine.document;
    FieldRef field = field_at(doc, point);
    std::size_t len = field.length();
    // The text behind the caret is copied before replace_field_range cuts it off; it moves to the
    // end of the last new line.
    RichText tail = field.rich() ? field.rich()->slice(point.offset, len) : RichText{};
    // Measured before the tail is added, so the caret ends up between the new text and the old
    // tail. Inserting "a\nb" at offset 5 of "Hello world" leaves "Helloa" and a new paragraph "b
    // world", with the caret at offset 1.
    std::size_t k = kept.back().size();
    kept.back().append(tail);
    replace_field_range(engine, edit, point.block, point.sub, point.offset, len, kept.front());

    if (owner.is<BlockKind::Paragraph>() || owner.is<BlockKind::Heading>()) {
        std::vector<Block> blocks;
        for (std::size_t i = 1; i < kept.size(); ++i) {
            Block b = new_empty_paragraph(doc);
            b.kind = BlockKind::Paragraph{std::move(kept[i])};
            blocks.push_back(std::move(b));
        }
        // The id is read while `blocks` still holds the paragraphs, as the next call moves them
        // away. There is at least one, because `kept` has two lines or more here.
        BlockId last = blocks.back().id;
        insert_blocks_recorded(engine, edit, block_index_of(doc, point.block) + 1, std::move(blocks));
        return TextPoint{last, SubTarget::body(), k, Affinity::Downstream};
    }
    // An owner that is neither paragraph nor heading must have items; any other kind reaching this
    // point stops the program at the check.
    std::optional<std::size_t> i = owner.sub_index(point.sub);
    check(i.has_value(), "live item");
    std::uint8_t depth = owner.item_depth(*i);
    std::vector<Item> items;
    // New items start unchecked and take the depth of the item they follow.
    for (std::size_t n = 1; n < kept.size(); ++n)
        items.push_back(Item{std::move(kept[n]), false, depth});
    std::size_t added = items.size();
    insert_list_items_recorded(engine, edit, point.block, *i + 1, std::move(items));
    // The kind is looked up again after the insertion, so that sub_at sees the new items. With the
    // caret in item 2 and three lines inserted, `added` is 2 and the caret goes to item 4.
    return TextPoint{point.block, block_kind_of(doc, point.block).sub_at(*i + added), k, Affinity::Downstream};
}

}  // namespace

RichText single_run_text(std::string text, MarkSet marks, std::optional<std::string> link) {
    std::vector<InlineRun> runs;
    push_run(runs, InlineRun{std::move(text), marks, std::move(link), std::nullopt});
    return RichText::from_runs(std::move(runs));
}

// A plain document returns the empty style before the stored marks and link are looked at, so they
// have no effect there.
TypingStyle focus_field_info(const Document& document, const Selection& sel) {
    TypingStyle style;
    if (document.plain())
        return style;
    FieldRef field = field_at(document, sel.focus);
    if (const RichText* rt = field.rich()) {
        const InlineRun* left = nullptr;
        const InlineRun* right = nullptr;
        std::size_t start = 0;
        std::size_t offset = sel.focus.offset;
        // `left` is the run that ends at or spans the offset, `right` the one that starts at or
        // spans it. With runs "ab" and "cd", offset 1 gives "ab" for both, offset 2 gives "ab" and
        // "cd", and offset 0 has only a right run, which then supplies the marks.
        for (const InlineRun& run : rt->runs) {
            std::size_t end = start + run.text.size();
            if (!left && start < offset && offset <= end)
                left = &run;
            if (!right && start <= offset && offset < end)
                right = &run;
            start = end;
        }
        const InlineRun* source = left ? left : right;
        if (source)
            style.marks = source->marks;
        // Both pointers name the same run only when the offset lies strictly inside it; at either
        // edge of a verbatim run VERBATIM is taken off.
        if (!(left && left == right && left->marks.contains(MarkSet::VERBATIM)))
            style.marks = style.marks.without(MarkSet::VERBATIM);
        // Two neighbouring runs with different marks but an equal link also pass, so typing
        // between them does not break the link in two.
        if (left && right && left->link && right->link && *left->link == *right->link)
            style.link = left->link.optional();
    }
    // Stored marks replace the whole set, even when they are empty; a missing stored link leaves
    // the one found above.
    if (sel.stored_marks)
        style.marks = *sel.stored_marks;
    if (sel.stored_link)
        style.link = sel.stored_link;
    return style;
}

TextPoint insert_text_at(EditState& engine, PendingEdit& edit, const TextPoint& point, const std::string& text,
                         const TypingStyle& style) {
    Document& doc = engine.document;
    const BlockKind& kind = block_kind_of(doc, point.block);
    bool in_note = point.sub.in_note();
    if (!in_note && is_atom_block(kind)) {
        // The style belonged to the old point, so the text starts unstyled in the new paragraph.
        TextPoint fresh = insert_paragraph_after(engine, edit, point.block);
        return insert_text_at(engine, edit, fresh, text, TypingStyle{});
    }
    const BlockKind& owner = kind.field_kind(point.sub);
    RichText content;
    // Tables and code blocks are handled before the line split, so text with line feeds stays
    // within the one cell or code field. Code also drops marks and link.
    if (owner.is<BlockKind::Table>()) {
        content = RichText::flatten_breaks(single_run_text(text, style.marks, style.link));
    } else if (owner.is<BlockKind::CodeBlock>()) {
        content = RichText::plain(text);
    } else {
        bool multiline = text.find('\n') != std::string::npos;
        // Even a single line takes the line path when the note field reports no_text().
        if (multiline || (in_note && field_at(doc, point).no_text())) {
            std::vector<RichText> lines = kept_lines(doc, text, style);
            if (in_note)
                return insert_lines_in_note(engine, edit, point, std::move(lines));
            return insert_lines(engine, edit, point, std::move(lines), owner);
        }
        content = single_run_text(text, style.marks, style.link);
    }
    // Taken from the content and not from `text`, whose length may differ after flattening, and
    // before the content is moved away.
    std::size_t added = content.size();
    replace_field_range(engine, edit, point.block, point.sub, point.offset, point.offset, std::move(content));
    return TextPoint{point.block, point.sub, point.offset + added, Affinity::Downstream};
}

bool replace_selection(EditState& engine, PendingEdit& edit, std::string text) {
    // Cleaning comes first, so text that cleans to nothing returns before the selection is
    // deleted.
    std::string cleaned = clean_text(std::move(text));
    if (cleaned.empty())
        return false;
    // Copied now because delete_selection clears the stored link; the new caret gets it back at
    // the end.
    std::optional<std::string> link = engine.selection.stored_link;
    TypingStyle style;
    if (engine.selection.is_collapsed()) {
        style = focus_field_info(engine.document, engine.selection);
    } else {
        // The style must be read before the deletion, which removes the run it comes from and
        // clears the stored marks. The run of the first selected character decides, so replacing a
        // bold word gives bold text.
        const Document& doc = engine.document;
        TextPoint start = engine.selection.ordered(doc).first;
        if (!doc.plain()) {
            if (const RichText* rt = field_at(doc, start).rich())
                if (const InlineRun* run = run_at(*rt, start.offset)) {
                    style.marks = run->marks.without(MarkSet::VERBATIM);
                    style.link = run->link.optional();
                }
            if (engine.selection.stored_marks)
                style.marks = *engine.selection.stored_marks;
            if (engine.selection.stored_link)
                style.link = engine.selection.stored_link;
        }
        delete_selection(engine, edit);
    }
    TextPoint p = insert_text_at(engine, edit, engine.selection.focus, cleaned, style);
    // The stored marks end here, as the new text already carries them, while the stored link stays
    // for what is typed next.
    engine.selection = Selection{p, p, std::nullopt, std::move(link)};
    return true;
}

}  // namespace morv
