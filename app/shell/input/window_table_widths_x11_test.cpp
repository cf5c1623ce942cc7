// A column border dragged with the real pointer: morv-app under the test's own Xvfb, the table's
// words found on screen by Tesseract, the drag made with xdotool, and table-widths.conf read
// from the test's data folder.
#include <gtest/gtest.h>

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
using testing::Word;
using testing::XSession;

class WindowTableWidths : public XSession {
protected:
    void SetUp() override {
        XSession::SetUp();
        std::ofstream(dir_ / "table.md") << "# Widths\n\n| Alpha | Omega |\n|---|---|\n| north | south |\n";
        start_app({(dir_ / "table.md").string()}, "Morv — table.md");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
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
    std::pair<int, int> screen(int x, int y) {
        auto g = geometry();
        return g ? std::pair{g->x + x, g->y + y} : std::pair{x, y};
    }
    stdfs::path widths_file() const { return dir_ / "home" / ".local" / "share" / "morv" / "table-widths.conf"; }
};

TEST_F(WindowTableWidths, ADraggedColumnBorderIsWrittenAtOnce) {
    auto left = find_word("north"), right = find_word("south");
    ASSERT_TRUE(left && right) << "Tesseract found no table cells on screen";
    ASSERT_LT(left->left + left->width, right->left);
    // The border lies between the two cells' words, a cell's padding left of the second: each
    // try, from there leftwards, presses, drags 40 pixels to the right and lets go, until one
    // press found the border.
    const int y = left->top + left->height / 2;
    bool written = false;
    for (int x = right->left - 2; x > left->left + left->width && !written; x -= 3) {
        auto [sx, sy] = screen(x, y);
        xdo({"mousemove", std::to_string(sx), std::to_string(sy)});
        xdo({"mousedown", "1"});
        xdo({"mousemove", std::to_string(sx + 20), std::to_string(sy)});
        xdo({"mousemove", std::to_string(sx + 40), std::to_string(sy)});
        xdo({"mouseup", "1"});
        written = eventually(500ms, [&] { return stdfs::exists(widths_file()); });
    }
    ASSERT_TRUE(written) << "no press between the cells dragged the border";
    const std::string text = read_text(widths_file());
    const std::string key = stdfs::canonical(dir_ / "table.md").string();
    EXPECT_NE(text.find(key + "\t0\t2\t"), std::string::npos) << text;
    // The document itself is untouched.
    EXPECT_EQ(read_text(dir_ / "table.md"), "# Widths\n\n| Alpha | Omega |\n|---|---|\n| north | south |\n");
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
