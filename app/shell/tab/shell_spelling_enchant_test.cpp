// Spelling end to end over the real Enchant checker: the headless loop on the real clock runs the
// passes from its idle step, the checker's thread posts its answer through the loop, the view
// shows the misspelling, and the popover at the word offers the dictionary's guesses.
#include <gtest/gtest.h>

#include <algorithm>

#include "app/shell/editor_app.hpp"
#include "app/shell/tab/spelling.hpp"
#include "app/shell/testing/shell_fixture.hpp"
#include "platform/spell/testing/config_home.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;

const auto* const CONFIG_HOME = ::testing::AddGlobalTestEnvironment(new spell::testing::ConfigHome);

class ShellSpellingEnchant : public testing::ShellTest {};

TEST_F(ShellSpellingEnchant, AMisspelledWordIsUnderlinedAndItsPopoverOffersGuesses) {
    env.headless_options.virtual_clock = false;  // the checker answers on its own thread
    env.spell_checker = [] { return std::make_unique<spell::EnchantChecker>(); };
    auto path = file("e.md", "The cat sat on the mat with a reciept.\n");
    std::optional<Instant> started;
    bool underlined = false;
    std::vector<std::string> guesses;
    env.on_launched = [&](EditorApp& app, window::EventLoop& loop) {
        EditorWindow& w = app.windows.begin()->second;
        app.set_active_window(w.window.id());
        set_tab_spellcheck(w, true);
        started = loop.now();
    };
    env.on_about_to_wait = [&](EditorApp& app, window::EventLoop& loop) {
        if (!started || loop.exiting())
            return;
        EditorWindow& w = app.windows.begin()->second;
        EditorTab& tab = w.active();
        const Document& doc = tab.engine().document();
        const auto& results = tab.view().spelling().results;
        const auto it = results.find(doc.blocks()[0].id);
        if (it != results.end() && !it->second.fields.empty()) {
            underlined = true;
            const auto range = it->second.fields[0].ranges.at(0);
            EXPECT_EQ(it->second.fields[0].text.substr(range.first, range.second - range.first), "reciept");
            // The pointer on the word, then the secondary press's action.
            tab.view().settle(doc);
            auto r = tab.view().position_viewport_rect(
                doc, Selection::caret(TextPoint{doc.blocks()[0].id, SubTarget::body(), range.first + 2,
                                                Affinity::Downstream}));
            if (r) {
                app_window_event(app, loop, w.window.id(), window::CursorMoved{r->x, r->y + r->height / 2});
                app_window_event(app, loop, w.window.id(), window::MouseInput{window::MouseButton::Right, true, {}});
                if (w.chrome->panels().menu)
                    guesses = w.chrome->panels().menu->suggestions;
            }
            loop.exit();
        } else if (loop.now() - *started > 20s || (app.spell && app.spell->status())) {
            ADD_FAILURE() << "no answer; status " << app.spell->status().value_or("none");
            loop.exit();
        }
    };
    EXPECT_EQ(run({path}), 0);
    EXPECT_TRUE(underlined);
    EXPECT_NE(std::find(guesses.begin(), guesses.end(), "receipt"), guesses.end());
}

}  // namespace
}  // namespace morv
