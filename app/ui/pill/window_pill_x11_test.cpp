// The selection pill and the wheel in a real window: morv-app under the test's own Xvfb with
// openbox and a temporary HOME. A double-clicked word brings the pill up, found on screen as
// the ink that appeared near the word, and its Bold button bolds the word in the saved file;
// a wheel step over the open palette leaves the document where it was, over the document it
// scrolls it.
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::Shot;
using testing::Word;
using testing::XSession;

class PillWindow : public XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        start_window_manager();
    }
    void open(const std::string& name, const std::string& text) {
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — " + name);
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) { ASSERT_TRUE(xdotool(std::move(args))) << last_tool_error_; }
    std::optional<Word> find_word(const std::string& text) {
        std::optional<Word> found;
        eventually(60s, [&] {
            for (auto& w : words(window_))
                if (w.text == text) {
                    found = w;
                    return true;
                }
            return false;
        });
        return found;
    }
    void move_to(int x, int y) {
        auto g = geometry();
        const int sx = g ? g->x + x : x, sy = g ? g->y + y : y;
        xdo({"mousemove", "--sync", std::to_string(sx), std::to_string(sy)});
    }
    // The number of the topmost "Line N" the window shows, or -1.
    int first_line_number() {
        int best_top = INT_MAX, number = -1;
        for (const Word& w : words(window_)) {
            if (w.text.empty() || w.text.size() > 4 || w.top < 60 ||
                !std::all_of(w.text.begin(), w.text.end(), [](char c) { return c >= '0' && c <= '9'; }))
                continue;
            if (w.top < best_top) {
                best_top = w.top;
                number = std::stoi(w.text);
            }
        }
        return number;
    }
    stdfs::path path_;
};

// The box of the pixels that differ strongly between two shots of the same size, within the rows
// [top, bottom) and outside the rows [skip_top, skip_bottom).
struct Box {
    int left = INT_MAX, top = INT_MAX, right = -1, bottom = -1;
    bool empty() const { return right < 0; }
};
Box changed_ink(const Shot& a, const Shot& b, int top, int bottom, int skip_top, int skip_bottom) {
    Box box;
    if (a.width != b.width || a.height != b.height || a.rgb.size() != b.rgb.size())
        return box;
    for (int y = std::max(top, 0); y < std::min(bottom, a.height); ++y) {
        if (y >= skip_top && y < skip_bottom)
            continue;
        for (int x = 0; x < a.width; ++x) {
            const std::size_t i = (std::size_t(y) * a.width + x) * 3;
            int d = 0;
            for (int k = 0; k < 3; ++k)
                d += std::abs(int(static_cast<unsigned char>(a.rgb[i + k])) - int(static_cast<unsigned char>(b.rgb[i + k])));
            if (d < 150)
                continue;
            box.left = std::min(box.left, x);
            box.right = std::max(box.right, x);
            box.top = std::min(box.top, y);
            box.bottom = std::max(box.bottom, y);
        }
    }
    return box;
}

TEST_F(PillWindow, ThePillsBoldButtonBoldsADoubleClickedWord) {
    std::string text = "Intro line for the pill.\n\n";
    for (int i = 0; i < 6; ++i)
        text += "Filler paragraph number " + std::to_string(i) + ".\n\n";
    text += "Here sits the target word in the middle.\n";
    open("pill.md", text);
    auto word = find_word("target");
    ASSERT_TRUE(word) << "Tesseract found no \"target\"";
    auto before = screenshot(window_);
    ASSERT_TRUE(before);
    move_to(word->left + word->width / 2, word->top + word->height / 2);
    xdo({"click", "--repeat", "2", "--delay", "80", "1"});
    // Away from the pill, so that no button is hovered when the shot is taken.
    std::optional<Shot> after;
    Box pill, last;
    // Two shots in a row must find the pill in the same place: on a loaded machine the first shot
    // may come from a frame drawn before the double-click's selection settled.
    ASSERT_TRUE(eventually(10s, [&] {
        after = screenshot(window_);
        if (!after)
            return false;
        last = pill;
        pill = changed_ink(*before, *after, word->top - 120, word->top + word->height + 120, word->top - 6,
                           word->top + word->height + 6);
        return !pill.empty() && pill.left == last.left && pill.right == last.right && pill.top == last.top &&
               pill.bottom == last.bottom;
    })) << "no pill appeared near the word";
    // The expanded pill's first button is Bold; its icon's ink starts a few points inside it.
    move_to(pill.left + 5, (pill.top + pill.bottom) / 2);
    xdo({"click", "1"});
    xdo({"key", "ctrl+s"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_).find("**target**") != std::string::npos; }))
        << "the file holds:\n" << read_text(path_) << "\nthe editor said: " << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

TEST_F(PillWindow, TheWheelOverThePaletteLeavesTheDocumentAndOverTheDocumentScrollsIt) {
    std::string text;
    for (int i = 1; i <= 120; ++i)
        text += "Line " + std::to_string(i) + " of the long document\n\n";
    open("wheel.md", text);
    ASSERT_TRUE(eventually(60s, [&] { return first_line_number() == 1; })) << "the document starts at its top";
    const auto g = geometry();
    ASSERT_TRUE(g);

    xdo({"key", "ctrl+k"});
    // The palette lists the commands; the wheel goes over one of its rows.
    auto row = find_word("Tab");
    ASSERT_TRUE(row) << "Tesseract found no palette row";
    move_to(row->left + row->width / 2, row->top + row->height / 2);
    for (int i = 0; i < 3; ++i)
        xdo({"click", "5"});
    xdo({"key", "Escape"});
    EXPECT_TRUE(eventually(20s, [&] { return first_line_number() == 1; })) << "the document did not move";

    move_to(g->width / 2, g->height / 2);
    for (int i = 0; i < 3; ++i)
        xdo({"click", "5"});
    EXPECT_TRUE(eventually(20s, [&] { return first_line_number() > 1; })) << "the wheel scrolls the document";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
