// Exporting from a real window on the test's own Xvfb: Ctrl+Shift+E opens the drawn dialog,
// Return opens GTK's file chooser, a name typed there without an extension becomes a checked
// PDF, an existing file is not replaced without the question, and typing while the export runs
// still lands in the document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include <fmt/format.h>

#include "testing/x_session.hpp"

namespace morv {
namespace {

using namespace std::chrono_literals;
namespace stdfs = std::filesystem;
using testing::read_text;
using testing::XSession;

class WindowExport : public XSession {
protected:
    void open(const std::string& name, const std::string& text) {
        path_ = dir_ / name;
        std::ofstream(path_, std::ios::binary) << text;
        start_app({path_.string()}, "Morv — " + name);
        xdo({"windowfocus", "--sync", window_});
    }
    void xdo(std::vector<std::string> args) {
        args.insert(args.begin(), "xdotool");
        ASSERT_TRUE(tool(args)) << last_tool_error_;
    }
    // Ctrl+Shift+E and Return in the dialog; the chooser's window once it is shown.
    std::optional<std::string> open_chooser() {
        xdo({"key", "--delay", "80", "ctrl+shift+e"});
        xdo({"key", "--delay", "80", "Return"});
        std::optional<std::string> chooser;
        if (!eventually(20s, [&] { return (chooser = find_window("^Export to PDF$", true)).has_value(); }))
            return std::nullopt;
        (void)tool({"xdotool", "windowfocus", "--sync", *chooser});
        return chooser;
    }
    // Types the name into the chooser and presses Return until it goes (its completion may take
    // the first Return while it is still reading the folder).
    void choose(const std::string& name) {
        xdo({"key", "ctrl+a"});
        xdo({"type", "--delay", "15", name});
        // A Return that reached a question after the chooser closed would answer it.
        auto last = std::chrono::steady_clock::now() - 1500ms;
        EXPECT_TRUE(eventually(30s, [&] {
            if (!find_window("^Export to PDF$", true) || find_window("already exists", true))
                return true;
            if (std::chrono::steady_clock::now() - last > 3s) {
                (void)tool({"xdotool", "key", "Return"});
                last = std::chrono::steady_clock::now();
            }
            return false;
        })) << "the chooser is still open";
    }
    // What Tesseract reads in the window enlarged twice (the notice's text is small at scale 1).
    std::string words_text() {
        const std::string png = (dir_ / "window.png").string(), big = (dir_ / "window2x.png").string();
        if (!tool({"import", "-window", window_, png}) || !tool({"convert", png, "-resize", "200%", big}))
            return "";
        return tool({"tesseract", big, "-"}, 60s).value_or("");
    }
    std::string window_names() {
        std::string names;
        auto ids = tool({"xdotool", "search", "--onlyvisible", "--name", "."});
        std::istringstream in(ids.value_or(""));
        for (std::string id; std::getline(in, id);)
            names += "[" + tool({"xdotool", "getwindowname", id}).value_or("?") + "]";
        return names;
    }
    stdfs::path path_;
};

TEST_F(WindowExport, ANameTypedWithoutExtensionBecomesACheckedPdfAndTheWindowSaysSo) {
    open("report.md", "# Quarterly report\n\nNumbers went up.\n");
    auto chooser = open_chooser();
    ASSERT_TRUE(chooser) << "no file chooser: " << read_text(dir_ / "app.err");
    const stdfs::path out = dir_ / "out.pdf";
    choose((dir_ / "out").string());
    ASSERT_TRUE(eventually(30s, [&] { return stdfs::exists(out) && stdfs::file_size(out) > 0; }))
        << read_text(dir_ / "app.err");
    EXPECT_TRUE(tool({"pdfinfo", out.string()})) << last_tool_error_;
    EXPECT_TRUE(tool({"qpdf", "--check", out.string()})) << last_tool_error_;
    std::string seen;
    EXPECT_TRUE(eventually(20s, [&] {
        seen = words_text();
        return seen.find("Exported") != std::string::npos && seen.find("out.pdf") != std::string::npos;
    })) << "Tesseract read: " << seen;
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowExport, AnExistingFileIsNotReplacedWithoutTheQuestion) {
    const std::string kept = "an older export";
    std::ofstream(dir_ / "out.pdf", std::ios::binary) << kept;
    open("report.md", "# Report\n");
    ASSERT_TRUE(open_chooser()) << read_text(dir_ / "app.err");
    choose((dir_ / "out").string());
    std::optional<std::string> question;
    ASSERT_TRUE(eventually(20s, [&] { return (question = find_window("out.pdf", true)).has_value(); }))
        << "no question about out.pdf; windows: " << window_names() << "; file: " << read_text(dir_ / "out.pdf").size();
    (void)tool({"xdotool", "windowfocus", "--sync", *question});
    xdo({"key", "Escape"});
    EXPECT_TRUE(eventually(10s, [&] { return !find_window("out.pdf", true); }));
    std::this_thread::sleep_for(1s);
    EXPECT_EQ(read_text(dir_ / "out.pdf"), kept);
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowExport, TypingWhileTheExportRunsLandsInTheDocument) {
    std::string text = "# Long\n\n";
    for (int i = 0; i < 1500; ++i)
        text += fmt::format("Paragraph {} of a document long enough to take a while.\n\n", i);
    open("long.md", text);
    ASSERT_TRUE(open_chooser()) << read_text(dir_ / "app.err");
    choose((dir_ / "long-out").string());
    xdo({"windowfocus", "--sync", window_});
    xdo({"key", "--delay", "40", "ctrl+Home", "End", "space", "x", "y", "z", "ctrl+s"});
    EXPECT_TRUE(eventually(20s, [&] { return read_text(path_).starts_with("# Long xyz\n"); }))
        << read_text(path_).substr(0, 40);
    EXPECT_TRUE(eventually(60s, [&] { return stdfs::exists(dir_ / "long-out.pdf"); })) << read_text(dir_ / "app.err");
    expect_clean_exit_on_sigterm();
}

TEST_F(WindowExport, CancelWhileTheExportRunsSaysSoAndLeavesNoFile) {
    // Long enough that the export is still running when Tesseract, slow on a loaded machine,
    // has found the notice's Cancel and the click has landed.
    std::string text = "# Long\n\n";
    for (int i = 0; i < 36000; ++i)
        text += fmt::format("Paragraph {} of a document long enough to take a while.\n\n", i);
    open("long.md", text);
    ASSERT_TRUE(open_chooser()) << read_text(dir_ / "app.err");
    choose((dir_ / "cancelled").string());
    // The running export's notice offers Cancel.
    std::optional<testing::Word> cancel;
    ASSERT_TRUE(eventually(60s, [&] {
        for (const auto& w : words(window_))
            if (w.text == "Cancel")
                cancel = w;
        return cancel.has_value();
    })) << "no Cancel in the notice";
    xdo({"mousemove", "--window", window_, std::to_string(cancel->left + cancel->width / 2),
         std::to_string(cancel->top + cancel->height / 2)});
    xdo({"click", "1"});
    std::string seen;
    EXPECT_TRUE(eventually(60s, [&] { return (seen = words_text()).find("PDF export cancelled") != std::string::npos; }))
        << "Tesseract read: " << seen;
    EXPECT_FALSE(stdfs::exists(dir_ / "cancelled.pdf"));
    expect_clean_exit_on_sigterm();
}

}  // namespace
}  // namespace morv
