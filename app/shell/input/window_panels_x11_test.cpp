// The keyboard panels in a real window: morv-app under the test's own Xvfb, keys typed with
// xdotool, the result read back from the file the editor saved.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::XSession;

class WindowPanels : public XSession {
protected:
    void open(const std::string& name, const std::string& text) {
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — " + name);
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    void expect_saved(const std::function<bool(const std::string&)>& ok) {
        xdo({"key", "ctrl+s"});
        EXPECT_TRUE(eventually(10s, [&] { return ok(read_text(path_)); }))
            << "the file holds:\n" << read_text(path_) << "\nthe editor said: " << read_text(dir_ / "app.err");
    }
    stdfs::path path_;
};

TEST_F(WindowPanels, ThePaletteRunsHeadingOne) {
    open("p.md", "A line to promote\n");
    xdo({"key", "ctrl+k"});
    xdo({"type", "--delay", "60", "h1"});
    xdo({"key", "Return"});
    expect_saved([](const std::string& t) { return t == "# A line to promote\n"; });
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowPanels, TheSlashMenuInsertsATable) {
    open("s.md", "Before\n");
    xdo({"key", "End", "Return"});
    xdo({"type", "--delay", "60", "/tbl"});
    xdo({"key", "--delay", "100", "Return", "Return"});
    expect_saved([](const std::string& t) {
        // Three columns: a header, the delimiter row and two body rows.
        return t.rfind("Before\n\n|", 0) == 0 && std::count(t.begin(), t.end(), '\n') >= 6 &&
               t.find("| --- | --- | --- |") != std::string::npos;
    });
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowPanels, TheFindBarStepsToTheNextMatch) {
    open("f.md", "foo one\n\nfoo two\n\nfoo three\n");
    xdo({"key", "ctrl+f"});
    xdo({"type", "--delay", "60", "foo"});
    xdo({"key", "Return", "Escape"});
    // The selection is on the second "foo": typing over it shows which one.
    xdo({"type", "--delay", "60", "bar"});
    expect_saved([](const std::string& t) { return t == "foo one\n\nbar two\n\nfoo three\n"; });
    expect_clean_exit_on_sigterm();
}

// The open palette as a person sees it: the picture is kept as palette/open_palette.png beside
// the test for a look, and Tesseract must read the query's commands in it.
TEST_F(WindowPanels, TheOpenPaletteIsDrawnOverTheDocument) {
    open("v.md", "# Notes\n\nSome words under the palette.\n");
    xdo({"key", "ctrl+k"});
    xdo({"type", "--delay", "60", "heading"});
    std::string text;
    const stdfs::path picture = stdfs::current_path() / "palette" / "open_palette.png";
    stdfs::create_directories(picture.parent_path());
    EXPECT_TRUE(eventually(60s, [&] {
        auto a = area();
        if (!a || !tool({"import", "-window", a->id, picture.string()}))
            return false;
        text = tool({"tesseract", picture.string(), "-"}, 60s).value_or("");
        return text.find("Heading 1") != std::string::npos && text.find("Heading 2") != std::string::npos;
    })) << "Tesseract read:\n" << text;
    std::cout << "[ picture  ] " << picture.string() << "\n";
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
