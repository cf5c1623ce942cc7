// The export's save panel without a nested loop: the scripted back end answers from the script,
// the picker thread "morv-pdf-picker" waits for the answer and posts it as ExportDestination with
// its tab and job, and a panel destroyed before it answered (its tab closed) answers none.
#include <gtest/gtest.h>

#include <thread>

#include "app/shell/workers/export_picker.hpp"

namespace morv {
namespace {

using window::EventLoop;

struct Handler : window::EventHandler {
    std::function<void(EventLoop&)> body;
    std::vector<AppEvent::ExportDestination> got;
    std::size_t wanted = 1;
    int depth_seen = -1;

    void resumed(EventLoop& loop) override {
        if (body) {
            body(loop);
            body = {};
        }
    }
    void user_event(EventLoop& loop, std::unique_ptr<window::UserEvent> event) override {
        AppEvent app = AppProxy::take(std::move(event));
        if (auto* d = std::get_if<AppEvent::ExportDestination>(&app.value))
            got.push_back(*d);
        if (got.size() == wanted)
            loop.exit();
    }
    void window_event(EventLoop&, window::WindowId, const window::WindowEvent&) override {}
    void about_to_wait(EventLoop&) override {}
    void loop_exiting(EventLoop&) override {}
};

dialogs::SavePanel pdf_panel() { return {"Export to PDF", {{"PDF", {"pdf"}}}, "notes.pdf", std::nullopt}; }

TEST(ExportPicker, PostsTheScriptedAnswerWithItsTabAndJobWithoutANestedLoop) {
    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    auto window = loop->create_window({});
    ASSERT_TRUE(window);
    auto script = std::make_shared<dialogs::Script>();
    script->push(dialogs::ScriptedAnswer::path(std::filesystem::path("/tmp/out.pdf")));
    auto dialogs = dialogs::Dialogs::open_scripted(*loop, script);

    std::vector<NamedThread> threads;
    std::vector<dialogs::AsyncSavePanel> panels;
    Handler handler;
    handler.wanted = 3;
    handler.body = [&](EventLoop& l) {
        const AppProxy proxy(l.proxy());
        // Answered from the script; then one with no answer left; then one whose tab closes.
        for (int i = 0; i < 2; ++i) {
            panels.push_back(dialogs.save_async(*window, pdf_panel()));
            auto started = start_export_picker(panels.back().answer(), {7, std::uint64_t(i + 1)}, proxy);
            ASSERT_TRUE(started) << started.error().text;
            threads.push_back(std::move(*started));
        }
        {
            dialogs::AsyncSavePanel closing = dialogs.save_async(*window, pdf_panel());
            auto started = start_export_picker(closing.answer(), {8, 3}, proxy);
            ASSERT_TRUE(started);
            threads.push_back(std::move(*started));
        }
    };
    loop->run(handler);
    threads.clear();  // joined

    ASSERT_EQ(handler.got.size(), 3u);
    std::sort(handler.got.begin(), handler.got.end(), [](const auto& a, const auto& b) { return a.job < b.job; });
    EXPECT_EQ(handler.got[0].tab, 7u);
    EXPECT_EQ(handler.got[0].destination, std::filesystem::path("/tmp/out.pdf"));
    EXPECT_EQ(handler.got[1].destination, std::nullopt);
    EXPECT_EQ(handler.got[2].tab, 8u);
    EXPECT_EQ(handler.got[2].destination, std::nullopt);
    ASSERT_EQ(script->shown().size(), 3u);
    EXPECT_EQ(script->shown()[0].modal_depth, 0);  // no nested loop held the windows
    EXPECT_TRUE(script->shown()[0].answered);
    EXPECT_FALSE(script->shown()[1].answered);
}

TEST(ExportPicker, APanelDestroyedBeforeItAnsweredWakesItsWaiterWithNone) {
    auto loop = EventLoop::open_headless();
    ASSERT_TRUE(loop);
    auto window = loop->create_window({});
    ASSERT_TRUE(window);
    auto script = std::make_shared<dialogs::Script>();
    auto dialogs = dialogs::Dialogs::open_scripted(*loop, script);
    window->close();
    // A closed parent cannot show a panel: it answers none at once.
    dialogs::AsyncSavePanel panel = dialogs.save_async(*window, pdf_panel());
    EXPECT_TRUE(panel.answer().answered());
    EXPECT_EQ(panel.answer().wait(), std::nullopt);
    EXPECT_TRUE(script->shown().empty());
    EXPECT_EQ(kernel_thread_name(EXPORT_PICKER_THREAD), "morv-pdf-picker");
}

}  // namespace
}  // namespace morv
