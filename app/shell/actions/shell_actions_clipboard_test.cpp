// The clipboard commands through the shell on the headless back end: Ctrl+C, Ctrl+X, Ctrl+V
// and their kin pressed in a window whose in-memory clipboard stands in for another
// application, which can refuse writes or stay silent. Answers arrive through the loop as they
// do from the system.
#include <gtest/gtest.h>

#include <memory>

#include "app/shell/actions/commands.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/testing/key_presses.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/ui/chrome/input_routing.hpp"
#include "app/ui/panels/find_bar/find_bar.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using testing::CTRL;
using testing::CTRL_SHIFT;
using testing::letter;
using testing::named;
using window::KeyboardInput;

// A step of a run: true once it is done; the next runs on a later loop cycle.
using Step = std::function<bool(EditorApp&, window::EventLoop&, EditorWindow&)>;

// Each test scripts a window as a list of steps. The test and the app share one in-memory owner,
// so a step can change what the other application offers, or how it behaves, while the app is
// running.
class ShellActionsClipboard : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        env.clipboard_owner = owner;
    }

    // Runs the steps over a window on `markdown`, one loop cycle at a time; a step that is not
    // done within 40 cycles fails the test.
    void run_steps(const std::string& markdown, std::vector<Step> steps, const std::string& name = "c.md") {
        const std::string p = file(name, markdown);
        std::size_t next = 0;
        int cycles = 0;
        // The same closure serves the launch and every later cycle, and runs at most one step per
        // call. It holds next and cycles by reference, which is sound because run() returns before
        // they go out of scope.
        auto step = [&](EditorApp& app, window::EventLoop& loop) {
            if (loop.exiting())
                return;
            if (next < steps.size() && !app.windows.empty()) {
                if (steps[next](app, loop, app.windows.begin()->second)) {
                    ++next;
                    // The count starts again for each step, so a long script is not limited as a
                    // whole.
                    cycles = 0;
                } else if (++cycles > 40) {
                    ADD_FAILURE() << "step " << next << " never finished";
                    // Jumping to the end makes the loop exit below instead of spinning. The final
                    // check on next then passes, but the failure has already been recorded.
                    next = steps.size();
                }
            }
            // A deadline of now brings the loop round again without any input. With steps left and
            // nothing else to wake it, the loop could otherwise sleep on.
            if (next >= steps.size())
                loop.exit();
            else
                loop.set_control_flow(window::ControlFlow::wait_until(loop.now()));
        };
        env.on_launched = step;
        env.on_about_to_wait = step;
        ASSERT_EQ(run({p}), 0) << err.text();
        // Catches a run that ended early, for example because its window closed before the last
        // step.
        EXPECT_EQ(next, steps.size());
    }

    // Sends the modifiers, the key and then empty modifiers, as a keyboard would. Without the last
    // event a Ctrl from one press would still be held for the next.
    static void key(EditorApp& app, window::EventLoop& loop, EditorWindow& w, KeyboardInput k) {
        app_window_event(app, loop, w.window.id(), window::ModifiersChanged{k.modifiers});
        app_window_event(app, loop, w.window.id(), k);
        app_window_event(app, loop, w.window.id(), window::ModifiersChanged{});
    }
    // A step that presses a key.
    static Step press(KeyboardInput k) {
        // The key is copied into the step, which runs long after press() has returned.
        return [k](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            key(app, loop, w, k);
            return true;
        };
    }
    // A step that waits for the clipboard's answer to be applied.
    Step answered() {
        // An answer leaves outstanding() before the loop has necessarily applied it, so the step
        // also lets cycles pass: it is done on the third call that finds nothing outstanding.
        // quiet_ is not reset here, so a test that waits in a second run must set it to 0 first.
        return [this](EditorApp& app, window::EventLoop&, EditorWindow&) {
            return app.clipboard && app.clipboard->outstanding() == 0 && ++quiet_ >= 3;
        };
    }
    // Runs its body once and counts as done whatever the body finds; a failed expectation does not
    // stop the steps that follow.
    static Step check(std::function<void(EditorApp&, EditorWindow&)> body) {
        return [body](EditorApp& app, window::EventLoop&, EditorWindow& w) {
            body(app, w);
            return true;
        };
    }
    // The range is computed when the step runs, since block ids exist only once the window has
    // parsed its document.
    static Step select(std::function<Selection(const Document&)> range) {
        return [range](EditorApp&, window::EventLoop& loop, EditorWindow& w) {
            apply_edit_command(w, EditCommand::SetSelection{range(w.active().engine().document())}, true, true,
                               loop.now(), DispatchMode::Plain);
            return true;
        };
    }
    static std::string markdown(EditorWindow& w) { return serialize_markdown(w.active().engine().document()); }
    // The marker tells a missing text format apart from an empty text.
    std::string text_on_clipboard() { return owner->bytes("UTF8_STRING").value_or("<none>"); }

    std::shared_ptr<clipboard::MemoryOwner> owner = std::make_shared<clipboard::MemoryOwner>();
    int quiet_ = 0;
};

Selection range(TextPoint from, TextPoint to) { return Selection{from, to, std::nullopt, std::nullopt}; }
TextPoint body_at(const Document& d, std::size_t block, std::size_t offset) {
    return TextPoint{d.blocks()[block].id, SubTarget::body(), offset, Affinity::Downstream};
}
// The table must be the first block of the document; rows and columns count from 0, with the
// header as row 0.
TextPoint cell_at(const Document& d, std::size_t row, std::size_t col, std::size_t offset) {
    return TextPoint{d.blocks()[0].id, SubTarget::table_cell(row, col), offset, Affinity::Downstream};
}

TEST_F(ShellActionsClipboard, CutWithACollapsedCaretTouchesNeitherClipboardNorDocument) {
    owner->offer({{"UTF8_STRING", "kept"}});
    run_steps("alpha beta\n", {press(letter('x', CTRL)), check([&](EditorApp& app, EditorWindow& w) {
                                   EXPECT_EQ(markdown(w), "alpha beta\n");
                                   EXPECT_EQ(text_on_clipboard(), "kept");
                                   // The clipboard is opened on first need, and a cut with nothing
                                   // selected does not need it.
                                   EXPECT_FALSE(app.clipboard) << "not even opened";
                               })});
}

// Offsets 0 to 6 take "alpha " with its space, which leaves "beta". A single Ctrl+Z must bring
// back the whole text.
TEST_F(ShellActionsClipboard, CutWritesThenDeletesAsOneUndoStep) {
    run_steps("alpha beta\n", {select([](const Document& d) { return range(body_at(d, 0, 0), body_at(d, 0, 6)); }),
                               press(letter('x', CTRL)), check([&](EditorApp&, EditorWindow& w) {
                                   EXPECT_EQ(markdown(w), "beta\n");
                                   EXPECT_EQ(text_on_clipboard(), "alpha ");
                                   EXPECT_TRUE(w.active().engine().is_dirty());
                               }),
                               press(letter('z', CTRL)), check([&](EditorApp&, EditorWindow& w) {
                                   EXPECT_EQ(markdown(w), "alpha beta\n");  // one step back, whole
                               })});
}

// The write comes before the deletion, so a refusal leaves both the text and the selection as they
// were.
TEST_F(ShellActionsClipboard, ARefusedWriteIsPrintedAndTheCutDeletesNothing) {
    owner->set_refuse_writes(true);
    run_steps("alpha beta\n", {select([](const Document& d) { return range(body_at(d, 0, 0), body_at(d, 0, 5)); }),
                               press(letter('x', CTRL)), check([&](EditorApp&, EditorWindow& w) {
                                   EXPECT_EQ(markdown(w), "alpha beta\n");
                                   EXPECT_FALSE(w.active().engine().selection().is_collapsed());
                               })});
    EXPECT_NE(err.text().find("morv: clipboard: "), std::string::npos) << err.text();
}

// Offsets count the visible text, not the Markdown marks: "bold rest" is 9 characters long
// although its source has 13.
TEST_F(ShellActionsClipboard, CopyOffersHtmlAndTextAndCopyAsMarkdownTextOnly) {
    run_steps("**bold** rest\n",
              {select([](const Document& d) { return range(body_at(d, 0, 0), body_at(d, 0, 9)); }),
               press(letter('c', CTRL)), check([&](EditorApp&, EditorWindow& w) {
                   EXPECT_EQ(text_on_clipboard(), "bold rest");
                   ASSERT_TRUE(owner->bytes("text/html"));
                   EXPECT_NE(owner->bytes("text/html")->find("<strong>bold</strong>"), std::string::npos);
                   EXPECT_EQ(markdown(w), "**bold** rest\n");
               }),
               [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
                   execute_command(app, w, Command(CommandKind::CopyMarkdown), loop.now());
                   return true;
               },
               check([&](EditorApp&, EditorWindow&) {
                   EXPECT_EQ(text_on_clipboard(), "**bold** rest");
                   // The second copy replaces the whole offer, so the HTML of the first one must
                   // be gone too.
                   EXPECT_FALSE(owner->bytes("text/html"));
               })});
}

// The range runs from the start of cell (0,0) to the end of cell (1,1). In the text a tab parts
// the cells and a newline the rows.
TEST_F(ShellActionsClipboard, ACellRangeCopiesTabSeparatedTextAndAnHtmlTable) {
    run_steps("| a | b |\n|---|---|\n| c | d |\n",
              {select([](const Document& d) { return range(cell_at(d, 0, 0, 0), cell_at(d, 1, 1, 1)); }),
               press(letter('c', CTRL)), check([&](EditorApp&, EditorWindow&) {
                   EXPECT_EQ(text_on_clipboard(), "a\tb\nc\td");
                   ASSERT_TRUE(owner->bytes("text/html"));
                   EXPECT_NE(owner->bytes("text/html")->find("<table"), std::string::npos);
               })});
}

TEST_F(ShellActionsClipboard, PastesReachTheDocumentAsEachKindBuildsThem) {
    struct Case {
        const char* name;
        const char* document;
        KeyboardInput key;
        const char* expected;
    } cases[] = {
        // Rich paste takes the HTML; plain paste and a code block take the text.
        {"rich", "x\n", letter('v', CTRL), "x**B** t\n"},
        {"plain", "x\n", letter('v', CTRL_SHIFT), "xB t\n"},
        {"code block", "```\nx\n```\n", letter('v', CTRL), "```\nxB t\n```\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Offered again for each case, with both formats present, so the result shows which of
        // them the paste chose.
        owner->offer({{"text/html", "<b>B</b> t"}, {"UTF8_STRING", "B t"}});
        // The fixture lives through all the cases; a count left from the last one would end the
        // wait too early.
        quiet_ = 0;
        run_steps(c.document,
                  {select([](const Document& d) { return Selection::caret(body_at(d, 0, 1)); }), press(c.key),
                   answered(), check([&](EditorApp&, EditorWindow& w) { EXPECT_EQ(markdown(w), c.expected); })});
    }
}

// The paste is asked while the owner is silent, and the typed k then moves the document past the
// revision that was asked for. The answer must be dropped: "kone" holds the k but no pasted text.
TEST_F(ShellActionsClipboard, ALateAnswerAfterAnEditOrForAClosedTabPastesNothing) {
    owner->offer({{"UTF8_STRING", "pasted"}});
    owner->set_silent(true);
    run_steps("one\n", {press(letter('v', CTRL)), press(letter('k')),
                        [&](EditorApp&, window::EventLoop&, EditorWindow&) {
                            owner->set_silent(false);  // answers now, for the document as it was
                            return true;
                        },
                        answered(), check([&](EditorApp&, EditorWindow& w) { EXPECT_EQ(markdown(w), "kone\n"); })});
    // Dropping a late answer is no error, so nothing is printed.
    EXPECT_EQ(err.text().find("morv: clipboard"), std::string::npos) << err.text();

    // Asked in a second tab that is closed before the answer: the first tab gets nothing.
    owner->set_silent(true);
    quiet_ = 0;
    // The second tab is opened, asks for the paste and is closed again before the owner speaks, so
    // the answer finds no tab with its id.
    run_steps("two\n", {press(letter('t', CTRL)), press(letter('v', CTRL)), press(letter('w', CTRL)),
                        check([&](EditorApp&, EditorWindow& w) {
                            EXPECT_EQ(w.tabs.size(), 1u);
                            owner->set_silent(false);
                        }),
                        answered(), check([&](EditorApp&, EditorWindow& w) { EXPECT_EQ(markdown(w), "two\n"); })});
}

TEST_F(ShellActionsClipboard, ASilentOwnerNeverStallsTheLoop) {
    owner->offer({{"UTF8_STRING", "never"}});
    owner->set_silent(true);
    // There is no answered() step here: the request never completes, so waiting for it would run
    // into the cycle limit.
    run_steps("one\n", {press(letter('v', CTRL)), press(letter('a')), press(letter('b')),
                        check([&](EditorApp& app, EditorWindow& w) {
                            EXPECT_EQ(markdown(w), "abone\n");  // typing went on
                            EXPECT_EQ(app.clipboard->outstanding(), 1u);
                        })});
}

TEST_F(ShellActionsClipboard, AWindowThatCouldNotGetTheClipboardStaysSilent) {
    int opened = 0;
    // Replaces the opening of the clipboard with one that fails and counts its calls.
    env.open_clipboard = [&]() -> Result<clipboard::SystemClipboard> {
        ++opened;
        return std::unexpected(Error{"no display"});
    };
    run_steps("alpha\n", {select([](const Document& d) { return range(body_at(d, 0, 0), body_at(d, 0, 5)); }),
                          press(letter('c', CTRL)), press(letter('x', CTRL)), press(letter('v', CTRL)),
                          check([&](EditorApp&, EditorWindow& w) { EXPECT_EQ(markdown(w), "alpha\n"); })});
    // Three commands but one attempt: the failure is remembered, so the message appears once. The
    // exact comparison below also rules out any other output.
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(err.text(), "morv: clipboard: no display\n");
}

// The owner first offers another text, "tab\there". The cut has to replace it, otherwise the later
// paste would bring that text into the field instead of "ne".
TEST_F(ShellActionsClipboard, TheFindFieldCutsCopiesAndPastesItsOwnText) {
    owner->offer({{"UTF8_STRING", "tab\there"}});
    run_steps("needle in text\n",
              {press(letter('f', CTRL)), press(letter('n')), press(letter('e')),
               press(named(keysym::HOME, testing::SHIFT)), press(letter('x', CTRL)),
               check([&](EditorApp&, EditorWindow& w) {
                   ASSERT_TRUE(w.chrome->panels().find_bar);
                   EXPECT_EQ(w.chrome->panels().find_bar->query.text(), "");
                   EXPECT_EQ(text_on_clipboard(), "ne");
                   EXPECT_EQ(markdown(w), "needle in text\n");  // the document lost nothing
               }),
               press(letter('v', CTRL)), answered(), check([&](EditorApp&, EditorWindow& w) {
                   ASSERT_TRUE(w.chrome->panels().find_bar);
                   EXPECT_EQ(w.chrome->panels().find_bar->query.text(), "ne");  // our own cut, back
                   EXPECT_EQ(markdown(w), "needle in text\n");
               })});
}

}  // namespace
}  // namespace morv
