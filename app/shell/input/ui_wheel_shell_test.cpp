// The wheel through the shell on the headless back end: over an open palette the document stays
// where it was; over the document it moves 36 points a line.
#include <gtest/gtest.h>

#include <string>

#include "app/shell/actions/commands.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/ui/panels/panel_ops.hpp"

namespace morv {
namespace {

class UiWheelShell : public testing::ShellTest {};

TEST_F(UiWheelShell, APaletteTakesTheWheelAndTheDocumentGetsItOtherwise) {
    std::string text;
    // Two hundred paragraphs leave ample room below the view, so the end of the document does not
    // cut the 72-point scroll short.
    for (int i = 0; i < 200; ++i)
        text += "Paragraph " + std::to_string(i) + " of a long document.\n\n";
    const std::string p = file("w.md", text);
    // The checks wait in this callback until run() below launches the app; the locals it captures
    // by reference are still alive then.
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = app.windows.begin()->second;
        const window::WindowId id = w.window.id();
        const double scale = w.window.scale_factor();
        // A wheel event carries no position, so the pointer is placed first. The point (500, 300)
        // is multiplied by the scale factor to give the window's pixels.
        app_window_event(app, loop, id, window::CursorMoved{float(500 * scale), float(300 * scale)});

        const float before = w.active().view().scroll();
        app_window_event(app, loop, id, window::MouseWheel{0, 2, false});
        EXPECT_FLOAT_EQ(w.active().view().scroll(), before + 72) << "two lines of 36 points";

        ui::open_command_palette(*w.chrome, window_command_context(app, w));
        // Set by hand so that the box surely lies under the pointer: x from 300 to 780 and y from
        // 100 to 400 enclose (500, 300).
        w.chrome->widgets.palette_box = Rect{300, 100, 480, 300};
        const float held = w.active().view().scroll();
        app_window_event(app, loop, id, window::MouseWheel{0, 2, false});
        EXPECT_FLOAT_EQ(w.active().view().scroll(), held) << "the palette took it";
        EXPECT_TRUE(w.chrome->window_panels().command_palette);
        loop.exit();
    };
    ASSERT_EQ(run({p}), 0) << err.text();
}

}  // namespace
}  // namespace morv
