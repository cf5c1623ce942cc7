// Every user-level action as one small value: what a menu item, a shortcut, an interface button
// or a palette row runs. A command is its variant and, for OpenRecent, SetFont and SwitchTab, a
// payload; the variant number orders commands wherever they are compared.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "view/layout/settings.hpp"

namespace morv {

enum class CommandKind : std::uint8_t {
    NewTab, NewDocument, Open, OpenRecent, ClearRecentFiles, Save, SaveAs, ExportPdf, ExportDocx,
    CloseTab, CloseWindow, Quit, Undo, Redo, Cut, Copy, CopyMarkdown, Paste, PasteMarkdown,
    PastePlain, SelectAll, Find, FindNext, FindPrevious, GoToFootnote, Settings, Paragraph,
    Heading1, Heading2, Heading3, Heading4, Heading5, Heading6, BulletList, OrderedList, TaskList,
    BlockQuote, CalloutNote, CodeBlock, Bold, Italic, InlineCode, Strikethrough, Link, InsertTable,
    InsertParagraphAbove, InsertParagraphAfter, InsertChart, InsertImage, InsertDivider,
    InsertFootnote, InsertInlineMath, InsertDisplayMath, EditSource, EditMath, EditImage,
    DeleteImage, RowBelow, RowAbove, ColumnRight, ColumnLeft, DeleteRow, DeleteColumn, AlignLeft,
    AlignCenter, AlignRight, DeleteTable, ResetTableWidths, EqualTableWidths, CommandPalette,
    ToggleDrawer, ShowOutline, ToggleFocusMode, ToggleSelectionPill, ToggleAutoClosePairs,
    ToggleInputRules, ToggleSpellcheck, ToggleRemoteImages, ToggleHotExit, ToggleLayoutMode,
    LayoutResponsive, LayoutClassic, TogglePageNumbers, ZoomIn, ZoomOut, ZoomReset, ThemeSystem,
    ThemeLight, ThemeSepia, ThemeDark, NextTheme, ToggleDarkMode, SetFont, NextFont,
    TogglePresentMode, ToggleFrameLatency, NextTab, PrevTab, MoveTabToNewWindow, MergeAllWindows,
    SwitchTab,
};
inline constexpr std::size_t COMMAND_KIND_COUNT = 101;
static_assert(std::size_t(CommandKind::SwitchTab) + 1 == COMMAND_KIND_COUNT);

// The variant name ("NewTab", "SetFont").
std::string_view command_kind_name(CommandKind kind);
// "HelveticaNeue" ... "JetBrainsMono".
std::string_view font_choice_name(FontChoice font);
// "Helvetica Neue" ... "JetBrains Mono", as the SetFont rows title them.
std::string_view font_display_name(FontChoice font);

class Command {
public:
    // A command without a payload; the three payload variants have their own makers.
    constexpr Command(CommandKind kind) : kind_(kind) {}

    // The recent-documents entry, 0 the newest.
    static constexpr Command open_recent(std::uint64_t index) { return Command(CommandKind::OpenRecent, index); }
    static constexpr Command set_font(FontChoice font) { return Command(CommandKind::SetFont, std::uint64_t(font)); }
    // The tab number as typed, 1 to 9; none for any other number.
    static constexpr std::optional<Command> switch_tab(std::uint64_t number) {
        if (number < 1 || number > 9)
            return std::nullopt;
        return Command(CommandKind::SwitchTab, number);
    }

    constexpr CommandKind kind() const { return kind_; }
    constexpr std::uint8_t number() const { return std::uint8_t(kind_); }
    // The payloads, each 0 for the other variants.
    constexpr std::uint64_t recent_index() const { return kind_ == CommandKind::OpenRecent ? payload_ : 0; }
    constexpr FontChoice font() const {
        return kind_ == CommandKind::SetFont ? FontChoice(payload_) : FontChoice::HelveticaNeue;
    }
    constexpr std::uint8_t tab_number() const { return kind_ == CommandKind::SwitchTab ? std::uint8_t(payload_) : 0; }

    // By variant, then payload (zero for the variants without one).
    friend constexpr bool operator==(const Command&, const Command&) = default;
    friend constexpr auto operator<=>(const Command&, const Command&) = default;

private:
    constexpr Command(CommandKind kind, std::uint64_t payload) : kind_(kind), payload_(payload) {}

    CommandKind kind_;
    std::uint64_t payload_ = 0;
};

// The variant name, with the payload in parentheses for the three payload variants:
// "NewTab", "OpenRecent(3)", "SetFont(IbmPlexSans)", "SwitchTab(2)". The menu bar's item ids.
std::string command_identifier(const Command& command);

// The next document font, JetBrainsMono wrapping to HelveticaNeue.
constexpr FontChoice next_font(FontChoice font) {
    return FontChoice((std::size_t(font) + 1) % FONT_CHOICE_COUNT);
}

}  // namespace morv
