// The command palette over real engines: which rows a query finds and in what order, recent
// documents, its keys, and the panel's rows and width for the window.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ui/panels/palette/palette.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv::ui {
namespace {

using namespace testing;

struct Palette : ::testing::Test {
    VirtualClock clock;
    Chrome chrome{false, clock};
    PanelEngine doc{"Some text here.\n\n| a | b |\n|---|---|\n| 1 | 2 |\n"};

    CommandContext context() const { return palette_context(doc.snapshot(), {}); }
    std::vector<Command> rows(std::string_view q, std::vector<std::string> recent = {}) const {
        return palette_rows(q, context(), recent);
    }
    void open() { open_command_palette(chrome, context()); }
    UiResponse type(std::string_view s) {
        UiResponse last;
        for (char c : s)
            last = palette_handle_key(chrome, text(std::string(1, c)));
        return last;
    }
};

std::size_t position(const std::vector<Command>& rows, Command c) {
    return std::size_t(std::find(rows.begin(), rows.end(), c) - rows.begin());
}

bool has(const std::vector<Command>& rows, Command c) { return position(rows, c) < rows.size(); }

TEST_F(Palette, AnEmptyQueryListsEveryOfferedEnabledRowInTableOrder) {
    const std::vector<Command> all = rows("");
    std::vector<Command> expected;
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.in_palette && command_enabled(context(), spec.command) &&
            spec.command.kind() != CommandKind::ClearRecentFiles)
            expected.push_back(spec.command);
    EXPECT_EQ(all, expected);
    // Before the first edit there is nothing to undo; these never show.
    for (CommandKind k : {CommandKind::Undo, CommandKind::Quit, CommandKind::FindNext, CommandKind::FindPrevious,
                          CommandKind::ClearRecentFiles})
        EXPECT_FALSE(has(all, k)) << command_kind_name(k);
    // Recent documents need a query; Clear Recent Files needs entries.
    const std::vector<Command> with_recent = rows("", {"a.md"});
    EXPECT_FALSE(has(with_recent, Command::open_recent(0)));
    EXPECT_TRUE(has(with_recent, CommandKind::ClearRecentFiles));

    doc.engine.dispatch(EditCommand::InsertText{"x"});
    EXPECT_TRUE(has(rows(""), CommandKind::Undo));
}

TEST_F(Palette, QueriesRankKeywordsTitlesMenusAndShortcuts) {
    using enum CommandKind;
    // "h1": the keyword itself first.
    EXPECT_EQ(rows("h1").front(), Command(Heading1));
    // "hea": the six keyword prefixes "heading1" ... "heading6" first, in table order.
    const auto hea = rows("hea");
    ASSERT_GE(hea.size(), 6u);
    EXPECT_EQ(std::vector<Command>(hea.begin(), hea.begin() + 6),
              (std::vector<Command>{Heading1, Heading2, Heading3, Heading4, Heading5, Heading6}));
    // "p": Paragraph by keyword, then titles starting with "p"; "pdf" is no prefix match for one
    // letter, so Export to PDF only follows as a word match.
    const auto p = rows("p");
    EXPECT_EQ(p.front(), Command(Paragraph));
    for (CommandKind k : {Paste, PasteMarkdown, PastePlain})
        EXPECT_LT(position(p, k), position(p, ExportPdf)) << command_kind_name(k);
    EXPECT_EQ(rows("pd").front(), Command(ExportPdf));  // two letters: the keyword prefix
    EXPECT_EQ(rows("pdf").front(), Command(ExportPdf));
    // The Linux shortcut label "Ctrl+S", lower-cased.
    EXPECT_EQ(rows("ctrl+s").front(), Command(Save));
    EXPECT_TRUE(has(rows("CTRL+S"), Save));
    // Several words: each in the title, the menu name or the shortcut.
    EXPECT_EQ(rows("insert ctrl+alt+t").front(), Command(InsertTable));
    EXPECT_TRUE(rows("zzzz").empty());
}

TEST_F(Palette, TableFindsInsertTableAndInATableEveryTableMenuRow) {
    using enum CommandKind;
    const auto outside = rows("table");
    EXPECT_EQ(outside.front(), Command(InsertTable));
    EXPECT_FALSE(has(outside, RowBelow));

    doc.caret(1, 0, SubTarget::table_cell(1, 0));
    ASSERT_TRUE(context().in_table);
    const auto inside = rows("table");
    EXPECT_EQ(inside.front(), Command(InsertTable));
    for (const CommandSpec& spec : COMMAND_TABLE)
        if (spec.menu == Menu::Table) {
            EXPECT_TRUE(has(inside, spec.command)) << spec.title;
        }
}

TEST_F(Palette, RecentListsRecentDocumentsFirstThenClearRecentFiles) {
    const std::vector<std::string> recent{"notes.md", "plan.md", "İstanbul.md"};
    const auto r = rows("recent", recent);
    ASSERT_GE(r.size(), 4u);
    EXPECT_EQ(std::vector<Command>(r.begin(), r.begin() + 3),
              (std::vector<Command>{Command::open_recent(0), Command::open_recent(1), Command::open_recent(2)}));
    EXPECT_EQ(r[3], Command(CommandKind::ClearRecentFiles));
    // By label prefix and by word.
    EXPECT_EQ(rows("pla", recent).front(), Command::open_recent(1));
    EXPECT_TRUE(has(rows("recent notes", recent), Command::open_recent(0)));
    EXPECT_FALSE(has(rows("recent notes", recent), Command::open_recent(1)));
}

TEST_F(Palette, QueriesAreLowerCasedByFullCaseMapping) {
    // "İ" lower-cases to "i" and a combining dot: a query typed in capitals still finds the label.
    EXPECT_EQ(palette_lower("İSTANBUL"), "i\xCC\x87stanbul");
    const std::vector<std::string> recent{"İstanbul.md", "istanbul.md"};
    EXPECT_EQ(rows("İST", recent), std::vector<Command>{Command::open_recent(0)});
    EXPECT_EQ(rows("ΣΕΛΊΔΑ", {"σελίδα.md"}).front(), Command::open_recent(0));
}

TEST_F(Palette, TypedTabsAndLineBreaksBecomeSpaces) {
    open();
    palette_handle_key(chrome, text("Heading\t2"));
    EXPECT_EQ(chrome.window_panels().command_palette->query.text(), "Heading 2");
    EXPECT_EQ(chrome.window_panels().command_palette->rows.front(), Command(CommandKind::Heading2));
    chrome.window_panels().command_palette->query.insert("\r\n");
    refresh_palette_rows(*chrome.window_panels().command_palette);
    EXPECT_EQ(chrome.window_panels().command_palette->query.text(), "Heading 2  ");
}

TEST_F(Palette, OpeningClosesTheOtherPanelsAndTypingRebuildsTheRows) {
    chrome.panels().find_bar.emplace();
    chrome.panels().block_filter.emplace();
    open();
    EXPECT_FALSE(chrome.panels().find_bar || chrome.panels().block_filter);
    ASSERT_TRUE(chrome.window_panels().command_palette);
    const std::uint64_t before = chrome.revision();
    type("h1");
    EXPECT_GT(chrome.revision(), before);
    EXPECT_EQ(chrome.window_panels().command_palette->rows.front(), Command(CommandKind::Heading1));
    // Return closes the palette and runs the selected row; the shell maps it to the edit.
    const UiResponse r = palette_handle_key(chrome, key(KeyName::Enter));
    EXPECT_TRUE(r.taken);
    EXPECT_EQ(run_command(r), Command(CommandKind::Heading1));
    EXPECT_FALSE(chrome.window_panels().command_palette);

    toggle_command_palette(chrome, context());
    EXPECT_TRUE(chrome.window_panels().command_palette);
    toggle_command_palette(chrome, context());
    EXPECT_FALSE(chrome.window_panels().command_palette);
}

TEST_F(Palette, UpFromTheFirstRowSelectsTheLastAndScrollsToIt) {
    open();
    CommandPalette& p = *chrome.window_panels().command_palette;
    p.visible_rows = 4;
    palette_handle_key(chrome, key(KeyName::Up));
    EXPECT_EQ(p.selected, p.row_count - 1);
    EXPECT_EQ(p.first_visible, p.row_count - 4);
    palette_handle_key(chrome, key(KeyName::Down));
    EXPECT_EQ(p.selected, 0u);
    EXPECT_EQ(p.first_visible, 0u);
    // A key for the command table is passed on; Escape closes.
    EXPECT_FALSE(palette_handle_key(chrome, ChromeKey::typed("s", true)).taken);
    EXPECT_TRUE(palette_handle_key(chrome, key(KeyName::Escape)).taken);
    EXPECT_FALSE(chrome.window_panels().command_palette);
}

TEST_F(Palette, ARecentEntryThatVanishedIsSkipped) {
    set_recent_labels(chrome, std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"gone.md"}));
    open();
    type("gone");
    CommandPalette& p = *chrome.window_panels().command_palette;
    ASSERT_EQ(p.rows.front(), Command::open_recent(0));
    // The list shrank without a rebuild: the row is neither drawn nor run.
    p.recent_labels = std::make_shared<const std::vector<std::string>>();
    Canvas c;
    layout_command_palette(p, c.p, 900, 700, false);
    for (const Prim::Text* t : c.texts())
        EXPECT_NE(t->label->text_len, std::string_view("gone.md").size());
    const UiResponse r = palette_handle_key(chrome, key(KeyName::Enter));
    EXPECT_TRUE(r.taken);
    EXPECT_FALSE(run_command(r));
    // A new recent list reaches an open palette.
    open();
    type("new.md");
    set_recent_labels(chrome, std::make_shared<const std::vector<std::string>>(std::vector<std::string>{"new.md"}));
    EXPECT_EQ(chrome.window_panels().command_palette->rows.front(), Command::open_recent(0));
}

TEST_F(Palette, WindowSizeDecidesRowsAndWidth) {
    struct Case {
        float width, height;
        std::size_t rows;
        float panel;
    };
    for (const Case& k : {Case{900, 300, 4, 480}, Case{900, 1000, 10, 480}, Case{150, 700, 10, 176},
                          Case{1200, 700, 10, 480}, Case{300, 700, 10, 276}, Case{900, 120, 1, 480}}) {
        SCOPED_TRACE(fmt::format("{} x {}", k.width, k.height));
        open();
        Canvas c;
        const auto [box, field] = layout_command_palette(*chrome.window_panels().command_palette, c.p, k.width, k.height, true);
        EXPECT_EQ(chrome.window_panels().command_palette->visible_rows, k.rows);
        EXPECT_EQ(box.width, k.panel);
        EXPECT_EQ(box.x, std::round((k.width - k.panel) * 0.5f));
        EXPECT_EQ(box.y, std::round(std::min(0.16f * k.height, 123.0f)));
        EXPECT_EQ(c.regions_of(HitKind::PaletteRow).size(), k.rows);
        EXPECT_EQ(c.regions_of(HitKind::PaletteText).size(), 1u);
        EXPECT_EQ(box.height, 87 + 34 * float(k.rows));
        EXPECT_GT(field.width, 0);
    }
}

TEST_F(Palette, NoRowsShowsTheEmptyMessage) {
    open();
    type("qqqqq");
    Canvas c;
    const auto [box, field] = layout_command_palette(*chrome.window_panels().command_palette, c.p, 900, 700, false);
    EXPECT_TRUE(c.regions_of(HitKind::PaletteRow).empty());
    bool message = false;
    for (const Prim::Text* t : c.texts())
        message = message || t->label->text_len == std::string_view("No matching commands.").size();
    EXPECT_TRUE(message);
    EXPECT_EQ(box.height, 47 + 52 + 30);
}

}  // namespace
}  // namespace morv::ui
