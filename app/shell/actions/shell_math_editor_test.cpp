// The math editor and the edit-source sheet opened by the shell's commands on the headless back
// end: Insert Inline Math opens the editor on the new formula, whose commit reaches the saved
// Markdown; Edit Math Formula opens it on a math block; Edit Image opens the image's sheet.
#include <gtest/gtest.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/events.hpp"
#include "app/shell/input/keys/key_map.hpp"
#include "app/shell/testing/files_fixture.hpp"
#include "app/shell/testing/step_runner.hpp"
#include "core/markdown/write.hpp"

namespace morv {
namespace {

using testing::CTRL;
using testing::letter;
using testing::named;
using testing::send_key;
using testing::Step;

// Steps run against a live window, so the helpers go through the same event entry points that a
// key press or a menu choice uses.
class ShellMathEditor : public testing::ShellTest {
protected:
    // Adapts a body that returns nothing to a Step, which returns bool. The ASSERT macros leave a
    // function with a bare return, so they need a void body; after such an early exit the step
    // still reports true. The body is captured by value because the parameter is gone by the time
    // the step runs.
    static Step now(std::function<void(EditorApp&, window::EventLoop&, EditorWindow&)> body) {
        return [body](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            body(app, loop, w);
            return true;
        };
    }
    // The window is made active first, since the posted event carries the command but no window
    // id.
    static void menu(EditorApp& app, window::EventLoop& loop, EditorWindow& w, CommandKind kind) {
        app.set_active_window(w.window.id());
        app_user_event(app, loop, AppEvent{AppEvent::MenuCommand{Command(kind)}});
    }
    // The block index must exist. If the body field is missing or holds no rich text, end stays 0
    // and the caret goes to the start of the block.
    static void caret_at_end_of(EditorWindow& w, std::size_t block) {
        const Document& d = w.active().engine().document();
        const BlockId id = d.blocks()[block].id;
        std::size_t end = 0;
        if (auto field = d.field(id, SubTarget::body()))
            if (const RichText* text = field->rich())
                end = text->text().size();
        apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{id, SubTarget::body(), end})}, true,
                           true, Instant{}, DispatchMode::Plain);
    }
};

TEST_F(ShellMathEditor, InsertInlineMathOpensTheEditorAndItsCommitReachesTheMarkdown) {
    // Declared outside the step, which captures it by reference, so that the text can be checked
    // after the run.
    std::string saved;
    const int status = testing::run_steps(env, {file("m.md", "Area is \n")}, {
        now([&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            caret_at_end_of(w, 0);
            menu(app, loop, w, CommandKind::InsertInlineMath);
            // Has to be fatal, because the next line looks inside the popover.
            ASSERT_TRUE(w.chrome->panels().math_popover) << "the new formula's editor opened";
            // A TextPoint target ties the editor to a place within running text.
            EXPECT_TRUE(std::holds_alternative<TextPoint>(w.chrome->panels().math_popover->target.value));
            app_user_event(app, loop, AppEvent{AppEvent::TextInput{"x^2"}});
            send_key(app, loop, w, named(keysym::RETURN));
            EXPECT_FALSE(w.chrome->panels().math_popover) << "Return commits an inline formula";
            saved = serialize_markdown(w.active().engine().document());
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
    EXPECT_NE(saved.find("$x^2$"), std::string::npos) << saved;
}

TEST_F(ShellMathEditor, EditMathOpensOnAMathBlockAndEditImageTheImagesSheet) {
    const int status = testing::run_steps(env, {file("b.md", "$$\nE = mc^2\n$$\n\n![cat](cat.png)\n")}, {
        now([](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
            // A reference into the engine, so blocks()[1] further down is read from the document
            // as it stands after the math editor has closed.
            const Document& d = w.active().engine().document();
            ASSERT_TRUE(d.blocks()[0].kind.is<BlockKind::MathBlock>());
            apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{d.blocks()[0].id, SubTarget::body(), 0})},
                               true, true, loop.now(), DispatchMode::Plain);
            menu(app, loop, w, CommandKind::EditMath);
            ASSERT_TRUE(w.chrome->panels().math_popover);
            // The editor receives the bare formula, without the dollar fences and their line
            // breaks.
            EXPECT_EQ(w.chrome->panels().math_popover->opened_tex, "E = mc^2");
            // Closes the first popover before the caret moves on to the image.
            send_key(app, loop, w, named(keysym::ESCAPE));
            EXPECT_FALSE(w.chrome->panels().math_popover);

            apply_edit_command(w, EditCommand::SetSelection{Selection::caret(TextPoint{d.blocks()[1].id, SubTarget::body(), 0})},
                               true, true, loop.now(), DispatchMode::Plain);
            menu(app, loop, w, CommandKind::EditImage);
            ASSERT_TRUE(w.chrome->panels().source_popover);
            // Unlike the math editor, the sheet shows the full Markdown source of the image,
            // brackets and path included.
            EXPECT_EQ(w.chrome->panels().source_popover->area.text(), "![cat](cat.png)");
        }),
    });
    EXPECT_EQ(status, 0) << err.text();
}

}  // namespace
}  // namespace morv
