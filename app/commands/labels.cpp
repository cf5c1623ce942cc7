/*
 * Builds the words the interface shows for commands: shortcut text, short labels and tooltips.
 * Tooltips join a label and the shortcut of the command's table row, so a changed shortcut shows
 * up in them by itself, except for the heading range, which is spelled out here. Elements without
 * a tooltip give nullopt and not an empty string.
 */
#include "app/commands/labels.hpp"

#include <array>
#include <string_view>

#include <fmt/format.h>

#include "base/utf8.hpp"

namespace morv {
namespace {

// Same order as the named keys, indexed by key value minus NAMED_KEY_BASE. The key that presses of
// Backspace and Delete both yield is shown as "Backspace".
constexpr std::array<std::string_view, NAMED_KEY_COUNT> NAMED_KEY_LABELS{
    "Up", "Down", "Left", "Right", "Backspace", "\\", "Enter", "+", "-", ",", "Tab", "[", "]",
};

// Appends exactly one key name, with letters in upper case as on a keycap: 'k' gives "K". Digits
// take the code point branch.
void append_key(std::string& out, std::uint32_t key) {
    if (key >= U'a' && key <= U'z') {
        out.push_back(char(key - U'a' + 'A'));
    } else if (key >= NAMED_KEY_BASE && key < NAMED_KEY_BASE + NAMED_KEY_COUNT) {
        out += NAMED_KEY_LABELS[key - NAMED_KEY_BASE];
    } else if (key < NAMED_KEY_BASE && !(key >= 0xD800 && key <= 0xDFFF)) {
        // Surrogates are kept out because they have no valid UTF-8 form; they fall to the
        // replacement character below.
        utf8::append(out, char32_t(key));
    } else {
        out += "\xEF\xBF\xBD";  // not a key value; never in the table
    }
}

// Short labels that differ from the title.
std::optional<std::string_view> fixed_short_label(CommandKind kind) {
    // Looked up before the title, so an entry here wins over the table's wording. Kinds not listed
    // use their title without its ellipsis.
    switch (kind) {
    case CommandKind::Find: return "Search";
    case CommandKind::InsertTable: return "Table";
    case CommandKind::InsertChart: return "Chart";
    case CommandKind::InsertDivider: return "Divider";
    case CommandKind::InsertFootnote: return "Footnote";
    case CommandKind::InsertInlineMath: return "Inline Math";
    case CommandKind::InsertDisplayMath: return "Display Math";
    case CommandKind::RowBelow: return "Add Row";
    case CommandKind::ColumnRight: return "Add Column";
    case CommandKind::DeleteRow: return "Delete Row";
    case CommandKind::DeleteColumn: return "Delete Column";
    case CommandKind::CommandPalette: return "Command Palette";
    case CommandKind::ToggleDrawer: return "Sidebar";
    case CommandKind::ToggleFocusMode: return "Focus Mode";
    case CommandKind::ToggleDarkMode: return "Light / Dark";
    default: return std::nullopt;
    }
}

// Three bytes in UTF-8, so it has to be removed as a whole string and not as one char.
constexpr std::string_view ELLIPSIS = "…";

// The block kinds of the interface's list, by position, with the command whose shortcut they show.
struct BlockKindEntry {
    std::string_view name;
    CommandKind command;
};
// Callers pass a bare position, so the order is part of the interface: 0 is Paragraph, 7 Block
// Quote, 12 Code Block. Position 8 is also named in `block_kind_tooltip`.
constexpr std::array<BlockKindEntry, 13> BLOCK_KINDS{{
    {"Paragraph", CommandKind::Paragraph},
    {"Heading 1", CommandKind::Heading1},
    {"Heading 2", CommandKind::Heading2},
    {"Heading 3", CommandKind::Heading3},
    {"Heading 4", CommandKind::Heading4},
    {"Heading 5", CommandKind::Heading5},
    {"Heading 6", CommandKind::Heading6},
    {"Block Quote", CommandKind::BlockQuote},
    {"Callout (Note)", CommandKind::CalloutNote},
    {"Bullet List", CommandKind::BulletList},
    {"Ordered List", CommandKind::OrderedList},
    {"Task List", CommandKind::TaskList},
    {"Code Block", CommandKind::CodeBlock},
}};

// Without a key the label stands alone, which avoids a separator with nothing after it.
std::string with_shortcut(std::string_view label, const CommandSpec& spec) {
    if (!spec.has_key())
        return std::string(label);
    return fmt::format("{} · {}", label, shortcut_label(spec));
}

bool is_one_of(CommandKind kind, std::initializer_list<CommandKind> kinds) {
    for (CommandKind k : kinds)
        if (k == kind)
            return true;
    return false;
}

// A position of 13 or more gives no tooltip and is never used as an index.
std::optional<std::string> block_kind_tooltip(std::uint64_t position, bool quick) {
    if (position >= BLOCK_KINDS.size())
        return std::nullopt;
    const BlockKindEntry& entry = BLOCK_KINDS[position];
    // Position 8 is "Callout (Note)", which the quick variant shortens; the number has to move if
    // the list is reordered.
    const std::string_view name = quick && position == 8 ? std::string_view("Callout") : entry.name;
    return with_shortcut(name, command_spec(entry.command));
}

}  // namespace

// The modifiers come out in a fixed order whatever the order of the parameters: 'k' with shift and
// option gives "Ctrl+Alt+Shift+K". Ctrl is always present, as in `linux_chord`.
std::string shortcut_label(std::uint32_t key, bool shift, bool option, bool control) {
    std::string out = "Ctrl+";
    if (option)
        out += "Alt+";
    if (shift)
        out += "Shift+";
    if (control)
        out += "Super+";
    append_key(out, key);
    return out;
}

// Empty for a row without a key, which would otherwise yield a label for a shortcut that does not
// exist.
std::string shortcut_label(const CommandSpec& spec) {
    if (!spec.has_key())
        return {};
    return shortcut_label(spec.key, spec.shift != 0, spec.option != 0, spec.control != 0);
}

std::string command_short_label(const Command& command) {
    if (auto fixed = fixed_short_label(command.kind()))
        return std::string(*fixed);
    std::string_view title = command_spec(command).title;
    // The loop removes repeated ellipses as well. `title` is only a view being shortened, so the
    // table's own text stays as it is.
    while (title.ends_with(ELLIPSIS))
        title.remove_suffix(ELLIPSIS.size());
    return std::string(title);
}

// Tries the element's alternatives one by one; at most one matches. Command buttons and quick
// commands each have their own list of kinds, so the same command can have a tooltip in one place
// and none in the other.
std::optional<std::string> command_tooltip(const TooltipElement& element) {
    using namespace tooltip;
    if (auto* button = std::get_if<CommandButton>(&element)) {
        const CommandKind kind = button->command.kind();
        // Link is absent here, so a plain command button for it gets no tooltip; the separate link
        // button has a fixed text instead.
        if (!is_one_of(kind, {CommandKind::NewTab, CommandKind::Find, CommandKind::Bold, CommandKind::Italic,
                              CommandKind::InlineCode, CommandKind::Strikethrough, CommandKind::CommandPalette,
                              CommandKind::ToggleDrawer, CommandKind::ToggleFocusMode, CommandKind::ToggleSpellcheck,
                              CommandKind::ToggleLayoutMode, CommandKind::ToggleDarkMode}))
            return std::nullopt;
        return with_shortcut(command_short_label(button->command), command_spec(button->command));
    }
    // Gives "Headings · Ctrl+1–Ctrl+6". The digits are fixed here and not read from the heading
    // rows, so new heading shortcuts need an edit here too.
    if (std::holds_alternative<HeadingsButton>(element))
        return fmt::format("Headings · {}–{}", shortcut_label(U'1', false, false, false),
                           shortcut_label(U'6', false, false, false));
    if (std::holds_alternative<ListButton>(element))
        return with_shortcut("List", command_spec(CommandKind::BulletList));
    if (auto* kind = std::get_if<BlockKindButton>(&element))
        return block_kind_tooltip(kind->position, false);
    if (std::holds_alternative<LinkButton>(element))
        return std::string("Insert Link");
    if (auto* quick = std::get_if<QuickCommand>(&element)) {
        const CommandKind kind = quick->command.kind();
        // Adds the link, source and table commands that the list above lacks, and leaves out the
        // toggles, NewTab, Find and the palette.
        if (!is_one_of(kind, {CommandKind::Bold, CommandKind::Italic, CommandKind::InlineCode,
                              CommandKind::Strikethrough, CommandKind::Link, CommandKind::EditSource,
                              CommandKind::RowBelow, CommandKind::ColumnRight, CommandKind::DeleteRow,
                              CommandKind::DeleteColumn, CommandKind::AlignLeft, CommandKind::AlignCenter,
                              CommandKind::AlignRight}))
            return std::nullopt;
        return with_shortcut(command_short_label(quick->command), command_spec(quick->command));
    }
    if (auto* kind = std::get_if<QuickBlockKind>(&element))
        return block_kind_tooltip(kind->position, true);
    if (std::holds_alternative<QuickTable>(element))
        return with_shortcut("Table", command_spec(CommandKind::InsertTable));
    // The 5 is part of the text and has to follow the real limit by hand.
    if (std::holds_alternative<QuickIconLimit>(element))
        return std::string("Up to 5 quick icons — turn another off first");
    return std::nullopt;
}

}  // namespace morv
