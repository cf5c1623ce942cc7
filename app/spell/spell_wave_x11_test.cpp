// The wavy underline in a real window: morv-app under the test's own Xvfb with the real
// dictionary, typed into through XTEST. A misspelling gets its underline once the typing pauses
// and loses it while the caret sits inside the word; screenshots are polled up to a time-out.
#include <gtest/gtest.h>

#include "testing/x_session.hpp"
#include "app/spell/testing/wave_pixels.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::Shot;
using testing::XSession;

class SpellWaveWindow : public XSession {
protected:
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // Pixels of the drawing area in the light palette's spelling colour.
    std::size_t wave_pixels() {
        const auto a = area();
        if (!a)
            return 0;
        const auto shot = screenshot(a->id);
        if (!shot)
            return 0;
        return testing::spelling_colour_pixels(shot->rgb);
    }
};

TEST_F(SpellWaveWindow, AMisspellingIsUnderlinedAfterThePauseAndNotWhileTheCaretIsInIt) {
    // Spell checking is on in the preferences; light theme.
    const auto prefs = dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf";
    std::filesystem::create_directories(prefs.parent_path());
    std::ofstream(prefs) << "spellcheck = true\ntheme = paper_light\n";
    const auto path = dir_ / "s.md";
    start_app({path.string()}, "Morv — s.md");
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    const std::size_t before = wave_pixels();
    xdo({"type", "--delay", "40", "The cat is teh "});
    EXPECT_TRUE(eventually(15s, [&] { return wave_pixels() > before + 3; }))
        << "no underline; the editor said: " << testing::read_text(dir_ / "app.err");
    // The caret into the word: Left past the space and one letter.
    xdo({"key", "--delay", "60", "Left", "Left"});
    EXPECT_TRUE(eventually(10s, [&] { return wave_pixels() <= before; })) << "still underlined with the caret inside";
    // And back out of it: the underline returns.
    xdo({"key", "--delay", "60", "End"});
    EXPECT_TRUE(eventually(10s, [&] { return wave_pixels() > before + 3; })) << "the underline did not come back";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
