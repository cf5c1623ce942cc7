// The cadence stage's key handling: ticks of an older pass, or with no pass running, change
// nothing; the cadence window's checks.
#include <gtest/gtest.h>

#include "app/diagnostics/developer_modes.hpp"
#include "app/diagnostics/native/native_driver.hpp"
#include "app/diagnostics/native/native_stages.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/ui/drawer/drawer.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;

// Feeds the cadence stage's key handler hand-made ticks on a live window and reads their effect
// from the engine's version, the block count and the pass's live samples. A tick takes effect only
// when its pass id is that of the running pass, so ticks are sent with no pass, with id 1 against
// pass 2, and with id 2. The window check is then asked after single changes, which ties each
// message to its cause.
class CadenceStage : public testing::ShellTest {};

TEST_F(CadenceStage, StaleTicksChangeNothingAndTheWindowIsChecked) {
    with_active_window("Some text.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& window) {
        diagnostics::NativeSelfTest run;
        auto text = [&] { return window.active().engine().document().blocks().size(); };
        const std::size_t blocks = text();
        // The version is needed beside the block count: a character typed inside a paragraph
        // changes the first and not the second.
        const std::uint64_t version = window.active().engine().version();
        // No pass at all, then a running pass with another id.
        diagnostics::handle_cadence_key(app, loop, run, AppEvent::CadenceTick{window::Clock::now(), 1, 0});
        run.cadence_run.emplace();
        run.cadence_run->pass_id = 2;
        run.cadence_run->driver =
            CadenceRunning{window::Clock::now() + 10s, CadenceDriver{std::make_shared<std::atomic<bool>>(false), {}}};
        diagnostics::handle_cadence_key(app, loop, run, AppEvent::CadenceTick{window::Clock::now(), 1, 0});
        EXPECT_EQ(window.active().engine().version(), version);
        EXPECT_EQ(text(), blocks);
        EXPECT_TRUE(run.cadence_run->live.edit_layout.empty());
        // The current pass's key goes through.
        diagnostics::handle_cadence_key(app, loop, run, AppEvent::CadenceTick{window::Clock::now(), 2, 0});
        EXPECT_NE(window.active().engine().version(), version);
        EXPECT_EQ(run.cadence_run->live.edit_layout.size(), 1u);
        // The key ends either as a latency or as a drop, depending on whether its frame was
        // presented, so only the sum is fixed.
        EXPECT_EQ(run.cadence_run->live.key_to_present.size() + run.cadence_run->live.drops, 1u);

        EXPECT_EQ(diagnostics::check_cadence_window(window), std::nullopt);
        ui::toggle_drawer(window.chrome->drawer, window.active().engine().document());
        EXPECT_EQ(diagnostics::check_cadence_window(window), "M14: cadence window has its right sidebar open");
        // Closing the drawer again leaves the layout mode as the only thing wrong for the last
        // check.
        ui::toggle_drawer(window.chrome->drawer, window.active().engine().document());
        window.active().view().set_layout_mode(window.active().engine().document(), LayoutMode::Classic);
        EXPECT_EQ(diagnostics::check_cadence_window(window), "M14: cadence window is in Classic, not Responsive");
    });
}

}  // namespace
}  // namespace morv
