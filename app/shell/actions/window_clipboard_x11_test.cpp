// The clipboard between morv-app and another application on the test's own Xvfb: xclip reads
// what Ctrl+C offered, and what xclip holds is pasted with Ctrl+Shift+V and saved.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "app/paste/paste.hpp"
#include "core/engine/engine.hpp"
#include "core/markdown/read.hpp"
#include "core/markdown/write.hpp"
#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::XSession;

class WindowClipboard : public XSession {
protected:
    // Without text no file is written, so the app is started on a path that does not exist yet.
    // The keys xdo sends go to whichever window has the focus, so the window must be focused
    // before a test types.
    void open(const std::string& name, const std::optional<std::string>& text) {
        path_ = dir_ / name;
        if (text)
            std::ofstream(path_, std::ios::binary) << *text;
        start_app({path_.string()}, "Morv — " + name);
        ASSERT_TRUE(tool({"xdotool", "windowfocus", "--sync", window_})) << last_tool_error_;
    }
    // A failed assertion here returns from this helper only; the calling test is marked failed but
    // runs on.
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // Empty when the tool call fails. The callers turn that into an empty string, so a missing
    // target shows up as a failed comparison.
    std::optional<std::string> xclip_out(const std::string& target) {
        return tool({"xclip", "-selection", "clipboard", "-t", target, "-o"});
    }
    stdfs::path path_;
};

TEST_F(WindowClipboard, CopyOffersHtmlAndTextToAnotherApplication) {
    open("c.md", "**alpha** beta\n");
    // Ctrl+Home and then Shift+End select the only line from its start, so the copy holds both
    // words without the line break.
    xdo({"key", "--delay", "60", "ctrl+Home", "shift+End", "ctrl+c"});
    std::string targets;
    // xdotool can return before the editor has handled the keys, so the target list is asked for
    // again until both formats appear in the same answer.
    EXPECT_TRUE(eventually(10s, [&] {
        targets = xclip_out("TARGETS").value_or("");
        return targets.find("text/html") != std::string::npos && targets.find("UTF8_STRING") != std::string::npos;
    })) << targets << last_tool_error_;
    EXPECT_EQ(xclip_out("UTF8_STRING").value_or(""), "alpha beta");
    const std::string html = xclip_out("text/html").value_or("");
    EXPECT_NE(html.find("<strong>alpha</strong> beta"), std::string::npos) << html;
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowClipboard, PastePlainTextFromAnotherApplicationIsSaved) {
    // xclip stays in the background holding the selection until another owner takes it.
    ASSERT_TRUE(tool({"sh", "-c", "printf 'a\\tb' | xclip -selection clipboard"})) << last_tool_error_;
    // The missing file gives an empty document, the same start as the parse_markdown("") below.
    open("p.md", std::nullopt);
    xdo({"key", "--delay", "60", "ctrl+shift+v"});

    // What the paste builds from that text in an empty paragraph.
    EditorEngine expected_engine(parse_markdown(""));
    // The shell's printf turns its \t into a real tab, so this literal is the same three
    // characters that xclip holds.
    auto command = plain_paste_command(expected_engine.document(), expected_engine.selection(), "a\tb");
    ASSERT_TRUE(command);
    expected_engine.dispatch(std::move(*command));
    const std::string expected = serialize_markdown(expected_engine.document());

    xdo({"key", "ctrl+s"});
    // The whole file is compared, so a partly written file or one without the paste keeps the
    // polling going until the time runs out.
    EXPECT_TRUE(eventually(10s, [&] { return read_text(path_) == expected; }))
        << "the file holds \"" << read_text(path_) << "\", expected \"" << expected
        << "\"; the editor said: " << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
