// The one static command table: 109 rows binding each command to its shortcut, title, palette
// keywords, menu and two presentation flags. The menu bar is built from it in row order, the
// key handler looks shortcuts up in it, the palette lists and matches its rows and the drawn
// interface takes labels and tooltips from it. The table keeps the shortcut as the portable
// design states it (Command plus Shift, Option, Control); app/commands/keys.hpp maps it to
// Linux keys.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "app/commands/command.hpp"

namespace morv {

// A shortcut key: a Unicode scalar value (a lower-case letter or a digit), a named key
// (NAMED_KEY_BASE + n) or NO_KEY.
inline constexpr std::uint32_t NO_KEY = 0xFFFFFFFF;
// One past the last Unicode code point, 0x10FFFF, so a named key can never equal a character.
// NO_KEY lies far above both ranges, so the three kinds of value stay apart in one 32-bit field.
inline constexpr std::uint32_t NAMED_KEY_BASE = 0x110000;
namespace named_key {
// The offsets run from 0 to 12 without a gap, since rows_cover_commands tests named keys as one
// range. A new name takes the next free offset, and NAMED_KEY_COUNT grows with it.
inline constexpr std::uint32_t UP = NAMED_KEY_BASE + 0;
inline constexpr std::uint32_t DOWN = NAMED_KEY_BASE + 1;
inline constexpr std::uint32_t LEFT = NAMED_KEY_BASE + 2;
inline constexpr std::uint32_t RIGHT = NAMED_KEY_BASE + 3;
// Its label is "Backspace": DeleteRow, with Option, reads "Ctrl+Alt+Backspace".
inline constexpr std::uint32_t DELETE = NAMED_KEY_BASE + 4;
// Punctuation has to be a named key to appear in a row, because the table's key check accepts
// letters and digits as the sole plain characters. A row keyed with the character itself would not
// compile.
inline constexpr std::uint32_t BACKSLASH = NAMED_KEY_BASE + 5;
// Its label is "Enter", not the constant's name.
inline constexpr std::uint32_t RETURN = NAMED_KEY_BASE + 6;
inline constexpr std::uint32_t PLUS = NAMED_KEY_BASE + 7;
inline constexpr std::uint32_t MINUS = NAMED_KEY_BASE + 8;
inline constexpr std::uint32_t COMMA = NAMED_KEY_BASE + 9;
inline constexpr std::uint32_t TAB = NAMED_KEY_BASE + 10;
// The tab rows combine the brackets with Shift, which stays a separate modifier: NextTab reads
// "Ctrl+Shift+]", not the character that Shift would produce.
inline constexpr std::uint32_t BRACKET_LEFT = NAMED_KEY_BASE + 11;
inline constexpr std::uint32_t BRACKET_RIGHT = NAMED_KEY_BASE + 12;
}  // namespace named_key
// One more than the highest offset above. The key check accepts values below NAMED_KEY_BASE + 13,
// so a row using a key added at offset 13 fails to compile until this count is raised.
inline constexpr std::uint32_t NAMED_KEY_COUNT = 13;

// The values index the name array in menu_name, so the order here must match the order there. A
// menu inserted in the middle without its name in the same place would shift the later names.
enum class Menu : std::uint8_t { File, Edit, Format, Insert, Table, View, Window };
// Sizes the name array and bounds the index check in menu_name, so it has to change together with
// the enumerators.
inline constexpr std::size_t MENU_COUNT = 7;
// "File" ... "Window".
std::string_view menu_name(Menu menu);

// A row's extra palette words, at most six.
class Keywords {
public:
    // InsertDisplayMath fills all six places, so giving it one more word means raising this first.
    static constexpr std::size_t CAPACITY = 6;

    // An empty list; a row written with {} has no extra words.
    constexpr Keywords() = default;
    // Stores views, not copies of the characters, so the words must outlive the object. The string
    // literals in the table do, as they last for the whole program.
    constexpr Keywords(std::initializer_list<std::string_view> words) {
        for (std::string_view w : words) {
            // Tested before the write, so a seventh word is stopped while count_ is 6 instead of
            // landing past the end of words_.
            if (count_ == CAPACITY)
                throw "too many keywords";  // a constant-evaluation error, never run
            words_[count_++] = w;
        }
    }
    // Together with end() this allows a range-for over the words that were given. The unfilled
    // places of words_ stay outside the range, so a reader does not meet empty views.
    constexpr const std::string_view* begin() const { return words_.data(); }
    // Bounded by count_, not by CAPACITY: with two words the range is words_[0] and words_[1].
    constexpr const std::string_view* end() const { return words_.data() + count_; }
    constexpr std::size_t size() const { return count_; }
    constexpr bool empty() const { return count_ == 0; }

private:
    // Places from count_ on remain empty views.
    std::array<std::string_view, CAPACITY> words_{};
    // Number of filled places and also the index of the next free one; it stays within 0 to
    // CAPACITY.
    std::size_t count_ = 0;
};

// One row of the table. It is an aggregate that detail::row fills by position, so adding, removing
// or reordering fields here means changing that initializer too.
struct CommandSpec {
    std::uint32_t key = NO_KEY;  // every shortcut includes the Command key
    // The three modifier bytes hold 0 or 1 and list what is pressed besides Command. Save has 0,
    // 0, 0 and SaveAs has 1, 0, 0, though both need Command. shortcuts_unique rejects larger
    // values.
    std::uint8_t shift = 0;
    std::uint8_t option = 0;
    std::uint8_t control = 0;
    // Holds the payload as well as the kind, which is what tells the SetFont rows apart. A plain
    // CommandKind converts to a Command, as in this default.
    Command command = CommandKind::NewTab;
    // A view of a string literal, so it stays valid for the whole program. It may end in "…",
    // which command_short_label takes off for buttons and tooltips.
    std::string_view title;
    Keywords keywords;
    // False for Quit, FindNext and FindPrevious, which still keep their menu place and their
    // shortcut.
    bool in_palette = true;
    // Set on a row that starts a new group within its menu, such as Save after ClearRecentFiles.
    // The first row of a menu leaves it false.
    bool separator_before = false;
    Menu menu = Menu::File;

    // The key alone decides this. Modifiers of 0, 0, 0 say nothing, because a plain Command
    // shortcut has them too.
    constexpr bool has_key() const { return key != NO_KEY; }
};

// Fixes the array's length, so it must match the rows written below. One row too many does not
// compile. One too few would leave a default row at the end, with NewTab as its command and an
// empty title, which rows_cover_commands rejects.
inline constexpr std::size_t COMMAND_ROW_COUNT = 109;

namespace detail {
// Groups the modifier bytes so that a row names one combination instead of three loose numbers.
// The order is shift, option, control, as in CommandSpec.
struct Modifiers {
    std::uint8_t shift = 0, option = 0, control = 0;
};
// NO_MODS and CMD hold the same zeros, since Command is implied by having a key. They differ for
// the reader alone: NO_MODS goes with NO_KEY, CMD with a real key. Pairing NO_KEY with one of the
// other constants fails shortcuts_unique.
inline constexpr Modifiers NO_MODS{}, CMD{}, SHIFT_CMD{1, 0, 0}, OPT_CMD{0, 1, 0}, OPT_SHIFT_CMD{1, 1, 0},
    CTRL_CMD{0, 0, 1};

// Builds one row at compile time. Each argument is required, so a row cannot silently fall back on
// a default of CommandSpec, such as the File menu.
constexpr CommandSpec row(std::uint32_t key, Modifiers m, Command command, std::string_view title, Keywords keywords,
                          bool in_palette, bool separator_before, Menu menu) {
    // Filled by position. The three modifier bytes share a type, and so do the two flags, so the
    // compiler would accept them swapped; keep this order equal to the field order.
    return CommandSpec{key, m.shift, m.option, m.control, command, title, keywords, in_palette, separator_before, menu};
}
}  // namespace detail

// Row order is menu order.
inline constexpr std::array<CommandSpec, COMMAND_ROW_COUNT> COMMAND_TABLE = [] {
    using namespace detail;
    // A row's position is its index, and the trailing numbers repeat it, so inserting a row shifts
    // the later ones. Rows of one kind must stay next to each other: find_command_spec starts at
    // the first row of a kind and stops at the first row of another, so a font row placed
    // elsewhere would not be found.
    return std::array<CommandSpec, COMMAND_ROW_COUNT>{
    row(U't', CMD, CommandKind::NewTab, "New Tab", {"tab", "newtab"}, true, false, Menu::File),  // 0
    row(U'n', CMD, CommandKind::NewDocument, "New Window", {"new", "newdoc", "newwin", "window"}, true, false, Menu::File),  // 1
    row(U'o', CMD, CommandKind::Open, "Open…", {}, true, false, Menu::File),  // 2
    row(NO_KEY, NO_MODS, CommandKind::ClearRecentFiles, "Clear Recent Files", {}, true, false, Menu::File),  // 3
    row(U's', CMD, CommandKind::Save, "Save", {}, true, true, Menu::File),  // 4
    row(U's', SHIFT_CMD, CommandKind::SaveAs, "Save As…", {}, true, false, Menu::File),  // 5
    row(U'e', SHIFT_CMD, CommandKind::ExportPdf, "Export to PDF…", {"pdf", "export", "print"}, true, false, Menu::File),  // 6
    row(U'e', OPT_SHIFT_CMD, CommandKind::ExportDocx, "Export to Word (.docx)…", {"docx", "word", "msword"}, true, false, Menu::File),  // 7
    row(U'w', CMD, CommandKind::CloseTab, "Close Tab", {"close"}, true, true, Menu::File),  // 8
    row(U'w', SHIFT_CMD, CommandKind::CloseWindow, "Close Window", {}, true, false, Menu::File),  // 9
    row(U'q', CMD, CommandKind::Quit, "Quit Morv", {}, false, true, Menu::File),  // 10
    row(U'z', CMD, CommandKind::Undo, "Undo", {}, true, false, Menu::Edit),  // 11
    row(U'z', SHIFT_CMD, CommandKind::Redo, "Redo", {}, true, false, Menu::Edit),  // 12
    row(U'x', CMD, CommandKind::Cut, "Cut", {}, true, true, Menu::Edit),  // 13
    row(U'c', CMD, CommandKind::Copy, "Copy", {}, true, false, Menu::Edit),  // 14
    row(U'c', CTRL_CMD, CommandKind::CopyMarkdown, "Copy as Markdown", {}, true, false, Menu::Edit),  // 15
    row(U'v', CMD, CommandKind::Paste, "Paste", {}, true, false, Menu::Edit),  // 16
    row(U'v', CTRL_CMD, CommandKind::PasteMarkdown, "Paste Markdown as Styled", {}, true, false, Menu::Edit),  // 17
    row(U'v', SHIFT_CMD, CommandKind::PastePlain, "Paste Plain Text", {}, true, false, Menu::Edit),  // 18
    row(U'a', CMD, CommandKind::SelectAll, "Select All", {}, true, false, Menu::Edit),  // 19
    row(U'f', CMD, CommandKind::Find, "Find…", {}, true, true, Menu::Edit),  // 20
    row(U'g', CMD, CommandKind::FindNext, "Find Next", {}, false, false, Menu::Edit),  // 21
    row(U'g', SHIFT_CMD, CommandKind::FindPrevious, "Find Previous", {}, false, false, Menu::Edit),  // 22
    row(NO_KEY, NO_MODS, CommandKind::GoToFootnote, "Go to Footnote", {"gotofn", "jumpfn"}, true, false, Menu::Edit),  // 23
    row(named_key::COMMA, CMD, CommandKind::Settings, "Settings…", {"prefs", "preferences", "config"}, true, true, Menu::Edit),  // 24
    row(U'0', OPT_CMD, CommandKind::Paragraph, "Paragraph", {"p", "body", "text"}, true, false, Menu::Format),  // 25
    row(U'1', CMD, CommandKind::Heading1, "Heading 1", {"h1", "heading1"}, true, false, Menu::Format),  // 26
    row(U'2', CMD, CommandKind::Heading2, "Heading 2", {"h2", "heading2"}, true, false, Menu::Format),  // 27
    row(U'3', CMD, CommandKind::Heading3, "Heading 3", {"h3", "heading3"}, true, false, Menu::Format),  // 28
    row(U'4', CMD, CommandKind::Heading4, "Heading 4", {"h4", "heading4"}, true, false, Menu::Format),  // 29
    row(U'5', CMD, CommandKind::Heading5, "Heading 5", {"h5", "heading5"}, true, false, Menu::Format),  // 30
    row(U'6', CMD, CommandKind::Heading6, "Heading 6", {"h6", "heading6"}, true, false, Menu::Format),  // 31
    row(U'8', SHIFT_CMD, CommandKind::BulletList, "Bullet List", {"ul", "bullet"}, true, false, Menu::Format),  // 32
    row(U'7', SHIFT_CMD, CommandKind::OrderedList, "Ordered List", {"ol", "numbered"}, true, false, Menu::Format),  // 33
    row(U'9', SHIFT_CMD, CommandKind::TaskList, "Task List", {"todo", "check", "checkbox"}, true, false, Menu::Format),  // 34
    row(NO_KEY, NO_MODS, CommandKind::BlockQuote, "Block Quote", {"bq", "quote", "blockquote"}, true, false, Menu::Format),  // 35
    row(NO_KEY, NO_MODS, CommandKind::CalloutNote, "Callout (Note)", {"note", "callout", "admonition"}, true, false, Menu::Format),  // 36
    row(NO_KEY, NO_MODS, CommandKind::CodeBlock, "Code Block", {"code", "fence"}, true, false, Menu::Format),  // 37
    row(U'b', CMD, CommandKind::Bold, "Bold", {}, true, true, Menu::Format),  // 38
    row(U'i', CMD, CommandKind::Italic, "Italic", {}, true, false, Menu::Format),  // 39
    row(U'e', CMD, CommandKind::InlineCode, "Inline Code", {}, true, false, Menu::Format),  // 40
    row(U'x', SHIFT_CMD, CommandKind::Strikethrough, "Strikethrough", {}, true, false, Menu::Format),  // 41
    row(U'l', CMD, CommandKind::Link, "Link…", {}, true, false, Menu::Format),  // 42
    row(U't', OPT_CMD, CommandKind::InsertTable, "Table (3×3)", {"tbl", "table"}, true, false, Menu::Insert),  // 43
    row(NO_KEY, NO_MODS, CommandKind::InsertParagraphAbove, "Insert Paragraph Above", {"above", "before", "pabove"}, true, false, Menu::Insert),  // 44
    row(NO_KEY, NO_MODS, CommandKind::InsertParagraphAfter, "Insert Paragraph After", {"after", "below", "pafter"}, true, false, Menu::Insert),  // 45
    row(NO_KEY, NO_MODS, CommandKind::InsertChart, "Chart Block", {"chart", "graph"}, true, false, Menu::Insert),  // 46
    row(NO_KEY, NO_MODS, CommandKind::InsertImage, "Image…", {"img", "pic", "photo"}, true, false, Menu::Insert),  // 47
    row(NO_KEY, NO_MODS, CommandKind::InsertDivider, "Thematic Break", {"hr", "divider", "rule"}, true, false, Menu::Insert),  // 48
    row(NO_KEY, NO_MODS, CommandKind::InsertFootnote, "Insert Footnote", {"fn", "footnote"}, true, false, Menu::Insert),  // 49
    row(U'm', SHIFT_CMD, CommandKind::InsertInlineMath, "Insert Inline Math", {"math", "latex", "eq", "inline math", "formula"}, true, false, Menu::Insert),  // 50
    row(U'm', OPT_CMD, CommandKind::InsertDisplayMath, "Insert Display Math", {"equation", "formula", "display math", "math block", "latex", "math"}, true, false, Menu::Insert),  // 51
    row(NO_KEY, NO_MODS, CommandKind::EditSource, "Edit Source…", {}, true, true, Menu::Insert),  // 52
    row(NO_KEY, NO_MODS, CommandKind::EditMath, "Edit Math Formula…", {}, true, false, Menu::Insert),  // 53
    row(NO_KEY, NO_MODS, CommandKind::EditImage, "Edit Image Alt / Source…", {}, true, false, Menu::Insert),  // 54
    row(NO_KEY, NO_MODS, CommandKind::DeleteImage, "Delete Image", {}, true, false, Menu::Insert),  // 55
    row(named_key::DOWN, OPT_CMD, CommandKind::RowBelow, "Insert Row Below", {}, true, false, Menu::Table),  // 56
    row(named_key::UP, OPT_CMD, CommandKind::RowAbove, "Insert Row Above", {}, true, false, Menu::Table),  // 57
    row(named_key::RIGHT, OPT_CMD, CommandKind::ColumnRight, "Insert Column Right", {}, true, false, Menu::Table),  // 58
    row(named_key::LEFT, OPT_CMD, CommandKind::ColumnLeft, "Insert Column Left", {}, true, false, Menu::Table),  // 59
    row(named_key::DELETE, OPT_CMD, CommandKind::DeleteRow, "Delete Row", {}, true, true, Menu::Table),  // 60
    row(named_key::DELETE, OPT_SHIFT_CMD, CommandKind::DeleteColumn, "Delete Column", {}, true, false, Menu::Table),  // 61
    row(NO_KEY, NO_MODS, CommandKind::AlignLeft, "Align Left", {}, true, true, Menu::Table),  // 62
    row(NO_KEY, NO_MODS, CommandKind::AlignCenter, "Align Center", {}, true, false, Menu::Table),  // 63
    row(NO_KEY, NO_MODS, CommandKind::AlignRight, "Align Right", {}, true, false, Menu::Table),  // 64
    row(NO_KEY, NO_MODS, CommandKind::ResetTableWidths, "Reset Table Column Widths", {"resetcols", "autofit", "colwidth"}, true, true, Menu::Table),  // 65
    row(NO_KEY, NO_MODS, CommandKind::EqualTableWidths, "Equal Table Column Widths", {"equalcols", "evencols"}, true, false, Menu::Table),  // 66
    row(NO_KEY, NO_MODS, CommandKind::DeleteTable, "Delete Table", {}, true, true, Menu::Table),  // 67
    row(U'k', CMD, CommandKind::CommandPalette, "Command Palette…", {}, true, false, Menu::View),  // 68
    row(named_key::BACKSLASH, CMD, CommandKind::ToggleDrawer, "Toggle Drawer", {}, true, false, Menu::View),  // 69
    row(NO_KEY, NO_MODS, CommandKind::ShowOutline, "Show Outline", {}, true, false, Menu::View),  // 70
    row(NO_KEY, NO_MODS, CommandKind::ToggleFocusMode, "Toggle Focus Mode", {}, true, true, Menu::View),  // 71
    row(NO_KEY, NO_MODS, CommandKind::ToggleSelectionPill, "Toggle Selection Pill", {}, true, false, Menu::View),  // 72
    row(NO_KEY, NO_MODS, CommandKind::ToggleAutoClosePairs, "Toggle Auto-Close Brackets", {}, true, false, Menu::View),  // 73
    row(NO_KEY, NO_MODS, CommandKind::ToggleInputRules, "Toggle Markdown Input Rules", {}, true, false, Menu::View),  // 74
    row(NO_KEY, NO_MODS, CommandKind::ToggleSpellcheck, "Highlight Spelling Errors", {"spell", "spelling", "spellcheck"}, true, false, Menu::View),  // 75
    row(NO_KEY, NO_MODS, CommandKind::ToggleRemoteImages, "Load Remote Images (HTTPS)", {"remote", "remoteimg", "https"}, true, false, Menu::View),  // 76
    row(NO_KEY, NO_MODS, CommandKind::ToggleHotExit, "Toggle Hot Exit", {}, true, false, Menu::View),  // 77
    row(named_key::PLUS, CMD, CommandKind::ZoomIn, "Zoom In", {}, true, true, Menu::View),  // 78
    row(named_key::MINUS, CMD, CommandKind::ZoomOut, "Zoom Out", {}, true, false, Menu::View),  // 79
    row(U'0', CMD, CommandKind::ZoomReset, "Actual Size", {}, true, false, Menu::View),  // 80
    row(NO_KEY, NO_MODS, CommandKind::ToggleLayoutMode, "Toggle Layout Mode", {"layout", "canvas", "width"}, true, true, Menu::View),  // 81
    row(NO_KEY, NO_MODS, CommandKind::LayoutResponsive, "Layout: Responsive", {"resp", "fluid"}, true, false, Menu::View),  // 82
    row(NO_KEY, NO_MODS, CommandKind::LayoutClassic, "Classic Page Layout", {"classic", "page", "pages", "a4", "letter"}, true, false, Menu::View),  // 83
    row(NO_KEY, NO_MODS, CommandKind::TogglePageNumbers, "Toggle Page Numbers", {"pagenum", "pagenumbers"}, true, false, Menu::View),  // 84
    row(NO_KEY, NO_MODS, CommandKind::ThemeSystem, "Theme: System", {}, true, true, Menu::View),  // 85
    row(NO_KEY, NO_MODS, CommandKind::ThemeLight, "Theme: Paper Light", {}, true, false, Menu::View),  // 86
    row(NO_KEY, NO_MODS, CommandKind::ThemeSepia, "Theme: Warm Sepia", {}, true, false, Menu::View),  // 87
    row(NO_KEY, NO_MODS, CommandKind::ThemeDark, "Theme: Quiet Dark", {}, true, false, Menu::View),  // 88
    row(NO_KEY, NO_MODS, CommandKind::NextTheme, "Next Theme", {}, true, false, Menu::View),  // 89
    row(NO_KEY, NO_MODS, CommandKind::ToggleDarkMode, "Toggle Light / Dark", {}, true, false, Menu::View),  // 90
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::HelveticaNeue), "Font: Helvetica Neue", {}, true, true, Menu::View),  // 91
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::Inter), "Font: Inter", {}, true, false, Menu::View),  // 92
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::IbmPlexSans), "Font: IBM Plex Sans", {}, true, false, Menu::View),  // 93
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::NunitoSans), "Font: Nunito Sans", {}, true, false, Menu::View),  // 94
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::Georgia), "Font: Georgia", {}, true, false, Menu::View),  // 95
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::TimesNewRoman), "Font: Times New Roman", {}, true, false, Menu::View),  // 96
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::EbGaramond), "Font: EB Garamond", {}, true, false, Menu::View),  // 97
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::LibreBaskerville), "Font: Libre Baskerville", {}, true, false, Menu::View),  // 98
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::Inconsolata), "Font: Inconsolata", {}, true, false, Menu::View),  // 99
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::IbmPlexMono), "Font: IBM Plex Mono", {}, true, false, Menu::View),  // 100
    row(NO_KEY, NO_MODS, Command::set_font(FontChoice::JetBrainsMono), "Font: JetBrains Mono", {}, true, false, Menu::View),  // 101
    row(U'm', CMD, CommandKind::NextFont, "Next Font", {}, true, false, Menu::View),  // 102
    row(U'l', SHIFT_CMD, CommandKind::TogglePresentMode, "Toggle Present Mode (Fifo / Immediate)", {}, true, true, Menu::View),  // 103
    row(NO_KEY, NO_MODS, CommandKind::ToggleFrameLatency, "Toggle Frame Latency (1 / 2)", {}, true, false, Menu::View),  // 104
    row(named_key::BRACKET_RIGHT, SHIFT_CMD, CommandKind::NextTab, "Show Next Tab", {"nexttab", "tabnext"}, true, false, Menu::Window),  // 105
    row(named_key::BRACKET_LEFT, SHIFT_CMD, CommandKind::PrevTab, "Show Previous Tab", {"prevtab", "tabprev"}, true, false, Menu::Window),  // 106
    row(NO_KEY, NO_MODS, CommandKind::MoveTabToNewWindow, "Move Tab to New Window", {"detach", "movetab", "popout"}, true, true, Menu::Window),  // 107
    row(NO_KEY, NO_MODS, CommandKind::MergeAllWindows, "Merge All Windows", {"merge", "mergewindows", "combine", "gather"}, true, false, Menu::Window),  // 108
    };
}();

namespace detail {
// No two keyed rows share the key and the three modifier bytes; rows without a key have none.
constexpr bool shortcuts_unique(const std::array<CommandSpec, COMMAND_ROW_COUNT>& table) {
    // Compares each keyed row with the rows after it. That is at most 109 * 108 / 2 = 5886 pairs,
    // and within the static_assert they cost compile time, not run time.
    for (std::size_t i = 0; i < table.size(); ++i) {
        const CommandSpec& a = table[i];
        // Rows without a key all share NO_KEY, so comparing them would report false duplicates.
        // They are checked for stray modifiers and then skipped.
        if (!a.has_key()) {
            // A modifier without a key could not form a shortcut, so such a row is treated as a
            // mistake in the table.
            if (a.shift || a.option || a.control)
                return false;
            continue;
        }
        // The comparison below works on raw bytes. Without this limit, shift values of 1 and 2
        // would both mean "pressed" but count as different, and a real clash would go unnoticed.
        if (a.shift > 1 || a.option > 1 || a.control > 1)
            return false;
        // Starts after i because the pairs with earlier rows were compared when those rows were a.
        // This also keeps a row from clashing with itself.
        for (std::size_t j = i + 1; j < table.size(); ++j) {
            const CommandSpec& b = table[j];
            // All four values must match for a clash. The key 'e' stands in rows 6, 7 and 40 with
            // Shift, with Option and Shift, and with neither, so the three may coexist. A keyless
            // b cannot match, since a has a real key here.
            if (a.key == b.key && a.shift == b.shift && a.option == b.option && a.control == b.control)
                return false;
        }
    }
    return true;
}

// The SetFont rows are consecutive and follow FontChoice order.
constexpr bool font_rows_in_order(const std::array<CommandSpec, COMMAND_ROW_COUNT>& table) {
    // The table's size stands for "no font row seen yet", as no real index can equal it.
    std::size_t first = table.size();
    std::size_t count = 0;
    for (std::size_t i = 0; i < table.size(); ++i) {
        if (table[i].command.kind() != CommandKind::SetFont)
            continue;
        // Remembers the start of the font block, which is 91 in this table.
        if (first == table.size())
            first = i;
        // Checks position and payload at once. With first 91 and count 10, the next font row must
        // be at 101 and hold font number 10, JetBrainsMono. A gap makes i larger than first +
        // count, and swapped fonts fail the second half.
        if (i != first + count || table[i].command != Command::set_font(FontChoice(count)))
            return false;
        // Counts accepted rows, and so is also the number of the font expected next.
        ++count;
    }
    // The loop checks just the rows it meets. This catches fonts missing from the end of the
    // block, or a table with no font row at all.
    return count == FONT_CHOICE_COUNT;
}

// Every command but OpenRecent and SwitchTab has exactly one row (SetFont one per font), and a
// key is a lower-case letter, a digit or a named key; every row has a title (so none is missing).
constexpr bool rows_cover_commands(const std::array<CommandSpec, COMMAND_ROW_COUNT>& table) {
    // Walks the kinds by number, which requires the enumerators to run from 0 to
    // COMMAND_KIND_COUNT - 1 without gaps. FIRST_ROW in table.cpp indexes by the same numbers.
    for (std::size_t k = 0; k < COMMAND_KIND_COUNT; ++k) {
        const auto kind = CommandKind(k);
        // Counts the rows of this kind; each comparison adds 1 when it matches and 0 when it does
        // not.
        std::size_t rows = 0;
        for (const CommandSpec& spec : table)
            rows += spec.command.kind() == kind;
        // OpenRecent and SwitchTab expect 0 because their payload is chosen at run time and has no
        // fixed row. SetFont expects one row per font, and each remaining kind expects one. A new
        // kind therefore breaks the build until it gets a row or an exception here.
        const std::size_t want = kind == CommandKind::OpenRecent || kind == CommandKind::SwitchTab ? 0
                                 : kind == CommandKind::SetFont                                   ? FONT_CHOICE_COUNT
                                                                                                  : 1;
        // Refuses surplus rows as well as missing ones. A second row for the same command would be
        // unreachable, since lookup returns the first match.
        if (rows != want)
            return false;
    }
    for (const CommandSpec& spec : table) {
        // Also catches rows left at their defaults when the array holds fewer rows than its
        // length.
        if (spec.title.empty())
            return false;
        // Upper-case letters are refused because Shift has its own byte: SaveAs is 's' with shift
        // 1, not 'S'. Punctuation is refused too and goes through named_key.
        const std::uint32_t k = spec.key;
        const bool ok = k == NO_KEY || (k >= U'a' && k <= U'z') || (k >= U'0' && k <= U'9') ||
                        (k >= NAMED_KEY_BASE && k < NAMED_KEY_BASE + NAMED_KEY_COUNT);
        if (!ok)
            return false;
    }
    return true;
}
}  // namespace detail

// The table is a constant, so these checks run whenever this header is compiled, and a bad row
// stops the build before a lookup can meet it.
static_assert(detail::shortcuts_unique(COMMAND_TABLE), "two rows share a shortcut");
// find_command_spec depends on the adjacency that this proves.
static_assert(detail::font_rows_in_order(COMMAND_TABLE), "the SetFont rows follow FontChoice order");
// This is why command_spec may treat a missing row as fatal: OpenRecent and SwitchTab are the two
// kinds that have none.
static_assert(detail::rows_cover_commands(COMMAND_TABLE), "every command but OpenRecent and SwitchTab has its row");

// The first row, in table order, whose command equals the given one (payload included). A
// command without a row (OpenRecent, SwitchTab) stops the program: "every command is
// registered".
const CommandSpec& command_spec(const Command& command);
// The same without stopping: none for a command that has no row.
const CommandSpec* find_command_spec(const Command& command);
// The row's position in the table.
std::size_t command_row_index(const CommandSpec& spec);

}  // namespace morv
