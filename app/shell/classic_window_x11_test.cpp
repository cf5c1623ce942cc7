// Classic Page mode in a real window: morv-app under the test's own Xvfb, the mode chosen from
// the command palette, the wheel and the pointer driven with xdotool, pages found on screen by
// their colours, words read by Tesseract, and the typed text read back from the saved file.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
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
using testing::XSession;

struct Rgb {
    int r = 0, g = 0, b = 0;
};

Rgb pixel(const Shot& s, int x, int y) {
    const auto* p = reinterpret_cast<const unsigned char*>(s.rgb.data()) + (std::size_t(y) * s.width + x) * 3;
    return {p[0], p[1], p[2]};
}
bool near(Rgb a, Rgb b, int tolerance = 3) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}
// The matte between sheets lies under their soft shadows.
constexpr int SHADOW = 14;

// The first column of a row that is paper: the left edge of the sheet.
int sheet_left(const Shot& s, int y, Rgb paper) {
    for (int x = 0; x < s.width; ++x)
        if (near(pixel(s, x, y), paper))
            return x;
    return s.width;
}

// Words Tesseract reads well: syllables, a different word for every place in the document.
std::string word(std::size_t n) {
    static constexpr const char* S[] = {"ba", "ko", "ti", "ru", "me", "sa", "lo", "ne", "vi", "da", "po", "ge"};
    return std::string(S[n % 12]) + S[(n / 12) % 12] + S[(n / 144) % 12] + "n";
}

std::string document(std::size_t paragraphs) {
    std::string md;
    std::size_t n = 0;
    for (std::size_t i = 0; i < paragraphs; ++i) {
        for (std::size_t w = 0; w < 60; ++w)
            md += (w ? " " : "") + word(n++);
        md += "\n\n";
    }
    return md;
}

class ClassicWindow : public XSession {
protected:
    void open(const std::string& text) {
        path_ = dir_ / "c.md";
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — c.md");
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    std::pair<int, int> screen(int x, int y) {
        auto g = geometry();
        return g ? std::pair{g->x + x, g->y + y} : std::pair{x, y};
    }
    void classic() {
        xdo({"key", "ctrl+k"});
        xdo({"type", "--delay", "60", "classic"});
        xdo({"key", "Return"});
    }
    // The rows of the gap between two sheets in the middle column: a run of rows that are not
    // paper, mostly matte (the sheets' edges and shadows around it), between two rows of paper.
    std::optional<std::pair<int, int>> gap(const Shot& s, Rgb matte, Rgb paper) {
        const int x = s.width / 2;
        for (int y = 1; y < s.height; ++y) {
            if (near(pixel(s, x, y), paper) || !near(pixel(s, x, y - 1), paper))
                continue;
            int end = y, mattes = 0;
            for (; end < s.height && !near(pixel(s, x, end), paper); ++end)
                mattes += near(pixel(s, x, end), matte, SHADOW);
            if (end < s.height && end - y >= 16 && end - y <= 60 && mattes >= 8)
                return std::pair{y, end};
            y = end;
        }
        return std::nullopt;
    }
    // The paragraph of the saved file that holds `letter`, and the words of it.
    std::string paragraph_with(const std::string& text, char letter) {
        const auto at = text.find(letter);
        if (at == std::string::npos)
            return {};
        const auto start = text.rfind("\n\n", at), end = text.find("\n\n", at);
        return text.substr(start == std::string::npos ? 0 : start, end == std::string::npos ? std::string::npos : end - start);
    }
    // The words Tesseract reads in a band of the window.
    std::vector<std::string> band_words(int top, int height) {
        std::vector<std::string> out;
        auto g = geometry();
        if (!g)
            return out;
        for (auto& w : words(window_))
            if (w.top >= top && w.top + w.height <= top + height && w.text.size() >= 5)
                out.push_back(w.text);
        return out;
    }
    stdfs::path path_;
};

TEST_F(ClassicWindow, PagesScrollAndAPressInTheGapTypesOnTheNearerPage) {
    open(document(40));
    ASSERT_TRUE(tool({"xdotool", "windowsize", "--sync", window_, "1000", "760"})) << last_tool_error_;
    auto before = screenshot(window_);
    ASSERT_TRUE(before);
    const Rgb paper = pixel(*before, 6, before->height / 2);
    classic();
    // The left edge turns into the matte canvas beside the sheet, once the palette (which dims
    // the whole window while it is open) has closed.
    std::optional<Shot> shot;
    ASSERT_TRUE(eventually(30s, [&] {
        shot = screenshot(window_);
        return shot && !near(pixel(*shot, 6, shot->height / 2), paper) &&
               near(pixel(*shot, shot->width / 2, shot->height / 2), paper);
    })) << "no page canvas after choosing Classic Page Layout";
    const Rgb matte = pixel(*shot, 6, shot->height / 2);
    EXPECT_TRUE(near(pixel(*shot, shot->width / 2, shot->height / 2), paper)) << "the sheet is paper";

    // The wheel scrolls until the gap between pages 1 and 2 is on screen.
    auto [cx, cy] = screen(before->width / 2, before->height / 2);
    xdo({"mousemove", std::to_string(cx), std::to_string(cy)});
    std::optional<std::pair<int, int>> rows;
    for (int i = 0; i < 40 && !rows; ++i) {
        xdo({"click", "--repeat", "3", "--delay", "30", "5"});
        std::this_thread::sleep_for(200ms);
        shot = screenshot(window_);
        ASSERT_TRUE(shot);
        rows = gap(*shot, matte, paper);
        if (rows && (rows->first < 200 || rows->second > shot->height - 200))
            rows.reset();  // wait until the gap is well inside the window
    }
    ASSERT_TRUE(rows) << "no gap between two pages came into view";
    // The 24-point gap at scale 1, with the sheets' edges and shadows around it.
    EXPECT_GE(rows->second - rows->first, 24);
    EXPECT_LE(rows->second - rows->first, 48);
    const auto last_line = band_words(rows->first - 72 - 40, 40);
    const auto first_line = band_words(rows->second + 72, 40);
    ASSERT_FALSE(last_line.empty());
    ASSERT_FALSE(first_line.empty());

    // Just below page 1: the caret goes to page 1's last line; just above page 2: to its first.
    auto [x1, y1] = screen(shot->width / 2, rows->first + 3);
    xdo({"mousemove", std::to_string(x1), std::to_string(y1)});
    xdo({"click", "1"});
    xdo({"type", "--delay", "60", "Q"});
    auto [x2, y2] = screen(shot->width / 2, rows->second - 3);
    xdo({"mousemove", std::to_string(x2), std::to_string(y2)});
    xdo({"click", "1"});
    xdo({"type", "--delay", "60", "Z"});
    xdo({"key", "ctrl+s"});
    std::string saved;
    ASSERT_TRUE(eventually(10s, [&] {
        saved = read_text(path_);
        return saved.find('Q') != std::string::npos && saved.find('Z') != std::string::npos;
    })) << read_text(dir_ / "app.err");
    const std::string with_q = paragraph_with(saved, 'Q'), with_z = paragraph_with(saved, 'Z');
    auto holds_any = [](const std::string& text, const std::vector<std::string>& ws) {
        for (const auto& w : ws)
            if (text.find(w) != std::string::npos)
                return true;
        return false;
    };
    EXPECT_TRUE(holds_any(with_q, last_line)) << "Q landed in: " << with_q;
    EXPECT_TRUE(holds_any(with_z, first_line)) << "Z landed in: " << with_z;
    expect_clean_exit_on_sigterm();
}

TEST_F(ClassicWindow, AHorizontalWheelPansANarrowWindow) {
    open(document(6));
    auto before = screenshot(window_);
    ASSERT_TRUE(before);
    const Rgb paper = pixel(*before, 6, before->height / 2);
    // The window cannot be made narrower than its menu bar; the open drawer leaves the pages 336
    // points of a 600-point window, less than the narrowest page.
    ASSERT_TRUE(tool({"xdotool", "windowsize", "--sync", window_, "600", "600"})) << last_tool_error_;
    classic();
    xdo({"key", "ctrl+backslash"});
    // A row in the page's top margin, a little below the sheet's top edge: only matte and paper.
    std::optional<Shot> shot;
    int left = 0, row = 0;
    ASSERT_TRUE(eventually(30s, [&] {
        shot = screenshot(window_);
        if (!shot || shot->width > 620)
            return false;
        row = 0;
        for (int y = 70; y < shot->height / 2 && !row; ++y)
            if (near(pixel(*shot, 100, y), paper))
                row = y + 8;
        left = row ? sheet_left(*shot, row, paper) : 0;
        return left > 8 && left < 40;
    })) << "the page starts 16 points from the left when it is wider than its room";
    auto [cx, cy] = screen(150, 300);
    xdo({"mousemove", std::to_string(cx), std::to_string(cy)});
    xdo({"click", "--repeat", "4", "--delay", "40", "7"});
    EXPECT_TRUE(eventually(10s, [&] {
        shot = screenshot(window_);
        return shot && sheet_left(*shot, row, paper) == 0;
    })) << "steps to the right move the page's left edge out of the window";
    xdo({"click", "--repeat", "8", "--delay", "40", "6"});
    EXPECT_TRUE(eventually(10s, [&] {
        shot = screenshot(window_);
        return shot && sheet_left(*shot, row, paper) == left;
    })) << "back to the left edge";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
