// Spelling in the shell on the headless back end, with a scripted checker and the virtual clock:
// when a pass may start and for which tab, the checker documents of tabs switched off and of
// closed windows, the time-out, the checker's answers reaching the right tab, the spelling popover
// under the pointer, and corrections, learned and ignored words from its menu.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/spell/passes.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/actions/commands.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;
using ui::UiAction;

using Ranges = std::vector<std::pair<std::size_t, std::size_t>>;

// Runs the shell's spelling against a scripted checker on a clock the test moves by hand. A test
// switches spelling on for a tab, calls pass_until to run scheduling steps until the checker has
// recorded enough requests, sends a reply with answer, and reads the resulting underlines with
// shown. The script is the state shared by test and checker: requests, closed tags, learned and
// ignored words come out of it, and guesses and misspelled words go in. A request must be in
// flight before answer is called. The pointer helpers go through the window events, so a press
// acts wherever the last move left the pointer.
class ShellSpelling : public ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // The init capture copies the shared_ptr member, so the checker built later inside the app
        // writes to the same script the test reads, and the factory does not depend on `this`.
        env.spell_checker = [script = script] { return std::make_unique<testing::FakeChecker>(script); };
    }

    // Scheduling steps, sleeping until each deadline, until the checker holds `count` requests;
    // false when the steps stop asking for one first.
    bool pass_until(EditorApp& app, window::EventLoop& loop, std::size_t count, int steps = 8) {
        // `count` is the total number of requests since the test began, not the number of new
        // ones: a second pass is awaited with 2. If the total is already there, no scheduling step
        // runs at all and the result is true.
        for (int i = 0; i < steps && script->requests.size() < count; ++i) {
            // An outstanding redraw holds a pass back, and no real frames are drawn here, so each
            // step has to clear it first or the loop would use up its steps without a request.
            for (auto& [id, w] : app.windows)
                w.redraw_answered();  // as if every frame had been drawn
            const auto deadline = schedule_spell_checks(app, loop.now());
            if (script->requests.size() >= count)
                break;
            // Without a deadline the scheduler is waiting for nothing, so moving the clock further
            // could not bring a request.
            if (!deadline)
                return false;
            // The virtual clock moves only here, straight to the deadline. A deadline already
            // reached leaves it alone, and the next turn simply schedules again.
            if (*deadline > loop.now())
                loop.advance_clock(*deadline - loop.now());
        }
        return script->requests.size() >= count;
    }

    // The checker's answer to the request in flight: misspellings in UTF-16 units.
    static void answer(EditorApp& app, window::EventLoop& loop, std::vector<spell::Misspelling> ranges,
                       bool utf16 = true) {
        // In a helper this assertion returns from the helper only. The calling test goes on, but
        // the optional on the next line is not read while empty.
        ASSERT_TRUE(app.spell->in_flight());
        answer_id(app, loop, app.spell->in_flight()->id, std::move(ranges), utf16);
    }
    // Takes the id openly, so a test can send a reply that matches no pending request, or one that
    // comes after the request was given up.
    static void answer_id(EditorApp& app, window::EventLoop& loop, std::uint64_t id,
                          std::vector<spell::Misspelling> ranges, bool utf16 = true) {
        // The reply enters as a user event, so the matching by id, the conversion of units and the
        // choice of tab are all under test, not just the final install.
        app_user_event(app, loop,
                       AppEvent{AppEvent::Spelling{SpellResultsEvent{std::move(ranges), utf16, id, std::nullopt}}});
    }

    // Ranges are byte offsets, start and end, in the field's text. An empty result can mean that
    // the block has no results, that the field has none, or that its list is empty; the tests
    // treat the three alike.
    static Ranges shown(const EditorTab& tab, std::size_t block = 0, SubTarget sub = SubTarget::body()) {
        const Document& doc = tab.engine().document();
        const auto& results = tab.view().spelling().results;
        auto it = results.find(doc.blocks()[block].id);
        if (it == results.end())
            return {};
        for (const FieldSpell& f : it->second.fields)
            if (f.sub == sub)
                return f.ranges;
        return {};
    }

    // Gives a viewport point on the character at a byte offset: one unit right of the caret's
    // edge, so it falls on the character rather than on the boundary before it, and halfway down
    // the line. The view is settled first because the rectangle is read from its layout.
    static std::pair<float, float> point_of(EditorTab& tab, std::size_t block, std::size_t offset) {
        const Document& doc = tab.engine().document();
        tab.view().settle(doc);
        auto r = tab.view().position_viewport_rect(
            doc, Selection::caret(TextPoint{doc.blocks()[block].id, SubTarget::body(), offset, Affinity::Downstream}));
        EXPECT_TRUE(r);
        // A missing rectangle is already recorded as a failure above; the zero point only lets the
        // test run on without reading an empty optional.
        return r ? std::pair{r->x + 1, r->y + r->height / 2} : std::pair{0.0f, 0.0f};
    }
    // Has to come before press, because the button event carries no position of its own.
    static void move(EditorApp& app, window::EventLoop& loop, EditorWindow& w, float x, float y) {
        app_window_event(app, loop, w.window.id(), window::CursorMoved{x, y});
    }
    // Sends press and release together. A test that needs to look at the state while the button is
    // held, such as a drag, sends the two events itself.
    static void press(EditorApp& app, window::EventLoop& loop, EditorWindow& w, window::MouseButton b) {
        app_window_event(app, loop, w.window.id(), window::MouseInput{b, true, {}});
        app_window_event(app, loop, w.window.id(), window::MouseInput{b, false, {}});
    }

    // Initialised with the fixture object, so it exists before SetUp copies it into the checker
    // factory.
    std::shared_ptr<testing::FakeCheckerScript> script = std::make_shared<testing::FakeCheckerScript>();
};

TEST_F(ShellSpelling, APassStartsAfterTheQuietPeriodOnlyInTheFocusedVisibleWindow) {
    with_active_window("Teh cat sat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        EXPECT_FALSE(schedule_spell_checks(app, loop.now())) << "spelling off everywhere: no deadline";
        set_tab_spellcheck(w, true);
        w.redraw_answered();
        const Instant t0 = loop.now();
        // The first step after switching on only arms the pass: it returns the end of the 700 ms
        // quiet period and sends nothing.
        EXPECT_EQ(schedule_spell_checks(app, t0), t0 + 700ms);
        EXPECT_TRUE(script->requests.empty());

        // In the background or hidden, nothing starts once the pass is due.
        loop.advance_clock(800ms);
        // One flag drives both cases: false gives a visible window without focus, true gives a
        // focused window that is hidden. Each condition is thus tried with the other one
        // satisfied.
        for (bool occluded : {false, true}) {
            w.set_focused(occluded);
            w.set_occluded(occluded);
            EXPECT_FALSE(schedule_spell_checks(app, loop.now())) << "occluded " << occluded;
            EXPECT_TRUE(script->requests.empty());
        }
        w.set_focused(true);
        w.set_occluded(false);
        // An active window that is gone schedules nothing.
        app.set_active_window(WindowId{987654});
        EXPECT_FALSE(schedule_spell_checks(app, loop.now()));
        app.set_active_window(w.window.id());
        // The clock already stands 800 ms after the pass was armed, past the 700 ms it needed, so
        // a single step must send the request.
        ASSERT_TRUE(pass_until(app, loop, 1));
        EXPECT_EQ(script->requests[0].text, "Teh cat sat.");
        const Instant sent = loop.now();
        ASSERT_TRUE(app.spell->in_flight());

        // With a request in flight a background window only waits for its time-out.
        w.set_focused(false);
        // The time-out counts from the sending, not from the step that asks: a step one second
        // later still returns sent + 10s. The later time is passed as an argument and the loop's
        // own clock stays where it was.
        EXPECT_EQ(schedule_spell_checks(app, sent + 1s), sent + 10s);
        w.set_focused(true);
        w.set_occluded(true);
        EXPECT_EQ(schedule_spell_checks(app, sent + 1s), sent + 10s);
        EXPECT_EQ(script->requests.size(), 1u);
    });
}

TEST_F(ShellSpelling, NoPassWhileDraggingComposingOrWaitingForARedraw) {
    with_active_window("Teh cat sat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        struct Case {
            const char* what;
            std::function<void()> begin, end;
        };
        // Each case pairs a way to start a blocking condition with the way to end it. The
        // composition goes through edit commands, so it also changes the document, while the
        // redraw and the drag only change window state.
        const Case cases[] = {
            {"a redraw outstanding", [&] { w.request_redraw(); }, [&] { w.redraw_answered(); }},
            {"a pointer drag", [&] { w.pointer.drag = PointerDrag{PointerDrag::Scrollbar{2}}; },
             [&] { w.pointer.drag.reset(); }},
            {"an input-method composition",
             [&] {
                 apply_edit_command(w, EditCommand::SetMarkedText{std::nullopt, "x"}, true, true, loop.now(),
                                    DispatchMode::Plain);
             },
             [&] { apply_edit_command(w, EditCommand::UnmarkText{}, true, true, loop.now(), DispatchMode::Plain); }},
        };
        std::size_t expected = 0;
        for (const Case& c : cases) {
            // Let every earlier change go quiet, then hold the condition across due steps.
            loop.advance_clock(2s);
            c.begin();
            // The steps fall 0, 800 and 1600 ms after the condition began. The later ones are past
            // the 700 ms quiet period, so only the condition itself can be holding the pass back.
            for (int i = 0; i < 3; ++i) {
                (void)schedule_spell_checks(app, loop.now());
                loop.advance_clock(800ms);
            }
            // `expected` counts the requests of the finished cases, so it is 0, 1 and 2 here. A
            // larger number means that a pass slipped out while the condition held.
            EXPECT_EQ(script->requests.size(), expected) << c.what;
            c.end();
            w.redraw_answered();
            if (app.spell->in_flight())
                answer(app, loop, {});
            ++expected;
            // The next due step after it ends starts the pass (a redraw changes nothing the pass
            // depends on, so that one starts at once).
            if (std::string_view(c.what) == "a redraw outstanding") {
                (void)schedule_spell_checks(app, loop.now());
                // Tested without pass_until, which would move the clock and so hide a quiet period
                // that had wrongly been started again by the redraw.
                EXPECT_EQ(script->requests.size(), expected) << c.what;
            }
            EXPECT_TRUE(pass_until(app, loop, expected)) << c.what;
            // Leaves nothing in flight, so that a pending request is not what holds back the next
            // case.
            answer(app, loop, {});
            // The next change re-checks: forget what was checked.
            reset_tab_spelling(w.active().spelling, w.active().view());
        }
    });
}

TEST_F(ShellSpelling, OffAndOnAgainClosesTheOldDocumentAndUsesANewOne) {
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        // The tag names the checker's document for this tab. It is kept to show below that the
        // same tag is closed and that the tab gets a different one when it is switched on again.
        const spell::DocumentTag first = script->requests[0].tag;
        answer(app, loop, {{0, 3}});
        EXPECT_EQ(shown(w.active()), (Ranges{{0, 3}}));

        set_tab_spellcheck(w, false);
        EXPECT_TRUE(shown(w.active()).empty()) << "switching off drops the underlines";
        EXPECT_TRUE(script->closed.empty()) << "closed by the next step, not at once";
        (void)schedule_spell_checks(app, loop.now());
        // The switch is given only the window, and the scheduling step is given the app that holds
        // the checker; the closing is done in that step.
        EXPECT_EQ(script->closed, std::vector<spell::DocumentTag>{first});

        set_tab_spellcheck(w, true);
        loop.advance_clock(1s);
        ASSERT_TRUE(pass_until(app, loop, 2));
        // The second request must carry a new tag, because the checker has been told that the
        // first document is closed.
        EXPECT_NE(script->requests[1].tag, first);
        // Switching on what is on, or off what is off, changes nothing.
        set_tab_spellcheck(w, true);
        // The count is still the one close from before: a repeated switch must not throw away the
        // document now in use.
        EXPECT_EQ(script->closed.size(), 1u);
    });
}

TEST_F(ShellSpelling, OnEverywhereKeepsTheResultsOfTabsAlreadyOn) {
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        answer(app, loop, {{0, 3}});
        append_tab(w, EditorTab::create(parse_markdown("Helo there.\n")), loop.now());
        // Appending makes the new tab active, so from here w.active() is the second tab and the
        // first has to be reached by index.
        ASSERT_EQ(w.tabs.active_index(), 1u);
        EXPECT_FALSE(w.active().view().spelling().enabled);

        // The first tab is on and the second off at this point, so one call covers both cases: the
        // second is switched on, and the first must not lose its underline on the way.
        set_spellcheck_everywhere(app, true);
        EXPECT_TRUE(app.settings->spellcheck);
        EXPECT_TRUE(w.tabs[1].view().spelling().enabled);
        EXPECT_EQ(shown(w.tabs[0]), (Ranges{{0, 3}})) << "a tab already on keeps its results";
        EXPECT_EQ(script->closed.size(), 1u) << "its document was closed at once";

        set_spellcheck_everywhere(app, false);
        EXPECT_FALSE(w.tabs[0].view().spelling().enabled);
        EXPECT_TRUE(shown(w.tabs[0]).empty());
    });
}

TEST_F(ShellSpelling, ClosingAWindowCancelsItsTabsJobsAndKeepsTheOthersInOrder) {
    with_active_window("One.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& first) {
        // Copied early because unregister_window takes the window out of the app, after which the
        // `first` reference must not be used.
        const WindowId first_id = first.window.id();
        auto second_id = open_new_window(app, loop, parse_markdown("Two.\n"), std::nullopt);
        ASSERT_TRUE(second_id);
        EditorWindow& second = *app.find(*second_id);
        const TabId mine = app.find(first_id)->active().id(), theirs = second.active().id();
        // The first window's tab has a checker document of its own.
        app.set_active_window(first_id);
        first.set_focused(true);
        second.set_focused(false);
        set_tab_spellcheck(first, true);
        // A pass has to run and be answered first, so that the tab owns a checker document whose
        // closing can be seen later and nothing is in flight when the queue is filled.
        ASSERT_TRUE(pass_until(app, loop, 1));
        answer(app, loop, {});
        const spell::DocumentTag tag = script->requests[0].tag;

        // Requests of both windows, interleaved.
        std::vector<std::uint64_t> kept;
        // Even turns queue for the first window's tab, odd ones for the second's, so `kept` holds
        // the ids from turns 1 and 3 in that order.
        for (int i = 0; i < 4; ++i) {
            SpellRequest r;
            r.chunk = *spell_mask_ranges(RichText::plain("word").runs, 0, 4);
            r.id = app.spell->take_request_id();
            r.tab = i % 2 ? theirs : mine;
            // Generation and revision come from the second tab for all four requests. The entries
            // to be cancelled therefore differ from the kept ones in tab id, not in these two
            // values.
            r.generation = second.active().spelling.generation;
            r.revision = second.active().engine().document().revision();
            if (r.tab == theirs)
                kept.push_back(r.id);
            app.spell->enqueue(std::move(r));
        }
        unregister_window(app, first_id);
        EXPECT_FALSE(app.find(first_id));
        // Two of the four remain: only the closed window's tab has its requests removed.
        EXPECT_EQ(app.spell->queued(), 2u);
        EXPECT_EQ(script->closed, std::vector<spell::DocumentTag>{tag});
        EXPECT_EQ(app.active_window(), second_id);
        EXPECT_EQ(app.window_order, std::vector<WindowId>{*second_id});

        // The other window's jobs go out first to last.
        EditorTab& tab = second.active();
        // Makes the pass look due and unchanged: the stored snapshot describes the same state as
        // the one handed to spell_submit, and the deadline lies before the time given there. The
        // queued requests can then go out without a new quiet period.
        tab.spelling.snapshot = spell_snapshot(second);
        tab.spelling.deadline = loop.now();
        second.redraw_answered();
        for (std::uint64_t id : kept) {
            // Each turn must send one request and have it answered before the next, as only one is
            // in flight at a time. Comparing ids with `kept` shows that the cancelled entries did
            // not disturb the order.
            spell_submit(*app.spell, tab.id(), tab.spelling, spell_snapshot(second), true, loop.now() + 1s);
            ASSERT_TRUE(app.spell->in_flight());
            EXPECT_EQ(app.spell->in_flight()->id, id);
            answer(app, loop, {});
        }
        // A window whose focus changes drops its active tab's queued requests.
        SpellRequest queued;
        queued.chunk = *spell_mask_ranges(RichText::plain("word").runs, 0, 4);
        queued.id = app.spell->take_request_id();
        queued.tab = theirs;
        app.spell->enqueue(std::move(queued));
        // The focus event must be a real change, so the window has to start without focus.
        ASSERT_FALSE(second.focused());
        app_window_event(app, loop, *second_id, window::Focused{true});
        EXPECT_EQ(app.spell->queued(), 0u);
        // Unknown windows are ignored.
        unregister_window(app, first_id);
        EXPECT_EQ(app.windows.size(), 1u);
    });
}

TEST_F(ShellSpelling, ASilentCheckerStopsSpellingAndEveryWindowSaysSo) {
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        auto other = open_new_window(app, loop, parse_markdown("Two.\n"), std::nullopt);
        ASSERT_TRUE(other);
        app.set_active_window(w.window.id());
        w.set_focused(true);
        app.find(*other)->set_focused(false);
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        const Instant sent = loop.now();
        // One second before the limit the step still only waits, and returns the same deadline of
        // ten seconds after sending.
        EXPECT_EQ(schedule_spell_checks(app, sent + 9s), sent + 10s);
        EXPECT_FALSE(w.chrome->spell_status());
        // The limit counts as reached at exactly ten seconds. From then on there is no deadline,
        // so the loop has nothing to wake for.
        EXPECT_FALSE(schedule_spell_checks(app, sent + 10s));
        for (auto& [id, window] : app.windows)
            EXPECT_EQ(window.chrome->spell_status(), "Spelling service is not responding");
        // Nothing is scheduled any more, even after a change; a late answer changes nothing.
        apply_edit_command(w, EditCommand::InsertText{"x"}, true, true, loop.now(), DispatchMode::Plain);
        // Twenty seconds is far beyond the quiet period, so the edit would have led to a new
        // request if spelling were still running.
        loop.advance_clock(20s);
        EXPECT_FALSE(schedule_spell_checks(app, loop.now()));
        EXPECT_EQ(script->requests.size(), 1u);
        // Uses answer_id because answer insists on a request in flight, which is not to be
        // expected after the time-out.
        answer_id(app, loop, 1, {{0, 3}});
        EXPECT_TRUE(shown(w.active()).empty());
    });
}

TEST_F(ShellSpelling, AnswersAreMatchedConvertedAndInstalledInTheTabThatAsked) {
    // "😀Teh " — the emoji is two UTF-16 units and four bytes.
    with_active_window("\xF0\x9F\x98\x80Teh cat, `codez` and wrods.\n",
                [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        // Kept so that the wrong id can be built from it, and so that the check after the wrong
        // reply can tell that the same request is still waiting.
        const std::uint64_t pending = app.spell->in_flight()->id;
        // Another tab becomes active before the answer comes.
        append_tab(w, EditorTab::create(parse_markdown("Teh other.\n")), loop.now());
        ASSERT_EQ(w.tabs.active_index(), 1u);

        // An answer for another request is dropped and the request stays pending.
        answer_id(app, loop, pending + 7, {{2, 3}});
        ASSERT_TRUE(app.spell->in_flight());
        EXPECT_EQ(app.spell->in_flight()->id, pending);

        // UTF-16 units after the emoji map to bytes; a range ending inside the emoji, one past the
        // text, one over the masked code and an overlapping one are dropped.
        const std::string field = w.tabs[0].engine().document().blocks()[0].kind.rich(SubTarget::body())->text();
        EXPECT_EQ(script->requests[0].text.find("codez"), std::string::npos) << "code is masked";
        const std::size_t wrods = field.find("wrods"), codez = field.find("codez");
        ASSERT_NE(wrods, std::string::npos);
        ASSERT_NE(codez, std::string::npos);
        // The rest of the text before the word is ASCII, one unit per byte, so the emoji's surplus
        // of two is the whole difference between the byte offset and the unit offset.
        const std::uint64_t wrods_units = wrods - 2;  // the emoji: 4 bytes, 2 units
        // Pairs are start and length in units. {0, 1} ends between the emoji's two units; {2, 3}
        // is "Teh", units 2 to 5, which become bytes 4 to 7; {3, 2} lies inside it; then come
        // "wrods", a range running past the end, and the masked code word. Only the two real words
        // survive.
        answer(app, loop, {{0, 1}, {2, 3}, {3, 2}, {wrods_units, 5}, {wrods_units, 1000}, {codez - 2, 5}});
        EXPECT_FALSE(app.spell->in_flight());
        const std::size_t field_wrods = wrods;  // the request starts at the field's start
        EXPECT_EQ(shown(w.tabs[0]), (Ranges{{4, 7}, {field_wrods, field_wrods + 5}}));
        // The second tab was active when the reply came and also begins with "Teh", so an install
        // by active tab instead of by the request's tab would show here.
        EXPECT_TRUE(shown(w.tabs[1]).empty());
        EXPECT_EQ(spelling_range_texts(std::vector<SpellRange>{{4, 7}}, w.tabs[0].engine().document().blocks()[0]
                                                                          .kind.rich(SubTarget::body())
                                                                          ->text()),
                  std::vector<std::string>{"Teh"});
    });
}

TEST_F(ShellSpelling, AnswersForStaleOrClosedTabsInstallNothing) {
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        // The user typed in the block meanwhile: the answer is stale.
        apply_edit_command(w, EditCommand::InsertText{"a "}, true, true, loop.now(), DispatchMode::Plain);
        // The id still matches, so the reply is accepted for the pending request; it is the edit
        // made since then that keeps its ranges out of the view.
        answer(app, loop, {{0, 3}});
        EXPECT_TRUE(shown(w.active()).empty());

        // A tab closed while its request was in flight.
        append_tab(w, EditorTab::create(parse_markdown("Teh other.\n")), loop.now());
        refresh_window(app, loop, w.window.id());
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 2));
        const spell::DocumentTag closing = script->requests[1].tag;
        close_tab(app, loop, w.window.id(), 1);
        ASSERT_EQ(w.tabs.size(), 1u);
        EXPECT_EQ(script->closed, std::vector<spell::DocumentTag>{closing}) << "the closed tab's document";
        // Closing the tab leaves its request in flight, which answer itself checks. The late reply
        // must still clear it, although there is no tab left to install anything in.
        answer(app, loop, {{0, 3}});
        EXPECT_FALSE(app.spell->in_flight());
        EXPECT_TRUE(shown(w.active()).empty());
    });
}

TEST_F(ShellSpelling, SuperClickInTheDocumentOpensThePopoverOnTheScrollbarItDrags) {
    std::string doc = "Teh first line.\n\n";
    for (int i = 0; i < 200; ++i)
        doc += "Paragraph " + std::to_string(i) + " with some words to fill a line.\n\n";
    // Holds two entries the menu must not show: "Teh" is the misspelled word itself, and " The "
    // is an earlier guess with spaces around it. Only "The" and "Tea" are expected below.
    script->guesses = {"The", "Tea", "Teh", " The "};
    with_active_window(doc, [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        answer(app, loop, {{0, 3}});
        EditorTab& tab = w.active();
        const auto [x, y] = point_of(tab, 0, 1);

        // With this modifier held, a left press on a word acts as the secondary press does.
        w.set_modifiers(modifier::CONTROL);
        move(app, loop, w, x, y);
        press(app, loop, w, window::MouseButton::Left);
        ASSERT_TRUE(w.chrome->panels().menu);
        EXPECT_EQ(w.chrome->panels().menu->target.word, "Teh");
        EXPECT_EQ(w.chrome->panels().menu->target.start, 0u);
        EXPECT_EQ(w.chrome->panels().menu->target.end, 3u);
        EXPECT_EQ(w.chrome->panels().menu->target.tab, tab.id().value);
        EXPECT_EQ(w.chrome->panels().menu->suggestions, (std::vector<std::string>{"The", "Tea"}));
        // The press fell at offset 1, so a click handled as an ordinary one would have moved the
        // caret there.
        EXPECT_EQ(tab.engine().selection().focus.offset, 0u) << "the caret did not move";

        // On the scroll bar the same press drags it.
        auto bar = tab.view().scrollbar();
        ASSERT_TRUE(bar);
        const Rect track = bar->first;
        move(app, loop, w, track.x + track.width / 2, track.y + track.height * 0.75f);
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, true, {}});
        // The button is still down here: the drag exists only between the press and the release
        // below, which is why the press helper is not used.
        ASSERT_TRUE(w.pointer.drag);
        EXPECT_TRUE(std::holds_alternative<PointerDrag::Scrollbar>(w.pointer.drag->value));
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Left, false, {}});
        w.set_modifiers(0);

        // The right button opens it too; off a word it closes the menu.
        tab.view().scroll_to(0);
        // The drag may have scrolled the first line away, and its position can be read only after
        // the view has laid itself out at the top again.
        tab.view().settle(tab.engine().document());
        loop.advance_clock(1s);
        const auto [x2, y2] = point_of(tab, 0, 1);
        move(app, loop, w, x2, y2);
        // Drops the menu left by the first click, so the one found afterwards must come from the
        // right button.
        w.chrome->panels().menu.reset();
        press(app, loop, w, window::MouseButton::Right);
        ASSERT_TRUE(w.chrome->panels().menu);
        // Unknown windows do nothing.
        open_spelling_popover(app, WindowId{987654}, loop.now());
        EXPECT_TRUE(w.chrome->panels().menu);
    });
}

TEST_F(ShellSpelling, ARightClickOnAWordNoPassReachedOpensTheMenuOnlyForAMisspelledProseWord) {
    // The checker would call every one of these words wrong: only the filter and the checker's
    // answer for the prose word itself may keep the menu shut.
    script->misspelled = {"teh", "snake_case_teh", "snake", "case", "example", "com", "https", "www"};
    script->guesses = {"the"};
    struct Case {
        const char* markdown;
        std::size_t offset;  // inside the word, in the paragraph's text
        const char* word;    // the menu's word; none: no menu
    } cases[] = {
        {"Some `teh` code.\n", 6, nullptr},
        {"See https://www.example.com/teh here.\n", 29, nullptr},
        {"See https://www.example.com/teh here.\n", 17, nullptr},
        {"Call snake_case_teh now.\n", 16, nullptr},
        {"The cat sat.\n", 5, nullptr},
        {"The teh sat.\n", 5, "teh"},
        {"*Some* teh here.\n", 6, "teh"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.markdown);
        with_active_window(c.markdown, [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // No pass is run after this, so the view holds no underlines and the menu depends on
            // what the checker says about the word at the moment of the click.
            set_tab_spellcheck(w, true);
            const auto [x, y] = point_of(w.active(), 0, c.offset);
            move(app, loop, w, x, y);
            press(app, loop, w, window::MouseButton::Right);
            if (!c.word) {
                EXPECT_FALSE(w.chrome->panels().menu);
                // A refused word must not leave a request behind either, or a later reply could
                // open a menu nobody asked for.
                EXPECT_FALSE(w.chrome->panels().pending_spell_request);
                // Leaves this case's callback only; the loop goes on with the next case.
                return;
            }
            ASSERT_TRUE(w.chrome->panels().menu);
            EXPECT_EQ(w.chrome->panels().menu->target.word, c.word);
            EXPECT_EQ(w.chrome->panels().menu->suggestions, std::vector<std::string>{"the"});
        });
    }
}

TEST_F(ShellSpelling, WithoutGuessesARightClickOpensNoMenuAndLeavesNothingWaiting) {
    // The checker judges words but cannot give guesses: neither an underlined word nor one no
    // pass reached gets a menu, and no request is left waiting for a reply that never comes.
    script->misspelled = {"Teh", "wrod"};
    script->guesses_failure = "no dictionary for guesses";
    with_active_window("Teh cat and wrod.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        // Only "Teh" is reported, though the script also holds "wrod" as misspelled. That gives
        // one word with an underline and one without, for the two cases below.
        answer(app, loop, {{0, 3}});
        ASSERT_EQ(shown(w.active()), (Ranges{{0, 3}}));
        struct Case {
            const char* what;
            std::size_t offset;
        } cases[] = {{"an underlined word", 1}, {"a word no pass reached", 13}};
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            // A menu already open closes, as it does off a word.
            ui::open_menu(*w.chrome, ui::SpellTarget{}, {"x"}, true, Rect{1, 1, 1, 1});
            ASSERT_TRUE(w.chrome->panels().menu);
            const auto [x, y] = point_of(w.active(), 0, c.offset);
            move(app, loop, w, x, y);
            press(app, loop, w, window::MouseButton::Right);
            EXPECT_FALSE(w.chrome->panels().menu);
            EXPECT_FALSE(w.chrome->panels().pending_spell_request);
        }
        // With guesses again the same click opens the menu.
        script->guesses_failure.reset();
        script->guesses = {"word"};
        const auto [x, y] = point_of(w.active(), 0, 13);
        move(app, loop, w, x, y);
        press(app, loop, w, window::MouseButton::Right);
        ASSERT_TRUE(w.chrome->panels().menu);
        EXPECT_EQ(w.chrome->panels().menu->target.word, "wrod");
    });
}

TEST_F(ShellSpelling, ACorrectionAppliesOnlyToTheDocumentTheMenuWasOpenedFor) {
    script->guesses = {"The"};
    script->misspelled = {"Teh"};
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        EditorTab& tab = w.active();
        const auto [x, y] = point_of(tab, 0, 1);
        move(app, loop, w, x, y);
        // Called directly instead of through a press; it works at the pointer position set by the
        // move just before.
        open_spelling_popover(app, w.window.id(), loop.now());
        ASSERT_TRUE(w.chrome->panels().menu);
        const ui::SpellTarget target = w.chrome->panels().menu->target;

        // A menu from before an edit does nothing, nor one for another tab or window.
        struct Case {
            const char* what;
            std::uint64_t tab, window, revision;
        };
        // Each row below changes one of tab, window and revision and keeps the other two right, so
        // every check has to refuse on its own.
        const std::uint64_t rev = tab.engine().document().revision();
        const Case stale[] = {
            {"another tab", target.tab + 1, target.window, rev},
            {"another window", target.tab, target.window + 1, rev},
            {"another revision", target.tab, target.window, rev + 1},
        };
        for (const Case& c : stale) {
            ui::SpellingCorrection corr = ui::spelling_correction(target, "The");
            corr.tab = c.tab;
            corr.window = c.window;
            corr.revision = c.revision;
            execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::CorrectSpelling{corr}}}),
                              loop.now());
            EXPECT_EQ(serialize_markdown(tab.engine().document()), "Teh cat.\n") << c.what;
        }
        // The document changed after the menu opened.
        const ui::SpellingCorrection before_edit = ui::spelling_correction(target, "The");
        // The caret goes to byte 8, the end of "Teh cat.", so the insertion leaves the word at
        // bytes 0 to 3 as it was. Only the revision tells that the menu is out of date, and the
        // correction must still be refused.
        apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{
                                  tab.engine().document().blocks()[0].id, SubTarget::body(), 8, Affinity::Downstream})},
                           false, true, loop.now(), DispatchMode::Plain);
        apply_edit_command(w, EditCommand::InsertText{"!"}, true, true, loop.now(), DispatchMode::Plain);
        execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::CorrectSpelling{before_edit}}}),
                          loop.now());
        EXPECT_EQ(serialize_markdown(tab.engine().document()), "Teh cat.!\n");

        // A current menu corrects, in one undo step of its own.
        ui::SpellTarget now_target = target;
        // Renewing the revision alone makes the same target valid again, since the word and its
        // range did not change.
        now_target.doc_version = tab.engine().document().revision();
        execute_ui_action(app, w,
                          ui::UiResponse::taken_with(
                              {UiAction{UiAction::CorrectSpelling{ui::spelling_correction(now_target, "The")}}}),
                          loop.now());
        EXPECT_EQ(serialize_markdown(tab.engine().document()), "The cat.!\n");
        // A guess with a control character or a line break does nothing.
        now_target.doc_version = tab.engine().document().revision();
        // The text now reads "The". With word and revision both current, the guess itself is the
        // only reason left to refuse the correction.
        now_target.word = "The";
        // The hex escape in the first guess ends before the "h", which is not a hex digit, so the
        // string is "T", the control character 1, then "he".
        for (const char* guess : {"T\x01he", "Th\ne"}) {
            execute_ui_action(app, w,
                              ui::UiResponse::taken_with(
                                  {UiAction{UiAction::CorrectSpelling{ui::spelling_correction(now_target, guess)}}}),
                              loop.now());
            EXPECT_EQ(serialize_markdown(tab.engine().document()), "The cat.!\n");
        }
    });
}

TEST_F(ShellSpelling, LearnAndIgnoreReachTheCheckerAndDropTheUnderlines) {
    with_active_window("Teh cat and Teh dog.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        answer(app, loop, {{0, 3}, {12, 3}});
        // The checker gives start and length, the view start and end: {12, 3} becomes 12 to 15.
        EXPECT_EQ(shown(w.active()), (Ranges{{0, 3}, {12, 3 + 12}}));
        execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::IgnoreWord{"Teh"}}}), loop.now());
        process_window_actions(app, loop, w.window.id());
        // Both underlines go without another reply from the checker, as the ignored word occurs
        // twice.
        EXPECT_TRUE(shown(w.active()).empty());
        ASSERT_EQ(script->ignored.size(), 1u);
        EXPECT_EQ(script->ignored[0].first, "Teh");
        // Ignoring is tied to the checker document of the tab that asked, so it needs the same tag
        // as the request. A learned word is recorded below with no tag.
        EXPECT_EQ(script->ignored[0].second, script->requests[0].tag);
        execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::LearnWord{"cat"}}}), loop.now());
        process_window_actions(app, loop, w.window.id());
        EXPECT_EQ(script->learned, std::vector<std::string>{"cat"});
    });
}

TEST_F(ShellSpelling, SuggestionRepliesOpenTheMenuThatWaitsForThem) {
    with_active_window("Teh cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        const EditorTab& tab = w.active();
        ui::SpellTarget target;
        target.word = "Teh";
        target.block = tab.engine().document().blocks()[0].id;
        target.end = 3;
        target.tab = tab.id().value;
        target.window = w.window.id().value;
        target.doc_version = tab.engine().document().revision();
        // Registers a menu that waits for reply 5. No checker request is made here, so the replies
        // sent below are the only ones that can reach it.
        ui::await_spell_suggestions(*w.chrome, ui::PendingSpellRequest{5, target, Rect{10, 10, 20, 10}});
        // The reply also carries the misspelled word and an empty string; both must be missing
        // from the menu, which leaves "The" alone.
        const auto send = [&](std::uint64_t id) {
            app_user_event(app, loop,
                           AppEvent{AppEvent::Spelling{AppEvent::Spelling::Suggestions{{"The", "Teh", ""}, id}}});
        };
        send(4);  // another request: dropped
        EXPECT_FALSE(w.chrome->panels().menu);
        EXPECT_TRUE(w.chrome->panels().pending_spell_request);
        send(5);
        ASSERT_TRUE(w.chrome->panels().menu);
        EXPECT_EQ(w.chrome->panels().menu->suggestions, std::vector<std::string>{"The"});
        // Opening the menu uses up the waiting request, so a second reply with the same id would
        // find nothing to open.
        EXPECT_FALSE(w.chrome->panels().pending_spell_request);
    });
}

TEST(ShellSpellingTexts, RangeTexts) {
    const std::vector<SpellRange> ranges{{0, 3}, {4, 7}, {5, 99}};
    // The text is seven bytes long, so {5, 99} runs past its end and yields "?" instead of a
    // shortened piece. Each range keeps its place in the result, even when it has no text.
    EXPECT_EQ(spelling_range_texts(ranges, std::string_view("Teh cat")),
              (std::vector<std::string>{"Teh", "cat", "?"}));
    // With no text at all the result still has one "?" per range, not an empty list.
    EXPECT_EQ(spelling_range_texts(ranges, std::nullopt), (std::vector<std::string>{"?", "?", "?"}));
}

}  // namespace
}  // namespace morv
