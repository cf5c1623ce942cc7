// The spelling menu in a real window: morv-app under the test's own Xvfb with the real
// dictionary. The misspelled word is found on screen by Tesseract's word boxes, the secondary
// button clicked on it with xdotool opens the drawn menu, Down and Return choose the first
// guess, and Ctrl+S saves the corrected word.
#include <gtest/gtest.h>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
using testing::Clock;
using testing::Word;
using testing::XSession;

class SpellMenuWindow : public XSession {
protected:
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    std::optional<Word> find_word(const std::string& text, Clock::duration limit) {
        std::optional<Word> found;
        eventually(limit, [&] {
            for (const Word& w : words(window_))
                if (w.text.find(text) != std::string::npos) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
};

TEST_F(SpellMenuWindow, ARightClickOnAMisspellingOffersGuessesAndTheFirstIsSaved) {
    const auto prefs = dir_ / "home" / ".local" / "share" / "morv" / "preferences.conf";
    std::filesystem::create_directories(prefs.parent_path());
    std::ofstream(prefs) << "spellcheck = true\ntheme = paper_light\n";
    const auto path = dir_ / "s.md";
    std::ofstream(path) << "# Notes\n\nThe reciept is on the desk.\n";
    start_app({path.string()}, "Morv — s.md");
    ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    const auto word = find_word("reciept", 60s);
    ASSERT_TRUE(word) << "Tesseract found no \"reciept\" on screen";
    const auto g = geometry();
    ASSERT_TRUE(g);
    xdo({"mousemove", std::to_string(g->x + word->left + word->width / 2),
         std::to_string(g->y + word->top + word->height / 2)});
    // The word may be on screen before its check has flagged it, and a right-click on a word not
    // yet flagged opens nothing; so click again until the menu shows.
    bool menu = false;
    for (int attempt = 0; attempt < 6 && !menu; ++attempt) {
        xdo({"click", "3"});
        menu = find_word("Ignore", 10s).has_value();
    }
    EXPECT_TRUE(menu) << "no spelling menu on screen; the editor said: " << testing::read_text(dir_ / "app.err");
    xdo({"key", "--delay", "80", "Down", "Return"});
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(eventually(15s, [&] { return testing::read_text(path) == "# Notes\n\nThe receipt is on the desk.\n"; }))
        << "the file holds:\n" << testing::read_text(path);
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
