// Bracket auto-pairing and the way out past an atomic first or last block: every key action
// becomes engine edits here, each with the dispatch mode that decides whether the Markdown input
// rules see it.
#include "base/overloaded.hpp"
#include "app/shell/editor_app.hpp"
#include "base/utf8.hpp"
#include "core/engine/nav.hpp"
#include "platform/unicode/grapheme.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/input/keys.hpp"

namespace morv {

namespace {

// Zero means the character opens nothing, and callers use the result as a test as well as a value.
// Quotes are absent, so they are never paired.
char32_t closer_of(char32_t open) {
    switch (open) {
    case U'(': return U')';
    case U'[': return U']';
    case U'{': return U'}';
    default: return 0;
    }
}

bool is_closer(char32_t c) { return c == U')' || c == U']' || c == U'}'; }

// The text of the field that holds a point.
std::string field_text(const Document& document, const TextPoint& point) {
    // A point whose field is not found reads as empty text, so no character is seen on either side
    // and the caret counts as standing at the end of a field.
    auto field = document.field(point.block, point.sub);
    return field ? field->text() : std::string();
}

// Offsets are in bytes. Nothing at the end of the text is a meaningful answer, which
// is_pair_boundary accepts as a boundary.
std::optional<char32_t> char_after(std::string_view text, std::size_t offset) {
    if (offset >= text.size())
        return std::nullopt;
    return utf8::decode(text, offset).cp;
}

// Steps back to the start of the previous character before decoding, since it may take several
// bytes: after a two-byte é at offset 2, decoding starts at 0.
std::optional<char32_t> char_before(std::string_view text, std::size_t offset) {
    if (offset == 0 || offset > text.size())
        return std::nullopt;
    return utf8::decode(text, utf8::previous_start(text, offset)).cp;
}

// The one scalar value of a text, if it is exactly one.
std::optional<char32_t> single_scalar(std::string_view text) {
    if (text.empty())
        return std::nullopt;
    auto d = utf8::decode(text, 0);
    // Inserted text of two characters, such as "()", decodes to a first part shorter than the
    // whole and is refused, so it never triggers pairing.
    if (d.size != text.size())
        return std::nullopt;
    return d.cp;
}

// Looser than single_scalar: a letter followed by a combining accent is one grapheme but two
// scalars, so it counts as typed yet cannot open a pair.
bool one_grapheme(std::string_view text) {
    if (text.empty())
        return false;
    auto next = unicode::next_grapheme(text, 0);
    return next && *next == text.size();
}

bool atomic_last_block(const Block& block) {
    return block.kind.is<BlockKind::ThematicBreak>() || block.kind.is<BlockKind::Image>() ||
           block.kind.is<BlockKind::FencedEmbed>() || block.kind.is<BlockKind::MathBlock>();
}

// For edits already decided in this file. Plain mode keeps the Markdown input rules from acting on
// them a second time.
void plain(EditorWindow& window, EditCommand edit, Instant now) {
    apply_edit_command(window, std::move(edit), true, true, now, DispatchMode::Plain);
}

// A selection edit from the view, keeping its goal column.
void view_motion(EditorWindow& window, Selection selection, Instant now) {
    // Differs from plain only in the second flag. Were it true, a run of vertical moves would lose
    // the column it aims for.
    apply_edit_command(window, EditCommand::SetSelection{selection}, true, false, now, DispatchMode::Plain);
}

// Steps 1 and 2: leaving an atomic first or last block makes an empty paragraph to stand in.
bool leave_document_edge(EditorWindow& window, const KeyAction& action, Instant now) {
    // Any held modifier leaves the key to the ordinary path, even at the edge of the document.
    if (window.modifiers() != 0)
        return false;
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const Selection& selection = tab.engine().selection();
    const EditCommand* edit = nullptr;
    if (auto* e = std::get_if<KeyAction::Edit>(&action.value))
        edit = &e->command;
    const auto* vertical = std::get_if<KeyAction::VerticalMove>(&action.value);

    // Enter on a final atomic block adds a paragraph after it, as there is no text to split. The
    // check for an empty document must come before back() is called.
    if (edit && edit->is<EditCommand::SplitBlock>() && selection.is_collapsed() && !document.blocks().empty()) {
        const Block& last = document.blocks().back();
        if (last.id == selection.focus.block && atomic_last_block(last)) {
            plain(window, EditCommand::InsertParagraphAfter{last.id}, now);
            return true;
        }
    }
    const auto* move = edit ? edit->as<EditCommand::MoveSelection>() : nullptr;
    // Only an unextended step of one grapheme may leave the document; word moves and moves that
    // extend the selection go on as usual.
    const bool char_move = move && !move->extend && move->unit == MoveUnit::Grapheme;
    if ((char_move && move->forward) || (vertical && vertical->down && !vertical->extend)) {
        // The view decides whether the move really runs out of the last block and names the block
        // to insert after. The last argument tells it a sideways step from a vertical one.
        if (auto block = tab.view().escape_below_last(document, selection, char_move)) {
            plain(window, EditCommand::InsertParagraphAfter{*block}, now);
            return true;
        }
    }
    // The mirror case at the top. Reading move->forward is sound here because char_move is true
    // only when move is set.
    if ((char_move && !move->forward) || (vertical && !vertical->down && !vertical->extend)) {
        if (tab.view().escape_above_first(document, selection, char_move)) {
            plain(window, EditCommand::InsertParagraphBefore{document.blocks().front().id}, now);
            return true;
        }
    }
    return false;
}

// Step 5: the pairing sequences. True when the key's own edit was replaced.
bool pair_brackets(EditorWindow& window, const EditCommand& edit, bool typed, Instant now) {
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const Selection& selection = tab.engine().selection();

    // These two cases come before pairing because the engine has a prior claim on the key.
    // Backspace with the caret still where the last rule left it goes to the engine unchanged,
    // even if it stands between brackets.
    if (window.settings->input_rules && typed) {
        if (edit.is<EditCommand::DeleteBackward>() && tab.engine().last_rule() &&
            caret_is_at(document, selection, tab.engine().last_rule()->caret)) {
            apply_edit_command(window, edit, true, true, now, DispatchMode::Interactive);
            return true;
        }
        // The engine expects this bracket as the start of a task marker, and pairing would put an
        // unwanted "]" after it.
        if (auto* insert = edit.as<EditCommand::InsertText>(); insert && insert->text == "[" &&
                                                               tab.engine().reserves_task_open_bracket()) {
            apply_edit_command(window, edit, true, true, now, DispatchMode::Interactive);
            return true;
        }
    }

    if (edit.is<EditCommand::DeleteBackward>() && selection.is_collapsed()) {
        const TextPoint caret = selection.focus;
        const std::string text = field_text(document, caret);
        auto before = char_before(text, caret.offset);
        auto after = char_after(text, caret.offset);
        // Only an empty matching pair is taken whole. In "(|)" the caret is at 1, so the range
        // becomes 0 to 2; in "(|]" the ordinary Backspace follows.
        if (before && after && closer_of(*before) != 0 && closer_of(*before) == *after) {
            TextPoint start = caret, end = caret;
            start.offset -= 1;  // the brackets are one byte each
            end.offset += 1;
            plain(window, EditCommand::SetSelection{Selection{start, end, std::nullopt, std::nullopt}}, now);
            plain(window, EditCommand::DeleteSelection{}, now);
            return true;
        }
        return false;
    }

    const auto* insert = edit.as<EditCommand::InsertText>();
    if (!insert)
        return false;
    auto c = single_scalar(insert->text);
    if (!c)
        return false;
    if (char32_t close = closer_of(*c)) {
        if (selection.is_collapsed()) {
            const std::string text = field_text(document, selection.focus);
            // An opener typed directly before a word stays single: "(" before "word" gives
            // "(word", while at the end of a field it gives "()".
            if (!is_pair_boundary(char_after(text, selection.focus.offset)))
                return false;
            std::string both = utf8::encode(*c) + utf8::encode(close);
            // Both brackets go in as one edit, which leaves the caret after them, and the step
            // back puts it between: "a|" becomes "a()|" and then "a(|)".
            plain(window, EditCommand::InsertPlainText{both}, now);
            plain(window, EditCommand::MoveSelection{false, false, MoveUnit::Grapheme}, now);
            return true;
        }
        // A selection within one field is handed over with both brackets. One that spans fields is
        // refused, and the opener is then inserted like any other text.
        if (TextPoint::same_field(selection.anchor, selection.focus)) {
            plain(window, EditCommand::InsertPair{*c, close}, now);
            return true;
        }
        return false;
    }
    if (is_closer(*c) && selection.is_collapsed()) {
        const std::string text = field_text(document, selection.focus);
        // Types over a closer that is already there: ")" at "(a|)" only moves the caret. The match
        // is on the character alone, so it need not have been added by pairing. At the end of a
        // field there is no character, the comparison fails and the closer is inserted.
        if (char_after(text, selection.focus.offset) == *c) {
            plain(window, EditCommand::MoveSelection{true, false, MoveUnit::Grapheme}, now);
            return true;
        }
    }
    return false;
}

}  // namespace

bool is_pair_boundary(std::optional<char32_t> c) {
    if (!c)
        return true;
    // Opening brackets are not in the list, so an opener typed directly before another opener gets
    // no partner.
    switch (*c) {
    case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20: case 0x85: case 0xA0: case 0x1680:
    case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
    case U'!': case U'"': case U'\'': case U')': case U',': case U'.': case U':': case U';': case U'?':
    case U']': case U'}':
        return true;
    default: break;
    }
    return *c >= 0x2000 && *c <= 0x200A;
}

void handle_auto_pair(EditorApp& app, EditorWindow& window, KeyAction action, Instant now) {
    // Must come first: once an arrow key has been turned into a view motion, the chance to add a
    // paragraph at the edge is gone.
    if (leave_document_edge(window, action, now))
        return;
    EditorTab& tab = window.active();
    const Document& document = tab.engine().document();
    const Selection selection = tab.engine().selection();
    // Each branch returns true when it has dealt with the action in full. Only Edit returns false
    // and goes on to pairing and dispatch below.
    bool done = std::visit(
        Overloaded{
            [&](KeyAction::VerticalMove& m) {
                view_motion(window, tab.view().move_vertical(document, selection, m.down, m.extend), now);
                return true;
            },
            [&](KeyAction::VisualLineEdge& m) {
                view_motion(window, tab.view().move_visual_line_edge(document, selection, m.forward, m.extend), now);
                return true;
            },
            [&](KeyAction::PageMove& m) {
                view_motion(window, tab.view().move_page(document, selection, m.down, m.extend), now);
                return true;
            },
            [&](KeyAction::DeleteWord& d) {
                // The word joins the selection first, so that one delete takes it and undo brings
                // both back.
                if (selection.is_collapsed())
                    apply_edit_command(window, EditCommand::MoveSelection{d.forward, true, MoveUnit::Word}, false,
                                       false, now, DispatchMode::Plain);
                // Read again from the engine, because the local copy predates the move. If the
                // caret found no word to cover, the selection is still empty and nothing is
                // deleted.
                if (!window.active().engine().selection().is_collapsed())
                    apply_edit_command(window,
                                       d.forward ? EditCommand(EditCommand::DeleteForward{})
                                                 : EditCommand(EditCommand::DeleteBackward{}),
                                       true, true, now, DispatchMode::Plain);
                return true;
            },
            [&](KeyAction::RunCommand& c) {
                // The command may change tabs or the document, so returning true matters: nothing
                // below then uses the references taken before it ran.
                execute_command(app, window, c.command, now);
                return true;
            },
            [&](KeyAction::Edit&) { return false; },
        },
        action.value);
    if (done)
        return;

    // Cannot throw, since every other kind of action has already returned.
    EditCommand edit = std::move(std::get<KeyAction::Edit>(action.value).command);
    // A bench window takes the edit as given, with neither pairing nor input rules to alter it.
    if (window.bench_window()) {
        plain(window, std::move(edit), now);
        return;
    }
    const bool no_modifiers = window.modifiers() == 0;
    bool typed = false;
    // Text counts as typed whatever modifiers are held, as long as it is one grapheme; longer text
    // goes in plain. Enter and Backspace count only when pressed alone.
    if (auto* insert = edit.as<EditCommand::InsertText>())
        typed = one_grapheme(insert->text);
    else if (edit.is<EditCommand::SplitBlock>() || edit.is<EditCommand::DeleteBackward>())
        typed = no_modifiers;

    // When this returns false the edit is untouched and can still be moved below. Backspace with a
    // modifier is not typed, yet it still removes an empty pair, because typed guards only the
    // input rule cases.
    if (window.settings->auto_close_pairs && pair_brackets(window, edit, typed, now))
        return;
    apply_edit_command(window, std::move(edit), true, true, now,
                       typed ? DispatchMode::Interactive : DispatchMode::Plain);
}

}  // namespace morv
