// The find bar over real engines: which match is current, seeding from the selection, stepping
// with wrap-around, case sensitivity, typing, the refresh deadline after document edits, tab
// switches, and the panel's counter and width.
#include <gtest/gtest.h>

#include "app/ui/panels/find_bar/find_bar.hpp"
#include "app/ui/testing/panels_fixture.hpp"
#include "view/editor/testing/view_fixture.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv::ui {
namespace {

using namespace testing;
using namespace std::chrono_literals;

// The shared document holds "foo" three times: at offsets 0 and 8 of block 0 and at offset 4 of
// block 1. Most expected indices and offsets below come from these positions.
struct Find : ::testing::Test {
    VirtualClock clock;
    Chrome chrome{false, clock};
    PanelEngine doc{"foo bar foo\n\nbaz foo qux\n"};

    // Opens the bar and types the query.
    UiResponse search(std::string_view q) {
        // Keys go in one at a time, and the answers are not applied to the document, so each
        // search starts from the same selection. Only the last key's response is returned. On a
        // bar that is already open, opening selects the old query and the first key replaces it.
        open_find_bar(chrome, doc.document(), doc.selection());
        UiResponse r;
        for (char c : q)
            r = find_bar_handle_key(chrome, text(std::string(1, c)), doc.document(), doc.selection());
        return r;
    }
    // Dereferences the optional unchecked, so call it only while the bar is open.
    FindBar& bar() { return *chrome.panels().find_bar; }
    // (block index, start) of the selection an answer sets.
    static std::pair<BlockId, std::size_t> where(const Selection& s) { return {s.anchor.block, s.anchor.offset}; }
};

// Uses a bar of its own and calls the refresh directly, without going through the chrome or the
// keys.
TEST_F(Find, TheCurrentMatchIsTheFirstAtOrAfterTheCaret) {
    struct Case {
        std::size_t block, offset;
        std::size_t current;
    };
    // A caret inside a match doesn't count as being at it: offset 1 in block 0 skips match 0 and
    // gives match 1. From offset 5 in block 1 no match starts later, so the search wraps to 0.
    for (const Case& c : {Case{0, 0, 0}, Case{0, 1, 1}, Case{0, 8, 1}, Case{0, 9, 2}, Case{1, 4, 2},
                          Case{1, 5, 0}, Case{1, 11, 0}}) {
        SCOPED_TRACE(fmt::format("block {} offset {}", c.block, c.offset));
        doc.caret(c.block, c.offset);
        FindBar b;
        b.query.set_text("foo");
        const auto sel = refresh_find_matches(b, doc.document(), doc.selection(), true);
        ASSERT_EQ(b.matches.size(), 3u);
        EXPECT_EQ(b.current, c.current);
        ASSERT_TRUE(sel);
        EXPECT_EQ(sel->anchor.offset, b.matches[c.current].range.start);
        EXPECT_EQ(sel->focus.offset, b.matches[c.current].range.end);
        EXPECT_EQ(find_count_text(b), fmt::format("{} of 3", c.current + 1));
        // Without `move` nothing is selected, but the current match is the same.
        EXPECT_FALSE(refresh_find_matches(b, doc.document(), doc.selection(), false));
        EXPECT_EQ(b.current, c.current);
    }
}

TEST_F(Find, TypingSelectsTheFirstMatchAtOrAfterTheSelection) {
    // Offset 5 lies inside "bar", so the match at 0 is behind the caret and the one at 8 is next.
    doc.caret(0, 5);
    UiResponse r = search("f");
    ASSERT_EQ(r.actions.size(), 1u);
    doc.apply(r);
    EXPECT_EQ(where(doc.selection()), std::pair(doc.block(0), std::size_t(8)));
    // More letters keep the match where the selection is.
    r = find_bar_handle_key(chrome, text("o"), doc.document(), doc.selection());
    // The applied answer put the selection's start on 8, and a match starting exactly there still
    // qualifies. If the search began after the selection instead, each typed letter would jump to
    // a later match.
    doc.apply(r);
    EXPECT_EQ(where(doc.selection()), std::pair(doc.block(0), std::size_t(8)));
    EXPECT_EQ(doc.selection().focus.offset, 10u);
    EXPECT_EQ(find_count_text(bar()), "2 of 3");
}

TEST_F(Find, PastedTabsAndLineBreaksBecomeSpaces) {
    PanelEngine d{"one two  three\n"};
    open_find_bar(chrome, d.document(), d.selection());
    // Tab, carriage return and line feed each become one space, giving three between the words.
    // The document has two, so this query finds nothing and the edit answers without an action.
    bar().query.insert("two\t\r\nthree");
    EXPECT_EQ(bar().query.text(), "two   three");
    EXPECT_TRUE(after_find_edit(chrome, d.document(), d.selection()).actions.empty());
    EXPECT_EQ(find_count_text(bar()), "No matches");
    // With two spaces the text matches at offset 4, and its ten characters end at 14.
    bar().query.set_text("two  three");
    const UiResponse r = after_find_edit(chrome, d.document(), d.selection());
    EXPECT_EQ(find_count_text(bar()), "1 of 1");
    d.apply(r);
    EXPECT_EQ(d.selection().anchor.offset, 4u);
    EXPECT_EQ(d.selection().focus.offset, 14u);
}

TEST_F(Find, StepsWrapBothWays) {
    doc.caret(0, 0);
    search("foo");
    ASSERT_EQ(bar().current, 0u);
    // The steps' answers are not applied, so the document's selection stays at the start. The
    // sequence therefore shows that stepping goes by the bar's current match and not by the caret.
    auto step = [&](bool forward) {
        auto s = step_find_match(chrome, forward, doc.document(), doc.selection());
        EXPECT_TRUE(s);
        return s ? where(*s) : std::pair<BlockId, std::size_t>{};
    };
    EXPECT_EQ(step(false), std::pair(doc.block(1), std::size_t(4)));  // first → last
    EXPECT_EQ(step(true), std::pair(doc.block(0), std::size_t(0)));   // last → first
    EXPECT_EQ(step(true), std::pair(doc.block(0), std::size_t(8)));
    EXPECT_TRUE(bar().current_changed);
    // Return and Shift+Return, Down and Up step through the keys.
    auto r = find_bar_handle_key(chrome, key(KeyName::Enter), doc.document(), doc.selection());
    ASSERT_EQ(r.actions.size(), 1u);
    EXPECT_EQ(bar().current, 2u);
    find_bar_handle_key(chrome, key(KeyName::Enter, true), doc.document(), doc.selection());
    EXPECT_EQ(bar().current, 1u);
    find_bar_handle_key(chrome, key(KeyName::Down), doc.document(), doc.selection());
    find_bar_handle_key(chrome, key(KeyName::Down), doc.document(), doc.selection());
    EXPECT_EQ(bar().current, 0u);
    find_bar_handle_key(chrome, key(KeyName::Up), doc.document(), doc.selection());
    EXPECT_EQ(bar().current, 2u);
    // Closed: nothing.
    close_find_bar(chrome);
    EXPECT_FALSE(step_find_match(chrome, true, doc.document(), doc.selection()));
}

TEST_F(Find, SteppingAfterAnEditSearchesAgainFirst) {
    doc.caret(0, 0);
    search("foo");
    // The insertion at the end of block 1 makes a fourth match at offset 12 and leaves the caret
    // behind it. The refresh finds nothing further on and wraps to match 0, from where the forward
    // step reaches 1.
    doc.caret(1, 11);
    doc.engine.dispatch(EditCommand::InsertText{" foo"});
    const auto s = step_find_match(chrome, true, doc.document(), doc.selection());
    EXPECT_EQ(bar().matches.size(), 4u);
    EXPECT_EQ(bar().searched_version, doc.document().revision());
    ASSERT_TRUE(s);
    EXPECT_EQ(bar().current, 1u);  // the refresh found match 0 for the old selection, then stepped
}

TEST_F(Find, SeedsComeFromSelectionsInOneField) {
    // Block 0 is one byte longer than a seed may be, block 1 has a hard line break, block 2 is
    // code with a line feed, and block 3 is a plain paragraph.
    PanelEngine d{std::string(121, 'a') + "\n\nline one  \nline two\n\n```\ncode\nmore\n```\n\nfoo and foo\n"};
    struct Case {
        std::size_t block, anchor, focus;
        std::optional<std::string> seed;
    };
    // The pair 120 and 121 tests both sides of the length limit. Ranges across a line break give
    // no seed, while "de" within one code line does. The last case runs backwards, from 7 to 3,
    // and still yields the text in document order.
    for (const Case& c : {Case{0, 0, 120, std::string(120, 'a')}, Case{0, 0, 121, std::nullopt},
                          Case{0, 5, 5, std::nullopt}, Case{1, 0, 4, "line"}, Case{1, 0, 12, std::nullopt},
                          Case{2, 0, 9, std::nullopt}, Case{2, 2, 4, "de"}, Case{3, 7, 3, " and"}}) {
        SCOPED_TRACE(fmt::format("block {} {}..{}", c.block, c.anchor, c.focus));
        d.select(c.block, c.anchor, c.focus);
        EXPECT_EQ(find_seed(d.document(), d.selection()), c.seed);
    }
    // Across two fields nothing seeds: the bar opens with the old query selected.
    chrome.panels().find_bar.emplace();
    chrome.panels().find_bar->query.set_text("old");
    // Collapses the field's selection to a caret first, so that finding 0 to 3 selected afterwards
    // proves that opening the bar did it.
    chrome.panels().find_bar->query.place_caret(1, false);
    d.engine.dispatch(EditCommand::SetSelection{Selection{TextPoint{d.block(1), {}, 0, Affinity::Downstream},
                                                          TextPoint{d.block(3), {}, 3, Affinity::Downstream},
                                                          std::nullopt, std::nullopt}});
    EXPECT_FALSE(find_seed(d.document(), d.selection()));
    EXPECT_FALSE(open_find_bar(chrome, d.document(), d.selection()));
    EXPECT_EQ(chrome.panels().find_bar->query.text(), "old");
    EXPECT_EQ(chrome.panels().find_bar->query.selection(), (FieldRange{0, 3}));
    EXPECT_TRUE(chrome.panels().find_bar->focused);
    // A seed replaces the query and selects its first match at or after the selection.
    d.select(3, 8, 11);
    // The selected word is itself a match, and one that starts at the selection's start counts.
    // The answer is therefore the second "foo" at 8, not the first at 0.
    const auto s = open_find_bar(chrome, d.document(), d.selection());
    EXPECT_EQ(chrome.panels().find_bar->query.text(), "foo");
    ASSERT_TRUE(s);
    EXPECT_EQ(s->anchor.offset, 8u);
}

TEST_F(Find, TheCaseToggleSearchesAgainAtOnce) {
    PanelEngine d{"Foo foo FOO\n"};
    // Ignoring case, the words at 0, 4 and 8 all match, and from offset 1 the next is index 1.
    d.caret(0, 1);
    open_find_bar(chrome, d.document(), d.selection());
    for (char c : std::string("foo"))
        find_bar_handle_key(chrome, text(std::string(1, c)), d.document(), d.selection());
    EXPECT_EQ(bar().matches.size(), 3u);
    EXPECT_EQ(bar().current, 1u);
    // Only the lower-case word is left, so the index falls from 1 to 0 although the match is still
    // the one at offset 4.
    const UiResponse r = toggle_find_case(chrome, d.document(), d.selection());
    EXPECT_TRUE(bar().case_sensitive);
    EXPECT_EQ(bar().matches.size(), 1u);
    EXPECT_EQ(bar().current, 0u);
    ASSERT_EQ(r.actions.size(), 1u);
    d.apply(r);
    EXPECT_EQ(d.selection().anchor.offset, 4u);
}

TEST_F(Find, EditsUnderAnOpenBarRefreshAfter250Milliseconds) {
    EditorView view = morv::testing::view_of(doc.document());
    doc.caret(0, 0);
    search("foo");
    ASSERT_EQ(bar().matches.size(), 3u);
    const ChromeFrameInputs frame{clock.now(), 900, 700, 0, false, false};
    // The first update hands the bar's matches to the view, which the later checks compare
    // against.
    chrome.update(view, doc.engine, doc.snapshot(), frame);
    EXPECT_EQ(view.search().matches.size(), 3u);

    doc.caret(1, 11);
    doc.engine.dispatch(EditCommand::InsertText{" foo"});
    view.sync_dirty(doc.document(), morv::testing::touched({doc.block(1)}));
    // Reads the clock anew on each call, so advancing it between ticks is what moves the frame
    // time.
    auto tick = [&] { chrome.update(view, doc.engine, doc.snapshot(), {clock.now(), 900, 700, 0, false, false}); };
    // The clock has not moved since the edit, so the wait is measured from this tick. After 249 ms
    // the old three matches still stand, and one more millisecond brings the fourth into both the
    // bar and the view.
    tick();
    EXPECT_EQ(bar().matches.size(), 3u);  // not on every change
    clock.advance(249ms);
    tick();
    EXPECT_EQ(bar().matches.size(), 3u);
    clock.advance(1ms);
    tick();
    EXPECT_EQ(bar().matches.size(), 4u);
    EXPECT_EQ(view.search().matches.size(), 4u);
}

// A tab switch parks the outgoing document's panels with its tab and hands the chrome the incoming
// one's (the whole switch through the shell is the shell_state tests'): the other document gets
// no bar, and the bar comes back whole with its document.
TEST_F(Find, TheBarSurvivesATabSwitch) {
    // Starting from offset 1 makes match 1 current. An index other than 0 shows that the position
    // was kept and not just set back to the first match.
    doc.caret(0, 1);
    search("foo");
    const std::size_t current = *bar().current;
    DocumentPanels parked = chrome.park_panels();
    PanelEngine other{"nothing here\n"};
    chrome.take_panels(DocumentPanels{}, other.document());
    EXPECT_FALSE(chrome.panels().find_bar) << "the other document has no bar";
    EXPECT_FALSE(step_find_match(chrome, true, other.document(), other.selection()));
    // Takes the other document's panels out before the parked ones go in; the result is dropped
    // because nothing below needs it.
    chrome.park_panels();
    chrome.take_panels(std::move(parked), doc.document());
    ASSERT_TRUE(chrome.panels().find_bar);
    EXPECT_EQ(bar().query.text(), "foo");
    EXPECT_EQ(bar().current, current);
    EXPECT_EQ(find_count_text(bar()), "2 of 3");
}

TEST_F(Find, NoMatchesIsDrawnInDangerAndNeverAsZero) {
    search("zzz");
    EXPECT_EQ(find_count_text(bar()), "No matches");
    Canvas c;
    [[maybe_unused]] const auto [box, field] = layout_find_bar(bar(), c.p, true, 900, 40);
    bool danger = false;
    // Picks the counter out by its length: the query and the button labels are all shorter than
    // "No matches".
    for (const Prim::Text* t : c.texts()) {
        if (t->label->text_len == std::string_view("No matches").size())
            danger = t->color == c.p.colors.danger;
    }
    EXPECT_TRUE(danger);
    // The step buttons are disabled without matches: no regions for them.
    for (const HitRegion& r : c.regions_of(HitKind::RunCommand))
        ADD_FAILURE() << command_kind_name(r.target.command.kind());
    EXPECT_EQ(c.regions_of(HitKind::FindCaseToggle).size(), 1u);
    EXPECT_EQ(c.regions_of(HitKind::FindClose).size(), 1u);
    EXPECT_EQ(c.regions_of(HitKind::FindText).size(), 1u);

    // With nothing typed there is no current match either, yet the counter is blank and must not
    // take the danger colour.
    FindBar empty;
    EXPECT_EQ(find_count_text(empty), "");
    Canvas e;
    layout_find_bar(empty, e.p, false, 900, 40);
    for (const Prim::Text* t : e.texts())
        EXPECT_NE(t->color, e.p.colors.danger);
}

TEST_F(Find, WidthFollowsTheRightEdge) {
    struct Case {
        float right, width;
    };
    // Expected widths are `right` less 38, held between 180 and 340. The values 217 and 378 sit at
    // the limits: 179 is raised to 180, and 340 is reached exactly.
    for (const Case& k : {Case{100, 180}, Case{217, 180}, Case{300, 262}, Case{378, 340}, Case{2000, 340}}) {
        SCOPED_TRACE(k.right);
        doc.caret(0, 0);
        search("foo");
        Canvas c;
        const auto [box, field] = layout_find_bar(bar(), c.p, true, k.right, 78);
        EXPECT_EQ(box.width, k.width);
        // The 28 high children plus 4 above and 4 below make 36, and the box starts 6 under the
        // given top of 78.
        EXPECT_EQ(box.height, 36);
        EXPECT_EQ(box.x, k.right - 26 - k.width);
        EXPECT_EQ(box.y, 84);
        EXPECT_GE(field.width, 60);
        EXPECT_EQ(c.regions_of(HitKind::RunCommand).size(), 2u);  // ↑ and ↓
    }
}

TEST_F(Find, EscapeClosesAndTabGivesUpTheFocus) {
    search("foo");
    // Tab with its last flag set is not taken and stays available to the caller; the plain Tab
    // after it takes the focus from the field.
    EXPECT_FALSE(find_bar_handle_key(chrome, key(KeyName::Tab, false, true), doc.document(), doc.selection()).taken);
    find_bar_handle_key(chrome, key(KeyName::Tab), doc.document(), doc.selection());
    EXPECT_FALSE(bar().focused);
    // Escape closes the bar even though the field has already lost the focus.
    find_bar_handle_key(chrome, key(KeyName::Escape), doc.document(), doc.selection());
    EXPECT_FALSE(chrome.panels().find_bar);
    // Opening closes the other panels and focuses the field.
    chrome.panels().block_filter.emplace();
    open_find_bar(chrome, doc.document(), doc.selection());
    EXPECT_FALSE(chrome.panels().block_filter);
    EXPECT_TRUE(bar().focused);
}

}  // namespace
}  // namespace morv::ui
