/*
 * Answers from the context alone whether a command can run. A window without a document is settled
 * first, then the kinds with a condition of their own, then two ranges of neighbouring kinds;
 * whatever is left is enabled.
 */
#include "app/commands/enabled.hpp"

namespace morv {
namespace {

// Both ends are included. The result rests on the declaration order of CommandKind, so moving or
// inserting an enumerator can change which condition applies to it.
bool between(CommandKind kind, CommandKind first, CommandKind last) {
    return std::uint8_t(kind) >= std::uint8_t(first) && std::uint8_t(kind) <= std::uint8_t(last);
}

}  // namespace

bool command_enabled(const CommandContext& c, const Command& command) {
    using enum CommandKind;
    const CommandKind kind = command.kind();
    if (!c.has_document)
        return kind == NewTab || kind == NewDocument || kind == Open || kind == OpenRecent || kind == Quit;
    switch (kind) {
    case Undo: return c.can_undo;
    case Redo: return c.can_redo;
    case Cut:
    case Copy:
    case CopyMarkdown: return c.has_selection;
    case FindNext:
    case FindPrevious: return c.find_open;
    case GoToFootnote: return c.rich_text && c.footnote_at_caret;
    case InsertDisplayMath: return c.rich_text;
    case InsertFootnote:
    case InsertInlineMath: return c.rich_text && c.inline_insert;
    case EditSource: return c.rich_text && c.source_at_caret;
    case EditMath: return c.rich_text && c.math_at_caret;
    case EditImage:
    case DeleteImage: return c.rich_text && c.image_at_caret;
    case NextTab:
    case PrevTab:
    case MoveTabToNewWindow:
    case SwitchTab: return c.tab_count > 1;
    case MergeAllWindows: return c.merge_allowed && c.window_count > 1;
    default: break;
    }
    // Covers the block, inline-style and insert commands. InsertFootnote and the two math inserts
    // are declared after InsertDivider and have their own cases above.
    if (between(kind, Paragraph, InsertDivider))
        return c.rich_text;
    if (between(kind, RowBelow, EqualTableWidths))
        return c.rich_text && c.in_table;
    // A new kind outside both ranges lands here and is enabled whenever a document is open.
    return true;
}

}  // namespace morv
