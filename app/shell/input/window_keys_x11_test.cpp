// Typing into a real window: morv-app under the test's own Xvfb, focused with xdotool and typed
// into through XTEST (never --window, which sends synthetic events the editor ignores), with
// GTK's simple input method. Each test reads back the file the editor saved.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <functional>
#include <sstream>
#include <string>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::XSession;

class WindowKeys : public XSession {
protected:
    // Opens a missing file, so the first Ctrl+S creates it.
    void open_missing(const std::string& name, std::vector<std::string> extra_env = {}) {
        path_ = dir_ / name;
        start_app({path_.string()}, "Morv — " + name, std::move(extra_env));
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // Saves and waits until the file holds `expected`.
    void expect_saved(const std::string& expected) {
        xdo({"key", "ctrl+s"});
        EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == expected; }))
            << "the file holds \"" << read_text(path_) << "\"; the editor said: " << read_text(dir_ / "app.err");
    }
    stdfs::path path_;
};

TEST_F(WindowKeys, TypedTextWithAPairedBracketIsSaved) {
    open_missing("t.md");
    xdo({"type", "--delay", "40", "f(x"});
    expect_saved("f(x)\n");
    // Backspace between a fresh pair takes both.
    xdo({"key", "End", "space", "parenleft", "BackSpace"});
    xdo({"type", "--delay", "40", "ok"});
    expect_saved("f(x) ok\n");
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowKeys, ShortcutsFollowThePhysicalKeyOnARussianLayout) {
    open_missing("ru.md");
    xdo({"type", "--delay", "40", "abc"});
    // Everything typed on the Latin layout is in before the layout changes.
    expect_saved("abc\n");
    ASSERT_TRUE(tool({"setxkbmap", "-display", display_, "ru"})) << last_tool_error_;
    xdo({"key", "--delay", "60", "Cyrillic_ve", "ctrl+Cyrillic_yeru"});
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == "abcв\n"; })) << read_text(path_);
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowKeys, AComposedCharacterIsInsertedOnce) {
    open_missing("e.md");
    // GTK's own Unicode entry: a composition, then one commit.
    xdo({"key", "--delay", "60", "ctrl+shift+u", "0", "0", "e", "9", "space"});
    expect_saved("é\n");
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowKeys, CtrlOneMakesALevelOneHeading) {
    open_missing("h.md");
    xdo({"type", "--delay", "40", "Title"});
    xdo({"key", "ctrl+1"});
    expect_saved("# Title\n");
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowKeys, TypedTextIsDrawnAndTheTraceSummarised) {
    open_missing("ocr.md", {"MORV_TRACE_KEYS=1"});
    xdo({"type", "--delay", "30", "Quiet rivers carry heavy stones"});
    bool read = eventually(40s, [&] {
        auto png = (dir_ / "typed.png").string();
        if (!tool({"import", "-window", window_, png}))
            return false;
        auto text = tool({"tesseract", png, "-"}, 60s);
        return text && text->find("rivers carry heavy") != std::string::npos;
    });
    EXPECT_TRUE(read) << "Tesseract did not read the typed words: " << last_tool_error_;
    // The caret stands right after the last word: a column of ink as tall as the word's box just
    // right of it (it blinks, so a few screenshots are looked at).
    bool caret = eventually(20s, [&] {
        auto png = (dir_ / "caret.png").string();
        if (!tool({"import", "-window", window_, png}))
            return false;
        auto tsv = tool({"tesseract", png, "-", "tsv"}, 60s);
        auto shot = screenshot(window_);
        if (!tsv || !shot)
            return false;
        auto at = tsv->find("\tstones");
        if (at == std::string::npos)
            return false;
        auto line_start = tsv->rfind('\n', at) + 1;
        std::vector<int> f;
        std::istringstream cells(tsv->substr(line_start, at - line_start));
        for (std::string cell; std::getline(cells, cell, '\t');)
            f.push_back(std::atoi(cell.c_str()));
        if (f.size() < 11)
            return false;
        const int left = f[6], top = f[7], width = f[8], height = f[9];
        for (int x = left + width - 1; x <= left + width + 6 && x < shot->width; ++x) {
            int dark = 0;
            for (int y = top; y < top + height && y < shot->height; ++y)
                dark += static_cast<unsigned char>(shot->rgb[(std::size_t(y) * shot->width + x) * 3]) < 0x80;
            if (dark >= height * 9 / 10)
                return true;
        }
        return false;
    });
    EXPECT_TRUE(caret) << "no caret right after the typed words";
    app_.signal(SIGTERM);
    auto status = app_.wait(15s);
    ASSERT_TRUE(status);
    auto err = read_text(dir_ / "app.err");
    auto at = err.find(" keys (");
    ASSERT_NE(at, std::string::npos) << err;
    at = err.rfind("morv: trace: ", at);
    EXPECT_GT(std::atoi(err.c_str() + at + 13), 0) << err;
    EXPECT_EQ(err.find("key→present            —"), std::string::npos) << "keys were presented: " << err;
    EXPECT_NE(err.find("key→present"), std::string::npos);
    RecordProperty("key_trace", err.substr(at));
    std::cout << err.substr(at);
    EXPECT_EQ(read_text(dir_ / "validation.log"), "");
}

}  // namespace
}  // namespace morv
