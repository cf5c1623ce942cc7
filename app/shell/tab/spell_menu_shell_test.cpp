// The spelling menu in the shell on the headless back end with the Enchant checker (its folders
// the test's own): the right-click opens it at a word no pass has reached, a guess replaces the
// word in one undo step but only for the document state the menu opened on (not after an edit
// or a reload), Ignore Word clears the word from every tab for the rest of the run, Add to
// Dictionary writes the personal word list, and without a checker nothing opens or waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/ui/panels/spell_menu/spell_menu.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "platform/spell/testing/config_home.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using ui::UiAction;

// The environment is registered while the program's statics are initialised, so its set-up runs
// before the first test. Googletest takes ownership of the object and deletes it, so nothing here
// may.
const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
// string, not an error, so the caller checks that the file exists first.
std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

class SpellMenuShell : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        // This is a factory, not a checker: each call makes a new EnchantChecker, so the tests do
        // not hand one instance on to each other.
        env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    }

    // The pointer over bytes [start, end) of the first block, then the secondary button.
    static void right_click(EditorApp& app, window::EventLoop& loop, EditorWindow& w, std::size_t start,
                            std::size_t end) {
        // The helper works on the active tab, so the window passed in must already show the
        // document under test.
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        // The layout has to match the document before a rectangle is asked for, otherwise the
        // pointer could be sent to where the text used to be.
        tab.view().settle(doc);
        const BlockId block = doc.blocks()[0].id;
        const auto r = tab.view().selection_viewport_rect(
            doc, Selection{TextPoint{block, SubTarget::body(), start, Affinity::Downstream},
                           TextPoint{block, SubTarget::body(), end, Affinity::Downstream}, std::nullopt, std::nullopt});
        // A failed assertion leaves this helper but not the test that called it, which is why the
        // tests look at the menu themselves after the click.
        ASSERT_TRUE(r);
        // The pointer goes to the middle of the rectangle, well inside the word, so the result
        // does not depend on how a click on its edge is resolved. The move comes before the press
        // because the button event carries no position.
        app_window_event(app, loop, w.window.id(), window::CursorMoved{r->x + r->width / 2, r->y + r->height / 2});
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Right, true, {}});
        // The release leaves the button up, so that a second call in the same test starts from the
        // same pointer state.
        app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Right, false, {}});
    }
    // Sends the action for a chosen guess without a click on the menu. The target is a parameter,
    // so a test can keep one from an earlier menu and replay it after the document has changed.
    static void choose(EditorApp& app, window::EventLoop& loop, EditorWindow& w, const ui::SpellTarget& target,
                       std::string guess) {
        execute_ui_action(app, w,
                          ui::UiResponse::taken_with({UiAction{UiAction::CorrectSpelling{
                              ui::spelling_correction(target, std::move(guess))}}}),
                          loop.now());
    }
    // Compares by Markdown source, so an expected text includes its final line break and the blank
    // lines between blocks.
    static std::string text_of(const EditorTab& tab) { return serialize_markdown(tab.engine().document()); }
};

TEST_F(SpellMenuShell, AGuessReplacesAWordNoPassReachedInOneUndoStep) {
    with_active_window("teh wrod\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        // The test asks for no pass and waits for none: the menu's word and guesses have to come
        // from the right-click alone.
        set_tab_spellcheck(w, true);
        EditorTab& tab = w.active();
        right_click(app, loop, w, 0, 3);
        ASSERT_TRUE(w.chrome->panels().menu);
        // A copy, so the checks and the later choice read the menu as it opened, whatever becomes
        // of the panel in between.
        const ui::SpellMenu menu = *w.chrome->panels().menu;
        EXPECT_EQ(menu.target.word, "teh");
        EXPECT_EQ(menu.target.start, 0u);
        EXPECT_EQ(menu.target.end, 3u);
        // The target carries the tab's generation from the moment of opening; correct_spelling
        // refuses it once the two differ.
        EXPECT_EQ(menu.target.generation, tab.spelling.generation);
        // Presence is asserted, not position, because the order of the guesses is up to the
        // dictionary.
        ASSERT_NE(std::find(menu.suggestions.begin(), menu.suggestions.end(), "the"), menu.suggestions.end());
        choose(app, loop, w, menu.target, "the");
        EXPECT_EQ(text_of(tab), "the wrod\n");
        // correct_spelling applies two commands for one guess, so a single undo that brings back
        // the old text shows that both sit in one step.
        apply_edit_command(w, EditCommand{EditCommand::Undo{}}, false, true, loop.now(), DispatchMode::Plain);
        EXPECT_EQ(text_of(tab), "teh wrod\n") << "one undo step";
    });
}

TEST_F(SpellMenuShell, AGuessAfterAnEditElsewhereOrAReloadDoesNothing) {
    with_active_window("teh wrod\n\nOther.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        EditorTab& tab = w.active();
        right_click(app, loop, w, 0, 3);
        ASSERT_TRUE(w.chrome->panels().menu);
        // Taken by value, because this target must outlive the edit that makes it stale.
        const ui::SpellTarget before_edit = w.chrome->panels().menu->target;
        const BlockId other = tab.engine().document().blocks()[1].id;
        // Offset 6 is the end of "Other.", so the typed mark gives "Other.!" and the first block
        // stays untouched.
        apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{other, SubTarget::body(), 6,
                                                                                   Affinity::Downstream})},
                           false, true, loop.now(), DispatchMode::Plain);
        apply_edit_command(w, EditCommand::InsertText{"!"}, true, true, loop.now(), DispatchMode::Plain);
        // The target still names the right block, bytes 0 to 3 and the word "teh", which are all
        // unchanged. What differs is the document revision, and that is enough for the guess to be
        // refused.
        choose(app, loop, w, before_edit, "the");
        EXPECT_EQ(text_of(tab), "teh wrod\n\nOther.!\n");

        // A reload keeps the tab and starts the document's revisions again.
        reload_tab(w, parse_markdown("teh wrod\n"), loop.now());
        // This menu belongs to the reloaded document, so its target is valid until the next
        // reload.
        right_click(app, loop, w, 0, 3);
        ASSERT_TRUE(w.chrome->panels().menu);
        const ui::SpellTarget fresh = w.chrome->panels().menu->target;
        reload_tab(w, parse_markdown("teh wrod\n"), loop.now());
        // Equal revisions are the point of this case: after reloading the same text the revision
        // check would let the old target through, and the generation is what tells the two
        // documents apart.
        EXPECT_EQ(tab.engine().document().revision(), fresh.doc_version) << "the same revision after the reload";
        EXPECT_NE(tab.spelling.generation, fresh.generation);
        choose(app, loop, w, fresh, "the");
        EXPECT_EQ(text_of(tab), "teh wrod\n");
        // The menu of the current document applies.
        right_click(app, loop, w, 0, 3);
        ASSERT_TRUE(w.chrome->panels().menu);
        choose(app, loop, w, w.chrome->panels().menu->target, "the");
        EXPECT_EQ(text_of(tab), "the wrod\n");
    });
}

TEST_F(SpellMenuShell, CorrectWordsAndCodeOpenNoMenuAndClickingThereClosesOne) {
    // Offsets count the text without the backticks, so the body reads "teh teh good": bytes 0 to 3
    // are prose, 4 to 7 the inline code and 8 to 12 the correct word.
    with_active_window("teh `teh` good\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        // A menu must be open first, or the next expectation would hold without anything having
        // been closed.
        right_click(app, loop, w, 0, 3);
        ASSERT_TRUE(w.chrome->panels().menu);
        right_click(app, loop, w, 4, 7);
        EXPECT_FALSE(w.chrome->panels().menu) << "inline code";
        // The menu is already shut by the click on the code, so this click shows that a correct
        // word opens none.
        right_click(app, loop, w, 8, 12);
        EXPECT_FALSE(w.chrome->panels().menu) << "a correct word";
        EXPECT_FALSE(w.chrome->panels().pending_spell_request);
    });
}

TEST_F(SpellMenuShell, AddToDictionaryWritesThePersonalWordList) {
    // In this text bytes 4 to 10 are "zorbly", a word made up so that the dictionary does not know
    // it.
    with_active_window("The zorbly cat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        right_click(app, loop, w, 4, 10);
        ASSERT_TRUE(w.chrome->panels().menu);
        // The menu offers learning only where the spelling context says it is possible, so this is
        // checked before the action is sent.
        ASSERT_TRUE(w.chrome->panels().menu->can_learn);
        execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::LearnWord{"zorbly"}}}), loop.now());
        // A correction shows in the text straight after execute_ui_action, while the learned word
        // is looked for once the window's queued actions have been processed.
        process_window_actions(app, loop, w.window.id());
        const auto list = spell::testing::config_home() / "enchant" / "en_US.dic";
        // Asserted before reading, since read_file would turn a missing file into an empty string
        // and hide the reason.
        ASSERT_TRUE(std::filesystem::exists(list));
        EXPECT_NE(read_file(list).find("zorbly"), std::string::npos);
        // The second click on the same bytes asks the checker again, so it shows that the running
        // checker took the word in, not just that the file was written.
        right_click(app, loop, w, 4, 10);
        EXPECT_FALSE(w.chrome->panels().menu) << "a learned word is no longer wrong";
    });
}

// Derives straight from ShellTest, so this fixture puts no checker factory into the environment.
class SpellMenuWithoutChecker : public testing::ShellTest {};

TEST_F(SpellMenuWithoutChecker, NoMenuOpensAndNoRequestWaits) {
    auto p = file("s.md", "The reciept is here.\n");
    // Without this flag the test would pass if the launch callback never ran, because the
    // expectations inside it would simply be skipped.
    bool ran = false;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        ran = true;
        EditorWindow& w = app.windows.begin()->second;
        app.set_active_window(w.window.id());
        set_tab_spellcheck(w, true);
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        const BlockId block = doc.blocks()[0].id;
        // No checker is there to mark the word, so the range is put in by hand: bytes 4 to 11 are
        // "reciept". The block's current stamp goes with it, and the assertion makes sure the view
        // accepted the range.
        ASSERT_TRUE(tab.view().set_spelling(doc, block, SubTarget::body(), tab.view().spell_stamp(block), {{4, 11}}));
        // Two cases: the word with a stored underline, then "The", which has none. Neither may
        // open a menu or leave a request waiting for guesses that cannot come.
        for (const auto& word : {std::pair<std::size_t, std::size_t>{4, 11}, {0, 3}}) {
            tab.view().settle(doc);
            const auto r = tab.view().selection_viewport_rect(
                doc, Selection{TextPoint{block, SubTarget::body(), word.first, Affinity::Downstream},
                               TextPoint{block, SubTarget::body(), word.second, Affinity::Downstream}, std::nullopt,
                               std::nullopt});
            ASSERT_TRUE(r);
            app_window_event(app, loop, w.window.id(), window::CursorMoved{r->x + r->width / 2, r->y + r->height / 2});
            app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Right, true, {}});
            // Read straight after the press, while the button is still down.
            EXPECT_FALSE(w.chrome->panels().menu);
            EXPECT_FALSE(w.chrome->panels().pending_spell_request);
        }
        loop.exit();
    };
    EXPECT_EQ(run({p}), 0);
    EXPECT_TRUE(ran);
}

// Ignore Word with the real clock: the checker answers on its own thread through the loop.
class SpellMenuIgnore : public testing::ShellTest {};

TEST_F(SpellMenuIgnore, IgnoringAWordUnderlinedInTwoTabsClearsBothForTheRestOfTheRun) {
    // Enchant answers from another thread in real time, which a virtual clock would not wait for.
    env.headless_options.virtual_clock = false;
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    const auto a = file("a.md", "One teh here.\n");
    const auto b = file("b.md", "Two teh there.\n");
    // Each phase waits for the loop to fall quiet: Second checks b.md, First checks a.md and
    // ignores the word, and Retyped checks that an edit does not bring the underline back.
    enum class Phase { Second, First, Retyped, Done } phase = Phase::Second;
    // Empty until the launch callback has finished, which keeps the idle callback from acting on a
    // half-built set of windows.
    std::optional<Instant> started;
    std::optional<WindowId> first, second;
    std::uint64_t steps_before = 0;
    std::size_t submissions = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        // Read before b.md is opened, while the launch document's window is the first entry. The
        // other window is then found by being different from it.
        first = app.windows.begin()->second.window.id();
        // The second document opens in a window of its own.
        EXPECT_TRUE(open_path(app, loop, b, false, std::nullopt));
        for (auto& [id, w] : app.windows)
            if (id != *first)
                second = id;
        if (!second) {
            ADD_FAILURE() << "no second tab";
            loop.exit();
            return;
        }
        // Passes run for the active window alone, so b.md is made active to be checked first.
        app.set_active_window(*second);
        set_spellcheck_everywhere(app, true);
        started = loop.now();
    };
    // Counts stored ranges whose text is exactly "teh". It reads the results kept by the view and
    // not the drawn lines, so it also works for a window that is not active.
    const auto teh_count = [](const EditorTab& tab) {
        std::size_t n = 0;
        for (const auto& [id, block] : tab.view().spelling().results)
            for (const FieldSpell& f : block.fields)
                for (const auto& [s, e] : f.ranges)
                    n += f.text.substr(s, e - s) == "teh";
        return n;
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (!started || loop.exiting() || phase == Phase::Done)
            return;
        EditorWindow& w = *app.find(*app.active_window());
        EditorTab& tab = w.active();
        // A real clock needs a limit: after 30 seconds, or as soon as the checker reports a
        // status, the test fails and leaves the loop instead of hanging.
        if (loop.now() - *started > 30s || app.spell->status()) {
            ADD_FAILURE() << "no quiet end; status " << app.spell->status().value_or("none");
            phase = Phase::Done;
            loop.exit();
            return;
        }
        // Quiet means that a step was built since the last mark, no deadline is set, and no
        // request is in flight or queued for this tab. Without the step count, the moment before
        // the first pass would look quiet too.
        const bool idle = tab.spelling.build_steps > steps_before && !tab.spelling.deadline &&
                          !app.spell->in_flight() && !app.spell->has_pending_request(tab.id());
        if (!idle)
            return;
        if (phase == Phase::Second) {
            EXPECT_EQ(teh_count(tab), 1u) << "b.md";
            // Scheduling also demands focus, so the focus events move along with the active
            // window. The step mark is still 0, and a.md has built no steps yet, so the next phase
            // waits for its own pass.
            app_window_event(app, loop, *second, window::Focused{false});
            app_window_event(app, loop, *first, window::Focused{true});
            app.set_active_window(*first);
            phase = Phase::First;
        } else if (phase == Phase::First) {
            EXPECT_EQ(teh_count(tab), 1u) << "a.md";
            execute_ui_action(app, w, ui::UiResponse::taken_with({UiAction{UiAction::IgnoreWord{"teh"}}}), loop.now());
            process_window_actions(app, loop, w.window.id());
            // Both counts are read at once, before another pass can run, so the underlines must
            // have been removed directly and in both windows.
            EXPECT_EQ(teh_count(app.find(*first)->active()), 0u);
            EXPECT_EQ(teh_count(app.find(*second)->active()), 0u);
            // The block changes: the next pass checks it again.
            const BlockId block = tab.engine().document().blocks()[0].id;
            apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{block, SubTarget::body(), 0,
                                                                                       Affinity::Downstream})},
                               false, true, loop.now(), DispatchMode::Plain);
            apply_edit_command(w, EditCommand::InsertText{"So "}, true, true, loop.now(), DispatchMode::Plain);
            // Marked after the edit, so steps of the earlier pass do not count and the last phase
            // waits for a new one.
            steps_before = tab.spelling.build_steps;
            submissions = spell_submit_count();
            phase = Phase::Retyped;
        } else {
            // Proves that the zero below comes from a real check of the changed text and not from
            // a pass that never happened.
            EXPECT_GT(spell_submit_count(), submissions) << "the changed field was checked again";
            EXPECT_EQ(teh_count(tab), 0u) << "an ignored word is not underlined again";
            phase = Phase::Done;
            loop.exit();
        }
    };
    EXPECT_EQ(run({a}), 0);
    // The time-out path sets Done as well, but it has already recorded a failure, so reaching Done
    // without one means the phases ran through.
    EXPECT_EQ(phase, Phase::Done);
}

}  // namespace
}  // namespace morv
