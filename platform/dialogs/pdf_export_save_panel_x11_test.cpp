// The asynchronous GTK save panel under X: each test starts its own Xvfb and runs the window
// layer's X11 loop on it in this process. The panel opens without holding the loop (cycles go
// on and a user event posted meanwhile arrives while it is shown), xdotool types a name and
// Return as a user would, and the answer arrives; dropping the panel closes it with no answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "platform/clipboard/testing/x_session.hpp"
#include "platform/dialogs/dialogs.hpp"
#include "platform/window/window.hpp"

namespace morv::dialogs {
namespace {

namespace stdfs = std::filesystem;
using clipboard::testing::Clock;
using clipboard::testing::ScriptedLoop;
using namespace std::chrono_literals;

struct Ping : window::UserEvent {};

class SavePanelGtk : public clipboard::testing::LoopSession {
protected:
    void SetUp() override {
        LoopSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        stdfs::create_directories(dir_ / "docs");
    }

    SavePanel export_panel() const {
        return SavePanel{"Export to PDF", {{"PDF document", {"pdf"}}}, "notes.pdf", dir_ / "docs"};
    }

    // Steps that open the window, the service and the panel, and wait until the panel is shown
    // with the keyboard.
    void add_open_steps(ScriptedLoop& script) {
        script.add("window", [this, &script] {
            window::WindowAttributes attributes;
            attributes.title = "Morv \u2014 probe.md";
            attributes.width = 320;
            attributes.height = 240;
            auto made = script.loop().create_window(attributes);
            EXPECT_TRUE(made) << made.error().text;
            if (made)
                window_ = *made;
            auto service = Dialogs::open_gtk(script.loop());
            EXPECT_TRUE(service) << service.error().text;
            if (service)
                service_.emplace(*service);
            return true;
        });
        script.add("panel", [this] {
            if (!service_ || !window_)
                return true;
            panel_.emplace(service_->save_async(*window_, export_panel()));
            answer_ = panel_->answer();
            EXPECT_FALSE(answer_->answered()) << "answered before it was shown";
            return true;
        });
        script.add("panel shown", [this] {
            auto id = find_window("^Export to PDF$", true);
            if (!id)
                return false;
            panel_window_ = *id;
            EXPECT_TRUE(xdotool({"windowfocus", "--sync", *id})) << last_tool_error_;
            return true;
        });
    }

    // Runs the script; the panel, the service and the window go before the loop does.
    std::string run_script(ScriptedLoop& script, Clock::duration limit) {
        if (!loop_)
            open_loop();
        if (!loop_)
            return "opening the loop";
        std::string stuck = script.run(*loop_, limit);
        panel_.reset();
        service_.reset();
        window_.reset();
        loop_.reset();
        return stuck;
    }

    std::optional<window::Window> window_;
    std::optional<Dialogs> service_;
    std::optional<AsyncSavePanel> panel_;
    std::optional<PendingPath> answer_;
    std::string panel_window_;
};

TEST_F(SavePanelGtk, ThePanelLeavesTheLoopRunningAndAnswersWithTheTypedPath) {
    ScriptedLoop script;
    add_open_steps(script);
    std::size_t cycles_when_shown = 0;
    script.add("a user event posted while it is open", [&] {
        cycles_when_shown = script.cycles();
        EXPECT_EQ(script.loop().proxy().post(std::make_unique<Ping>()), nullptr);
        return true;
    });
    script.add("the event arrives and the loop goes on", [&] {
        return script.user_events() == 1 && script.cycles() > cycles_when_shown + 3;
    });
    script.add("still open", [&] {
        EXPECT_FALSE(answer_ && answer_->answered()) << "the panel answered by itself";
        EXPECT_TRUE(xdotool({"key", "ctrl+a"})) << last_tool_error_;
        EXPECT_TRUE(xdotool({"type", "--delay", "15", "report.pdf"})) << last_tool_error_;
        return true;
    });
    // The name field's completion may take the first Return while it is still loading the folder.
    Clock::time_point last_return{};
    script.add("answered", [&] {
        if (!answer_ || answer_->answered())
            return true;
        if (Clock::now() - last_return > 1500ms) {
            EXPECT_TRUE(xdotool({"key", "Return"})) << last_tool_error_;
            last_return = Clock::now();
        }
        return false;
    });
    ASSERT_EQ(run_script(script, 60s), "");
    ASSERT_TRUE(answer_);
    EXPECT_EQ(answer_->wait(), std::optional(dir_ / "docs" / "report.pdf"));
    EXPECT_FALSE(find_window("^Export to PDF$", true)) << "the panel is still shown";
}

TEST_F(SavePanelGtk, DroppingThePanelClosesItAndAnswersNone) {
    ScriptedLoop script;
    add_open_steps(script);
    script.add("dropped", [&] {
        panel_.reset();
        return true;
    });
    script.add("gone", [&] { return !find_window("^Export to PDF$", true); });
    ASSERT_EQ(run_script(script, 60s), "");
    ASSERT_TRUE(answer_);
    EXPECT_TRUE(answer_->answered());
    EXPECT_EQ(answer_->wait(), std::nullopt);
}

}  // namespace
}  // namespace morv::dialogs
