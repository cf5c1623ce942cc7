// The passes as the shell schedules them, on the headless back end with the virtual clock and a
// scripted checker: typing keeps the pass from starting, and a reload in flight installs nothing.
#include <gtest/gtest.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/documents/files.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/spell/testing/fake_checker.hpp"
#include "core/markdown/read.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;

class SpellPassShell : public testing::ShellTest {
protected:
    void SetUp() override {
        ShellTest::SetUp();
        env.spell_checker = [script = script] { return std::make_unique<testing::FakeChecker>(script); };
    }
    // Scheduling steps until the checker holds `count` requests, sleeping to each deadline.
    bool pass_until(EditorApp& app, window::EventLoop& loop, std::size_t count) {
        for (int i = 0; i < 8 && script->requests.size() < count; ++i) {
            for (auto& [id, w] : app.windows)
                w.redraw_answered();
            const auto deadline = schedule_spell_checks(app, loop.now());
            if (script->requests.size() >= count)
                break;
            if (!deadline)
                return false;
            if (*deadline > loop.now())
                loop.advance_clock(*deadline - loop.now());
        }
        return script->requests.size() >= count;
    }
    static void answer(EditorApp& app, window::EventLoop& loop, std::vector<spell::Misspelling> ranges) {
        ASSERT_TRUE(app.spell->in_flight());
        app_user_event(app, loop,
                       AppEvent{AppEvent::Spelling{SpellResultsEvent{std::move(ranges), true,
                                                                     app.spell->in_flight()->id, std::nullopt}}});
    }
    std::shared_ptr<testing::FakeCheckerScript> script = std::make_shared<testing::FakeCheckerScript>();
};

TEST_F(SpellPassShell, TypingEvery500msNeverReachesAPass) {
    with_active_window("Teh cat sat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        for (int i = 0; i < 12; ++i) {
            w.redraw_answered();
            schedule_spell_checks(app, loop.now());
            loop.advance_clock(500ms);
            apply_edit_command(w, EditCommand::InsertText{"a"}, true, true, loop.now(), DispatchMode::Plain);
        }
        w.redraw_answered();
        schedule_spell_checks(app, loop.now());
        EXPECT_TRUE(script->requests.empty()) << "never quiet for 700 ms";
        EXPECT_EQ(w.active().spelling.build_steps, 0u);
        ASSERT_TRUE(pass_until(app, loop, 1)) << "700 ms after the last key the pass runs";
    });
}

TEST_F(SpellPassShell, AnAnswerInFlightAcrossAReloadInstallsNothing) {
    with_active_window("Teh cat sat.\n", [&](EditorApp& app, window::EventLoop& loop, EditorWindow& w) {
        set_tab_spellcheck(w, true);
        ASSERT_TRUE(pass_until(app, loop, 1));
        const std::uint64_t generation = w.active().spelling.generation;
        // The same text again: block ids and revisions start over in the new document.
        replace_tab_document(w.active(), parse_markdown("Teh cat sat.\n"));
        EXPECT_EQ(w.active().spelling.generation, generation + 1);
        EXPECT_EQ(w.active().spelling.build_steps, 0u);
        answer(app, loop, {{0, 3}});
        EXPECT_EQ(w.active().view().spelling_count(), 0u);
        EXPECT_TRUE(w.active().spelling.cache.blocks.empty());
        // The next pass, after a frame laid the new document out, checks it under the new generation.
        w.active().view().settle(w.active().engine().document());
        ASSERT_TRUE(pass_until(app, loop, 2));
        answer(app, loop, {{0, 3}});
        EXPECT_EQ(w.active().view().spelling_count(), 1u);
    });
}

}  // namespace
}  // namespace morv
