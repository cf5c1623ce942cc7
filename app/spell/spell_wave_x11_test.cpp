// The wavy underline in a real window: morv-app under the test's own Xvfb with the real
// dictionary, typed into through XTEST. A misspelling gets its underline once the typing pauses
// and loses it while the caret sits inside the word; screenshots are polled up to a time-out.
#include <gtest/gtest.h>

#include <cstdlib>

#include "testing/x_session.hpp"
#include "view/theme.hpp"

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
        std::size_t n = 0;
        // A pixel counts when it is a mix of the paper and the spelling colour holding at least a
        // third of the colour: the 1-pixel wave is smoothed, so few pixels reach it whole.
        const Palette palette = effective_palette(Theme::PaperLight, std::nullopt);
        const Color c = palette.spell_error, paper = palette.paper;
        const int d[3] = {c.r - paper.r, c.g - paper.g, c.b - paper.b};
        int k = 0;
        for (int i = 1; i < 3; ++i)
            if (std::abs(d[i]) > std::abs(d[k]))
                k = i;
        for (std::size_t i = 0; i + 2 < shot->rgb.size(); i += 3) {
            const auto px = reinterpret_cast<const unsigned char*>(shot->rgb.data() + i);
            const int p[3] = {px[0] - paper.r, px[1] - paper.g, px[2] - paper.b};
            const float a = static_cast<float>(p[k]) / static_cast<float>(d[k]);
            bool mix = a >= 0.33f;
            for (int j = 0; j < 3 && mix; ++j)
                mix = std::abs(p[j] - a * static_cast<float>(d[j])) <= 12;
            n += mix;
        }
        return n;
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
