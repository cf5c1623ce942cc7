// Small helpers for engine tests: documents from kinds or from kept sources, carets, commands.
#pragma once

#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "core/engine/engine.hpp"
#include "core/model/testing/print.hpp"

namespace morv {

// These printers sit in morv rather than in testing so that GoogleTest finds them by
// argument-dependent lookup and prints readable points and selections when an expectation fails.
inline void PrintTo(const TextPoint& p, std::ostream* os) { *os << debug_string(p); }
inline void PrintTo(const Selection& s, std::ostream* os) {
    *os << "Selection { anchor: " << debug_string(s.anchor) << ", focus: " << debug_string(s.focus) << " }";
}

namespace testing {

inline RichText rt(std::string s) { return RichText::plain(std::move(s)); }

inline EditorEngine engine_of(std::vector<BlockKind> kinds, bool plain = false) {
    return EditorEngine(Document::from_kinds(plain, std::move(kinds)));
}

// A document as if read from a file: each kind with a kept source.
inline EditorEngine read_engine(std::vector<std::pair<std::string, BlockKind>> blocks) {
    std::vector<std::pair<KeptText, BlockKind>> parsed;
    // The separator depends on whether parsed is still empty: sources "a" and "b" become {"a", ""}
    // and {"b", "\n"}, so the first block has nothing before it.
    for (auto& [source, kind] : blocks)
        parsed.emplace_back(KeptText{std::move(source), parsed.empty() ? "" : "\n"}, std::move(kind));
    return EditorEngine(Document::from_parsed_blocks(std::move(parsed), "\n"));
}

// block is the raw number of a block id, not a position in the document; body_text takes a
// position instead.
inline TextPoint at(std::uint64_t block, SubTarget sub, std::size_t offset) {
    return TextPoint{BlockId{block}, sub, offset, Affinity::Downstream};
}
inline TextPoint at(std::uint64_t block, std::size_t offset) { return at(block, SubTarget::body(), offset); }

inline DispatchOutcome put_caret(EditorEngine& e, TextPoint p) {
    return e.dispatch(EditCommand::SetSelection{Selection::caret(p)});
}
// a becomes the anchor and f the focus, so passing the later point first makes a backward
// selection.
inline DispatchOutcome select(EditorEngine& e, TextPoint a, TextPoint f) {
    return e.dispatch(EditCommand::SetSelection{Selection{a, f, std::nullopt, std::nullopt}});
}
// Sends the whole text as one InsertText. Several characters at once are recorded as a step that
// never coalesces, so use type_keys to test how keystrokes group for undo.
inline DispatchOutcome type(EditorEngine& e, std::string text) {
    return e.dispatch(EditCommand::InsertText{std::move(text)});
}
// One keystroke per character (ASCII).
inline void type_keys(EditorEngine& e, std::string_view keys) {
    for (char c : keys)
        type(e, std::string(1, c));
}
// The argument order differs from MoveSelection, which takes extend before unit.
inline DispatchOutcome move(EditorEngine& e, bool forward, MoveUnit unit, bool extend = false) {
    return e.dispatch(EditCommand::MoveSelection{forward, extend, unit});
}
inline DispatchOutcome undo(EditorEngine& e) { return e.dispatch(EditCommand::Undo{}); }
inline DispatchOutcome redo(EditorEngine& e) { return e.dispatch(EditCommand::Redo{}); }

inline std::string body_text(const EditorEngine& e, std::size_t position) {
    // The bounds-checked at() runs before the unchecked index in the argument, so a bad position
    // throws. A block without a first field gives "", the same as an empty field.
    std::optional<FieldRef> f = e.document().blocks().at(position).kind.field(e.document().blocks()[position].kind.sub_at(0));
    return f ? f->text() : std::string();
}

}  // namespace testing
}  // namespace morv
