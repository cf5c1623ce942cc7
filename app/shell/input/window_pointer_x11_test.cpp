// The mouse in a real window: morv-app on a copy of the sample under the test's own Xvfb, words
// found on screen by Tesseract's word boxes, the pointer moved and clicked with xdotool, and the
// result read back from the file the editor saved.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::Word;
using testing::XSession;

class WindowPointer : public XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        // Read before the editor starts, so the expected texts are built from the sample as it was
        // before any typing.
        original_ = read_text(dir_ / "sample.md");
        start_app({(dir_ / "sample.md").string()}, "Morv — sample.md");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    std::vector<Word> words() { return XSession::words(window_); }
    // Polls for up to 60 seconds, because a word can be read only once the window is drawn. The
    // match is exact, case included, and the first one in reading order wins; the result is empty
    // if the time runs out.
    std::optional<Word> find_word(const std::string& text) {
        std::optional<Word> found;
        eventually(60s, [&] {
            for (auto& w : words())
                if (w.text == text) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    // Window coordinates to the screen's, for xdotool's mousemove.
    std::pair<int, int> screen(int x, int y) {
        // The window's place is asked for on each call, so a window that has moved is still hit.
        // Without a geometry the point goes back unchanged.
        auto g = geometry();
        return g ? std::pair{g->x + x, g->y + y} : std::pair{x, y};
    }
    // The key press returns before the editor has written the file, hence the polling; the whole
    // file must match, so a stray edit elsewhere fails too.
    void expect_saved(const std::string& expected) {
        xdo({"key", "ctrl+s"});
        EXPECT_TRUE(eventually(10s, [&] { return read_text(dir_ / "sample.md") == expected; }))
            << "the file holds:\n" << read_text(dir_ / "sample.md");
    }
    std::string original_;
};

// Replaces the first occurrence only. `from` must occur in the text: otherwise find gives npos and
// replace throws std::out_of_range.
std::string replaced(std::string text, const std::string& from, const std::string& to) {
    text.replace(text.find(from), from.size(), to);
    return text;
}

TEST_F(WindowPointer, ADoubleClickSelectsAWordThatTypingReplaces) {
    auto word = find_word("Short");
    ASSERT_TRUE(word) << "Tesseract found no \"Short\" on screen";
    // Aims at the middle of the word's box: with left 100 and width 60 the click lands at x 130,
    // well away from the neighbouring words.
    auto [x, y] = screen(word->left + word->width / 2, word->top + word->height / 2);
    xdo({"mousemove", std::to_string(x), std::to_string(y)});
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    xdo({"type", "--delay", "40", "Quick"});
    expect_saved(replaced(original_, "# A Short Tour", "# A Quick Tour"));
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowPointer, ADraggedSelectionIsWhatBackspaceRemoves) {
    auto a = find_word("Short"), tour = find_word("Tour");
    ASSERT_TRUE(a && tour);
    // From the start of "Short" to the start of "Tour": "Short " goes.
    auto [x0, y0] = screen(a->left, a->top + a->height / 2);
    auto [x1, y1] = screen(tour->left, tour->top + tour->height / 2);
    xdo({"mousemove", std::to_string(x0), std::to_string(y0)});
    xdo({"mousedown", "1"});
    // A short move with the button held comes before the long one, so the editor sees a drag under
    // way and not a single jump to the end point.
    xdo({"mousemove", std::to_string(x0 + 20), std::to_string(y0)});
    xdo({"mousemove", std::to_string(x1), std::to_string(y1)});
    xdo({"mouseup", "1"});
    xdo({"key", "BackSpace"});
    expect_saved(replaced(original_, "# A Short Tour", "# A Tour"));
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowPointer, TheWheelScrollsToLaterText) {
    // A small window keeps the sample's last line below the bottom edge, which leaves something to
    // scroll to.
    ASSERT_TRUE(tool({"xdotool", "windowsize", "--sync", window_, "700", "420"})) << last_tool_error_;
    auto before = words();
    auto has = [](const std::vector<Word>& ws, const std::string& text) {
        return std::any_of(ws.begin(), ws.end(), [&](const Word& w) { return w.text == text; });
    };
    // Without this check the test would pass with no scrolling at all whenever the last line
    // already fits.
    ASSERT_FALSE(has(before, "whole")) << "the last line is on screen before scrolling";
    auto [x, y] = screen(300, 200);
    xdo({"mousemove", std::to_string(x), std::to_string(y)});
    // Button 5 is a wheel step downwards in X11, so this is thirty steps at a point inside the 700
    // by 420 window.
    xdo({"click", "--repeat", "30", "--delay", "20", "5"});
    EXPECT_TRUE(eventually(60s, [&] { return has(words(), "whole"); }))
        << "OCR does not read the last line after scrolling";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
