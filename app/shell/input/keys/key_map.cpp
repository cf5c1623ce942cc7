/*
 * Each press is first classed by named_of, from its keysym and then from whether it carries a
 * character. key_action and chrome_key both branch on that class, while key_value reduces the
 * press to one number that table_lookup can compare with the command table. Modifiers arrive as
 * the bits modifier_bits builds and are unpacked into Held. Nothing is kept between calls and the
 * document is only read, so a press gives the same answer for the same text, selection and tab
 * situation.
 */
#include "app/shell/input/keys/key_map.hpp"

#include <array>

#include "app/commands/keys.hpp"
#include "app/commands/table.hpp"
#include "base/utf8.hpp"
#include "app/shell/window/tabs.hpp"

namespace morv {

namespace {

enum class Named : std::uint8_t {
    None,  // a character key
    Return, Tab, Up, Down, Left, Right, Backspace, Delete, Home, End, PageUp, PageDown, Escape, Space,
    Other,  // function keys, modifiers and every other key without a character
};

// The keysym decides before the text does, so Space gets its own class although it produces a
// character, and keypad keys share a class with their main-block twins.
Named named_of(const window::KeyboardInput& key) {
    switch (key.keyval) {
    case keysym::RETURN:
    case keysym::KP_ENTER: return Named::Return;
    case keysym::TAB:
    case keysym::ISO_LEFT_TAB: return Named::Tab;
    case keysym::UP:
    case keysym::KP_UP: return Named::Up;
    case keysym::DOWN:
    case keysym::KP_DOWN: return Named::Down;
    case keysym::LEFT:
    case keysym::KP_LEFT: return Named::Left;
    case keysym::RIGHT:
    case keysym::KP_RIGHT: return Named::Right;
    case keysym::BACKSPACE: return Named::Backspace;
    case keysym::DELETE:
    case keysym::KP_DELETE: return Named::Delete;
    case keysym::HOME:
    case keysym::KP_HOME: return Named::Home;
    case keysym::END:
    case keysym::KP_END: return Named::End;
    case keysym::PAGE_UP:
    case keysym::KP_PAGE_UP: return Named::PageUp;
    case keysym::PAGE_DOWN:
    case keysym::KP_PAGE_DOWN: return Named::PageDown;
    case keysym::ESCAPE: return Named::Escape;
    case keysym::SPACE:
    case keysym::KP_SPACE: return Named::Space;
    default: break;
    }
    return key.key_text.empty() ? Named::Other : Named::None;
}

// Whole scalars are tested, not bytes, because the range 0x7f to 0x9f overlaps UTF-8 continuation
// bytes: À is C3 80, and its second byte alone would look like a control character.
bool has_control_character(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        auto d = utf8::decode(text, i);
        if (d.cp < 0x20 || (d.cp >= 0x7f && d.cp <= 0x9f))
            return true;
        i += d.size;
    }
    return false;
}

// The text rule: what the press produced, when it is typed text.
std::optional<std::string> typed_text(const window::KeyboardInput& key) {
    // Return, Escape or a Ctrl chord may carry text such as 0x0d or 0x1b; refusing it keeps
    // control codes out of the document.
    if (key.text.empty() || has_control_character(key.text))
        return std::nullopt;
    return key.text;
}

// The US-position key values of evdev codes: the letters, the digit row and the punctuation
// keys the command table uses.
std::uint32_t physical_key_value(std::uint32_t code) {
    // Indexed by evdev code and built at compile time; a zero entry means no key. The highest code
    // filled is 50, the m at 44 + 6.
    static constexpr std::array<char, 58> POSITIONS = [] {
        std::array<char, 58> p{};
        const char* digits = "1234567890";
        for (int i = 0; i < 10; ++i)
            p[2 + i] = digits[i];
        const char* rows[] = {"qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const int starts[] = {16, 30, 44};
        for (int r = 0; r < 3; ++r)
            for (int i = 0; rows[r][i]; ++i)
                p[starts[r] + i] = rows[r][i];
        return p;
    }();
    using namespace named_key;
    switch (code) {
    case 12: return MINUS;          // KEY_MINUS
    case 13: return PLUS;           // KEY_EQUAL
    case 15: return TAB;            // KEY_TAB
    case 26: return BRACKET_LEFT;   // KEY_LEFTBRACE
    case 27: return BRACKET_RIGHT;  // KEY_RIGHTBRACE
    case 43: return BACKSLASH;      // KEY_BACKSLASH
    case 51: return COMMA;          // KEY_COMMA
    case 74: return MINUS;          // KEY_KPMINUS
    case 78: return PLUS;           // KEY_KPPLUS
    default: break;
    }
    // The size test must come first, since codes run past the table, and the zero test turns
    // unfilled entries such as 57, the space bar, into NO_KEY.
    if (code < POSITIONS.size() && POSITIONS[code])
        return std::uint32_t(POSITIONS[code]);
    return NO_KEY;
}

// command_alone ignores Shift, so callers that care about it test it themselves.
struct Held {
    bool shift, control, option, command;
    bool command_alone() const { return command && !control && !option; }
};

Held held(std::uint32_t bits) {
    return {(bits & modifier::SHIFT) != 0, (bits & modifier::CONTROL) != 0, (bits & modifier::OPTION) != 0,
            (bits & modifier::COMMAND) != 0};
}

// Shift, Option and Control must match exactly, held or not, and the first matching row wins.
// Command is not compared, so callers check it before they search.
std::optional<Command> table_lookup(std::uint32_t value, bool shift, bool option, bool control) {
    // Without this, a press with no key value would match any row whose key is NO_KEY.
    if (value == NO_KEY)
        return std::nullopt;
    for (const CommandSpec& row : COMMAND_TABLE)
        if (row.key == value && (row.shift != 0) == shift && (row.option != 0) == option &&
            (row.control != 0) == control)
            return row.command;
    return std::nullopt;
}

// Step 6 of the key map: a shortcut of Command alone.
std::optional<KeyAction> shortcut(const window::KeyboardInput& key, const Held& h, bool several_tabs) {
    std::uint32_t value = key_value(key);
    if (value == NO_KEY)
        return std::nullopt;
    // Ctrl+3 runs switch_tab(3). With a single tab, or with Shift, the digit falls through to the
    // table instead.
    if (!h.shift && several_tabs && value >= U'1' && value <= U'9')
        return KeyAction{KeyAction::RunCommand{*Command::switch_tab(value - U'0')}};
    // key_value folds = and + together, so Ctrl+Shift+= arrives as PLUS with Shift held. It is
    // answered here before the search, which would demand a row marked with Shift.
    if (h.shift && value == named_key::PLUS)
        return KeyAction{KeyAction::RunCommand{CommandKind::ZoomIn}};
    if (auto c = table_lookup(value, h.shift, false, false))
        return KeyAction{KeyAction::RunCommand{*c}};
    return std::nullopt;
}

KeyAction edit(EditCommand command) { return KeyAction{KeyAction::Edit{std::move(command)}}; }

KeyAction move(bool forward, bool extend, MoveUnit unit) {
    return edit(EditCommand::MoveSelection{forward, extend, unit});
}

// The kind that owns the caret's field (a list inside a footnote, say).
const BlockKind* caret_kind(const Document& document, const Selection& selection) {
    // A null block is passed on as a null kind, which tab_key treats as a caret outside lists and
    // tables. The pointer refers into the document, so it must not be kept across an edit.
    const Block* block = document.block(selection.focus.block);
    return block ? &block->kind.field_kind(selection.focus.sub) : nullptr;
}

std::optional<KeyAction> tab_key(const window::KeyboardInput& key, const Held& h, const Document& document,
                                 const Selection& selection) {
    if (h.control) {
        if (!h.option && !h.command)
            return KeyAction{KeyAction::RunCommand{h.shift ? CommandKind::PrevTab : CommandKind::NextTab}};
        return std::nullopt;
    }
    if (h.command && h.option)
        return std::nullopt;
    if (h.command)
        return std::nullopt;  // not reached: Command alone goes to the shortcuts
    auto own_text = [&]() -> std::optional<KeyAction> {
        if (auto text = typed_text(key))
            return edit(EditCommand::InsertText{*text});
        return std::nullopt;
    };
    if (h.option)
        return own_text();
    if (const BlockKind* kind = caret_kind(document, selection)) {
        if (kind->is<BlockKind::BulletList>() || kind->is<BlockKind::OrderedList>() || kind->is<BlockKind::TaskList>())
            return h.shift ? edit(EditCommand::OutdentListItem{}) : edit(EditCommand::IndentListItem{});
        if (kind->is<BlockKind::Table>())
            return edit(EditCommand::MoveToCell{h.shift});
    }
    // Outside lists and tables Shift+Tab types only what the press produced; a tab character is
    // 0x09, which typed_text refuses, so the press then has no action.
    if (h.shift)
        return own_text();
    // The tab is written out because typed_text would reject it as a control character.
    return edit(EditCommand::InsertText{"\t"});
}

}  // namespace

std::uint32_t modifier_bits(const window::Modifiers& m) {
    return (m.shift ? modifier::SHIFT : 0) | (m.ctrl ? modifier::COMMAND : 0) | (m.alt ? modifier::OPTION : 0) |
           (m.super ? modifier::CONTROL : 0);
}

// Backspace and Delete share one value, so the table cannot tell them apart. Classes not listed,
// such as Home or Space, skip the text and go to the physical position.
std::uint32_t key_value(const window::KeyboardInput& key) {
    using namespace named_key;
    switch (named_of(key)) {
    case Named::Return: return RETURN;
    case Named::Tab: return TAB;
    case Named::Up: return UP;
    case Named::Down: return DOWN;
    case Named::Left: return LEFT;
    case Named::Right: return RIGHT;
    case Named::Backspace:
    case Named::Delete: return DELETE;
    case Named::None: {
        std::string_view text = key.key_text;
        auto d = utf8::decode(text, 0);
        if (d.size != text.size())
            break;  // more than one scalar
        char32_t c = d.cp;
        if (c >= U'0' && c <= U'9')
            return c;
        if (c >= U'a' && c <= U'z')
            return c;
        // Capitals fold to small letters because the table search compares Shift on its own: A and
        // a both look up as a.
        if (c >= U'A' && c <= U'Z')
            return c - U'A' + U'a';
        switch (c) {
        case U'+':
        case U'=': return PLUS;
        case U'-':
        case U'_':
        case U'\u2212': return MINUS;
        case U',': return COMMA;
        case U'[':
        case U'{': return BRACKET_LEFT;
        case U']':
        case U'}': return BRACKET_RIGHT;
        default: break;
        }
        break;
    }
    default: break;
    }
    // A Cyrillic с decodes to one scalar outside the cases above; its key has code 46, so it
    // becomes c from 44 + 2 in the letter rows.
    return physical_key_value(key.scancode);
}

std::optional<ui::ChromeKey> chrome_key(const window::KeyboardInput& key, std::uint32_t modifiers) {
    if (!key.pressed)
        return std::nullopt;
    Held h = held(modifiers);
    using ui::KeyName;
    auto named = [&](KeyName name) {
        // Ctrl, Alt or Super with Tab all count as command here, so such a chord is not passed on
        // as a plain Tab.
        bool command = h.command_alone() || (name == KeyName::Tab && (h.control || h.command || h.option));
        return ui::ChromeKey::named(name, h.shift, command, h.option);
    };
    switch (named_of(key)) {
    case Named::Return: return named(KeyName::Enter);
    case Named::Escape: return named(KeyName::Escape);
    case Named::Backspace: return named(KeyName::Backspace);
    case Named::Delete: return named(KeyName::Delete);
    case Named::Left: return named(KeyName::Left);
    case Named::Right: return named(KeyName::Right);
    case Named::Up: return named(KeyName::Up);
    case Named::Down: return named(KeyName::Down);
    case Named::Home: return named(KeyName::Home);
    case Named::End: return named(KeyName::End);
    case Named::Tab: return named(KeyName::Tab);
    case Named::Space: {
        auto k = ui::ChromeKey::typed(" ", h.command_alone());
        k.shift = h.shift;
        k.option = h.option;
        return k;
    }
    case Named::PageUp:
    case Named::PageDown:
    case Named::Other: return std::nullopt;
    case Named::None: break;
    }
    // With Ctrl held the produced text can be a control character, which typed_text would refuse;
    // key_text still names the key, so Ctrl chords can be offered to the interface.
    std::optional<std::string> text;
    if (h.command_alone())
        text = key.key_text;
    else
        text = typed_text(key);
    if (!text || text->empty())
        return std::nullopt;
    auto k = ui::ChromeKey::typed(std::move(*text), h.command_alone());
    k.shift = h.shift;
    k.option = h.option;
    return k;
}

std::optional<KeyAction> key_action(const window::KeyboardInput& key, std::uint32_t modifiers,
                                    const Document& document, const Selection& selection, bool several_tabs) {
    if (!key.pressed)
        return std::nullopt;
    Held h = held(modifiers);
    // Rows with two modifiers are searched before the class is looked at, so they win over caret
    // motions. A miss falls through: Ctrl+Alt+Left without a row still moves by a word.
    if (h.command && h.option && !h.control)
        if (auto c = table_lookup(key_value(key), h.shift, true, false))
            return KeyAction{KeyAction::RunCommand{*c}};
    if (h.command && h.control && !h.option)
        if (auto c = table_lookup(key_value(key), h.shift, false, true))
            return KeyAction{KeyAction::RunCommand{*c}};

    const Named named = named_of(key);
    switch (named) {
    // GTK's text keys: Ctrl+Up/Down by paragraph, Ctrl+Left/Right by word (Alt as well, where
    // the window manager leaves it), Home/End the line, Ctrl+Home/End the document.
    case Named::Up:
    case Named::Down: {
        bool down = named == Named::Down;
        if (h.option || h.command_alone())
            return move(down, h.shift, MoveUnit::FieldEdge);
        return KeyAction{KeyAction::VerticalMove{down, h.shift}};
    }
    case Named::Left:
    case Named::Right: {
        bool forward = named == Named::Right;
        return move(forward, h.shift, h.option || h.command_alone() ? MoveUnit::Word : MoveUnit::Grapheme);
    }
    case Named::Home:
    case Named::End: {
        bool forward = named == Named::End;
        if (h.command_alone() || h.control)
            return move(forward, h.shift, MoveUnit::DocumentEdge);
        return KeyAction{KeyAction::VisualLineEdge{forward, h.shift}};
    }
    case Named::PageUp:
    case Named::PageDown:
        // Ctrl+Page Up/Down switch tabs, as in GNOME's applications.
        if (h.command_alone() && !h.shift)
            return KeyAction{KeyAction::RunCommand{named == Named::PageDown ? CommandKind::NextTab : CommandKind::PrevTab}};
        // Ctrl+Shift+Page Down lands here and extends by a page, since switching tabs requires
        // Shift to be up.
        return KeyAction{KeyAction::PageMove{named == Named::PageDown, h.shift}};
    case Named::Return:
        // A code block that ends the document has no block below to move to, so Ctrl+Return adds a
        // paragraph after it. Elsewhere, or with Shift or a selection, the press is looked up as a
        // shortcut below.
        if (h.command_alone() && !h.shift && selection.is_collapsed()) {
            const auto& blocks = document.blocks();
            if (!blocks.empty() && blocks.back().id == selection.focus.block &&
                blocks.back().kind.is<BlockKind::CodeBlock>())
                return edit(EditCommand::InsertParagraphAfter{selection.focus.block});
        }
        if (!h.command_alone())
            return h.shift ? edit(EditCommand::InsertLineBreak{}) : edit(EditCommand::SplitBlock{});
        return shortcut(key, h, several_tabs);
    case Named::Backspace:
    case Named::Delete:
        if (!h.command_alone())
            return named == Named::Backspace ? edit(EditCommand::DeleteBackward{}) : edit(EditCommand::DeleteForward{});
        if (!h.shift)
            return KeyAction{KeyAction::DeleteWord{named == Named::Delete}};
        return shortcut(key, h, several_tabs);
    case Named::Tab:
        // Ctrl+Tab is the desktop's way to the next tab, as Control+Tab is elsewhere.
        if (h.command_alone())
            return KeyAction{KeyAction::RunCommand{h.shift ? CommandKind::PrevTab : CommandKind::NextTab}};
        return tab_key(key, h, document, selection);
    case Named::Escape:
    case Named::Space:
    case Named::Other:
        if (h.control)
            return std::nullopt;
        // Space types here. Escape usually carries 0x1b, which typed_text refuses, so it gives no
        // action.
        if (!h.command) {
            if (auto text = typed_text(key))
                return edit(EditCommand::InsertText{*text});
            return std::nullopt;
        }
        if (h.option)
            return std::nullopt;
        return shortcut(key, h, several_tabs);
    case Named::None: break;
    }
    // Character keys.
    if (h.control)
        return std::nullopt;
    // Alt without Ctrl still types, so characters a layout puts behind Alt reach the document.
    if (!h.command) {
        if (auto text = typed_text(key))
            return edit(EditCommand::InsertText{*text});
        return std::nullopt;
    }
    if (h.command_alone())
        return shortcut(key, h, several_tabs);
    // Ctrl+Alt with no row in the table ends here and types nothing.
    return std::nullopt;
}

}  // namespace morv
