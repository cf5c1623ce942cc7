// The command table: its invariants (at compile time), identifiers, Linux shortcut labels,
// short labels, tooltips and the enablement rules.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "app/commands/enabled.hpp"
#include "app/commands/labels.hpp"
#include "app/commands/table.hpp"

namespace morv {
namespace {

// The invariants the table header proves, restated here so a broken table fails this file too.
static_assert(COMMAND_TABLE.size() == 109);
// The checks are ordinary constexpr functions in detail, so they can be called again here on the
// same table.
static_assert(detail::shortcuts_unique(COMMAND_TABLE));
static_assert(detail::font_rows_in_order(COMMAND_TABLE));
static_assert(detail::rows_cover_commands(COMMAND_TABLE));
// A few rows pinned at compile time: the first, the comma key, a font, the last.
static_assert(COMMAND_TABLE[0].command == Command(CommandKind::NewTab) && COMMAND_TABLE[0].key == U't');
// The comma is stored as a named key, not as the character U','.
static_assert(COMMAND_TABLE[24].command == Command(CommandKind::Settings) && COMMAND_TABLE[24].key == named_key::COMMA);
// Row 101 is the last of the eleven font rows, which start at 91. Adding or removing a row above
// it moves this index and the others pinned here.
static_assert(COMMAND_TABLE[101].command == Command::set_font(FontChoice::JetBrainsMono));
static_assert(COMMAND_TABLE[108].command == Command(CommandKind::MergeAllWindows) && COMMAND_TABLE[108].separator_before == false);
// switch_tab gives an empty result outside 1 to 9, so both ends are tested: 0 and 10 fail, and 9
// comes back unchanged as the tab number.
static_assert(!Command::switch_tab(0) && !Command::switch_tab(10) && Command::switch_tab(9)->tab_number() == 9);
// JetBrainsMono is the last font, so the step after it wraps to the first.
static_assert(next_font(FontChoice::JetBrainsMono) == FontChoice::HelveticaNeue);
// Both are SetFont commands, so they differ by payload alone. Lookup needs this to tell one font
// row from another.
static_assert(Command::set_font(FontChoice::Inter) != Command::set_font(FontChoice::Georgia));
// Commands have an order as well as equality, and it puts Undo before Redo.
static_assert(Command(CommandKind::Undo) < Command(CommandKind::Redo));

// A command without a payload is written as its bare kind name; one with a payload adds it in
// parentheses, as a number or as the font's name.
TEST(CommandTable, IdentifiersNameTheVariantAndPayload) {
    EXPECT_EQ(command_identifier(CommandKind::NewTab), "NewTab");
    EXPECT_EQ(command_identifier(Command::open_recent(3)), "OpenRecent(3)");
    // Index 0 is a real payload and is written out, not dropped as if it were absent.
    EXPECT_EQ(command_identifier(Command::open_recent(0)), "OpenRecent(0)");
    EXPECT_EQ(command_identifier(Command::set_font(FontChoice::IbmPlexSans)), "SetFont(IbmPlexSans)");
    EXPECT_EQ(command_identifier(Command::set_font(FontChoice::JetBrainsMono)), "SetFont(JetBrainsMono)");
    // switch_tab returns an optional result, so it is dereferenced; 2 is within its range.
    EXPECT_EQ(command_identifier(*Command::switch_tab(2)), "SwitchTab(2)");
    EXPECT_EQ(command_identifier(CommandKind::EqualTableWidths), "EqualTableWidths");
    // Every row's identifier is distinct: the menu bar keys its items by them.
    std::set<std::string> ids;
    // insert reports false in second when the identifier is already in the set. The font rows
    // share a kind, so their font names are what keep them distinct here.
    for (const CommandSpec& spec : COMMAND_TABLE)
        EXPECT_TRUE(ids.insert(command_identifier(spec.command)).second) << command_identifier(spec.command);
}

// Compares addresses, so the lookup must return the very row of the table and not an equal one
// elsewhere. The loop variable has to be a reference for this, as a copy would have its own
// address.
TEST(CommandTable, LookupFindsTheRowWithTheSamePayload) {
    for (const CommandSpec& spec : COMMAND_TABLE)
        EXPECT_EQ(&command_spec(spec.command), &spec) << command_identifier(spec.command);
    EXPECT_EQ(command_spec(Command::set_font(FontChoice::Georgia)).title, "Font: Georgia");
    // Turns the row found back into its position, and 91 is where the font block starts.
    EXPECT_EQ(command_row_index(command_spec(Command::set_font(FontChoice::HelveticaNeue))), 91u);
    // OpenRecent and SwitchTab have no row. find_command_spec answers that with null, while
    // command_spec ends the program, as the death tests below show.
    EXPECT_EQ(find_command_spec(Command::open_recent(0)), nullptr);
    EXPECT_EQ(find_command_spec(*Command::switch_tab(1)), nullptr);
    // Ties each font title to the font's display name, so a renamed font must be changed in the
    // table as well.
    for (std::size_t i = 0; i < FONT_CHOICE_COUNT; ++i)
        EXPECT_EQ(command_spec(Command::set_font(FontChoice(i))).title,
                  "Font: " + std::string(font_display_name(FontChoice(i))));
}

// EXPECT_DEATH runs the statement in a child process and matches the text against its error
// output, so the test program itself goes on. GoogleTest runs suites whose names end in DeathTest
// before the others.
TEST(CommandTableDeathTest, ACommandWithoutARowStops) {
    EXPECT_DEATH(command_spec(Command::open_recent(0)), "every command is registered");
    EXPECT_DEATH(command_spec(*Command::switch_tab(4)), "every command is registered");
    // command_short_label has no row to take a title from here, so it stops with the same message
    // as command_spec.
    EXPECT_DEATH(command_short_label(Command::open_recent(2)), "every command is registered");
}

TEST(CommandTable, SwitchTabTakesOnlyTheNumbersOneToNine) {
    // Covers both neighbours of the valid range, the values around a byte's limit and the largest
    // 64-bit number. Each must give an empty result.
    for (std::uint64_t n : {0ull, 10ull, 255ull, 256ull, 0xFFFFFFFFFFFFFFFFull})
        EXPECT_FALSE(Command::switch_tab(n)) << n;
    // Tab numbers start at 1 and come back as given, without a shift to a zero-based index.
    for (std::uint64_t n = 1; n <= 9; ++n)
        EXPECT_EQ(Command::switch_tab(n)->tab_number(), n);
}

// Takes as many steps as there are fonts, starting from the first one.
TEST(CommandTable, NextFontStepsThroughEveryFontAndWraps) {
    FontChoice f = FontChoice::HelveticaNeue;
    std::set<FontChoice> seen;
    for (std::size_t i = 0; i < FONT_CHOICE_COUNT; ++i) {
        seen.insert(f);
        f = next_font(f);
    }
    // The two checks belong together. A full set shows that no font was skipped or visited twice,
    // and ending on the first font shows that the steps form one closed circle.
    EXPECT_EQ(seen.size(), FONT_CHOICE_COUNT);
    EXPECT_EQ(f, FontChoice::HelveticaNeue);
    EXPECT_EQ(next_font(FontChoice::JetBrainsMono), FontChoice::HelveticaNeue);
    EXPECT_EQ(next_font(FontChoice::IbmPlexMono), FontChoice::JetBrainsMono);
}

// Pairs commands with the label expected from their rows, so the test covers both the stored
// modifiers and the way they are written.
TEST(ShortcutLabels, LinuxNamesInCtrlAltShiftSuperOrder) {
    struct Case {
        Command command;
        const char* label;
    };
    const Case cases[] = {
        // The design's six examples: ⌘S, ⇧⌘S, ⌥⇧⌘E, ⌃⌘C, ⌥⌘↓, ⇧⌘].
        {CommandKind::Save, "Ctrl+S"},
        {CommandKind::SaveAs, "Ctrl+Shift+S"},
        {CommandKind::ExportDocx, "Ctrl+Alt+Shift+E"},
        {CommandKind::CopyMarkdown, "Ctrl+Super+C"},
        {CommandKind::RowBelow, "Ctrl+Alt+Down"},
        {CommandKind::NextTab, "Ctrl+Shift+]"},
        // The named keys and the edge cases.
        {CommandKind::DeleteColumn, "Ctrl+Alt+Shift+Backspace"},
        {CommandKind::DeleteRow, "Ctrl+Alt+Backspace"},
        {CommandKind::PasteMarkdown, "Ctrl+Super+V"},
        {CommandKind::ZoomIn, "Ctrl++"},
        {CommandKind::ZoomOut, "Ctrl+-"},
        {CommandKind::Settings, "Ctrl+,"},
        {CommandKind::ToggleDrawer, "Ctrl+\\"},
        {CommandKind::PrevTab, "Ctrl+Shift+["},
        {CommandKind::RowAbove, "Ctrl+Alt+Up"},
        {CommandKind::ColumnLeft, "Ctrl+Alt+Left"},
        {CommandKind::ColumnRight, "Ctrl+Alt+Right"},
        {CommandKind::Paragraph, "Ctrl+Alt+0"},
        {CommandKind::BulletList, "Ctrl+Shift+8"},
        {CommandKind::InsertTable, "Ctrl+Alt+T"},
    };
    // Uses the overload that takes a row, so key and modifiers come from the table. An edited
    // shortcut shows up here as a changed label.
    for (const Case& c : cases)
        EXPECT_EQ(shortcut_label(command_spec(c.command)), c.label) << command_identifier(c.command);
    // These calls pass the key directly, because Return, Tab and é stand in no row. "Ctrl+"
    // appears even though all three flags are false, since it stands for the implied Command key.
    EXPECT_EQ(shortcut_label(named_key::RETURN, false, false, false), "Ctrl+Enter");
    // Shift and Super without Alt: the part that is not set leaves no gap or extra plus sign.
    EXPECT_EQ(shortcut_label(named_key::TAB, true, false, true), "Ctrl+Shift+Super+Tab");
    // The table's own check would refuse this key, but the label function writes other scalars as
    // they are, in UTF-8.
    EXPECT_EQ(shortcut_label(U'é', false, false, false), "Ctrl+é");
    // A row without a key gives an empty string, not a lone "Ctrl+".
    EXPECT_EQ(shortcut_label(command_spec(CommandKind::ClearRecentFiles)), "");
    // The palette matches the lower-cased label.
    std::string lower = shortcut_label(command_spec(CommandKind::Save));
    // The cast to unsigned char is needed because std::tolower has undefined behaviour for
    // negative values other than EOF, and a plain char above 127 may be negative.
    for (char& ch : lower)
        ch = char(std::tolower(static_cast<unsigned char>(ch)));
    EXPECT_EQ(lower, "ctrl+s");
}

// The cases mix two sources: labels cut from the row's title and fixed labels that replace it.
TEST(ShortLabels, FixedLabelsElseTheTitleWithoutItsEllipsis) {
    EXPECT_EQ(command_short_label(CommandKind::Open), "Open");
    EXPECT_EQ(command_short_label(CommandKind::Settings), "Settings");
    EXPECT_EQ(command_short_label(CommandKind::SaveAs), "Save As");
    // Just the ellipsis at the end goes; the slash and the spaces inside the title stay.
    EXPECT_EQ(command_short_label(CommandKind::EditImage), "Edit Image Alt / Source");
    EXPECT_EQ(command_short_label(CommandKind::Save), "Save");
    // A fixed label wins over the title: the row says "Find…", yet the button reads "Search".
    EXPECT_EQ(command_short_label(CommandKind::Find), "Search");
    EXPECT_EQ(command_short_label(CommandKind::ToggleDrawer), "Sidebar");
    EXPECT_EQ(command_short_label(CommandKind::ToggleDarkMode), "Light / Dark");
    EXPECT_EQ(command_short_label(CommandKind::InsertTable), "Table");
    EXPECT_EQ(command_short_label(CommandKind::RowBelow), "Add Row");
    EXPECT_EQ(command_short_label(Command::set_font(FontChoice::Inter)), "Font: Inter");
    // Runs over the whole table, so a new row or a new fixed label ending in an ellipsis is caught
    // without a case of its own. The title is printed to show which row failed.
    for (const CommandSpec& spec : COMMAND_TABLE)
        EXPECT_FALSE(command_short_label(spec.command).ends_with("…")) << spec.title;
}

// Besides the wording, the cases show that an element may have no hover text at all, which is
// std::nullopt and not an empty string. The same command can differ by element: NewTab has a text
// as a CommandButton but none as a QuickCommand.
TEST(Tooltips, LabelAndShortcutOrTheLabelAlone) {
    using namespace tooltip;
    struct Case {
        TooltipElement element;
        std::optional<std::string> text;
    };
    const Case cases[] = {
        {CommandButton{CommandKind::NewTab}, "New Tab · Ctrl+T"},
        {CommandButton{CommandKind::Find}, "Search · Ctrl+F"},
        {CommandButton{CommandKind::ToggleDrawer}, "Sidebar · Ctrl+\\"},
        {CommandButton{CommandKind::CommandPalette}, "Command Palette · Ctrl+K"},
        // Without a key: the label alone.
        {CommandButton{CommandKind::ToggleFocusMode}, "Focus Mode"},
        {CommandButton{CommandKind::ToggleSpellcheck}, "Highlight Spelling Errors"},
        {CommandButton{CommandKind::ToggleDarkMode}, "Light / Dark"},
        // A command button outside the list has none.
        {CommandButton{CommandKind::Save}, std::nullopt},
        {CommandButton{CommandKind::FindNext}, std::nullopt},
        {HeadingsButton{}, "Headings · Ctrl+1–Ctrl+6"},
        {ListButton{}, "List · Ctrl+Shift+8"},
        {BlockKindButton{0}, "Paragraph · Ctrl+Alt+0"},
        {BlockKindButton{3}, "Heading 3 · Ctrl+3"},
        {BlockKindButton{7}, "Block Quote"},
        {BlockKindButton{8}, "Callout (Note)"},
        {BlockKindButton{11}, "Task List · Ctrl+Shift+9"},
        {BlockKindButton{12}, "Code Block"},
        {BlockKindButton{13}, std::nullopt},
        {LinkButton{}, "Insert Link"},
        {QuickCommand{CommandKind::Link}, "Link · Ctrl+L"},
        {QuickCommand{CommandKind::RowBelow}, "Add Row · Ctrl+Alt+Down"},
        {QuickCommand{CommandKind::AlignCenter}, "Align Center"},
        {QuickCommand{CommandKind::NewTab}, std::nullopt},
        {QuickBlockKind{8}, "Callout"},
        {QuickBlockKind{1}, "Heading 1 · Ctrl+1"},
        {QuickTable{}, "Table · Ctrl+Alt+T"},
        {QuickIconLimit{}, "Up to 5 quick icons — turn another off first"},
        {Other{}, std::nullopt},
    };
    // The element has no printable form, so a failure shows the variant's index, which follows the
    // order of types in TooltipElement: 0 is CommandButton, 3 is BlockKindButton.
    for (const Case& c : cases)
        EXPECT_EQ(command_tooltip(c.element), c.text) << c.element.index();
}

// The smallest context with a document open. The flags not set here keep their defaults, and the
// tests below rely on can_undo, has_selection and merge_allowed being off in it.
CommandContext plain_document() {
    CommandContext c;
    c.tab_count = 1;
    c.window_count = 1;
    c.has_document = true;
    c.rich_text = false;
    return c;
}

// Every capability on: only the rich-text rule differs from a rich document.
CommandContext everything(bool rich) {
    // Three tabs and two windows satisfy the commands that need more than one of either.
    CommandContext c;
    c.tab_count = 3;
    c.window_count = 2;
    c.has_document = true;
    c.rich_text = rich;
    // The chain sets each flag to true. A capability added to CommandContext has to be added here
    // too, or the tests that expect everything enabled may fail for its command.
    c.in_table = c.can_undo = c.can_redo = c.has_selection = c.find_open = c.source_at_caret = c.math_at_caret =
        c.image_at_caret = c.inline_insert = c.footnote_at_caret = c.merge_allowed = true;
    return c;
}

// Gives one command for each kind, including OpenRecent and SwitchTab, which a walk over the table
// would miss.
std::vector<Command> every_command() {
    std::vector<Command> all;
    for (std::size_t k = 0; k < COMMAND_KIND_COUNT; ++k) {
        // Kinds with a payload are built through their factories with a sample value; the others
        // convert straight from the kind.
        const auto kind = CommandKind(k);
        if (kind == CommandKind::OpenRecent)
            all.push_back(Command::open_recent(0));
        else if (kind == CommandKind::SetFont)
            all.push_back(Command::set_font(FontChoice::Inter));
        else if (kind == CommandKind::SwitchTab)
            all.push_back(*Command::switch_tab(2));
        else
            all.push_back(kind);
    }
    return all;
}

// Both contexts differ in rich_text alone, so a different answer for the same command comes from
// that flag.
TEST(Enablement, APlainDocumentDisablesFormattingInsertionAndTables) {
    const CommandContext plain = everything(false);
    const CommandContext rich = everything(true);
    // The number range is tested in both directions: a command inside it must be disabled in the
    // plain document, and one outside it must stay enabled. These numbers are not row positions,
    // so a change to the command kinds can move the range.
    for (const Command& c : every_command()) {
        // GoToFootnote also needs rich text.
        const bool formatting = (c.number() >= 26 && c.number() <= 68) || c.kind() == CommandKind::GoToFootnote;
        EXPECT_EQ(command_enabled(plain, c), !formatting) << command_identifier(c);
        EXPECT_TRUE(command_enabled(rich, c)) << command_identifier(c);
    }
    // The plain document's own rules still decide the rest.
    CommandContext c = plain_document();
    // From here the context has few capabilities. Undo and Copy are off because their own flags
    // are, although plain text permits them; Paste, Find and ZoomIn do not depend on those flags.
    EXPECT_FALSE(command_enabled(c, CommandKind::Undo));
    EXPECT_FALSE(command_enabled(c, CommandKind::Copy));
    EXPECT_TRUE(command_enabled(c, CommandKind::Paste));
    EXPECT_TRUE(command_enabled(c, CommandKind::Find));
    EXPECT_TRUE(command_enabled(c, CommandKind::ZoomIn));
    // Turning on just these two flags enables the commands tied to them, still without rich text.
    c.can_undo = c.has_selection = true;
    EXPECT_TRUE(command_enabled(c, CommandKind::Undo));
    // Copying as Markdown needs a selection but not a rich document.
    EXPECT_TRUE(command_enabled(c, CommandKind::CopyMarkdown));
}

// Takes one flag away from a context that allows everything, so each refusal can be traced to that
// flag.
TEST(Enablement, EachRuleOnItsOwnFlag) {
    struct Case {
        Command command;
        // A pointer to member lets the table of cases name a field, which the loop then clears on
        // its own context.
        bool CommandContext::*flag;  // the one flag that must be on, beside rich text
    };
    const Case cases[] = {
        {CommandKind::Undo, &CommandContext::can_undo},
        {CommandKind::Redo, &CommandContext::can_redo},
        {CommandKind::Cut, &CommandContext::has_selection},
        {CommandKind::FindNext, &CommandContext::find_open},
        {CommandKind::FindPrevious, &CommandContext::find_open},
        {CommandKind::GoToFootnote, &CommandContext::footnote_at_caret},
        {CommandKind::InsertFootnote, &CommandContext::inline_insert},
        {CommandKind::InsertInlineMath, &CommandContext::inline_insert},
        {CommandKind::EditSource, &CommandContext::source_at_caret},
        {CommandKind::EditMath, &CommandContext::math_at_caret},
        {CommandKind::EditImage, &CommandContext::image_at_caret},
        {CommandKind::DeleteImage, &CommandContext::image_at_caret},
        {CommandKind::RowBelow, &CommandContext::in_table},
        {CommandKind::EqualTableWidths, &CommandContext::in_table},
        {CommandKind::DeleteTable, &CommandContext::in_table},
    };
    for (const Case& k : cases) {
        // Built anew for each case, so a flag cleared for one command cannot affect the next.
        CommandContext c = everything(true);
        // Checked before the flag is cleared. Otherwise a command that was disabled for another
        // reason would pass the check after it.
        EXPECT_TRUE(command_enabled(c, k.command)) << command_identifier(k.command);
        c.*k.flag = false;
        EXPECT_FALSE(command_enabled(c, k.command)) << command_identifier(k.command);
    }
    // The counterpart to the cases above: outside a table, inserting a new table and inserting
    // display math remain possible.
    CommandContext c = everything(true);
    c.in_table = false;
    EXPECT_TRUE(command_enabled(c, CommandKind::InsertTable));  // 44 is an insertion, not a table row
    EXPECT_TRUE(command_enabled(c, CommandKind::InsertDisplayMath));
}

// One context is changed step by step, so the order of the steps matters: later checks build on
// the counts and flags set before them.
TEST(Enablement, TabsWindowsAndNoDocument) {
    CommandContext c = plain_document();  // one tab, one window
    // The elements are written as Command because a braced list in a range-for needs a single
    // type. With one tab even SwitchTab(1) is disabled, although that tab exists.
    for (Command cmd : {Command(CommandKind::NextTab), Command(CommandKind::PrevTab),
                        Command(CommandKind::MoveTabToNewWindow), *Command::switch_tab(1)})
        EXPECT_FALSE(command_enabled(c, cmd)) << command_identifier(cmd);
    // A second tab is enough to enable all four.
    c.tab_count = 2;
    for (Command cmd : {Command(CommandKind::NextTab), Command(CommandKind::PrevTab),
                        Command(CommandKind::MoveTabToNewWindow), *Command::switch_tab(1)})
        EXPECT_TRUE(command_enabled(c, cmd)) << command_identifier(cmd);
    // Merging needs two things, tried in turn: two windows without permission fail, two windows
    // with permission succeed, and permission with one window fails again.
    c.window_count = 2;
    EXPECT_FALSE(command_enabled(c, CommandKind::MergeAllWindows));
    c.merge_allowed = true;
    EXPECT_TRUE(command_enabled(c, CommandKind::MergeAllWindows));
    c.window_count = 1;
    EXPECT_FALSE(command_enabled(c, CommandKind::MergeAllWindows));

    // The find bar closed: stepping is off, Find itself is not.
    c.find_open = false;
    // Stepping through matches depends on the open find bar, while Find has to work without it.
    EXPECT_FALSE(command_enabled(c, CommandKind::FindNext));
    EXPECT_FALSE(command_enabled(c, CommandKind::FindPrevious));
    EXPECT_TRUE(command_enabled(c, CommandKind::Find));

    // Everything but the document stays on, so has_document alone accounts for the commands
    // refused below.
    const CommandContext none = [] {
        CommandContext n = everything(true);
        n.has_document = false;
        return n;
    }();
    // Five kinds remain usable without a document: those that create or open one, and Quit.
    // Equality also checks that each other kind is refused.
    for (const Command& cmd : every_command()) {
        const bool allowed = cmd.kind() == CommandKind::NewTab || cmd.kind() == CommandKind::NewDocument ||
                             cmd.kind() == CommandKind::Open || cmd.kind() == CommandKind::OpenRecent ||
                             cmd.kind() == CommandKind::Quit;
        EXPECT_EQ(command_enabled(none, cmd), allowed) << command_identifier(cmd);
    }
}

TEST(CommandTable, PaletteAndMenuFlagsOfTheSpecialRows) {
    // The loop names the three rows, and the count below shows that no others are hidden. Hiding
    // another row from the palette means updating both.
    for (CommandKind k : {CommandKind::Quit, CommandKind::FindNext, CommandKind::FindPrevious})
        EXPECT_FALSE(command_spec(k).in_palette) << command_kind_name(k);
    std::size_t hidden = 0;
    for (const CommandSpec& spec : COMMAND_TABLE)
        hidden += !spec.in_palette;
    EXPECT_EQ(hidden, 3u);
    EXPECT_EQ(menu_name(command_spec(CommandKind::MergeAllWindows).menu), "Window");
    // Settings belongs to the Edit menu here, not to File.
    EXPECT_EQ(menu_name(command_spec(CommandKind::Settings).menu), "Edit");
    EXPECT_TRUE(command_spec(CommandKind::Save).separator_before);
    // A reference into the static table, so it stays valid after the lookup returns.
    const Keywords& math = command_spec(CommandKind::InsertDisplayMath).keywords;
    EXPECT_EQ(math.size(), 6u);
    EXPECT_EQ(*math.begin(), "equation");
    // end() points past the last filled place, so one step back is the sixth word. This row fills
    // the whole capacity and so tests the upper limit of Keywords.
    EXPECT_EQ(*(math.end() - 1), "math");
}

}  // namespace
}  // namespace morv
