// The interface's field commands over real engines: Ctrl+L's link field and Cut inside the
// interface's fields and text areas.
#include <gtest/gtest.h>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/field_commands.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/link_field/link_field.hpp"
#include "app/ui/panels/list_window.hpp"
#include "app/ui/panels/panel_ops.hpp"
#include "app/ui/panels/popovers/popovers.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/snapshot/snapshot.hpp"

namespace morv::ui {
namespace {

struct FieldCommands : ::testing::Test {
    VirtualClock clock;
    Chrome chrome{true, clock};

    // The caret goes into the body of the first block, so the text must parse to at least one
    // block. With plain set the same text is read as plain text and its Markdown marks stay
    // ordinary characters.
    static EditorEngine caret_in(const std::string& markdown, std::size_t offset, bool plain = false) {
        EditorEngine engine(plain ? parse_plain_text(markdown) : parse_markdown(markdown));
        const BlockId block = engine.document().blocks()[0].id;
        engine.dispatch(EditCommand::SetSelection{
            Selection::caret(TextPoint{block, SubTarget::body(), offset, Affinity::Downstream})});
        return engine;
    }
};

TEST_F(FieldCommands, TheLinkFieldOpensOnTheCaretsLinkWhollySelected) {
    // Offset 6 lies inside the link's text "the site", which starts at 4 once the bracket is
    // parsed away.
    EditorEngine engine = caret_in("see [the site](https://example.org/a) here\n", 6);
    // The dismissed pill, the pill menu and the palette are set up first because opening the link
    // field has to clear all three.
    chrome.panels().pill_dismissed_for = engine.selection();
    chrome.open_pill_menu(1);
    open_command_palette(chrome, CommandContext{});
    // Read after the setup, so the growth checked below belongs to open_link_field alone.
    const auto revision = chrome.revision();
    open_link_field(chrome, snapshot::editor(engine));
    ASSERT_TRUE(chrome.panels().link_field);
    const InputField& field = chrome.panels().link_field->field;
    EXPECT_EQ(field.text(), "https://example.org/a");
    // Anchor at 0 and caret at the text's end together mean that the whole target is selected.
    EXPECT_EQ(field.anchor(), 0u);
    EXPECT_EQ(field.caret(), field.text().size());
    EXPECT_FALSE(chrome.window_panels().command_palette);
    EXPECT_FALSE(chrome.pill_menu());
    EXPECT_FALSE(chrome.panels().pill_dismissed_for) << "the pill shows again";
    EXPECT_GT(chrome.revision(), revision);

    // Without a link at the caret the field opens empty.
    EditorEngine bare = caret_in("no link here\n", 3);
    Chrome other{true, clock};
    open_link_field(other, snapshot::editor(bare));
    ASSERT_TRUE(other.panels().link_field);
    EXPECT_EQ(other.panels().link_field->field.text(), "");
}

TEST_F(FieldCommands, APlainTextDocumentOpensNoLinkField) {
    // The text looks like a link, but the plain flag makes the document refuse one; the refusal
    // must also leave the chrome's revision where it was.
    EditorEngine engine = caret_in("https://example.org plain\n", 3, true);
    const auto revision = chrome.revision();
    open_link_field(chrome, snapshot::editor(engine));
    EXPECT_FALSE(chrome.panels().link_field);
    EXPECT_EQ(chrome.revision(), revision);
}

TEST_F(FieldCommands, CutTakesOnlyTheFieldsSelectionAndNeverTheDocument) {
    EditorEngine engine = caret_in("needle and more needles\n", 0);
    // The document contains the word "needle" too, so its revision is the witness that no cut
    // reached it.
    const auto document_revision = engine.document().revision();
    struct Case {
        const char* name;
        std::function<void()> open;
        std::function<std::string()> left;
    } cases[] = {
        {"find field",
         [&] {
             (void)open_find_bar(chrome, engine.document(), engine.selection());
             // Nothing is selected by hand here, yet the cut below takes the whole word, so
             // set_text has to leave the new text selected.
             chrome.panels().find_bar->query.set_text("needle");
         },
         [&] { return chrome.panels().find_bar->query.text(); }},
        {"link field",
         [&] {
             open_link_field(chrome, snapshot::editor(engine));
             chrome.panels().link_field->field.set_text("needle");
         },
         [&] { return chrome.panels().link_field->field.text(); }},
        {"source popover",
         [&] {
             chrome.panels().source_popover.emplace();
             chrome.panels().source_popover->area = TextArea("needle", 6);
             // The area is built with its caret at 6, the end of the word, and this Home has to
             // extend the selection back to 0 for the cut to have something to take.
             chrome.panels().source_popover->area.handle_key(ChromeKey::named(KeyName::Home, true));
         },
         [&] { return chrome.panels().source_popover->area.text(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Empty panels replace those of the previous case, so its field cannot answer the cut
        // meant for the next one.
        chrome.take_panels(DocumentPanels{}, engine.document());
        c.open();
        // The result keeps two answers apart: handled tells whether a field took the command, text
        // what was removed, absent when nothing was selected.
        FieldCut cut = cut_field_selection(chrome, engine.document(), engine.selection());
        EXPECT_TRUE(cut.handled);
        EXPECT_EQ(cut.text, std::optional<std::string>("needle"));
        EXPECT_EQ(c.left(), "");
        // Nothing selected now: handled, nothing taken.
        FieldCut again = cut_field_selection(chrome, engine.document(), engine.selection());
        EXPECT_TRUE(again.handled);
        EXPECT_FALSE(again.text);
        EXPECT_EQ(engine.document().revision(), document_revision);
    }
    // No field at all: not handled.
    chrome.take_panels(DocumentPanels{}, engine.document());
    EXPECT_FALSE(cut_field_selection(chrome, engine.document(), engine.selection()).handled);
}

// The first row stays between 0 and count − visible. With 30 rows and 10 showing the end is 20, so
// 0 + 25 gives 20 and 5 − 9 gives 0; 4 rows in a window of 10 do not scroll at all. The INT64
// extremes must clamp as well instead of overflowing in the addition.
TEST(ListScroll, ScrollingRowsStaysWithinTheList) {
    struct Case {
        std::size_t first, count, visible;
        std::int64_t by;
        std::size_t expected;
    } cases[] = {
        {0, 30, 10, 3, 3},   {0, 30, 10, 25, 20}, {5, 30, 10, -2, 3}, {5, 30, 10, -9, 0},
        {0, 4, 10, 3, 0},    {18, 30, 10, 1, 19}, {20, 30, 10, INT64_MAX, 20}, {20, 30, 10, INT64_MIN, 0},
    };
    for (const Case& c : cases) {
        // The call changes first through the window, so a local copy keeps the table intact. The
        // selection sits at 7 even where the list has 4 rows, and scrolling must not pull it in.
        std::size_t selected = 7, first = c.first;
        list_scroll_by(ListWindow{selected, first, c.count, c.visible}, c.by);
        EXPECT_EQ(first, c.expected) << c.first << " by " << c.by;
        EXPECT_EQ(selected, 7u) << "the selection stays";
    }
}

}  // namespace
}  // namespace morv::ui
