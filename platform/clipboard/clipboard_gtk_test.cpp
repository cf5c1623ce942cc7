// The GTK back end against another application: each test starts its own Xvfb, runs the window
// layer's X11 loop on it and uses xclip as the other side. What we write is read back by xclip
// byte for byte; what xclip offers (UTF-16 HTML, trailing NULs, an image) arrives decoded; an
// empty clipboard answers with nothing.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/clipboard/clipboard.hpp"
#include "platform/clipboard/testing/x_session.hpp"

namespace morv::clipboard {
namespace {

using testing::Child;
using namespace std::chrono_literals;

class ClipboardGtk : public testing::LoopSession {
protected:
    void SetUp() override {
        LoopSession::SetUp();
        if (IsSkipped() || HasFatalFailure())
            return;
        Result<SystemClipboard> opened = SystemClipboard::open_gtk();
        ASSERT_TRUE(opened) << opened.error().text;
        clipboard_.emplace(std::move(*opened));
    }

    void TearDown() override {
        clipboard_.reset();
        LoopSession::TearDown();
    }

    // Steps that run xclip -o for one target while the loop serves our side of the clipboard.
    void add_xclip_read(testing::ScriptedLoop& script, Child& child, std::string target, std::string name) {
        script.add("start xclip -o -t " + target, [this, &child, target, name] {
            return child.start({"xclip", "-o", "-selection", "clipboard", "-t", target}, dir_ / (name + ".out"),
                               dir_ / (name + ".err"));
        });
        script.add("xclip -o -t " + target + " ends", [&child] { return child.poll().has_value(); });
    }

    // Reads once, pumping the loop until the answer comes.
    std::optional<ReadAnswer> read(ReadRequest request) {
        std::optional<ReadAnswer> got;
        testing::ScriptedLoop script;
        script.add("read", [&] {
            clipboard_->read(request, [&](ReadAnswer answer) { got = std::move(answer); });
            EXPECT_FALSE(got) << "answered inside read()";
            return true;
        });
        script.add("answer", [&] { return got.has_value(); });
        std::string stuck = run(script, 20s);
        EXPECT_EQ(stuck, "");
        return got;
    }

    std::optional<SystemClipboard> clipboard_;
};

TEST_F(ClipboardGtk, WrittenPayloadReadsBackExactly) {
    const std::string html = "<meta charset='utf-8'><p>caf\xC3\xA9 <b>bold</b></p>\n";
    const std::string text = "caf\xC3\xA9 bold";
    ASSERT_TRUE(clipboard_->write(Offer{text, html}));
    Child targets, bytes, plain;
    testing::ScriptedLoop script;
    add_xclip_read(script, targets, "TARGETS", "targets");
    add_xclip_read(script, bytes, "text/html", "html");
    add_xclip_read(script, plain, "UTF8_STRING", "plain");
    ASSERT_EQ(run(script, 30s), "");
    EXPECT_EQ(targets.poll(), 0);
    std::string listed = testing::read_text(dir_ / "targets.out");
    EXPECT_NE(listed.find("text/html"), std::string::npos) << listed;
    EXPECT_NE(listed.find("UTF8_STRING"), std::string::npos) << listed;
    EXPECT_NE(listed.find("text/plain;charset=utf-8"), std::string::npos) << listed;
    EXPECT_EQ(testing::read_text(dir_ / "html.out"), html);
    EXPECT_EQ(testing::read_text(dir_ / "plain.out"), text);
}

TEST_F(ClipboardGtk, TextOnlyOfferHasNoHtml) {
    ASSERT_TRUE(clipboard_->write(Offer{"# Markdown copy", std::nullopt}));
    Child targets;
    testing::ScriptedLoop script;
    add_xclip_read(script, targets, "TARGETS", "targets");
    ASSERT_EQ(run(script, 30s), "");
    std::string listed = testing::read_text(dir_ / "targets.out");
    EXPECT_EQ(listed.find("text/html"), std::string::npos) << listed;
    EXPECT_NE(listed.find("UTF8_STRING"), std::string::npos) << listed;
    // Our own read of our own offer goes through the same asynchronous path.
    std::optional<ReadAnswer> answer = read({.image = true, .html = true, .text = true});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->text, "# Markdown copy");
    EXPECT_FALSE(answer->html);
    // Without a clipboard manager on the display, handing the content over at quit returns at once.
    auto before = testing::Clock::now();
    clipboard_->store_at_quit();
    EXPECT_LT(testing::Clock::now() - before, 5s);
}

TEST_F(ClipboardGtk, Utf16HtmlWithNulsArrivesAsUtf8) {
    // "<p>é</p>" as UTF-16 big endian with its mark, and two NUL code units after it.
    const std::string utf16 = std::string("\xFE\xFF\0<\0p\0>\0\xE9\0<\0/\0p\0>\0\0\0\0", 22);
    own_with_xclip("text/html", utf16);
    std::optional<ReadAnswer> answer = read({.image = false, .html = true, .text = true});
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->html, "<p>\xC3\xA9</p>");
    EXPECT_FALSE(answer->text);  // this owner offers no text
    EXPECT_FALSE(answer->error);
}

TEST_F(ClipboardGtk, EmptyClipboardAnswersNothing) {
    std::optional<ReadAnswer> answer = read({.image = true, .html = true, .text = true});
    ASSERT_TRUE(answer);
    EXPECT_TRUE(answer->empty());
    EXPECT_EQ(clipboard_->outstanding(), 0u);
}

TEST_F(ClipboardGtk, ImageArrivesAsRgba) {
    ASSERT_EQ(std::system(("convert -size 3x2 xc:'#ff0000' '" + (dir_ / "red.png").string() + "'").c_str()), 0)
        << "ImageMagick's convert is needed";
    own_with_xclip("image/png", testing::read_text(dir_ / "red.png"));
    std::optional<ReadAnswer> answer = read({.image = true, .html = true, .text = true});
    ASSERT_TRUE(answer);
    ASSERT_TRUE(answer->image) << (answer->error ? answer->error->text : "no image");
    EXPECT_EQ(answer->image->width, 3u);
    EXPECT_EQ(answer->image->height, 2u);
    ASSERT_EQ(answer->image->pixels.size(), 24u);
    EXPECT_EQ(answer->image->pixels[0], 255);
    EXPECT_EQ(answer->image->pixels[1], 0);
    EXPECT_EQ(answer->image->pixels[3], 255);
    // Without the image asked for, the same owner gives no text: nothing at all.
    std::optional<ReadAnswer> text_only = read({.image = false, .html = true, .text = true});
    ASSERT_TRUE(text_only);
    EXPECT_TRUE(text_only->empty());
}

}  // namespace
}  // namespace morv::clipboard
