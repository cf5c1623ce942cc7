// Application events through the headless back end: text from the text-input hook, background
// replies finding their tab in whichever window holds it now (or dropped), documents to open
// before launch completion, the remote cache's status, and events posted after the loop ended.
#include <gtest/gtest.h>

#include "app/shell/editor_app.hpp"
#include "app/shell/events.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "app/shell/window/tabs.hpp"
#include "app/shell/window/windows.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::ShellTest;

// Fixture for sending application events to a running headless application: `with_app` starts it
// on one document and runs the test's body inside the loop, `send` delivers an event, and
// `markdown` reads a tab's document back as text for comparison.
class ShellEvents : public ShellTest {
protected:
    // The body runs in the launch callback, so the loop is alive and the first window exists when
    // it starts. An ASSERT that fails in the body leaves just that lambda, and the loop is still
    // told to exit afterwards.
    void with_app(const std::string& markdown, std::function<void(EditorApp&, window::EventLoop&, WindowId)> body) {
        auto path = file("t.md", markdown);
        bool ran = false;
        env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
            if (ran)
                return;  // a launch completion the body runs itself
            // Set before the body runs: a body that calls `app_resumed` comes back into this
            // callback, and the flag stops it from starting the body again.
            ran = true;
            body(app, loop, app.windows.begin()->first);
            loop.exit();
        };
        EXPECT_EQ(run({path}), 0);
        // An exit code of 0 alone would not show that the body's checks were reached.
        EXPECT_TRUE(ran);
    }
    static std::string markdown(const EditorTab& tab) { return serialize_markdown(tab.engine().document()); }
    // Calls the event handler directly instead of posting through the proxy, so the event has been
    // handled when this returns and the next line can check its effect.
    static void send(EditorApp& app, window::EventLoop& loop, auto event) {
        app_user_event(app, loop, AppEvent{std::move(event)});
    }
};

TEST_F(ShellEvents, TextInputGoesToTheActiveWindowsDocumentOrField) {
    with_app("para\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        app.set_active_window(id);
        // With no palette open, the two drops below cannot be mistaken for text that went into its
        // field.
        window.chrome->window_panels().command_palette.reset();

        // No active window: dropped.
        app.set_active_window(std::nullopt);
        send(app, loop, AppEvent::TextInput{"x"});
        EXPECT_EQ(markdown(window.active()), "para\n");
        // A window id that is gone: dropped.
        app.set_active_window(WindowId{id.value + 1000});
        send(app, loop, AppEvent::TextInput{"x"});
        EXPECT_EQ(markdown(window.active()), "para\n");

        // The palette's field takes the text: the document is untouched and nothing fades.
        app.set_active_window(id);
        window.chrome->window_panels().command_palette.emplace();
        // The fade is compared with its earlier value and also expected to be unset, so neither a
        // started nor a restarted fade goes unnoticed.
        const auto fade_before = window.chrome->typing_fade();
        send(app, loop, AppEvent::TextInput{"ab"});
        EXPECT_EQ(window.chrome->window_panels().command_palette->query.text(), "ab");
        EXPECT_EQ(markdown(window.active()), "para\n");
        EXPECT_EQ(window.chrome->typing_fade(), fade_before);
        EXPECT_FALSE(window.chrome->typing_fade());
        EXPECT_TRUE(window.caret_visible());
        // Text in a field restarts the caret's blink too: the caret is visible and its next change
        // is one full CARET_BLINK from now.
        EXPECT_EQ(window.caret_blink_at(), loop.now() + CARET_BLINK);

        // Without a field it is typed into the document, plainly, with the typing fade and the
        // input stamped.
        window.chrome->window_panels().command_palette.reset();
        // Moves the clock on so that the stamp expected below belongs to this input and not to the
        // moment of the palette's text.
        loop.advance_clock(10ms);
        send(app, loop, AppEvent::TextInput{"# "});
        // No input rule ran on it: still a paragraph, its "#" escaped when written.
        EXPECT_EQ(markdown(window.active()), "\\# para\n");
        EXPECT_TRUE(window.chrome->typing_fade());
        EXPECT_EQ(app.input_clock->last.load(), input_stamp(*app.input_clock, loop.now()));
    });
}

TEST_F(ShellEvents, ImageRepliesFindTheirTabOrAreDropped) {
    const std::string image_doc = "![a](pic.png)\n";
    with_app(image_doc, [&](EditorApp& app, window::EventLoop& loop, WindowId first) {
        // A second window with a tab of its own; the image tab moves into it.
        auto second = open_new_window(app, loop, parse_markdown("other\n"), std::nullopt);
        ASSERT_TRUE(second);
        // Taken before the move: replies name a tab by this id, which stays the same while its
        // window and index change.
        const std::uint64_t image_tab = app.find(first)->active().id().value;
        // Gives the first window a tab that stays behind when its tab 0 is moved away.
        append_tab(*app.find(first), EditorTab::create(parse_markdown("keep\n")), loop.now());
        // Tab 0 of the first window goes to index 1 of the second, behind "other", which is what
        // the lookup below must report.
        merge_tab(app, loop, first, 0, *second, 1);
        auto found = find_reply_tab(app, image_tab);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->window, *second);
        EXPECT_EQ(found->index, 1u);

        struct Case {
            const char* what;
            bool active;
        } cases[] = {{"the moved tab is active there", true}, {"the moved tab is in the background", false}};
        // Each case sends its own width, 100 and then 110, so a size left over from the first case
        // cannot pass for the second one's result.
        std::uint32_t width = 100;
        for (const auto& c : cases) {
            EditorWindow& target = *app.find(*second);
            switch_tab(target, c.active ? 1 : 0, loop.now());
            // Clears the redraw requests of both windows, including one made by the switch, so the
            // checks below see what the reply alone asked for.
            target.redraw_answered();
            app.find(first)->redraw_answered();
            EditorTab& tab = target.tabs[1];
            send(app, loop, AppEvent::ImageDimensions{"pic.png", image_tab, tab.document_generation(), width, 40});
            auto size = tab.view().image_dimensions("pic.png");
            ASSERT_TRUE(size) << c.what;
            EXPECT_EQ(size->width, width) << c.what;
            // The size is stored in either case, but a redraw is wanted just when the moved tab is
            // the one showing.
            EXPECT_EQ(target.redraw_requested(), c.active) << c.what;
            EXPECT_FALSE(app.find(first)->redraw_requested()) << c.what;
            width += 10;
        }

        EditorTab& tab = app.find(*second)->tabs[1];
        // A reply for the document the tab showed before (a reload renews the generation).
        const std::uint64_t old_generation = tab.document_generation();
        tab.renew_document_generation();  // as a reload does
        // Filled after the renewal, which empties the list. In the other order there would be no
        // entry left to show that the stale replies leave it alone.
        tab.image_requests = {"pic.png"};
        // Two by two pixels of four bytes each make the 16 bytes.
        auto image = std::make_shared<DecodedImage>(DecodedImage{2, 2, std::vector<std::uint8_t>(16, 0xff)});
        send(app, loop, AppEvent::ImageReady{"pic.png", image, "2 × 2", image_tab, old_generation});
        EXPECT_EQ(tab.image_requests, std::vector<std::string>{"pic.png"});
        // Still 110 from the second case above, not the 2 of the image in the stale reply.
        EXPECT_EQ(tab.view().image_dimensions("pic.png")->width, 110u);
        send(app, loop, AppEvent::ImageFailed{"pic.png", "broken", image_tab, old_generation});
        EXPECT_EQ(tab.image_requests, std::vector<std::string>{"pic.png"});

        // The current generation: the source may be asked for again.
        send(app, loop, AppEvent::ImageReady{"pic.png", image, "2 × 2", image_tab, tab.document_generation()});
        EXPECT_TRUE(tab.image_requests.empty());

        // A tab that is gone: every reply is dropped.
        const std::uint64_t gone = 0xffff'ffff'ffffull;
        EXPECT_FALSE(find_reply_tab(app, gone));
        send(app, loop, AppEvent::ImageDimensions{"pic.png", gone, 0, 1, 1});
        send(app, loop, AppEvent::ImageFailed{"pic.png", "x", gone, 0});
        send(app, loop, AppEvent::Spelling{SpellResultsEvent{{{0, 1}}, true, gone, std::nullopt}});
        // This reply and the next one name a tab that `match_reply` cannot find, so they end
        // there, before a job is taken or a thread joined.
        send(app, loop, AppEvent::ExportDestination{std::filesystem::path("/tmp/x.pdf"), gone, 1});
        send(app, loop, AppEvent::ExportFinished{std::nullopt, "failed", gone, 1});
        // No tab in this test has asked for this entry, so its result has nowhere to go.
        auto remote = std::make_shared<RemoteImageEntry>(validate_image_reference("https://example.com/a.png").value());
        send(app, loop, AppEvent::RemoteImageLoaded{remote, std::unexpected(RemoteImageError::Kind::Network)});
        send(app, loop, AppEvent::CadenceTick{loop.now(), 1, 1});
        EXPECT_EQ(markdown(tab), image_doc);
    });
}

TEST_F(ShellEvents, OpenFileBeforeLaunchCompletionOpensAfterTheCommandLineDocument) {
    auto a = file("a.md", "A\n"), b = file("b.md", "B\n"), c = file("c.md", "C\n");
    with_app("first\n", [&](EditorApp& app, window::EventLoop& loop, WindowId) {
        // As if launch completion had not run yet: the documents wait in arrival order.
        app.set_launch(LaunchMode{LaunchMode::Normal{c}});
        send(app, loop, AppEvent::OpenFile{a});
        send(app, loop, AppEvent::OpenFile{b});
        EXPECT_EQ(app.pending_paths(), (std::vector<std::string>{a, b}));
        // Completes the launch a second time: c.md opens first, then the queue is emptied in
        // order. The launch callback fires again and returns at its `ran` check.
        app_resumed(app, loop);
        EXPECT_TRUE(app.pending_paths().empty());
        std::vector<std::string> opened;
        // Goes through the windows in their order and the tabs of each, so the check works whether
        // the documents open as tabs or as windows.
        for (auto id : app.window_order)
            for (const auto& tab : app.find(id)->tabs)
                opened.push_back(markdown(tab));
        // Must stop the test here when it fails, since `end() - 3` below needs at least three
        // elements.
        ASSERT_GE(opened.size(), 3u);
        EXPECT_EQ(std::vector<std::string>(opened.end() - 3, opened.end()),
                  (std::vector<std::string>{"C\n", "A\n", "B\n"}));
        // After launch completion a document opens at once.
        auto d = file("d.md", "D\n");
        send(app, loop, AppEvent::OpenFile{d});
        // Looks through all windows, because the test does not fix which one receives the
        // document.
        bool found = false;
        for (auto& [id, window] : app.windows)
            for (const auto& tab : window.tabs)
                found = found || markdown(tab) == "D\n";
        EXPECT_TRUE(found);
    });
}

TEST_F(ShellEvents, ACacheClearingThatSucceedsRemovesTheEarlierFailure) {
    with_app("para\n", [&](EditorApp& app, window::EventLoop& loop, WindowId id) {
        EditorWindow& window = *app.find(id);
        EXPECT_FALSE(app.remote_cache_status());
        send(app, loop, AppEvent::RemoteCacheStatus{false, std::nullopt, 3, 300});
        EXPECT_EQ(app.remote_cache_status(), (std::pair<std::uint64_t, std::uint64_t>{3, 300}));
        EXPECT_FALSE(window.cache_message());

        // Marks a clearing as under way; the reply has to end that state even though it reports a
        // failure.
        app.set_remote_cache_clearing(true);
        send(app, loop, AppEvent::RemoteCacheStatus{true, std::string("permission denied"), 3, 300});
        EXPECT_FALSE(app.remote_cache_clearing());
        // The window shows a fixed sentence; the reply's "permission denied" is not part of it.
        EXPECT_EQ(window.cache_message(), "Could not clear the remote image cache");
        // A status without a clearing leaves the message.
        send(app, loop, AppEvent::RemoteCacheStatus{false, std::nullopt, 3, 300});
        EXPECT_EQ(window.cache_message(), "Could not clear the remote image cache");

        app.set_remote_cache_clearing(true);
        // Forgets earlier redraw requests, so the one expected below comes from removing the
        // message.
        window.redraw_answered();
        send(app, loop, AppEvent::RemoteCacheStatus{true, std::nullopt, 0, 0});
        EXPECT_FALSE(window.cache_message());
        EXPECT_TRUE(window.redraw_requested());
        EXPECT_EQ(app.remote_cache_status(), (std::pair<std::uint64_t, std::uint64_t>{0, 0}));
    });
}

TEST_F(ShellEvents, AnEventPostedAfterTheLoopEndedComesBack) {
    // The copy of the proxy outlives the run, which is what lets the test post once the loop is
    // gone.
    std::optional<AppProxy> proxy;
    with_app("para\n", [&](EditorApp& app, window::EventLoop&, WindowId) { proxy = app.proxy; });
    ASSERT_TRUE(proxy);
    auto back = proxy->post(AppEvent{AppEvent::TextInput{"late"}});
    // A refused event is handed back to the poster with its contents intact; an accepted one
    // returns nothing, as the next test expects.
    ASSERT_TRUE(back);
    EXPECT_EQ(std::get<AppEvent::TextInput>(back->value).text, "late");
}

TEST_F(ShellEvents, PostedEventsArriveInOrderOnTheMainLoop) {
    auto a = file("a.md", "A\n");
    std::vector<std::string> seen;
    // Does not use `with_app`, which ends the loop right after its body: here the loop has to go
    // on to deliver the posted events.
    env.on_launched = [&](EditorApp& app, window::EventLoop&) {
        // Typed text goes to the active window and would be dropped without one.
        app.set_active_window(app.windows.begin()->first);
        // From another thread, as the hooks post.
        std::thread([proxy = app.proxy] {
            EXPECT_FALSE(proxy.post(AppEvent{AppEvent::TextInput{"x"}}));
            EXPECT_FALSE(proxy.post(AppEvent{AppEvent::TextInput{"y"}}));
        }).join();
    };
    // Records the document each time its text differs from the last record. The loop ends at the
    // expected text, or once more than five texts have been seen.
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (app.windows.empty())
            return;
        std::string text = markdown(app.windows.begin()->second.active());
        if (seen.empty() || seen.back() != text)
            seen.push_back(text);
        if (text == "xyA\n" || seen.size() > 5)
            loop.exit();
    };
    EXPECT_EQ(run({a}), 0);
    // Both letters go in at the start of "A", x first and y after it. Delivery in the wrong order
    // would give "yxA".
    EXPECT_EQ(seen.back(), "xyA\n");
}

}  // namespace
}  // namespace morv
