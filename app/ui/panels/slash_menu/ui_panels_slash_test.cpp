// The slash menu and the block menu over real engines: filtering and ranking, keys, what each
// choice does to the document, the panel in short windows, and the code-language rows.
#include <gtest/gtest.h>

#include "app/ui/panels/slash_menu/slash_menu.hpp"
#include "app/ui/panels/table_picker/table_picker.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/chart.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv::ui {
namespace {

using namespace testing;

// Members are built in the order they are declared, so the clock must stand before the chrome that
// takes it.
struct Slash : ::testing::Test {
    VirtualClock clock;
    Chrome chrome{false, clock};
    PanelEngine doc{"First paragraph.\n\n\n"};  // the second block is made empty below

    // Splitting at the end of the first paragraph leaves the caret in a new, empty one. The
    // assertion stops a test whose starting point is not the one it needs.
    void SetUp() override {
        doc.caret(0, std::string_view("First paragraph.").size());
        doc.engine.dispatch(EditCommand::SplitBlock{});
        ASSERT_TRUE(doc.snapshot().in_empty_paragraph);
    }
    void open() { open_block_filter(chrome, doc.snapshot()); }
    // Puts the query straight into the field, which does not filter by itself, so the rows are
    // computed by hand. Each call opens the filter anew, so queries do not add up.
    std::vector<std::size_t> filter(std::string_view q) {
        open();
        chrome.panels().block_filter->query.insert(q);
        filter_block_rows(*chrome.panels().block_filter);
        return chrome.panels().block_filter->rows;
    }
    // Sends one key per byte, so the text must be ASCII. Only the last response is returned; those
    // of the earlier keys are dropped.
    UiResponse type(std::string_view s) {
        UiResponse last;
        for (char c : s)
            last = block_filter_handle_key(chrome, text(std::string(1, c)));
        return last;
    }
};

TEST_F(Slash, QueriesNarrowAndRankTheItems) {
    struct Case {
        std::string_view query;
        std::vector<std::size_t> rows;
    };
    const std::vector<std::size_t> all{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
    // "$" puts Inline Math first because it is exactly its alias, while the "$$" of Display Math
    // only begins with it. "note" is an exact alias of both Callout and Footnote, so their table
    // order decides.
    for (const Case& c : {
             Case{"", all},
             Case{"h2", {1}},
             // Label or alias prefixes (the headings, "hr" of Divider) before mere containment.
             Case{"h", {0, 1, 2, 3, 4, 5, 15, 8, 13, 14, 17, 18}},
             Case{"math", {17, 18}},
             Case{"list", {6, 7, 8}},
             Case{"LIST", {6, 7, 8}},
             Case{"xyz", {}},
             Case{"note", {10, 16}},
             Case{"$", {18, 17}},
             Case{"task list", {8}},
         }) {
        SCOPED_TRACE(c.query);
        EXPECT_EQ(filter(c.query), c.rows);
    }
}

// The kind of the first block of `name`, or none.
const BlockKind* find_kind(const Document& d, std::string_view name) {
    // The pointer leads into the document's own block, so it must be fetched again after an edit.
    for (const Block& b : d.blocks())
        if (b.kind.name() == name)
            return &b.kind;
    return nullptr;
}

// Each case uses a new engine but the same chrome, which works because Enter closes the filter
// before the next case opens one.
TEST_F(Slash, ChoosingAnItemEditsTheEmptyParagraph) {
    struct Case {
        std::string_view query;
        std::string_view kind;  // a block of this kind appears
    };
    for (const Case& c : {Case{"h1", "Heading"}, Case{"ul", "BulletList"}, Case{"ol", "OrderedList"},
                          Case{"todo", "TaskList"}, Case{"quote", "BlockQuote"}, Case{"callout", "Callout"},
                          Case{"code", "CodeBlock"}, Case{"hr", "ThematicBreak"}, Case{"graph", "FencedEmbed"},
                          Case{"equation", "MathBlock"}}) {
        SCOPED_TRACE(c.query);
        PanelEngine d{"First paragraph.\n\n"};
        // 16 is the length of "First paragraph.", so the split makes an empty paragraph after it.
        d.caret(0, 16);
        d.engine.dispatch(EditCommand::SplitBlock{});
        open_block_filter(chrome, d.snapshot());
        for (char ch : c.query)
            block_filter_handle_key(chrome, text(std::string(1, ch)));
        const UiResponse r = block_filter_handle_key(chrome, key(KeyName::Enter));
        EXPECT_FALSE(chrome.panels().block_filter);
        ASSERT_EQ(r.actions.size(), 1u);
        EXPECT_TRUE(std::holds_alternative<UiAction::EditThenOpenMath>(r.actions[0].value));
        // The response only carries the edit. The block must be absent until the response is
        // applied, which shows that the menu does not change the document itself.
        EXPECT_FALSE(find_kind(d.document(), c.kind));
        d.apply(r);
        EXPECT_TRUE(find_kind(d.document(), c.kind)) << d.markdown();
        // The paragraph before the edited one must stay as it was.
        EXPECT_EQ(d.document().blocks()[0].kind, parse_markdown("First paragraph.").blocks()[0].kind);
    }
    // The heading has the item's level; the chart the template.
    PanelEngine d{"First paragraph.\n\n"};
    d.caret(0, 16);
    d.engine.dispatch(EditCommand::SplitBlock{});
    d.engine.dispatch(*block_item_command(2));
    EXPECT_EQ(find_kind(d.document(), "Heading")->as<BlockKind::Heading>()->level, 3);
    d.engine.dispatch(*block_item_command(13));
    EXPECT_NE(d.markdown().find(std::string("```chart\n") + std::string(CHART_TEMPLATE) + "\n```"), std::string::npos)
        << d.markdown();
}

TEST_F(Slash, TheChartItemInsertsTheTemplate) {
    EXPECT_EQ(CHART_TEMPLATE.size(), 120u);
    EXPECT_NE(CHART_TEMPLATE.back(), '\n');
    const auto command = block_item_command(13);
    ASSERT_TRUE(command && command->is<EditCommand::InsertBlock>());
    const BlockKind& kind = command->as<EditCommand::InsertBlock>()->kind;
    const auto* embed = kind.as<BlockKind::FencedEmbed>();
    ASSERT_TRUE(embed);
    EXPECT_EQ(embed->kind, "chart");
    EXPECT_EQ(embed->source, CHART_TEMPLATE);
    // Image has no edit of its own; its choice runs a command instead.
    EXPECT_FALSE(block_item_command(IMAGE_ITEM));
    // The new block draws as a chart at once.
    const std::optional<Chart> chart = chart::parse(embed->kind, embed->source);
    // Parsing the template guards against a change of its text that keeps the length but is no
    // longer a valid chart.
    ASSERT_TRUE(chart);
    EXPECT_EQ(chart->kind, ChartKind::Bar);
    EXPECT_EQ(chart->title, "Untitled chart");
    EXPECT_EQ(chart->data, (std::vector<Datum>{{"A", 3}, {"B", 5}, {"C", 2}}));
}

// Both ways out of a query without matches are followed: Return types "/xyz", and a space types
// the same text with the space after it.
TEST_F(Slash, NothingMatchingTypesTheSlashTextOnReturnOrSpace) {
    open();
    type("xyz");
    EXPECT_TRUE(chrome.panels().block_filter->rows.empty());
    Canvas c;
    layout_slash_menu(*chrome.panels().block_filter, c.p, {100, 200, 1, 20}, 900, 700, false);
    bool message = false;
    // The message is recognised by the byte length of its label, not by its words, so a new
    // wording must be changed here too.
    for (const Prim::Text* t : c.texts())
        message = message || t->label->text_len == std::string_view("No matching blocks — Enter types it as text").size();
    EXPECT_TRUE(message);
    EXPECT_TRUE(c.regions_of(HitKind::SlashRow).empty());

    UiResponse r = block_filter_handle_key(chrome, key(KeyName::Enter));
    ASSERT_EQ(r.actions.size(), 1u);
    doc.apply(r);
    EXPECT_EQ(doc.markdown(), "First paragraph.\n\n/xyz\n");

    // A second engine is needed because the first document now contains "/xyz".
    PanelEngine d{"First paragraph.\n\n"};
    d.caret(0, 16);
    d.engine.dispatch(EditCommand::SplitBlock{});
    open_block_filter(chrome, d.snapshot());
    type("xyz");
    r = block_filter_handle_key(chrome, text(" "));
    EXPECT_FALSE(chrome.panels().block_filter);
    d.apply(r);
    // Typing on shows that the space was kept and that the caret stands after it.
    d.engine.dispatch(EditCommand::InsertText{"more"});
    EXPECT_EQ(d.markdown(), "First paragraph.\n\n/xyz more\n");
}

// One filter is followed through wrapping, typing, deleting and closing, so the order of the steps
// matters.
TEST_F(Slash, KeysMoveCloseAndPassOn) {
    open();
    // The reference is good only while this filter stays open; after it closes, the tests go
    // through the chrome again.
    BlockFilter& f = *chrome.panels().block_filter;
    // No layout runs here, so the number of visible rows is set by hand. Up from row 0 wraps to
    // 18, and the first visible row becomes 18 - 5 + 1 = 14.
    f.visible_rows = 5;
    block_filter_handle_key(chrome, key(KeyName::Up));
    EXPECT_EQ(f.selected, 18u);
    EXPECT_EQ(f.first_visible, 14u);
    block_filter_handle_key(chrome, key(KeyName::Down));
    EXPECT_EQ(f.selected, 0u);
    // A space with matching rows is part of the query.
    type("task list");
    EXPECT_EQ(chrome.panels().block_filter->rows, std::vector<std::size_t>{8});
    // Backspace edits a non-empty query and closes an empty one.
    for (int i = 0; i < 9; ++i)
        block_filter_handle_key(chrome, key(KeyName::Backspace));
    ASSERT_TRUE(chrome.panels().block_filter);
    EXPECT_EQ(chrome.panels().block_filter->rows.size(), 19u);
    block_filter_handle_key(chrome, key(KeyName::Backspace));
    EXPECT_FALSE(chrome.panels().block_filter);
    open();
    // A Command key that the field does not use is left to others, and the filter stays open for
    // the Escape that follows.
    EXPECT_FALSE(block_filter_handle_key(chrome, ChromeKey::typed("s", true)).taken);
    EXPECT_TRUE(block_filter_handle_key(chrome, key(KeyName::Escape)).taken);
    EXPECT_FALSE(chrome.panels().block_filter);
    // Tab chooses like Return; Image runs the image command.
    open();
    type("img");
    EXPECT_EQ(run_command(block_filter_handle_key(chrome, key(KeyName::Tab))), Command(CommandKind::InsertImage));
}

// Choosing Table changes nothing in the document at first: the filter gives way to the picker, and
// the table appears only after Return there.
TEST_F(Slash, ChoosingTableOpensThePickerAtThreeByThree) {
    // An open find bar shows that the change of panels replaces only the filter.
    chrome.panels().find_bar.emplace();  // the find bar stays
    open();
    type("tbl");
    const UiResponse r = block_filter_handle_key(chrome, key(KeyName::Enter));
    EXPECT_TRUE(r.taken);
    // The key is taken but carries no action, because the picker is opened by the chrome and not
    // by an edit.
    EXPECT_TRUE(r.actions.empty());
    EXPECT_FALSE(chrome.panels().block_filter);
    ASSERT_TRUE(chrome.panels().table_popover);
    EXPECT_EQ(chrome.panels().table_popover->columns, 3);
    EXPECT_EQ(chrome.panels().table_popover->rows, 3);
    EXPECT_EQ(chrome.panels().table_popover->anchor, (Rect{80, 120, 1, 20}));
    EXPECT_TRUE(chrome.panels().find_bar);
    // Return in the picker inserts the table.
    const UiResponse insert = table_picker_handle_key(chrome, key(KeyName::Enter));
    EXPECT_FALSE(chrome.panels().table_popover);
    doc.apply(insert);
    const BlockKind* table = find_kind(doc.document(), "Table");
    ASSERT_TRUE(table);
    EXPECT_EQ(table->as<BlockKind::Table>()->data.columns(), 3u);
    // data.rows leaves out the header, so a table of three rows has two there.
    EXPECT_EQ(table->as<BlockKind::Table>()->data.rows.size() + 1, 3u);  // the header counts
}

TEST_F(Slash, ShortWindowsStillShowARow) {
    struct Case {
        float caret_y, height;
        bool below;
    };
    // At y 60 in a window of 200, 103 points are left below, too few for a row; one is shown
    // anyway, and the box moves up from 89 to 83, still under the caret line that ends at 80. At
    // 780 in 900 only 83 points are left below but 727 above, so all 19 rows go above.
    for (const Case& k : {Case{50, 200, true}, Case{60, 200, true}, Case{180, 300, false}, Case{300, 900, true},
                          Case{780, 900, false}}) {
        SCOPED_TRACE(fmt::format("caret {} window {}", k.caret_y, k.height));
        open();
        Canvas c;
        const Rect caret{120, k.caret_y, 1, 20};
        const auto [box, field] = layout_slash_menu(*chrome.panels().block_filter, c.p, caret, 900, k.height, true);
        const std::size_t shown = c.regions_of(HitKind::SlashRow).size();
        EXPECT_GE(shown, 1u);
        // The stored count must equal the rows painted, since Up and Down scroll by it.
        EXPECT_EQ(shown, chrome.panels().block_filter->visible_rows);
        // Pins CHROME_HEIGHT and ROW of the layout to the height that is really measured.
        EXPECT_EQ(box.height, 79 + 30 * float(shown));
        EXPECT_EQ(box.width, 248);
        // The panel starts 4 points left of the caret at 120.
        EXPECT_EQ(box.x, 116);
        EXPECT_GE(box.y, 45);
        if (k.below)
            EXPECT_GE(box.y, caret.y + caret.height) << box.y;
        else
            EXPECT_LE(box.y + box.height, caret.y) << box.y;
        EXPECT_EQ(c.regions_of(HitKind::BlockFilterText).size(), 1u);
    }
}

TEST_F(Slash, TheSelectionStaysVisibleWhenFewerRowsFit) {
    open();
    BlockFilter& f = *chrome.panels().block_filter;
    // Fifteen steps with ten visible rows leave the selection on the last one: 15 - 10 + 1 = 6 is
    // the first.
    for (int i = 0; i < 15; ++i)
        block_filter_handle_key(chrome, key(KeyName::Down));
    EXPECT_EQ(f.selected, 15u);
    EXPECT_EQ(f.first_visible, 6u);
    Canvas c;
    layout_slash_menu(f, c.p, {120, 60, 1, 20}, 900, 300, false);  // room for 4 rows
    EXPECT_EQ(f.visible_rows, 4u);
    EXPECT_EQ(f.first_visible, 12u);
    const auto rows = c.regions_of(HitKind::SlashRow);
    ASSERT_EQ(rows.size(), 4u);
    // The target carries the place in the whole list, not the place on screen, which would be 3.
    EXPECT_EQ(rows.back().target.index, 15u);
}

TEST_F(Slash, OnlyASlashInAnEmptyRichParagraphOpensTheFilter) {
    EXPECT_TRUE(slash_opens_block_filter(text("/"), doc.snapshot(), doc.selection()));
    EXPECT_FALSE(slash_opens_block_filter(ChromeKey::typed("/", true), doc.snapshot(), doc.selection()));
    EXPECT_FALSE(slash_opens_block_filter(text("a"), doc.snapshot(), doc.selection()));
    // The caret is at offset 0 here too, but the paragraph has text, so only the snapshot's flag
    // turns the key down.
    doc.caret(0, 0);
    EXPECT_FALSE(slash_opens_block_filter(text("/"), doc.snapshot(), doc.selection()));
    // The plain document is empty, so the refusal comes from its being plain text and not from its
    // content.
    PanelEngine plain{parse_plain_text("")};
    ASSERT_TRUE(plain.snapshot().plain);
    EXPECT_FALSE(slash_opens_block_filter(text("/"), plain.snapshot(), plain.selection()));
}

TEST_F(Slash, PastedQueriesFilterToo) {
    open();
    // A line break put into the field becomes a space, so the query can match the label "Heading
    // 2". The edit does not pass through the key handler, hence the separate call that filters
    // again.
    chrome.panels().block_filter->query.insert("heading\n2");
    after_block_filter_edit(chrome);
    EXPECT_EQ(chrome.panels().block_filter->query.text(), "heading 2");
    EXPECT_EQ(chrome.panels().block_filter->rows, std::vector<std::size_t>{1});
    chrome.panels().block_filter->query.set_text("zz");
    after_block_filter_edit(chrome);
    EXPECT_TRUE(chrome.panels().block_filter->rows.empty());
}

TEST(BlockMenu, CodeLanguageRows) {
    struct Case {
        std::string_view language;
        std::optional<std::size_t> selected;
    };
    // "text" is only the label shown for row 0, not a language name, so it selects nothing.
    // "jsonc" and "RUST " show that the whole name must match and that spaces are not trimmed.
    for (const Case& c : {Case{"", 0}, Case{"Plain text", 0}, Case{"PLAIN TEXT", 0}, Case{"JSON", 5},
                          Case{"yaml", 10}, Case{"text", std::nullopt}, Case{"cobol", std::nullopt},
                          Case{"jsonc", std::nullopt}, Case{"RUST ", std::nullopt}}) {
        SCOPED_TRACE(c.language);
        const auto rows = code_language_rows(c.language);
        for (std::size_t i = 0; i < rows.size(); ++i) {
            EXPECT_EQ(rows[i].index, i);
            EXPECT_TRUE(rows[i].enabled);
            // An empty optional equals no index, so for an unknown language each row must be
            // unselected.
            EXPECT_EQ(rows[i].selected, c.selected == i);
            EXPECT_EQ(rows[i].label, i == 0 ? std::string_view("text") : CODE_LANGUAGES[i]);
        }
    }
}

// Each step takes a new snapshot, because the answer depends on the kind the block has at that
// moment. Row 2 on a level 2 heading gives a paragraph, and so does the second choice of row 9 on
// the list that the first one made.
TEST(BlockMenu, ChoosingTheKindTheBlockHasMakesAParagraph) {
    PanelEngine d{"## Title\n\nBody text.\n"};
    d.caret(0, 2);
    const auto again = block_kind_choice(d.snapshot(), 2);
    ASSERT_TRUE(again);
    d.engine.dispatch(*again);
    EXPECT_EQ(d.markdown(), "Title\n\nBody text.\n");
    // Another level converts.
    d.engine.dispatch(*block_kind_choice(d.snapshot(), 1));
    EXPECT_EQ(d.markdown(), "# Title\n\nBody text.\n");
    d.engine.dispatch(*block_kind_choice(d.snapshot(), 9));
    EXPECT_EQ(d.markdown(), "- Title\n\nBody text.\n");
    d.engine.dispatch(*block_kind_choice(d.snapshot(), 9));
    EXPECT_EQ(d.markdown(), "Title\n\nBody text.\n");
    // Rows end at 12, so 13 is the first one out of range.
    EXPECT_FALSE(block_kind_choice(d.snapshot(), 13));
    // A callout of another kind converts; the same kind does nothing.
    d.engine.dispatch(*callout_kind_choice(d.snapshot(), std::uint8_t(CalloutKind::Tip)));
    // Repeating the callout's kind answers none, where repeating a block kind would make a
    // paragraph.
    EXPECT_FALSE(callout_kind_choice(d.snapshot(), std::uint8_t(CalloutKind::Tip)));
    EXPECT_TRUE(callout_kind_choice(d.snapshot(), std::uint8_t(CalloutKind::Warning)));
}

// Row 0 means no language: it has nothing to do on the first block, but removes "rust" from the
// second.
TEST(BlockMenu, PlainTextOnCodeBlocks) {
    PanelEngine none{"```\nx = 1\n```\n"};
    none.caret(0, 0);
    EXPECT_FALSE(code_language_choice(none.snapshot(), 0));
    // The copied code has no line break at its end, although the markdown has one before the
    // closing fence.
    EXPECT_EQ(code_to_copy(none.snapshot(), none.document()), "x = 1");

    PanelEngine rust{"```rust\nfn main() {}\n```\n"};
    rust.caret(0, 0);
    EXPECT_FALSE(code_language_choice(rust.snapshot(), 1));
    const auto clear = code_language_choice(rust.snapshot(), 0);
    ASSERT_TRUE(clear);
    rust.engine.dispatch(*clear);
    EXPECT_EQ(rust.markdown(), "```\nfn main() {}\n```\n");
    // The language was cleared just before, so this also covers setting one on a block that has
    // none. The code itself must stay the same.
    rust.engine.dispatch(*code_language_choice(rust.snapshot(), 4));
    EXPECT_EQ(rust.markdown(), "```python\nfn main() {}\n```\n");

    // Outside a code block there is neither a language to set nor code to copy.
    PanelEngine prose{"Just words.\n"};
    EXPECT_FALSE(code_language_choice(prose.snapshot(), 1));
    EXPECT_FALSE(code_to_copy(prose.snapshot(), prose.document()));
}

}  // namespace
}  // namespace morv::ui
