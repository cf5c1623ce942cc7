// The spelling fixture through the real Enchant checker inside the headless event loop: only the
// two misspellings of the prose paragraph are stored and drawn, the caret on one hides it, and
// moving the caret away brings it back from the cache without a new request.
#include <gtest/gtest.h>

#include "app/shell/actions/commands.hpp"
#include "app/shell/editor_app.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "app/spell/service.hpp"
#include "platform/spell/testing/config_home.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using Ranges = std::vector<SpellRange>;

const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

// Five blocks, counted from 0: a heading, the prose with the two misspellings, a line with code
// and an address, a line of identifiers, and a fenced code block. The tests below address them by
// these indexes.
constexpr std::string_view FIXTURE =
    "# Spelling smoke\n\n"
    "The reciept is on the desk, and we seperate the piles by hand.\n\n"
    "Call `focusedMinutes()` at https://example.com/docs/attenton today.\n\n"
    "Rename snake_case_id to ALLCAPS before v0.3.0 ships.\n\n"
    "```js\nconst teh = \"blok\";\n```\n";

class SpellViewEnchant : public testing::ShellTest {};

// Goes through the normal edit command, so the move has the same effects on the engine and view as
// one made by the user. The offset counts bytes in the block's body.
void set_caret(EditorWindow& w, std::size_t block, std::size_t offset, Instant now) {
    const Document& doc = w.active().engine().document();
    const TextPoint p{doc.blocks()[block].id, SubTarget::body(), offset, Affinity::Downstream};
    apply_edit_command(w, EditCommand{EditCommand::SetSelection{Selection::caret(p)}}, false, true, now,
                       DispatchMode::Plain);
}

TEST_F(SpellViewEnchant, TheFixtureUnderlinesOnlyItsProseAndTheCaretHidesTheWordItTouches) {
    env.headless_options.virtual_clock = false;  // the checker answers on its own thread
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    auto path = file("spelling.md", std::string(FIXTURE));
    // Waiting lasts until the first pass has ended; Away then gives the moved caret time to start
    // another one, if it were going to.
    enum class Phase { Waiting, Away, Done } phase = Phase::Waiting;
    std::optional<Instant> started, moved;
    std::size_t submissions = 0;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = app.windows.begin()->second;
        app.set_active_window(w.window.id());
        set_tab_spellcheck(w, true);
        started = loop.now();
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (!started || loop.exiting() || phase == Phase::Done)
            return;
        EditorWindow& w = app.windows.begin()->second;
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        // At least one step must have been built, otherwise the state before the first pass would
        // count as finished.
        const bool idle = tab.spelling.build_steps > 0 && !tab.spelling.deadline && !app.spell->in_flight() &&
                          !app.spell->has_pending_request(tab.id());
        if (loop.now() - *started > 20s || app.spell->status()) {
            ADD_FAILURE() << "no quiet end; status " << app.spell->status().value_or("none");
            phase = Phase::Done;
            loop.exit();
            return;
        }
        if (!idle)
            return;
        EditorView& view = tab.view();
        view.settle(doc);
        if (phase == Phase::Waiting) {
            ASSERT_EQ(doc.blocks().size(), 5u);
            // "The " takes bytes 0 to 4, so "reciept" is 4 to 11, and "seperate" after "and we "
            // is 35 to 43.
            EXPECT_EQ(view.spelling_ranges(doc.blocks()[1].id, SubTarget::body()), (Ranges{{4, 11}, {35, 43}}));
            for (std::size_t b : {0u, 2u, 3u, 4u})
                EXPECT_TRUE(view.spelling_ranges(doc.blocks()[b].id, SubTarget::body()).empty()) << "block " << b;
            // Block 3 holds no misspelling, so with the caret there both underlines are drawn.
            set_caret(w, 3, 0, loop.now());
            EXPECT_EQ(view.visible_spelling_rects(doc, tab.engine().selection()).size(), 2u);
            // Offset 7 is inside "reciept", 4 is its start and 11 its end. Each hides that one
            // underline, so both edges count as touching the word.
            for (std::size_t at : {7u, 4u, 11u}) {
                set_caret(w, 1, at, loop.now());
                EXPECT_EQ(view.visible_spelling_rects(doc, tab.engine().selection()).size(), 1u) << "caret at " << at;
            }
            set_caret(w, 3, 0, loop.now());
            // Counted after the last caret move, so a request sent from here on would show up as a
            // difference.
            submissions = spell_submit_count();
            moved = loop.now();
            phase = Phase::Away;
        } else if (loop.now() - *moved >= 700ms) {
            // The full 700 ms have passed since the move and the tab is quiet again, so both
            // underlines are expected back.
            EXPECT_EQ(view.visible_spelling_rects(doc, tab.engine().selection()).size(), 2u);
            EXPECT_EQ(spell_submit_count(), submissions) << "the underlines came from the cache";
            phase = Phase::Done;
            loop.exit();
        }
    };
    EXPECT_EQ(run({path}), 0);
    EXPECT_EQ(phase, Phase::Done);
}

}  // namespace
}  // namespace morv
