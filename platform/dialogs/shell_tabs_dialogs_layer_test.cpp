// The dialogs layer without a display: the scripted back end answers alerts and open, save and
// folder panels inside the loop's nested level (the handler sees nothing meanwhile and gets what was held afterwards), a closed parent
// or an exiting loop dismisses, and the filters match as GTK's own patterns do.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/dialogs/detail/backend.hpp"
#include "platform/dialogs/detail/gtk.hpp"
#include "platform/dialogs/dialogs.hpp"

namespace morv::dialogs {
namespace {

using window::EventLoop;
using window::Window;
using window::WindowEvent;
using window::WindowId;

// Runs `body` from the handler's first call, as the application asks from its callbacks, and
// records every window event the handler is given (with the loop's depth at the time).
struct Handler : window::EventHandler {
    std::function<void(EventLoop&)> body;
    std::vector<std::string> seen;

    // The whole body runs inside this one call, so the dialogs it asks for open their nested level
    // from within a handler callback.
    void resumed(EventLoop& loop) override {
        body(loop);
        // The deadline is already reached, so the loop does not sleep waiting for input that no
        // headless test will send.
        loop.set_control_flow(window::ControlFlow::wait_until(loop.now()));
    }
    void user_event(EventLoop&, std::unique_ptr<window::UserEvent>) override {}
    void window_event(EventLoop& loop, WindowId, const WindowEvent& event) override {
        std::string name = std::holds_alternative<window::Focused>(event)          ? "focused"
                           : std::holds_alternative<window::CloseRequested>(event) ? "close"
                           : std::holds_alternative<window::Destroyed>(event)      ? "destroyed"
                                                                                   : "other";
        // The depth is read at delivery, not at injection: an event that slipped through during a
        // dialog would read "@1" instead of "@0".
        seen.push_back(name + "@" + std::to_string(loop.modal_depth()));
    }
    // Ends the run at the first wait. Events held during the body have to reach window_event
    // before this point, which the first test below relies on.
    void about_to_wait(EventLoop& loop) override { loop.exit(); }
    void loop_exiting(EventLoop&) override {}
};

// ADD_FAILURE only records the failure, and the ASSERT macros cannot be used in a function that
// returns a value. With no loop to return, the process is aborted.
EventLoop open_loop() {
    auto loop = EventLoop::open_headless();
    if (!loop) {
        ADD_FAILURE() << loop.error().text;
        std::abort();
    }
    return std::move(*loop);
}

Window open_window(EventLoop& loop) {
    auto window = loop.create_window({});
    if (!window) {
        ADD_FAILURE() << window.error().text;
        std::abort();
    }
    return *window;
}

// The dialogs hold the loop where it is: built in place.
struct Session {
    // The order of the members matters: the window is made from the loop and the dialogs keep
    // using it, so the loop is built first and destroyed last.
    EventLoop loop = open_loop();
    Window window = open_window(loop);
    std::shared_ptr<Script> script = std::make_shared<Script>();
    Dialogs dialogs = Dialogs::open_scripted(loop, script);

    // Runs `body` inside the loop's handler; the window events the handler saw.
    std::vector<std::string> run(std::function<void(EventLoop&)> body) {
        Handler handler;
        handler.body = std::move(body);
        loop.run(handler);
        return handler.seen;
    }
};

// Valid answers are 0, 1 and 2; the out-of-range test depends on there being exactly three
// buttons.
Alert three_buttons() {
    return {AlertLevel::Warning, "Unsaved changes", "text", {"Save", "Don\u2019t Save", "Cancel"}, 0};
}

TEST(ScriptedDialogs, AnswerInOrderInsideTheNestedLevelWhileEventsAreHeld) {
    Session s;
    // The callback runs once the alert is open, at depth 1, so both injected events arrive while
    // the loop is holding window events.
    s.script->push(ScriptedAnswer::button(1, [&] {
        // A user's focus change and close button while the alert is open.
        s.loop.inject(s.window.id(), window::Focused{true});
        s.loop.inject(s.window.id(), window::CloseRequested{});
    }));
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/chosen.md")));
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/saved.txt")));
    std::optional<std::size_t> pressed;
    std::optional<std::filesystem::path> opened, saved;
    // Each call returns only when its dialog has been answered, so the three dialogs take the
    // three queued answers one after another within a single handler call.
    auto seen = s.run([&](EventLoop&) {
        pressed = s.dialogs.alert(s.window, three_buttons());
        opened = s.dialogs.open(s.window, {"Open", {{"Markdown", {"md"}}}, std::nullopt});
        saved = s.dialogs.save(s.window, {"Save As", {{"Plain Text", {"txt"}}}, "Untitled.txt", "/tmp"});
    });
    EXPECT_EQ(pressed, 1u);
    EXPECT_EQ(opened, std::filesystem::path("/tmp/chosen.md"));
    EXPECT_EQ(saved, std::filesystem::path("/tmp/saved.txt"));
    // Held while the alert was open, then delivered in order at the outermost level.
    EXPECT_EQ(seen, (std::vector<std::string>{"focused@0", "close@0"}));

    ASSERT_EQ(s.script->shown().size(), 3u);
    for (const auto& shown : s.script->shown()) {
        EXPECT_EQ(shown.parent, s.window.id());
        EXPECT_EQ(shown.modal_depth, 1);
        EXPECT_TRUE(shown.answered);
    }
    // The request is recorded whole, so it can be compared with what was asked, title, text and
    // buttons included.
    EXPECT_EQ(std::get<Alert>(s.script->shown()[0].dialog), three_buttons());
    EXPECT_EQ(std::get<SavePanel>(s.script->shown()[2].dialog).default_name, "Untitled.txt");
    EXPECT_EQ(s.script->pending(), 0u);
}

TEST(ScriptedDialogs, AFolderPanelAnswersAFolderOrNothing) {
    Session s;
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/assets")));
    s.script->push(ScriptedAnswer::path(std::nullopt));
    s.script->push(ScriptedAnswer::button(0));  // an answer of the other kind dismisses
    // The close must come last in the queue: after it the window can no longer be the parent of a
    // dialog. The path queued with it is dropped, so the fourth result is none.
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/late"), [&] { s.window.close(); }));
    std::vector<std::optional<std::filesystem::path>> chosen;
    s.run([&](EventLoop&) {
        for (int i = 0; i < 4; ++i)
            chosen.push_back(s.dialogs.choose_folder(s.window, {"Choose an assets folder", "/tmp"}));
    });
    EXPECT_EQ(chosen, (std::vector<std::optional<std::filesystem::path>>{std::filesystem::path("/tmp/assets"),
                                                                        std::nullopt, std::nullopt, std::nullopt}));
    ASSERT_EQ(s.script->shown().size(), 4u);
    // The extra parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(std::get<FolderPanel>(s.script->shown()[0].dialog), (FolderPanel{"Choose an assets folder", "/tmp"}));
    EXPECT_EQ(s.script->shown()[0].modal_depth, 1);
}

TEST(ScriptedDialogs, AWindowClosedWhileItsDialogIsOpenGetsNoAnswer) {
    Session s;
    s.script->push(ScriptedAnswer::button(0, [&] { s.window.close(); }));
    // The starting value 7 is no button of the alert, so ending with none proves that the call ran
    // and overwrote it.
    std::optional<std::size_t> pressed = 7;
    s.run([&](EventLoop&) { pressed = s.dialogs.alert(s.window, three_buttons()); });
    EXPECT_EQ(pressed, std::nullopt);
    // The dialog still counts as shown, because the window was open when it was asked for. Compare
    // NoWindowNoDialog, where nothing is recorded.
    ASSERT_EQ(s.script->shown().size(), 1u);
}

TEST(ScriptedDialogs, APanelWhoseWindowClosesMeanwhileGivesNoPath) {
    Session s;
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/x.md"), [&] { s.window.close(); }));
    // A placeholder that differs from both the queued path and none, so a body that never ran
    // would fail the check.
    std::optional<std::filesystem::path> saved = "unchanged";
    s.run([&](EventLoop&) { saved = s.dialogs.save(s.window, {"Save As", {}, "x.md", std::nullopt}); });
    EXPECT_EQ(saved, std::nullopt);
}

TEST(ScriptedDialogs, TheLoopExitingWhileADialogIsOpenDismissesIt) {
    Session s;
    // The window stays open here; the loop's exit alone has to discard the path that was queued.
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/x.md"), [&] { s.loop.exit(); }));
    std::optional<std::filesystem::path> opened = "unchanged";
    s.run([&](EventLoop&) { opened = s.dialogs.open(s.window, {"Open", {}, std::nullopt}); });
    EXPECT_EQ(opened, std::nullopt);
}

TEST(ScriptedDialogs, NoWindowNoDialog) {
    Session s;
    s.script->push(ScriptedAnswer::button(0));
    // Closed before the loop runs, so the dialog is refused at the start rather than dismissed
    // while open.
    s.window.close();
    std::optional<std::size_t> pressed = 7;
    s.run([&](EventLoop&) {
        pressed = s.dialogs.alert(s.window, three_buttons());
        // A default-made Window, which never came from a loop, is treated like a closed one.
        EXPECT_EQ(s.dialogs.alert(Window{}, three_buttons()), std::nullopt);
    });
    EXPECT_EQ(pressed, std::nullopt);
    EXPECT_TRUE(s.script->shown().empty());
    EXPECT_EQ(s.script->pending(), 1u);  // kept for a dialog that is shown
}

// Four dialogs meet three unusable answers and then an empty queue. A wrong answer is used up, not
// kept for a later dialog: if the path refused by the first alert stayed queued, the open panel
// after it would return /tmp/x.md.
TEST(ScriptedDialogs, MissingWrongOrOutOfRangeAnswersDismiss) {
    Session s;
    s.script->push(ScriptedAnswer::path(std::filesystem::path("/tmp/x.md")));  // for the alert
    s.script->push(ScriptedAnswer::button(0));                                // for the panel
    s.script->push(ScriptedAnswer::button(3));                                // past "Cancel"
    std::vector<std::optional<std::size_t>> pressed;
    std::optional<std::filesystem::path> opened = "unchanged", unanswered = "unchanged";
    s.run([&](EventLoop&) {
        pressed.push_back(s.dialogs.alert(s.window, three_buttons()));
        opened = s.dialogs.open(s.window, {"Open", {}, std::nullopt});
        pressed.push_back(s.dialogs.alert(s.window, three_buttons()));
        unanswered = s.dialogs.open(s.window, {"Open", {}, std::nullopt});
    });
    EXPECT_EQ(pressed, (std::vector<std::optional<std::size_t>>{std::nullopt, std::nullopt}));
    EXPECT_EQ(opened, std::nullopt);
    EXPECT_EQ(unanswered, std::nullopt);
    ASSERT_EQ(s.script->shown().size(), 4u);
    // The third dialog is not checked here: button 3 is of the right kind for an alert, though it
    // is past the last index, 2.
    EXPECT_FALSE(s.script->shown()[0].answered);
    EXPECT_FALSE(s.script->shown()[1].answered);
    EXPECT_FALSE(s.script->shown()[3].answered);
}

TEST(GtkDialogs, NeedTheX11Loop) {
    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    // The refusal comes back as an error in the Result, before any dialog is asked for.
    auto dialogs = Dialogs::open_gtk(*loop);
    ASSERT_FALSE(dialogs);
    EXPECT_EQ(dialogs.error().text, "the system's dialogs need the X11 event loop");
}

// Our matching and GTK's own, on the same names: the panels show what `matches` promises.
TEST(FileFilters, MatchAsGtkDoesIgnoringCase) {
    const FileFilter text{"Markdown & Text", {"md", "markdown", "txt"}};
    // An empty list must accept names that have no extension at all, such as "notes" and "md".
    const FileFilter any{"All Files", {}};
    struct Case {
        const char* name;
        bool text;
    };
    // Only the part after the last dot counts: "read.me.txt" gives "txt" and matches,
    // "notes.md.bak" gives "bak" and does not. ".md" matches with nothing before the dot, while
    // "md" has no dot and fails. Bytes outside ASCII are harmless in the stem but make "m\xC3\xA9"
    // a different extension.
    const Case cases[] = {
        {"notes.md", true},      {"NOTES.MD", true},     {"Notes.Markdown", true}, {"a.TxT", true},
        {".md", true},           {"notes.mdx", false},   {"notes.md.bak", false},  {"notesmd", false},
        {"md", false},           {"notes.", false},      {"notes", false},         {"read.me.txt", true},
        {"caf\xC3\xA9.MD", true}, {"x.m\xC3\xA9", false},
    };
    // Each letter becomes a set of its two cases, so a case-sensitive glob accepts "NOTES.MD" and
    // "notes.md" alike.
    EXPECT_EQ(detail::case_insensitive_pattern("md"), "*.[mM][dD]");
    GtkFileFilter* gtk_text = detail::gtk_filter(text);
    GtkFileFilter* gtk_any = detail::gtk_filter(any);
    // A new GtkFileFilter has a floating reference. Sinking it makes the test the owner, and the
    // unref calls at the end release it.
    g_object_ref_sink(gtk_text);
    g_object_ref_sink(gtk_any);
    EXPECT_STREQ(gtk_file_filter_get_name(gtk_text), "Markdown & Text");
    for (const auto& c : cases) {
        EXPECT_EQ(matches(text, c.name), c.text) << c.name;
        EXPECT_TRUE(matches(any, c.name)) << c.name;
        GtkFileFilterInfo info{};
        // GTK reads only the fields named in contains, so the filter has to decide from the
        // display name alone.
        info.contains = GTK_FILE_FILTER_DISPLAY_NAME;
        info.display_name = c.name;
        EXPECT_EQ(bool(gtk_file_filter_filter(gtk_text, &info)), c.text) << "GTK on " << c.name;
        EXPECT_TRUE(gtk_file_filter_filter(gtk_any, &info)) << "GTK on " << c.name;
    }
    g_object_unref(gtk_text);
    g_object_unref(gtk_any);
}

}  // namespace
}  // namespace morv::dialogs
