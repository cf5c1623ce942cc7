// What is open, asked of the modal stack: each panel alone, against every question the shell
// and the chrome ask, and the stack's order with several open.
#include <gtest/gtest.h>

#include <functional>

#include "app/ui/chrome/chrome.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/chrome/modal_stack.hpp"

namespace morv::ui {
namespace {

// Each row opens one panel and lists the expected answers. In this table a modal panel also holds
// the keys, and whatever holds the keys can be closed by Escape; the reverse fails, since an
// unfocused find bar and the pill menu answer Escape without holding keys.
TEST(ModalStack, EachPanelAnswersEveryQuestion) {
    struct Case {
        const char* what;
        std::function<void(Chrome&)> open;
        bool modal, holds_keys, panel_open, panel_open_with_link, for_escape;
    } cases[] = {
        {"nothing", [](Chrome&) {}, false, false, false, false, false},
        {"export dialog", [](Chrome& c) { c.export_dialog.emplace(); }, true, true, true, true, true},
        {"settings", [](Chrome& c) { c.settings.emplace(); }, true, true, true, true, true},
        {"source popover", [](Chrome& c) { c.panels().source_popover.emplace(); }, true, true, true, true, true},
        {"math popover", [](Chrome& c) { c.panels().math_popover.emplace(); }, true, true, true, true, true},
        {"table popover", [](Chrome& c) { c.panels().table_popover.emplace(); }, true, true, true, true, true},
        {"palette", [](Chrome& c) { c.window_panels().command_palette.emplace(); }, true, true, true, true, true},
        {"link field", [](Chrome& c) { c.panels().link_field.emplace(); }, false, true, false, true, true},
        {"block filter", [](Chrome& c) { c.panels().block_filter.emplace(); }, false, true, true, true, true},
        {"spelling menu", [](Chrome& c) { c.panels().menu.emplace(); }, false, true, false, false, true},
        {"focused find bar", [](Chrome& c) { c.panels().find_bar.emplace(); }, false, true, false, false, true},
        {"find bar without focus",
         [](Chrome& c) {
             c.panels().find_bar.emplace();
             // A find bar starts focused, which the row above relies on, so this row has to take
             // the focus away itself.
             c.panels().find_bar->focused = false;
         },
         false, false, false, false, true},
        {"pill menu", [](Chrome& c) { c.open_pill_menu(0); }, false, false, false, false, true},
        {"drawer list", [](Chrome& c) { c.drawer.font_list_open = true; }, false, false, false, false, false},
    };
    VirtualClock clock;
    for (const Case& c : cases) {
        // A new chrome for each row keeps the previous row's panel out of the answers.
        Chrome chrome(false, clock);
        c.open(chrome);
        const ModalStack stack = ModalStack::of(chrome);
        // The drawer list is on the stack too, although it answers no to all the questions below.
        EXPECT_EQ(stack.empty(), std::string_view(c.what) == "nothing") << c.what;
        EXPECT_EQ(stack.modal(), c.modal) << c.what;
        EXPECT_EQ(stack.holds_keys(), c.holds_keys) << c.what;
        // The chrome's own queries are held to the same columns as the stack's, so the two ways of
        // asking cannot drift apart.
        EXPECT_EQ(has_open_overlay(chrome), c.holds_keys) << c.what;
        EXPECT_EQ(stack.panel_open(false), c.panel_open) << c.what;
        EXPECT_EQ(chrome.panel_open(false), c.panel_open) << c.what;
        // The argument decides whether a link field counts; its row is the only one where the two
        // answers differ.
        EXPECT_EQ(stack.panel_open(true), c.panel_open_with_link) << c.what;
        EXPECT_EQ(stack.anything_for_escape(), c.for_escape) << c.what;
    }
}

TEST(ModalStack, TheTopmostPanelComesFirst) {
    VirtualClock clock;
    Chrome chrome(false, clock);
    // The three are opened from the bottom up, and the stack has to list them topmost first.
    chrome.panels().find_bar.emplace();
    chrome.window_panels().command_palette.emplace();
    chrome.export_dialog.emplace();
    EXPECT_EQ(ModalStack::of(chrome).panels(),
              (std::vector<Panel>{Panel::ExportDialog, Panel::Palette, Panel::FindBar}));
    // A switch to another document closes the transients and takes the document's panels along.
    DocumentPanels parked = chrome.park_panels();
    // Of the three only the find bar was opened in panels(), so it is the one that leaves with the
    // document.
    EXPECT_TRUE(parked.find_bar);
    EXPECT_TRUE(ModalStack::of(chrome).empty());
}

}  // namespace
}  // namespace morv::ui
