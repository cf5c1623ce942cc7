// Helpers for the typing, deletion and Return tests: styled runs, block shorthands and views
// of an engine's blocks.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/testing/engine_testing.hpp"
#include "core/model/label.hpp"

namespace morv::testing {

using K = BlockKind;

// marks is the raw bit value handed to MarkSet; 0 means unstyled.
inline InlineRun run(std::string text, std::uint8_t marks = 0, std::optional<std::string> link = std::nullopt) {
    return InlineRun{std::move(text), MarkSet(marks), std::move(link), std::nullopt};
}
inline RichText runs(std::vector<InlineRun> list) { return RichText::from_runs(std::move(list)); }
// Carries the label both as written and normalized, so tests needn't repeat the normalization.
inline InlineRun note_ref(const std::string& label) {
    return InlineRun::of_atom(FootnoteRef{label, normalize_label(label)});
}

inline BlockKind para(std::string text) { return K::Paragraph{rt(std::move(text))}; }
inline BlockKind heading(std::uint8_t level, std::string text) { return K::Heading{level, rt(std::move(text))}; }
// Takes a depth for each item, for nested lists; bullets puts every item at depth 0.
inline std::vector<ListItem> list_items(std::vector<std::pair<std::uint8_t, std::string>> items) {
    std::vector<ListItem> out;
    for (auto& [depth, text] : items)
        out.push_back(ListItem{depth, rt(std::move(text))});
    return out;
}
inline BlockKind bullets(std::vector<std::string> texts) {
    std::vector<ListItem> out;
    for (std::string& t : texts)
        out.push_back(ListItem{0, rt(std::move(t))});
    return K::BulletList{std::move(out)};
}
inline BlockKind quote(std::vector<std::string> texts) {
    std::vector<RichText> out;
    for (std::string& t : texts)
        out.push_back(rt(std::move(t)));
    return K::BlockQuote{std::move(out)};
}
inline BlockKind code(std::string text) { return K::CodeBlock{"", std::move(text)}; }
inline BlockKind image() { return K::Image{"pic.png", "a picture", ""}; }
// A header row and body rows of plain cells.
inline BlockKind table(std::vector<std::vector<std::string>> rows) {
    TableData data;
    // Row 0 becomes the header and the later rows the body. Only the strings are moved out of each
    // row, so rows[0] keeps its size for the alignments below.
    for (std::size_t r = 0; r < rows.size(); ++r) {
        std::vector<RichText> cells;
        for (std::string& c : rows[r])
            cells.push_back(rt(std::move(c)));
        if (r == 0)
            data.header = std::move(cells);
        else
            data.rows.push_back(std::move(cells));
    }
    // One alignment per header cell; with no rows at all the table still gets a single alignment.
    data.alignments.assign(rows.empty() ? 1 : rows[0].size(), ColumnAlign::None);
    return K::Table{std::move(data)};
}
inline BlockKind definition(std::string label, std::vector<BlockKind> children) {
    return K::FootnoteDefinition{FootnoteDef::make(std::move(label), std::move(children))};
}

// Copies the kinds, so a result taken before a command can be compared with the blocks after it.
inline std::vector<BlockKind> kinds_of(const EditorEngine& e) {
    std::vector<BlockKind> out;
    for (const Block& b : e.document().blocks())
        out.push_back(b.kind);
    return out;
}

// The text of one field of the block at a position.
inline std::string field_text(const EditorEngine& e, std::size_t position, SubTarget sub) {
    // The marker text lets a test tell a missing field from an empty one, which body_text cannot
    // do.
    std::optional<FieldRef> f = e.document().blocks().at(position).kind.field(sub);
    return f ? f->text() : std::string("<no field>");
}

// Ids stay with a block while positions shift as blocks are inserted or removed, so take the id
// before an edit that moves things.
inline BlockId id_at(const EditorEngine& e, std::size_t position) { return e.document().blocks().at(position).id; }

// Like at, but takes a BlockId directly, as id_at returns it.
inline TextPoint caret_at(BlockId block, SubTarget sub, std::size_t offset) {
    return TextPoint{block, sub, offset, Affinity::Downstream};
}

// Backspace and Delete act on the selection when there is one; with a collapsed caret they remove
// one grapheme or, at a field's edge, try to join or convert blocks.
inline DispatchOutcome backspace(EditorEngine& e) { return e.dispatch(EditCommand::DeleteBackward{}); }
inline DispatchOutcome del(EditorEngine& e) { return e.dispatch(EditCommand::DeleteForward{}); }
inline DispatchOutcome ret(EditorEngine& e) { return e.dispatch(EditCommand::SplitBlock{}); }
inline DispatchOutcome shift_ret(EditorEngine& e) { return e.dispatch(EditCommand::InsertLineBreak{}); }
// Unlike type, this never takes the typing path that coalesces; an empty text deletes the
// selection.
inline DispatchOutcome insert_plain(EditorEngine& e, std::string text) {
    return e.dispatch(EditCommand::InsertPlainText{std::move(text)});
}

// Compare the count before and after a command to see whether it added an undo entry of its own.
inline std::size_t undo_steps(const EditorEngine& e) { return e.history().undo_entries().size(); }

}  // namespace morv::testing
