/*
 * Turns commands and fonts into their fixed names by using the enum value as an index into
 * constant tables. `command_identifier` builds on the two name lookups and adds the payload for
 * the three kinds that carry one. The lookups return views of string literals, which stay valid
 * for the whole run; only the identifier allocates a new string.
 */
#include "app/commands/command.hpp"

#include <array>

#include <fmt/format.h>

#include "base/check.hpp"

namespace morv {
namespace {

// The order must be that of CommandKind: OpenRecent is value 3 and so the fourth name. The array
// size rejects a surplus name, but a forgotten one would compile and leave the last entry empty,
// and two swapped names go unnoticed.
constexpr std::array<std::string_view, COMMAND_KIND_COUNT> KIND_NAMES{
    "NewTab", "NewDocument", "Open", "OpenRecent", "ClearRecentFiles", "Save", "SaveAs", "ExportPdf", "ExportDocx",
    "CloseTab", "CloseWindow", "Quit", "Undo", "Redo", "Cut", "Copy", "CopyMarkdown", "Paste", "PasteMarkdown",
    "PastePlain", "SelectAll", "Find", "FindNext", "FindPrevious", "GoToFootnote", "Settings", "Paragraph",
    "Heading1", "Heading2", "Heading3", "Heading4", "Heading5", "Heading6", "BulletList", "OrderedList", "TaskList",
    "BlockQuote", "CalloutNote", "CodeBlock", "Bold", "Italic", "InlineCode", "Strikethrough", "Link", "InsertTable",
    "InsertParagraphAbove", "InsertParagraphAfter", "InsertChart", "InsertImage", "InsertDivider",
    "InsertFootnote", "InsertInlineMath", "InsertDisplayMath", "EditSource", "EditMath", "EditImage",
    "DeleteImage", "RowBelow", "RowAbove", "ColumnRight", "ColumnLeft", "DeleteRow", "DeleteColumn", "AlignLeft",
    "AlignCenter", "AlignRight", "DeleteTable", "ResetTableWidths", "EqualTableWidths", "CommandPalette",
    "ToggleDrawer", "ShowOutline", "ToggleFocusMode", "ToggleSelectionPill", "ToggleAutoClosePairs",
    "ToggleInputRules", "ToggleSpellcheck", "ToggleRemoteImages", "ToggleHotExit", "ToggleLayoutMode",
    "LayoutResponsive", "LayoutClassic", "TogglePageNumbers", "ZoomIn", "ZoomOut", "ZoomReset", "ThemeSystem",
    "ThemeLight", "ThemeSepia", "ThemeDark", "NextTheme", "ToggleDarkMode", "SetFont", "NextFont",
    "TogglePresentMode", "ToggleFrameLatency", "NextTab", "PrevTab", "MoveTabToNewWindow", "MergeAllWindows",
    "SwitchTab",
};

// Ordered as FontChoice, like the display names below; a new font needs an entry at the same
// position in both tables. These spellings appear in SetFont identifiers.
constexpr std::array<std::string_view, FONT_CHOICE_COUNT> FONT_NAMES{
    "HelveticaNeue", "Inter", "IbmPlexSans", "NunitoSans", "Georgia", "TimesNewRoman",
    "EbGaramond", "LibreBaskerville", "Inconsolata", "IbmPlexMono", "JetBrainsMono",
};

constexpr std::array<std::string_view, FONT_CHOICE_COUNT> FONT_DISPLAY_NAMES{
    "Helvetica Neue", "Inter", "IBM Plex Sans", "Nunito Sans", "Georgia", "Times New Roman",
    "EB Garamond", "Libre Baskerville", "Inconsolata", "IBM Plex Mono", "JetBrains Mono",
};

}  // namespace

std::string_view command_kind_name(CommandKind kind) {
    // Runs before the indexing because an enum can hold a cast number beyond its last enumerator.
    check(std::size_t(kind) < COMMAND_KIND_COUNT, "command variant in range");
    return KIND_NAMES[std::size_t(kind)];
}

std::string_view font_choice_name(FontChoice font) {
    check(std::size_t(font) < FONT_CHOICE_COUNT, "font choice in range");
    return FONT_NAMES[std::size_t(font)];
}

std::string_view font_display_name(FontChoice font) {
    check(std::size_t(font) < FONT_CHOICE_COUNT, "font choice in range");
    return FONT_DISPLAY_NAMES[std::size_t(font)];
}

// Distinct payloads must give distinct identifiers, so a new kind with a payload needs a case
// here; the default would drop it.
std::string command_identifier(const Command& command) {
    const std::string_view name = command_kind_name(command.kind());
    switch (command.kind()) {
    case CommandKind::OpenRecent:
        // The index counts from 0, so the newest document is "OpenRecent(0)".
        return fmt::format("{}({})", name, command.recent_index());
    case CommandKind::SetFont:
        return fmt::format("{}({})", name, font_choice_name(command.font()));
    case CommandKind::SwitchTab:
        // The number is a std::uint8_t, which fmt prints as a number and not as a character.
        return fmt::format("{}({})", name, command.tab_number());
    default:
        return std::string(name);
    }
}

}  // namespace morv
